/*
 * Holds the client's connect settings and writes each one into an existing I/O object as it is
 * set. OpenConnection checks the preconditions, creates a default TLS-capable I/O object when
 * there is none, copies every setting in, opens it and reports the connection. Settings that exist
 * only on a socket-based I/O object go through a dynamic_cast and are skipped for other kinds.
 */
#include "net/tcp_client.h"

#include <memory>

#include "net/tls_io_handler.h"
#include "net/transport_exceptions.h"

namespace {

// Null both for a null handler and for one that is not socket-based.
TKvIOHandlerSocket* SocketHandler(TKvIOHandler* handler) {
  return dynamic_cast<TKvIOHandlerSocket*>(handler);
}

}  // namespace

void TKvTCPClientCustom::SetHost(const std::string& host) {
  host_ = host;
  if (IOHandler() != nullptr) IOHandler()->Host = host;
}

void TKvTCPClientCustom::SetPort(std::uint16_t port) {
  port_ = port;
  if (IOHandler() != nullptr) IOHandler()->Port = port;
}

void TKvTCPClientCustom::SetIPVersion(TKvIPVersion version) {
  ipVersion_ = version;
  if (auto* handler = SocketHandler(IOHandler())) handler->IPVersion = version;
}

void TKvTCPClientCustom::SetConnectTimeout(std::int32_t timeout) {
  connectTimeout_ = timeout;
  if (IOHandler() != nullptr) IOHandler()->ConnectTimeout = timeout;
}

void TKvTCPClientCustom::SetReadTimeout(std::int32_t timeout) {
  readTimeout_ = timeout;
  if (IOHandler() != nullptr) IOHandler()->ReadTimeout = timeout;
}

void TKvTCPClientCustom::SetAntiFreeze(TKvAntiFreezeBase* antiFreeze) {
  antiFreeze_ = antiFreeze;
  if (IOHandler() != nullptr) IOHandler()->AntiFreeze = antiFreeze;
}

void TKvTCPClientCustom::CopySettingsInto(TKvIOHandlerSocket& handler) const {
  handler.BoundIP = BoundIP;
  handler.BoundPort = BoundPort;
  handler.BoundPortMin = BoundPortMin;
  handler.BoundPortMax = BoundPortMax;
  handler.IPVersion = ipVersion_;
  handler.ReuseSocket = ReuseSocket;
  handler.UseNagle = UseNagle;
  handler.OnBeforeBind = OnBeforeBind;
  handler.OnSocketAllocated = OnSocketAllocated;
  handler.OnAfterBind = OnAfterBind;
}

void TKvTCPClientCustom::CreateIOHandler() {
  // The default I/O object can speak TLS; it passes bytes through in the
  // clear until it is told otherwise.
  auto handler = std::make_unique<TKvTLSIOHandler>();
  handler->OnStatus = OnStatus;
  AdoptIOHandler(std::move(handler));
}

void TKvTCPClientCustom::OpenConnection() {
  // The checks run before any I/O object is created, so a refused connect leaves nothing behind.
  if (IsConnected()) throw EKvAlreadyConnected();
  if (host_.empty()) throw EKvHostRequired();
  if (port_ == 0) throw EKvPortRequired();
  if (IOHandler() == nullptr) CreateIOHandler();
  try {
    IOHandler()->Port = port_;
    IOHandler()->Host = host_;
    IOHandler()->ConnectTimeout = connectTimeout_;
    IOHandler()->ReadTimeout = readTimeout_;
    IOHandler()->StallLimit = StallLimit;
    IOHandler()->LowSpeedLimit = LowSpeedLimit;
    IOHandler()->LowSpeedTime = LowSpeedTime;
    IOHandler()->AntiFreeze = antiFreeze_;
    // The copy runs at every connect, so changes made since the last one take effect.
    if (auto* handler = SocketHandler(IOHandler())) CopySettingsInto(*handler);
    IOHandler()->OpenIO();
    NotifyStatus(TKvStatus::hsConnected, {host_});
    if (OnConnected) OnConnected(this);
  } catch (...) {
    // Any failure, including one thrown by OnConnected, closes the I/O object. OwnsIOHandler is
    // true whenever an I/O object is held, so it is released and the next connect creates a fresh
    // one; the failure then passes on unchanged.
    IOHandler()->CloseIO();
    if (OwnsIOHandler()) ReleaseIOHandler();
    throw;
  }
}

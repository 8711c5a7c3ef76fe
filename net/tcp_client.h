#pragma once
// The transport client: where to connect and how, and the connect itself.

#include <cstdint>
#include <string>

#include "net/io_handler.h"
#include "net/io_handler_socket.h"
#include "net/ip_version.h"
#include "net/tcp_connection.h"

class TKvTCPClientCustom : public TKvTCPConnection {
 public:
  // Setting these also sets them in an existing I/O object.
  const std::string& Host() const { return host_; }
  void SetHost(const std::string& host);
  std::uint16_t Port() const { return port_; }
  void SetPort(std::uint16_t port);
  TKvIPVersion IPVersion() const { return ipVersion_; }
  void SetIPVersion(TKvIPVersion version);
  // 0: connect directly, without a connect thread.
  std::int32_t ConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(std::int32_t timeout);
  std::int32_t ReadTimeout() const { return readTimeout_; }
  void SetReadTimeout(std::int32_t timeout);
  // Keeps the thread's window alive while the connection waits, and may
  // give a wait up; none (the default): the waits block.
  TKvAntiFreezeBase* AntiFreeze() const { return antiFreeze_; }
  void SetAntiFreeze(TKvAntiFreezeBase* antiFreeze);

  // Copied into the I/O object at each connect.
  std::int32_t StallLimit = kDefaultStallLimit;
  std::int32_t LowSpeedLimit = kDefaultLowSpeedLimit;
  std::int32_t LowSpeedTime = kDefaultLowSpeedTime;
  std::string BoundIP;
  std::uint16_t BoundPort = 0;
  std::uint16_t BoundPortMin = 0;
  std::uint16_t BoundPortMax = 0;
  TKvReuseSocket ReuseSocket = TKvReuseSocket::rsOSDependent;
  bool UseNagle = true;
  TKvNotifyEvent OnBeforeBind;
  TKvNotifyEvent OnSocketAllocated;
  TKvNotifyEvent OnAfterBind;
  TKvNotifyEvent OnConnected;

  // Creates the I/O object if there is none, opens it and connects. Fails
  // with EKvAlreadyConnected, EKvHostRequired, EKvPortRequired or the
  // failure of the connect, after which the connection is closed and an I/O
  // object it created is released.
  void OpenConnection();

 protected:
  // Creates the default I/O object (the one a connect creates when there
  // is none) and owns it.
  void CreateIOHandler();

 private:
  // The settings of a socket-bound I/O object.
  void CopySettingsInto(TKvIOHandlerSocket& handler) const;

  std::string host_;
  std::uint16_t port_ = 0;
  TKvIPVersion ipVersion_ = TKvIPVersion::Kv_IPv4;
  std::int32_t connectTimeout_ = 0;
  std::int32_t readTimeout_ = -1;
  TKvAntiFreezeBase* antiFreeze_ = nullptr;
};

class TKvTCPClient : public TKvTCPClientCustom {};

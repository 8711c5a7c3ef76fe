#pragma once
// An I/O object bound to a socket endpoint, with the local binding settings
// it copies from its connection at each connect.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/io_handler.h"
#include "net/ip_version.h"
#include "net/socket_handle.h"

enum class TKvReuseSocket { rsOSDependent, rsTrue, rsFalse };

using TKvNotifyEvent = std::function<void(TKvComponent* ASender)>;

class TKvIOHandlerSocket : public TKvIOHandler {
 public:
  std::string BoundIP;
  std::uint16_t BoundPort = 0;
  std::uint16_t BoundPortMin = 0;
  std::uint16_t BoundPortMax = 0;
  TKvIPVersion IPVersion = TKvIPVersion::Kv_IPv4;
  TKvReuseSocket ReuseSocket = TKvReuseSocket::rsOSDependent;
  bool UseNagle = true;
  TKvNotifyEvent OnBeforeBind;
  TKvNotifyEvent OnSocketAllocated;
  TKvNotifyEvent OnAfterBind;

  // Created at the first open and reused afterwards; null before.
  TKvSocketHandle* Endpoint() const { return endpoint_.get(); }

 protected:
  virtual void OpenSocket() = 0;

  std::unique_ptr<TKvSocketHandle> endpoint_;
};

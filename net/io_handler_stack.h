#pragma once
// The I/O object of a connection: its endpoint reached through the socket
// layer's stack object.

#include <cstdint>

#include "net/io_handler_socket.h"

class TKvIOHandlerStack : public TKvIOHandlerSocket {
 public:
  ~TKvIOHandlerStack() override;

  // Resets the state and the endpoint, then opens a socket when Host and
  // Port are set.
  void OpenIO() override;
  void CloseIO() override;
  void CheckPeerClosed(TOnClosed onClosed, TPendingInput pending) override;

 protected:
  // Creates, binds and connects the socket.
  void OpenSocket() override;
  std::int32_t ReceiveSome(std::uint8_t* block, std::int32_t length) override;
  std::int32_t SendSome(const std::uint8_t* bytes, std::int32_t length) override;
  bool WaitReadable(std::int32_t limit) override;
  bool WaitWritable(std::int32_t limit) override;

 private:
  // The address of Host: looked up on a thread of its own while an
  // anti-freeze keeps the window alive.
  std::string ResolveHost();
  // Connects on a thread of its own, giving up after `limit` ms
  // (kReadTimeLimit and kNoTimeLimit: never), or when the anti-freeze
  // gives the wait up.
  void ConnectWithTimeLimit(std::int32_t limit);
};

/*
 * Builds the message of a Windows Sockets stub failure from its title and, for a nonzero code, the
 * system's text for that code.
 */
#include "net/transport_exceptions.h"

#include "platform/kernel.h"

namespace {

std::string StubMessage(std::uint32_t code, const std::string& title) {
  return code == 0 ? title : title + ": " + platform::SystemErrorText(code);
}

}  // namespace

EKvWinsockStubError::EKvWinsockStubError(std::uint32_t code, std::string title)
    : EKvException(StubMessage(code, title)),
      Win32Error(code),
      Win32ErrorText(platform::SystemErrorText(code)),
      Title(std::move(title)) {}

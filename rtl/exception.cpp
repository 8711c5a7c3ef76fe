/*
 * Builds failure details: the class name of a failure as it runs, and an EOSError that carries the
 * system's text for an error code.
 */
#include "rtl/exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/kernel.h"
#include "rtl/format.h"

std::string Exception::ClassName() const {
  // typeid of *this names the most derived class; the demangled text is heap memory released by
  // std::free, and on failure the mangled name is returned.
  const char* mangled = typeid(*this).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

EOSError OSErrorFromCode(std::uint32_t errorCode) {
  const std::string text = platform::SystemErrorText(errorCode);
  return EOSError(text.empty() ? Format("A call to an OS function failed (%d)", {errorCode})
                               : Format("System Error.  Code: %d.\r\n%s", {errorCode, text}),
                  errorCode);
}

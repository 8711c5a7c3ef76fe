#pragma once
// The registry object the program reads its one setting with.

#include <string>

#include "platform/registry.h"
#include "rtl/exception.h"

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

class TRegistry {
 public:
  explicit TRegistry(platform::DWORD access) : access_(access) {}
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  platform::HKEY RootKey = platform::HKEY_CURRENT_USER;

  // Opens an existing key below RootKey with the object's access; never
  // creates one. False when the key is missing or the access is refused.
  bool OpenKey(const std::string& key);

  // The text of a string or expandable-string value up to its first NUL,
  // unexpanded; empty for a missing value or one of zero length. Raises
  // ERegistryException "Invalid data type for '%s'" for a value of another
  // type and "Failed to get data for '%s'" when the data cannot be fetched.
  std::string ReadString(const std::string& name);

  void CloseKey();

 private:
  platform::DWORD access_;
  platform::HKEY currentKey_ = 0;
};

#include "http/authentication.h"

#include <algorithm>

#include "http/http_exceptions.h"
#include "platform/kernel.h"
#include "platform/loader.h"
#include "rtl/text.h"

namespace {

// Loads a module and checks that it exports `functions`; the module is
// released again either way.
bool ModuleHas(const char* moduleName, std::initializer_list<const char*> functions) {
  const platform::HMODULE module = platform::LoadLibrary(moduleName);
  if (module == 0) return false;
  bool complete = true;
  for (const char* function : functions)
    complete = complete && platform::GetProcAddress(module, function) != nullptr;
  platform::FreeLibrary(module);
  return complete;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      encoded += j <= count ? kAlphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
    }
  }
  return encoded;
}

std::string TKvBasicAuthentication::Authentication() {
  return "Basic " + Base64Encode(Username + ":" + Password);
}

std::string TKvDigestAuthentication::Authentication() { return {}; }

TKvNTLMAuthentication::TKvNTLMAuthentication() {
  if (!ModuleHas("libeay32.dll", {}) || !ModuleHas("ssleay32.dll", {})) throw EKvOSSLCouldNotLoadSSLLibrary();
}

std::string TKvNTLMAuthentication::Authentication() { return {}; }

std::string TKvSSPINTLMAuthentication::Authentication() { return {}; }

void TKvAuthSchemes::Register(std::string name, std::function<std::unique_ptr<TKvAuthentication>()> create) {
  for (TKvAuthenticationClass& existing : classes_) {
    if (SameText(existing.Name, name)) {
      existing.Create = std::move(create);
      return;
    }
  }
  classes_.push_back({std::move(name), std::move(create)});
}

const TKvAuthenticationClass* TKvAuthSchemes::Find(std::string_view name) const {
  for (const TKvAuthenticationClass& existing : classes_) {
    if (SameText(existing.Name, name)) return &existing;
  }
  return nullptr;
}

bool SecurityInterfaceAvailable() {
  platform::OSVERSIONINFO version;
  platform::GetVersionEx(version);
  const char* module =
      version.dwPlatformId == platform::VER_PLATFORM_WIN32_NT ? "security.dll" : "secur32.dll";
  return ModuleHas(module, {"InitSecurityInterfaceW"});
}

const TKvAuthSchemes& AuthSchemes() {
  static const TKvAuthSchemes schemes = [] {
    TKvAuthSchemes registry;
    registry.Register("Basic", [] { return std::make_unique<TKvBasicAuthentication>(); });
    registry.Register("NTLM", [] { return std::make_unique<TKvNTLMAuthentication>(); });
    if (SecurityInterfaceAvailable()) {
      registry.Register("NTLM", [] { return std::make_unique<TKvSSPINTLMAuthentication>(); });
      registry.Register("Negotiate", [] { return std::make_unique<TKvSSPINTLMAuthentication>(); });
    }
    registry.Register("Digest", [] { return std::make_unique<TKvDigestAuthentication>(); });
    return registry;
  }();
  return schemes;
}

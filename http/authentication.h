#pragma once
// Authentication schemes: each produces the value of an "Authorization"
// line, and the process-wide registry maps scheme names to them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/header_list.h"

class TKvAuthentication {
 public:
  virtual ~TKvAuthentication() = default;
  TKvAuthentication(const TKvAuthentication&) = delete;
  TKvAuthentication& operator=(const TKvAuthentication&) = delete;

  std::string Username;
  std::string Password;
  // The challenge the server sent.
  TKvHeaderList Params;

  std::int32_t CurrentStep() const { return currentStep_; }
  virtual std::int32_t Steps() const = 0;
  void Reset() { currentStep_ = 0; }
  // Takes the next step of the exchange, answering the challenge in
  // Params with the credentials.
  void NextStep() { ++currentStep_; }

  // The value of the "Authorization" line; empty for none. Producing it
  // takes no step: an authenticator that never answered a challenge sends
  // the same line with every request.
  virtual std::string Authentication() = 0;

 protected:
  TKvAuthentication() = default;

 private:
  std::int32_t currentStep_ = 0;
};

// "Basic", the user name, ":" and the password in Base64.
class TKvBasicAuthentication : public TKvAuthentication {
 public:
  std::int32_t Steps() const override { return 1; }
  std::string Authentication() override;
};

// A one-step scheme whose answer needs the server's challenge; without a
// challenge it has no value.
class TKvDigestAuthentication : public TKvAuthentication {
 public:
  std::int32_t Steps() const override { return 1; }
  std::string Authentication() override;
};

// A three-step scheme that needs the cryptography libraries: creating one
// fails with EKvOSSLCouldNotLoadSSLLibrary when they cannot be loaded.
class TKvNTLMAuthentication : public TKvAuthentication {
 public:
  TKvNTLMAuthentication();
  std::int32_t Steps() const override { return 3; }
  std::string Authentication() override;
};

// The scheme through the platform's security support interface; registered
// only where that interface can be loaded.
class TKvSSPINTLMAuthentication : public TKvAuthentication {
 public:
  std::int32_t Steps() const override { return 3; }
  std::string Authentication() override;
};

// A scheme's class: its registered name and how to create one.
struct TKvAuthenticationClass {
  std::string Name;
  std::function<std::unique_ptr<TKvAuthentication>()> Create;
};

// The process-wide registry from scheme names to classes.
class TKvAuthSchemes {
 public:
  // Registering a name already present replaces its class.
  void Register(std::string name, std::function<std::unique_ptr<TKvAuthentication>()> create);
  // The class registered under `name` (without regard to case), or null.
  const TKvAuthenticationClass* Find(std::string_view name) const;

 private:
  std::vector<TKvAuthenticationClass> classes_;
};

// Filled once, on first use: "Basic", "NTLM", then "NTLM" and "Negotiate"
// through the security interface where it can be loaded, then "Digest".
const TKvAuthSchemes& AuthSchemes();

// Whether the platform's security support interface can be loaded with all
// the functions the scheme needs.
bool SecurityInterfaceAvailable();

std::string Base64Encode(std::string_view bytes);

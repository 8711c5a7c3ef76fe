#pragma once
// Authentication schemes: each produces the value of an "Authorization"
// line, and the process-wide registry maps scheme names to them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/header_list.h"

// One challenge of a "WWW-Authenticate" or "Proxy-Authenticate" value:
// its scheme, then a token68 or parameters (values unquoted).
struct TKvChallenge {
  std::string Scheme;
  std::string Token68;
  std::vector<std::pair<std::string, std::string>> Parameters;

  // The value of the first parameter named `name` (without regard to
  // case); nothing when there is none.
  std::optional<std::string> Parameter(std::string_view name) const;
};

// The challenges of one header value, which may list several
// ('Basic realm="a, b", Digest realm="c", nonce="d"'). Reading stops at a
// challenge that cannot be read, which is left out with all after it.
std::vector<TKvChallenge> ReadChallenges(std::string_view value);

class TKvAuthentication {
 public:
  virtual ~TKvAuthentication() = default;
  TKvAuthentication(const TKvAuthentication&) = delete;
  TKvAuthentication& operator=(const TKvAuthentication&) = delete;

  std::string Username;
  std::string Password;
  // The challenge the server sent: the values of its authenticate lines.
  TKvHeaderList Params;

  std::int32_t CurrentStep() const { return currentStep_; }
  virtual std::int32_t Steps() const = 0;
  void Reset() { currentStep_ = 0; }
  // Takes the next step of the exchange, answering the challenge in
  // Params with the credentials; false, and no step taken, when the
  // exchange has used up its steps or the scheme cannot answer this
  // challenge, which ends the exchange.
  bool NextStep();

  // The value of the "Authorization" line of a request of `method` for
  // `target` (the request line's target); empty for none. Producing it
  // takes no step: an authenticator that never answered a challenge sends
  // the same line with every request.
  virtual std::string Authentication(std::string_view method, std::string_view target) = 0;

 protected:
  TKvAuthentication() = default;
  // Whether the challenge in Params, with the credentials, is one this
  // scheme can answer.
  virtual bool CanAnswer() const { return true; }

 private:
  std::int32_t currentStep_ = 0;
};

// "Basic", the user name, ":" and the password in Base64.
class TKvBasicAuthentication : public TKvAuthentication {
 public:
  std::int32_t Steps() const override { return 1; }
  std::string Authentication(std::string_view method, std::string_view target) override;
};

// "Digest" (RFC 7616, and RFC 2617 before it), one step: the answer to
// the first Digest challenge in Params that it can answer, which is one
// with a realm and a nonce, the algorithm MD5, MD5-sess, SHA-256 or
// SHA-256-sess (MD5 when it names none), and no quality of protection or
// one that offers "auth" (the sessions' algorithms need it). A user name
// with a control character cannot go into the line, and gets no answer.
// The answers to one server nonce count up (nc) and share one client nonce.
class TKvDigestAuthentication : public TKvAuthentication {
 public:
  // `clientNonces` gives the client nonce for each new server nonce.
  explicit TKvDigestAuthentication(std::function<std::string()> clientNonces = RandomClientNonce);
  std::int32_t Steps() const override { return 1; }
  std::string Authentication(std::string_view method, std::string_view target) override;

  // 16 random bytes in hexadecimal; empty when the system gives none.
  static std::string RandomClientNonce();

 protected:
  bool CanAnswer() const override;

 private:
  std::function<std::string()> clientNonces_;
  // The server nonce answered last, and how often.
  std::string nonce_;
  std::uint32_t nonceCount_ = 0;
  std::string clientNonce_;
};

// A three-step scheme that needs the cryptography libraries: creating one
// fails with EKvOSSLCouldNotLoadSSLLibrary when they cannot be loaded.
class TKvNTLMAuthentication : public TKvAuthentication {
 public:
  TKvNTLMAuthentication();
  std::int32_t Steps() const override { return 3; }
  std::string Authentication(std::string_view method, std::string_view target) override;
};

// The scheme through the platform's security support interface; registered
// only where that interface can be loaded.
class TKvSSPINTLMAuthentication : public TKvAuthentication {
 public:
  std::int32_t Steps() const override { return 3; }
  std::string Authentication(std::string_view method, std::string_view target) override;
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

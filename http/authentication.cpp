#include "http/authentication.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "http/http_exceptions.h"
#include "platform/bcrypt.h"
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

bool IsTokenCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken68Character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::string_view("-._~+/").find(c) != std::string_view::npos;
}

// A control character, which no quoted string of a header line may hold.
bool IsControl(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }

bool HasControl(std::string_view text) { return std::any_of(text.begin(), text.end(), IsControl); }

// Reads the list of challenges of one header value, element by element:
// an element that begins with a token and "=" is a parameter of the
// challenge being read; any other begins a challenge, its scheme followed
// by a token68, its first parameter or nothing.
class TChallengeReader {
 public:
  explicit TChallengeReader(std::string_view text) : text_(text) {}

  std::vector<TKvChallenge> ReadAll() {
    std::vector<TKvChallenge> challenges;
    std::optional<TKvChallenge> current;
    for (;;) {
      SkipSeparators();
      if (AtEnd()) break;
      const std::string name(Token());
      if (name.empty()) return challenges;
      const std::size_t afterName = at_;
      SkipBlanks();
      if (Peek() == '=') {
        if (!current || !current->Token68.empty() || !ReadParameterValue(name, *current) || !AtEndOfElement()) {
          return challenges;
        }
        continue;
      }
      if (current) challenges.push_back(std::move(*current));
      current = TKvChallenge{.Scheme = name};
      if (AtEndOfElement()) continue;
      if (at_ == afterName || !ReadFirstItem(*current) || !AtEndOfElement()) return challenges;
    }
    if (current) challenges.push_back(std::move(*current));
    return challenges;
  }

 private:
  bool AtEnd() const { return at_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  void SkipBlanks() {
    while (Peek() == ' ' || Peek() == '\t') ++at_;
  }
  // Blanks and the commas of empty list elements.
  void SkipSeparators() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == ',') ++at_;
  }
  bool AtEndOfElement() {
    SkipBlanks();
    return AtEnd() || Peek() == ',';
  }
  std::string_view Token() {
    const std::size_t start = at_;
    while (!AtEnd() && IsTokenCharacter(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

  // At "=": the parameter's value, a token or a quoted string whose
  // backslashes quote the character after them.
  bool ReadParameterValue(const std::string& name, TKvChallenge& challenge) {
    ++at_;
    SkipBlanks();
    std::string value;
    if (Peek() != '"') {
      value = Token();
      if (value.empty()) return false;
    } else {
      for (++at_;; ++at_) {
        if (AtEnd()) return false;
        if (text_[at_] == '"') break;
        if (text_[at_] == '\\' && ++at_ == text_.size()) return false;
        value += text_[at_];
      }
      ++at_;
    }
    challenge.Parameters.emplace_back(name, std::move(value));
    return true;
  }

  // After the scheme and its blanks: a parameter, or else a token68 (whose
  // "=" padding is no parameter's).
  bool ReadFirstItem(TKvChallenge& challenge) {
    const std::size_t start = at_;
    const std::string name(Token());
    SkipBlanks();
    if (!name.empty() && Peek() == '=' && !PaddingFollows()) return ReadParameterValue(name, challenge);
    at_ = start;
    while (!AtEnd() && IsToken68Character(text_[at_])) ++at_;
    if (at_ == start) return false;
    while (Peek() == '=') ++at_;
    challenge.Token68 = text_.substr(start, at_ - start);
    return true;
  }

  // At "=": whether only "=" and blanks follow to the element's end.
  bool PaddingFollows() const {
    std::size_t ahead = at_;
    while (ahead < text_.size() && (text_[ahead] == '=' || text_[ahead] == ' ' || text_[ahead] == '\t')) ++ahead;
    return ahead == text_.size() || text_[ahead] == ',';
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The hash functions of Digest, by the names its challenges give them.
struct TDigestAlgorithm {
  std::string_view Name;
  platform::BCRYPT_ALG_HANDLE Hash;
  platform::ULONG Length;
  // A session's key takes the nonces in too.
  bool Session;
};

constexpr std::array<TDigestAlgorithm, 4> kDigestAlgorithms{{
    {"MD5", platform::BCRYPT_MD5_ALG_HANDLE, 16, false},
    {"MD5-sess", platform::BCRYPT_MD5_ALG_HANDLE, 16, true},
    {"SHA-256", platform::BCRYPT_SHA256_ALG_HANDLE, 32, false},
    {"SHA-256-sess", platform::BCRYPT_SHA256_ALG_HANDLE, 32, true},
}};

// What an answer takes from a Digest challenge.
struct TDigestChallenge {
  const TDigestAlgorithm* Algorithm = nullptr;
  std::string Realm;
  std::string Nonce;
  std::optional<std::string> Opaque;
  // Whether the answer carries the quality of protection "auth", with a
  // client nonce and a count, or is the older form without them.
  bool Protected = false;
};

// The challenge as a Digest answer needs it, or nothing when it is not
// one that can be answered.
std::optional<TDigestChallenge> AnswerableDigest(const TKvChallenge& challenge) {
  if (!SameText(challenge.Scheme, "Digest")) return std::nullopt;
  TDigestChallenge digest;
  std::optional<std::string> realm = challenge.Parameter("realm");
  std::optional<std::string> nonce = challenge.Parameter("nonce");
  if (!realm || !nonce) return std::nullopt;
  digest.Realm = std::move(*realm);
  digest.Nonce = std::move(*nonce);
  digest.Opaque = challenge.Parameter("opaque");
  // Values that go back in the answer must fit a quoted string.
  if (HasControl(digest.Realm) || HasControl(digest.Nonce) || (digest.Opaque && HasControl(*digest.Opaque))) {
    return std::nullopt;
  }
  const std::string algorithm = challenge.Parameter("algorithm").value_or("MD5");
  for (const TDigestAlgorithm& known : kDigestAlgorithms) {
    if (SameText(known.Name, algorithm)) digest.Algorithm = &known;
  }
  if (digest.Algorithm == nullptr) return std::nullopt;
  if (const std::optional<std::string> offered = challenge.Parameter("qop")) {
    std::string_view rest = *offered;
    while (!rest.empty() && !digest.Protected) digest.Protected = SameText(Trim(Fetch(rest, ",")), "auth");
    if (!digest.Protected) return std::nullopt;
  }
  // A session key needs the client nonce that only a protected answer has.
  if (digest.Algorithm->Session && !digest.Protected) return std::nullopt;
  return digest;
}

// The first Digest challenge of the authenticate values that can be answered.
std::optional<TDigestChallenge> AnswerableDigest(const TKvHeaderList& values) {
  for (const std::string& value : values.Lines()) {
    for (const TKvChallenge& challenge : ReadChallenges(value)) {
      if (std::optional<TDigestChallenge> digest = AnswerableDigest(challenge)) return digest;
    }
  }
  return std::nullopt;
}

std::string Hexadecimal(std::span<const platform::UCHAR> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const platform::UCHAR byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// The hash of `text` in lower-case hexadecimal, as Digest writes hashes;
// nothing when the system computes none.
std::optional<std::string> HashText(const TDigestAlgorithm& algorithm, std::string_view text) {
  std::array<platform::UCHAR, 32> hash{};
  const platform::NTSTATUS status =
      platform::BCryptHash(algorithm.Hash, nullptr, 0, reinterpret_cast<const platform::UCHAR*>(text.data()),
                           static_cast<platform::ULONG>(text.size()), hash.data(), algorithm.Length);
  if (!platform::NT_SUCCESS(status)) return std::nullopt;
  return Hexadecimal(std::span(hash.data(), algorithm.Length));
}

// `text` as a quoted string.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::optional<std::string> TKvChallenge::Parameter(std::string_view name) const {
  for (const auto& [parameterName, value] : Parameters) {
    if (SameText(parameterName, name)) return value;
  }
  return std::nullopt;
}

std::vector<TKvChallenge> ReadChallenges(std::string_view value) { return TChallengeReader(value).ReadAll(); }

bool TKvAuthentication::NextStep() {
  if (currentStep_ >= Steps() || !CanAnswer()) return false;
  ++currentStep_;
  return true;
}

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

std::string TKvBasicAuthentication::Authentication(std::string_view, std::string_view) {
  return "Basic " + Base64Encode(Username + ":" + Password);
}

TKvDigestAuthentication::TKvDigestAuthentication(std::function<std::string()> clientNonces)
    : clientNonces_(std::move(clientNonces)) {}

std::string TKvDigestAuthentication::RandomClientNonce() {
  std::array<platform::UCHAR, 16> bytes{};
  if (!platform::NT_SUCCESS(platform::BCryptGenRandom(platform::BCRYPT_RNG_ALG_HANDLE, bytes.data(),
                                                      static_cast<platform::ULONG>(bytes.size()), 0))) {
    return {};
  }
  return Hexadecimal(bytes);
}

bool TKvDigestAuthentication::CanAnswer() const {
  return !HasControl(Username) && AnswerableDigest(Params).has_value();
}

// A system that gives no random bytes or no hash gets no answer, as a
// challenge that cannot be answered does.
std::string TKvDigestAuthentication::Authentication(std::string_view method, std::string_view target) {
  const std::optional<TDigestChallenge> challenge = AnswerableDigest(Params);
  if (!challenge || HasControl(Username) || HasControl(target)) return {};
  if (challenge->Nonce != nonce_ || clientNonce_.empty()) {
    nonce_ = challenge->Nonce;
    nonceCount_ = 0;
    clientNonce_ = clientNonces_();
  }
  if (challenge->Protected && (clientNonce_.empty() || HasControl(clientNonce_))) return {};
  ++nonceCount_;
  char count[9];
  std::snprintf(count, sizeof count, "%08x", static_cast<unsigned>(nonceCount_));

  const TDigestAlgorithm& algorithm = *challenge->Algorithm;
  std::optional<std::string> key = HashText(algorithm, Username + ":" + challenge->Realm + ":" + Password);
  if (key && algorithm.Session) key = HashText(algorithm, *key + ":" + challenge->Nonce + ":" + clientNonce_);
  const std::optional<std::string> request = HashText(algorithm, std::string(method) + ":" + std::string(target));
  if (!key || !request) return {};
  const std::optional<std::string> response =
      challenge->Protected
          ? HashText(algorithm, *key + ":" + challenge->Nonce + ":" + count + ":" + clientNonce_ + ":auth:" + *request)
          : HashText(algorithm, *key + ":" + challenge->Nonce + ":" + *request);
  if (!response) return {};

  std::string answer = "Digest username=" + Quoted(Username) + ", realm=" + Quoted(challenge->Realm) +
                       ", uri=" + Quoted(target) + ", algorithm=" + std::string(algorithm.Name) +
                       ", nonce=" + Quoted(challenge->Nonce);
  if (challenge->Protected) {
    answer += ", nc=" + std::string(count) + ", cnonce=" + Quoted(clientNonce_) + ", qop=auth";
  }
  answer += ", response=" + Quoted(*response);
  if (challenge->Opaque) answer += ", opaque=" + Quoted(*challenge->Opaque);
  return answer;
}

TKvNTLMAuthentication::TKvNTLMAuthentication() {
  if (!ModuleHas("libeay32.dll", {}) || !ModuleHas("ssleay32.dll", {})) throw EKvOSSLCouldNotLoadSSLLibrary();
}

std::string TKvNTLMAuthentication::Authentication(std::string_view, std::string_view) { return {}; }

std::string TKvSSPINTLMAuthentication::Authentication(std::string_view, std::string_view) { return {}; }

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

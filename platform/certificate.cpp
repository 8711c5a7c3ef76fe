/*
 * Answers each certificate question by parsing both DER inputs with OpenSSL into owned X509
 * objects that free themselves on return. If either input fails to parse, the answer is false. A
 * guard clears the thread's OpenSSL error queue on every exit, the failing ones included.
 */
#include "platform/certificate.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <memory>

namespace platform {

namespace {

struct TFreeCertificate {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using TCertificate = std::unique_ptr<X509, TFreeCertificate>;

// Leaves the thread's error queue as the question found it: what the
// library noted of a certificate it refused is no failure of the caller's.
struct TClearErrors {
  ~TClearErrors() { ERR_clear_error(); }
};

// The certificate, when the bytes are one certificate and nothing else.
TCertificate Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  const unsigned char* next = bytes.data();
  // d2i_X509 advances `next` past what it read, so comparing it with the end refuses bytes that
  // hold a certificate followed by anything else.
  TCertificate certificate(d2i_X509(nullptr, &next, static_cast<long>(bytes.size())));
  if (certificate == nullptr || next != bytes.data() + bytes.size()) return nullptr;
  return certificate;
}

}  // namespace

bool SamePublicKey(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  const TClearErrors clearErrors;
  const TCertificate one = Parse(first);
  const TCertificate other = Parse(second);
  if (one == nullptr || other == nullptr) return false;
  const EVP_PKEY* oneKey = X509_get0_pubkey(one.get());
  const EVP_PKEY* otherKey = X509_get0_pubkey(other.get());
  return oneKey != nullptr && otherKey != nullptr && EVP_PKEY_eq(oneKey, otherKey) == 1;
}

bool SameSubject(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  const TClearErrors clearErrors;
  const TCertificate one = Parse(first);
  const TCertificate other = Parse(second);
  if (one == nullptr || other == nullptr) return false;
  const X509_NAME* subject = X509_get_subject_name(one.get());
  // Two empty subjects would compare equal, so an empty first subject answers false; a second
  // subject that then compares equal has entries too.
  return X509_NAME_entry_count(subject) > 0 &&
         X509_NAME_cmp(subject, X509_get_subject_name(other.get())) == 0;
}

bool IssuedBy(std::span<const std::uint8_t> certificate, std::span<const std::uint8_t> issuer) {
  const TClearErrors clearErrors;
  const TCertificate issued = Parse(certificate);
  const TCertificate issuing = Parse(issuer);
  if (issued == nullptr || issuing == nullptr) return false;
  EVP_PKEY* key = X509_get0_pubkey(issuing.get());
  // X509_verify returns 1 only for a good signature; 0 and negative errors both count as not
  // issued.
  return key != nullptr && X509_verify(issued.get(), key) == 1;
}

}  // namespace platform

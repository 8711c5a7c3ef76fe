// The Authenticode reader over a program's bytes, the certificate questions
// over what a signature that holds carries, and the publisher rule over
// what the reader found, with the input as the installed copy and as the
// new program.

#include <cstdint>
#include <span>

#include "app/publisher.h"
#include "platform/authenticode.h"
#include "platform/certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::AuthenticodeSignature signature = platform::ReadAuthenticode(std::span(data, size));
  // Only the signer's certificate is signed for; the others may be any
  // bytes that read as certificates.
  for (const auto& certificate : signature.Certificates) {
    platform::SamePublicKey(signature.SignerCertificate, certificate);
    platform::SameSubject(signature.SignerCertificate, certificate);
    platform::IssuedBy(signature.SignerCertificate, certificate);
    platform::IssuedBy(certificate, signature.SignerCertificate);
  }
  JudgePublisher(&signature, signature);
  JudgePublisher(nullptr, signature);
  return 0;
}

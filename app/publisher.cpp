#include "app/publisher.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/certificate.h"
#include "rtl/untyped_file.h"

namespace {

using platform::SignatureState;

// Whether the new signer is the installed signer's publisher: the same key,
// or the same subject under a certificate that one of the installed
// signature's certificates issued.
bool SamePublisher(const platform::AuthenticodeSignature& installed,
                   const platform::AuthenticodeSignature& update) {
  if (platform::SamePublicKey(installed.SignerCertificate, update.SignerCertificate)) return true;
  if (!platform::SameSubject(installed.SignerCertificate, update.SignerCertificate)) return false;
  return std::ranges::any_of(installed.Certificates, [&](const std::vector<std::uint8_t>& issuer) {
    return platform::IssuedBy(update.SignerCertificate, issuer);
  });
}

platform::AuthenticodeSignature ReadSignature(platform::HANDLE file) {
  platform::AuthenticodeSignature signature = platform::ReadAuthenticode(file);
  if (signature.State == SignatureState::ReadFailed)
    RaiseInOutError(static_cast<std::int32_t>(signature.ReadError));
  return signature;
}

}  // namespace

TPublisherVerdict JudgePublisher(const platform::AuthenticodeSignature* installed,
                                 const platform::AuthenticodeSignature& update) {
  // A signature that does not hold for its own file is refused whatever is
  // installed: it is the mark of a program changed after signing.
  if (update.State != SignatureState::Unsigned && update.State != SignatureState::Holds) {
    return TPublisherVerdict::SignatureMismatch;
  }
  if (installed == nullptr || installed->State != SignatureState::Holds) return TPublisherVerdict::Accepted;
  if (update.State == SignatureState::Holds && SamePublisher(*installed, update))
    return TPublisherVerdict::Accepted;
  return TPublisherVerdict::OtherPublisher;
}

TPublisherVerdict CheckPublisher(platform::HANDLE installed, platform::HANDLE update) {
  const platform::AuthenticodeSignature updateSignature = ReadSignature(update);
  if (installed == platform::INVALID_HANDLE_VALUE) return JudgePublisher(nullptr, updateSignature);
  const platform::AuthenticodeSignature installedSignature = ReadSignature(installed);
  return JudgePublisher(&installedSignature, updateSignature);
}

const char* RefusalReason(TPublisherVerdict verdict) {
  switch (verdict) {
    case TPublisherVerdict::Accepted:
      return "";
    case TPublisherVerdict::OtherPublisher:
      return "the new program is not signed by the installed program's publisher";
    case TPublisherVerdict::SignatureMismatch:
      return "the new program's signature does not match its contents";
  }
  return "";
}

#include "app/publisher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <system_error>
#include <vector>

#include "net/time_limits.h"
#include "platform/certificate.h"
#include "rtl/untyped_file.h"

namespace {

using platform::SignatureState;

// Whether the new signer is the installed signer's publisher. A signature
// proves only its signer's key: the certificates beside it are no part of
// what is signed, and anyone who passes a signed program on can swap them.
// So a certificate other than the installed signer's counts only when the
// authority that issued the installed signer's certificate issued it too,
// each proven by its signature; then it may carry the same key under a new
// certificate, or a new key for the same subject. A certificate from any
// other authority is refused even for the same key: installed, it would
// vouch for whatever that authority issues next.
bool SamePublisher(const platform::AuthenticodeSignature& installed,
                   const platform::AuthenticodeSignature& update) {
  const std::vector<std::uint8_t>& installedSigner = installed.SignerCertificate;
  const std::vector<std::uint8_t>& updateSigner = update.SignerCertificate;
  if (updateSigner == installedSigner) return true;
  if (!platform::SamePublicKey(installedSigner, updateSigner) &&
      !platform::SameSubject(installedSigner, updateSigner)) {
    return false;
  }
  // The authority may be carried by either signature: its signature on the
  // installed signer's certificate is what proves it.
  const auto issuedBoth = [&](const std::vector<std::uint8_t>& authority) {
    return platform::IssuedBy(installedSigner, authority) && platform::IssuedBy(updateSigner, authority);
  };
  return std::ranges::any_of(installed.Certificates, issuedBoth) ||
         std::ranges::any_of(update.Certificates, issuedBoth);
}

// The signature of the open file `file` (none for INVALID_HANDLE_VALUE), read
// on a thread of its own; where no thread can be had, when it is asked for.
std::future<platform::AuthenticodeSignature> ReadOnItsOwnThread(platform::HANDLE file,
                                                                platform::ImageCheck check) {
  const auto read = [file, check] {
    return file == platform::INVALID_HANDLE_VALUE ? platform::AuthenticodeSignature{}
                                                  : platform::ReadAuthenticode(file, check);
  };
  try {
    return std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, read);
  }
}

// A file that cannot be read fails the check as the file routines fail.
void RaiseIfUnread(const platform::AuthenticodeSignature& signature) {
  if (signature.State == SignatureState::ReadFailed) {
    RaiseInOutError(static_cast<std::int32_t>(signature.ReadError));
  }
}

}  // namespace

TPublisherVerdict JudgePublisher(const platform::AuthenticodeSignature* installed,
                                 const platform::AuthenticodeSignature& update) {
  // A signature that does not hold for its own file is refused whatever is
  // installed: it is the mark of a program changed after signing.
  if (update.State != SignatureState::Unsigned && update.State != SignatureState::Holds) {
    return TPublisherVerdict::SignatureMismatch;
  }
  // An installed copy that could not be read is no proof that it names no
  // publisher: it falls to the strict rule, which nothing passes.
  if (installed == nullptr || installed->State == SignatureState::Unsigned ||
      installed->State == SignatureState::DoesNotHold) {
    return TPublisherVerdict::Accepted;
  }
  if (update.State == SignatureState::Holds && SamePublisher(*installed, update))
    return TPublisherVerdict::Accepted;
  return TPublisherVerdict::OtherPublisher;
}

TPublisherCheck::TPublisherCheck(platform::HANDLE installed)
    : installed_(ReadOnItsOwnThread(installed, platform::ImageCheck::SignerOnly)),
      none_(installed == platform::INVALID_HANDLE_VALUE) {}

TPublisherCheck::~TPublisherCheck() {
  if (installed_.valid()) installed_.wait();
}

TPublisherVerdict TPublisherCheck::Judge(platform::HANDLE update, TKvAntiFreezeBase* antiFreeze) {
  std::future<platform::AuthenticodeSignature> updateRead =
      ReadOnItsOwnThread(update, platform::ImageCheck::Digested);
  if (antiFreeze != nullptr) {
    for (const std::future<platform::AuthenticodeSignature>* read : {&installed_, &updateRead}) {
      // A read with no thread of its own runs when it is asked for.
      antiFreeze->Wait(kNoTimeLimit, [read](std::int32_t slice) {
        return read->wait_for(std::chrono::milliseconds(slice)) != std::future_status::timeout;
      });
    }
  }
  const platform::AuthenticodeSignature updateSignature = updateRead.get();
  const platform::AuthenticodeSignature installedSignature = installed_.get();
  RaiseIfUnread(installedSignature);
  RaiseIfUnread(updateSignature);
  return JudgePublisher(none_ ? nullptr : &installedSignature, updateSignature);
}

TPublisherVerdict CheckPublisher(platform::HANDLE installed, platform::HANDLE update) {
  return TPublisherCheck(installed).Judge(update, nullptr);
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

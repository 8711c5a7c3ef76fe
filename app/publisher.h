#pragma once
// The publisher rule: a new program must carry the installed program's
// publisher. When the installed copy carries an Authenticode signature
// whose signer's signature holds, the new program must carry one that holds
// for its bytes too, by the installed signer's certificate, or by a
// certificate that the authority that issued the installed signer's
// certificate issued as well, for the same public key or for the same
// subject (a renewal with a new key). The installed copy's bytes need no
// proof: anyone who could change them could as well make the copy unsigned,
// and a copy changed on disk still names its publisher, which keeps the
// rule strict. An installed copy that is unsigned, absent, or whose
// signer's signature does not hold names no publisher: then any program
// will do whose own signature, if it has one, holds. Certificate dates are
// not looked at: this is the continuity of a publisher's key, not the age
// of a certificate.

#include <future>

#include "net/anti_freeze.h"
#include "platform/authenticode.h"
#include "platform/files.h"

enum class TPublisherVerdict {
  Accepted,
  OtherPublisher,     // the new program does not come from the installed program's publisher
  SignatureMismatch,  // the new program's signature does not hold for its own file
};

// The rule over what the reader found in the installed copy (null when
// there is none) and in the new program. An installed copy that could not
// be read refuses every program; a new program that could not be read is
// refused as one whose signature does not hold.
TPublisherVerdict JudgePublisher(const platform::AuthenticodeSignature* installed,
                                 const platform::AuthenticodeSignature& update);

// The check of one update, in two halves: the installed copy's signature
// is read on a thread of its own from the moment the check is made, so that
// it is ready when the new program is whole; the new program's is read
// then, on a thread too, while the caller's window stays alive. Files are
// read at offsets, their file positions neither used nor moved.
class TPublisherCheck {
 public:
  // Starts reading the signature of the open file `installed`
  // (INVALID_HANDLE_VALUE when there is no installed copy), which must stay
  // open as long as the check lives.
  explicit TPublisherCheck(platform::HANDLE installed);
  // Waits for a read that still runs.
  ~TPublisherCheck();
  TPublisherCheck(const TPublisherCheck&) = delete;
  TPublisherCheck& operator=(const TPublisherCheck&) = delete;

  // Reads the signature of the open file `update` and judges it, waiting
  // through `antiFreeze` (none: it blocks), which may give the wait up by
  // raising. Raises EInOutError when either file cannot be read.
  TPublisherVerdict Judge(platform::HANDLE update, TKvAntiFreezeBase* antiFreeze);

 private:
  std::future<platform::AuthenticodeSignature> installed_;
  bool none_;
};

// Reads the signatures of the open files `installed` (INVALID_HANDLE_VALUE
// when there is no installed copy) and `update` and judges them, as one
// TPublisherCheck does.
TPublisherVerdict CheckPublisher(platform::HANDLE installed, platform::HANDLE update);

// The reason for a refusal, for standard error; empty for Accepted.
const char* RefusalReason(TPublisherVerdict verdict);

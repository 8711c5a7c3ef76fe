#pragma once
// The Authenticode signature a Windows program carries in its certificate
// table: a PKCS #7 SignedData whose signer signs a digest of the program's
// image. The reader says whether the file is signed and whether the
// signature holds for this very file, and hands out the certificates it
// carries as DER bytes. It chains nothing to a trust store and looks at no
// certificate's dates: what it proves is that the holder of the signer's
// key signed these bytes.
//
// Every offset and length in the file is taken as hostile: the reader reads
// nothing outside the file, and what it allocates is bounded by small fixed
// limits, whatever the file says.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

enum class SignatureState {
  Unsigned,     // no signature: the certificate table is empty, or there is no PE image to hold one
  Holds,        // the signature verifies, and what it signs is this file's image
  DoesNotHold,  // a certificate table whose signature cannot be read, does not verify, or signs other bytes
  ReadFailed,   // the file could not be read
};

struct AuthenticodeSignature {
  SignatureState State = SignatureState::Unsigned;
  // Why the file counts as unsigned, or why its signature does not hold, in
  // a few words for a report; empty when it holds.
  std::string Reason;
  // The Windows error code when the read failed.
  DWORD ReadError = ERROR_SUCCESS;
  // When it holds: the signer's certificate, and every certificate the
  // signature carries (the signer's among them), each as DER.
  std::vector<std::uint8_t> SignerCertificate;
  std::vector<std::vector<std::uint8_t>> Certificates;
};

// Whether the reader digests the image and compares the digest with the
// one signed, or proves only the signer's signature over what it signed:
// enough to name the publisher of a file whose bytes need no proof.
enum class ImageCheck { Digested, SignerOnly };

// Reads the signature of the whole file `file`, at offsets and in large
// blocks, without using or moving its file position.
AuthenticodeSignature ReadAuthenticode(HANDLE file, ImageCheck check = ImageCheck::Digested);

// The same for a file's bytes in memory.
AuthenticodeSignature ReadAuthenticode(std::span<const std::uint8_t> image,
                                       ImageCheck check = ImageCheck::Digested);

}  // namespace platform

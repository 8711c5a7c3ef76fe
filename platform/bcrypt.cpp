/*
 * Implements the two Windows calls over OpenSSL's one-shot digest and the Linux getrandom call.
 * BCryptHash maps the fixed handle to an OpenSSL digest and checks every argument before hashing;
 * BCryptGenRandom accepts only the two handle and flag pairs the header allows, then loops until
 * the buffer is full.
 */
#include "platform/bcrypt.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>

namespace platform {

namespace {

// Only the MD5 and SHA-256 handles map to a digest; the RNG handle and any other value give null,
// which BCryptHash reports as an invalid handle.
const EVP_MD* DigestOf(BCRYPT_ALG_HANDLE algorithm) {
  switch (algorithm) {
    case BCRYPT_MD5_ALG_HANDLE:
      return EVP_md5();
    case BCRYPT_SHA256_ALG_HANDLE:
      return EVP_sha256();
    default:
      return nullptr;
  }
}

}  // namespace

NTSTATUS BCryptHash(BCRYPT_ALG_HANDLE algorithm, const UCHAR* secret, ULONG secretLength, const UCHAR* input,
                    ULONG inputLength, UCHAR* output, ULONG outputLength) {
  const EVP_MD* digest = DigestOf(algorithm);
  if (digest == nullptr) return STATUS_INVALID_HANDLE;
  // The output length must equal the digest's size exactly, 16 for MD5 or 32 for SHA-256, so a
  // larger buffer is refused rather than partly filled.
  if (secret != nullptr || secretLength != 0 || (input == nullptr && inputLength != 0) || output == nullptr ||
      outputLength != static_cast<ULONG>(EVP_MD_get_size(digest))) {
    return STATUS_INVALID_PARAMETER;
  }
  // A null input of no bytes is the empty message.
  static constexpr UCHAR kNothing = 0;
  unsigned int written = 0;
  if (EVP_Digest(input != nullptr ? input : &kNothing, inputLength, output, &written, digest, nullptr) != 1) {
    return STATUS_UNSUCCESSFUL;
  }
  return STATUS_SUCCESS;
}

NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, UCHAR* buffer, ULONG length, ULONG flags) {
  if (flags == BCRYPT_USE_SYSTEM_PREFERRED_RNG) {
    if (algorithm != 0) return STATUS_INVALID_PARAMETER;
  } else if (flags != 0) {
    return STATUS_INVALID_PARAMETER;
  } else if (algorithm != BCRYPT_RNG_ALG_HANDLE) {
    return STATUS_INVALID_HANDLE;
  }
  if (buffer == nullptr && length != 0) return STATUS_INVALID_PARAMETER;
  // The kernel's generator, which hands out nothing before it is seeded;
  // a signal may cut a large request short.
  for (ULONG filled = 0; filled < length;) {
    const ssize_t count = getrandom(buffer + filled, length - filled, 0);
    if (count < 0) {
      if (errno == EINTR) continue;
      return STATUS_UNSUCCESSFUL;
    }
    filled += static_cast<ULONG>(count);
  }
  return STATUS_SUCCESS;
}

}  // namespace platform

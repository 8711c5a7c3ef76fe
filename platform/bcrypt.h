#pragma once
// The system's cryptographic primitives in Windows terms (the "next
// generation" cryptography calls): a hash of bytes in one call, and random
// bytes. Results are NTSTATUS values, as those calls return them.

#include <cstdint>

namespace platform {

using NTSTATUS = std::int32_t;
using UCHAR = unsigned char;
using ULONG = std::uint32_t;
// An algorithm provider; only the fixed handles below exist here.
using BCRYPT_ALG_HANDLE = std::uintptr_t;

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);

// Whether a status reports success (the NT_SUCCESS test).
constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

// The fixed algorithm handles, which need no opening.
inline constexpr BCRYPT_ALG_HANDLE BCRYPT_MD5_ALG_HANDLE = 0x21;
inline constexpr BCRYPT_ALG_HANDLE BCRYPT_SHA256_ALG_HANDLE = 0x41;
inline constexpr BCRYPT_ALG_HANDLE BCRYPT_RNG_ALG_HANDLE = 0x81;

// Flag of BCryptGenRandom: the system's own generator, with no handle.
inline constexpr ULONG BCRYPT_USE_SYSTEM_PREFERRED_RNG = 0x00000002;

// The hash of `input` with the algorithm of `algorithm` (MD5: 16 bytes,
// SHA-256: 32) into `output`, whose length must be the hash's. These
// algorithms take no secret (null and 0). STATUS_INVALID_HANDLE for
// another handle, STATUS_INVALID_PARAMETER for a wrong output length or a
// secret.
NTSTATUS BCryptHash(BCRYPT_ALG_HANDLE algorithm, const UCHAR* secret, ULONG secretLength, const UCHAR* input,
                    ULONG inputLength, UCHAR* output, ULONG outputLength);

// Fills `buffer` with `length` random bytes from the system's generator
// (fit for keys and nonces): with BCRYPT_RNG_ALG_HANDLE and no flags, or
// with no handle and BCRYPT_USE_SYSTEM_PREFERRED_RNG.
// STATUS_INVALID_HANDLE or STATUS_INVALID_PARAMETER for another
// combination; STATUS_UNSUCCESSFUL when the system gives none.
NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, UCHAR* buffer, ULONG length, ULONG flags);

}  // namespace platform

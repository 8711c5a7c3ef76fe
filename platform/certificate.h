#pragma once
// Questions about X.509 certificates given as DER bytes, as a publisher's
// continuity needs them. A certificate that cannot be read answers no to
// every question. Nothing here looks at dates or at a trust store.

#include <cstdint>
#include <span>

namespace platform {

// Whether both certificates carry the same public key.
bool SamePublicKey(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

// Whether both certificates name the same subject, and it is not empty.
bool SameSubject(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

// Whether the signature of `certificate` verifies with the public key of
// `issuer`: that the holder of the issuer's key issued it.
bool IssuedBy(std::span<const std::uint8_t> certificate, std::span<const std::uint8_t> issuer);

}  // namespace platform

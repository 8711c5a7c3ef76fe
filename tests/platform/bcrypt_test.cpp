/*
 * Tests the platform's BCryptHash and BCryptGenRandom: the hashes must match the standard MD5 and
 * SHA-256 test vectors, and both calls must refuse handles, sizes, flags and pointers they cannot
 * use, with the NTSTATUS codes given. The random test draws twice through two routes to the system
 * generator and once into a buffer of 1 MiB.
 */
#include "platform/bcrypt.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Two lowercase digits per byte, high nibble first, to match how the vectors are written.
std::string Hex(const std::vector<UCHAR>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const UCHAR byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// The test vectors of MD5 (RFC 1321) and SHA-256 (FIPS 180-2).
TEST(BCrypt, HashesAreTheStandardOnes) {
  const struct {
    BCRYPT_ALG_HANDLE algorithm;
    std::string input;
    std::string hash;
  } cases[] = {
      {BCRYPT_MD5_ALG_HANDLE, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {BCRYPT_MD5_ALG_HANDLE, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {BCRYPT_MD5_ALG_HANDLE, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {BCRYPT_SHA256_ALG_HANDLE, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {BCRYPT_SHA256_ALG_HANDLE, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {BCRYPT_SHA256_ALG_HANDLE, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The output is sized from the expected hex: 32 digits give 16 bytes for MD5 and 64 give 32
    // for SHA-256, because the hash refuses any other length.
    std::vector<UCHAR> output(c.hash.size() / 2);
    ASSERT_EQ(BCryptHash(c.algorithm, nullptr, 0, reinterpret_cast<const UCHAR*>(c.input.data()),
                         static_cast<ULONG>(c.input.size()), output.data(), static_cast<ULONG>(output.size())),
              STATUS_SUCCESS);
    EXPECT_EQ(Hex(output), c.hash);
  }
}

TEST(BCrypt, AHashRefusesWhatItCannotDo) {
  const UCHAR input[] = {'a'};
  std::array<UCHAR, 32> output{};
  const UCHAR secret[] = {'k'};
  // The random-number handle is no hash algorithm, and 0 is no handle, so both give
  // STATUS_INVALID_HANDLE before the sizes are looked at.
  EXPECT_EQ(BCryptHash(BCRYPT_RNG_ALG_HANDLE, nullptr, 0, input, 1, output.data(), 32), STATUS_INVALID_HANDLE);
  EXPECT_EQ(BCryptHash(0, nullptr, 0, input, 1, output.data(), 32), STATUS_INVALID_HANDLE);
  // The output must be exactly the hash's length.
  EXPECT_EQ(BCryptHash(BCRYPT_MD5_ALG_HANDLE, nullptr, 0, input, 1, output.data(), 32), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(BCryptHash(BCRYPT_SHA256_ALG_HANDLE, nullptr, 0, input, 1, output.data(), 16),
            STATUS_INVALID_PARAMETER);
  // A one-byte secret is refused with STATUS_INVALID_PARAMETER, as is a null input with a length
  // of 1.
  EXPECT_EQ(BCryptHash(BCRYPT_SHA256_ALG_HANDLE, secret, 1, input, 1, output.data(), 32), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(BCryptHash(BCRYPT_SHA256_ALG_HANDLE, nullptr, 0, nullptr, 1, output.data(), 32),
            STATUS_INVALID_PARAMETER);
  // Callers that test NT_SUCCESS therefore see the refusals above as failures.
  EXPECT_FALSE(NT_SUCCESS(STATUS_INVALID_PARAMETER));
}

TEST(BCrypt, RandomBytesComeFromTheSystemGenerator) {
  std::array<UCHAR, 32> first{};
  std::array<UCHAR, 32> second{};
  ASSERT_EQ(BCryptGenRandom(BCRYPT_RNG_ALG_HANDLE, first.data(), 32, 0), STATUS_SUCCESS);
  // Handle 0 is accepted only with BCRYPT_USE_SYSTEM_PREFERRED_RNG; the flag together with a
  // handle, or handle 0 without the flag, is refused below.
  ASSERT_EQ(BCryptGenRandom(0, second.data(), 32, BCRYPT_USE_SYSTEM_PREFERRED_RNG), STATUS_SUCCESS);
  // Two draws of 256 bits alike, or all zero, would be no generator.
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<UCHAR, 32>{}));
  // Large requests are filled whole.
  std::vector<UCHAR> large(1 << 20, 0);
  ASSERT_EQ(BCryptGenRandom(BCRYPT_RNG_ALG_HANDLE, large.data(), static_cast<ULONG>(large.size()), 0),
            STATUS_SUCCESS);
  // Only the last 32 bytes of the 1,048,576 are checked, enough to show the fill reached the end.
  EXPECT_NE(std::vector<UCHAR>(large.end() - 32, large.end()), std::vector<UCHAR>(32, 0));

  EXPECT_EQ(BCryptGenRandom(0, first.data(), 32, 0), STATUS_INVALID_HANDLE);
  // A hash handle cannot draw random bytes.
  EXPECT_EQ(BCryptGenRandom(BCRYPT_MD5_ALG_HANDLE, first.data(), 32, 0), STATUS_INVALID_HANDLE);
  EXPECT_EQ(BCryptGenRandom(BCRYPT_RNG_ALG_HANDLE, first.data(), 32, BCRYPT_USE_SYSTEM_PREFERRED_RNG),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(BCryptGenRandom(BCRYPT_RNG_ALG_HANDLE, nullptr, 32, 0), STATUS_INVALID_PARAMETER);
}

}  // namespace

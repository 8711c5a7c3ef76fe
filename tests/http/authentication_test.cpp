#include "http/authentication.h"

#include <gtest/gtest.h>

#include "http/http_exceptions.h"
#include "tests/fixtures/failures.h"

namespace {

TEST(Authentication, BasicIsTheCredentialsInBase64) {
  TKvBasicAuthentication basic;
  EXPECT_EQ(basic.Authentication(), "Basic Og==");  // empty user name and password
  basic.Username = "Aladdin";
  basic.Password = "open sesame";
  EXPECT_EQ(basic.Authentication(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("f"), "Zg==");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(Base64Encode("foo"), "Zm9v");
  EXPECT_EQ(Base64Encode("\xff\xfe\xfd"), "//79");
}

TEST(Authentication, SchemesAreFoundByNameWithoutRegardToCase) {
  const TKvAuthSchemes& schemes = AuthSchemes();
  ASSERT_NE(schemes.Find("basic"), nullptr);
  EXPECT_NE(dynamic_cast<TKvBasicAuthentication*>(schemes.Find("BASIC")->Create().get()), nullptr);
  EXPECT_NE(dynamic_cast<TKvDigestAuthentication*>(schemes.Find("Digest")->Create().get()), nullptr);
  // The platform's security interface cannot be loaded here.
  EXPECT_FALSE(SecurityInterfaceAvailable());
  EXPECT_EQ(schemes.Find("Negotiate"), nullptr);
  EXPECT_EQ(schemes.Find("Bearer"), nullptr);
}

TEST(Authentication, NtlmNeedsTheCryptographyLibraries) {
  const TKvAuthenticationClass* ntlm = AuthSchemes().Find("NTLM");
  ASSERT_NE(ntlm, nullptr);
  ExpectFailure<EKvOSSLCouldNotLoadSSLLibrary>([&] { ntlm->Create(); }, "Could not load SSL library.");
}

}  // namespace

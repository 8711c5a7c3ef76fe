#include "http/authentication.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"
#include "tests/http/http_fixture.h"

namespace {

TEST(Authentication, BasicIsTheCredentialsInBase64) {
  TKvBasicAuthentication basic;
  EXPECT_EQ(basic.Authentication("GET", "/"), "Basic Og==");  // empty user name and password
  basic.Username = "Aladdin";
  basic.Password = "open sesame";
  EXPECT_EQ(basic.Authentication("GET", "/"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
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

using TParameters = std::vector<std::pair<std::string, std::string>>;

// An authenticate value lists challenges: a scheme with a token68 or with
// parameters, whose quoted values may hold commas and backslash escapes.
TEST(Challenges, AreReadFromOneValue) {
  const struct {
    const char* name;
    std::string value;
    std::vector<TKvChallenge> challenges;
  } cases[] = {
      {"Basic", R"(Basic realm="korvel")", {{"Basic", "", {{"realm", "korvel"}}}}},
      {"QuotedAndTokenValues",
       R"(Digest realm = "a \"b\" \\c" ,nonce=x1,qop="auth, auth-int")",
       {{"Digest", "", {{"realm", R"(a "b" \c)"}, {"nonce", "x1"}, {"qop", "auth, auth-int"}}}}},
      {"TwoInOneValue",
       R"(Basic realm="a, b", Digest realm="r", nonce="n")",
       {{"Basic", "", {{"realm", "a, b"}}}, {"Digest", "", TParameters{{"realm", "r"}, {"nonce", "n"}}}}},
      {"Token68ThenAnother",
       "Negotiate YII/ab+c==, Basic realm=x",
       {{"Negotiate", "YII/ab+c==", {}}, {"Basic", "", {{"realm", "x"}}}}},
      {"SchemesAlone", "Newauth, ,Other", {{"Newauth", "", {}}, {"Other", "", {}}}},
      {"EmptyElements", ", Basic realm=x,, ", {{"Basic", "", {{"realm", "x"}}}}},
      {"AnEmptyQuotedValue", R"(Digest realm="", nonce="n")", {{"Digest", "", {{"realm", ""}, {"nonce", "n"}}}}},
      // What cannot be read is left out, with what follows it.
      {"UnendedQuote", R"(Basic realm=x, Digest realm="r, nonce=n)", {{"Basic", "", {{"realm", "x"}}}}},
      {"EscapeAtTheEnd", R"(Digest realm="r\)", {}},
      {"NoCommaBetweenParameters", R"(Digest realm="r" nonce="n", Basic realm=x)", {}},
      {"AParameterWithoutAScheme", "realm=x, Basic realm=y", {}},
      {"AParameterWithoutAValue", "Digest nonce=n, realm=, Basic realm=x", {}},
      {"ParametersAfterAToken68", "Digest realm=, nonce=n", {}},
      {"NoScheme", R"("quoted")", {}},
      {"Empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TKvChallenge> read = ReadChallenges(c.value);
    ASSERT_EQ(read.size(), c.challenges.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].Scheme, c.challenges[i].Scheme);
      EXPECT_EQ(read[i].Token68, c.challenges[i].Token68);
      EXPECT_EQ(read[i].Parameters, c.challenges[i].Parameters);
    }
  }
  const TKvChallenge digest = ReadChallenges(R"(Digest Realm="r", realm="second")").at(0);
  EXPECT_EQ(digest.Parameter("REALM"), "r");
  EXPECT_EQ(digest.Parameter("nonce"), std::nullopt);
}

// RFC 7616, section 3.9.1: "Mufasa" with "Circle of Life" asks for
// /dir/index.html, the server offering SHA-256 first, then MD5.
const std::string kRfcNonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
const std::string kRfcClientNonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
const std::string kRfcOpaque = "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS";

std::string RfcChallenge(const std::string& algorithm) {
  return R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=)" + algorithm + R"(, nonce=")" +
         kRfcNonce + R"(", opaque=")" + kRfcOpaque + "\"";
}

std::string RfcAnswer(const std::string& algorithm, const std::string& count, const std::string& response) {
  return R"(Digest username="Mufasa", realm="http-auth@example.org", uri="/dir/index.html", algorithm=)" +
         algorithm + R"(, nonce=")" + kRfcNonce + R"(", nc=)" + count + R"(, cnonce=")" + kRfcClientNonce +
         R"(", qop=auth, response=")" + response + R"(", opaque=")" + kRfcOpaque + "\"";
}

struct TDigestCase {
  const char* name;
  std::vector<std::string> challenges;
  std::string username = "Mufasa";
  std::string password = "Circle of Life";
  std::string clientNonce = kRfcClientNonce;
  std::string answer;  // empty: none
};

// The case's authenticator, with its credentials and challenges.
std::unique_ptr<TKvDigestAuthentication> Authenticator(const TDigestCase& c) {
  auto digest = std::make_unique<TKvDigestAuthentication>([nonce = c.clientNonce] { return nonce; });
  digest->Username = c.username;
  digest->Password = c.password;
  for (const std::string& challenge : c.challenges) digest->Params.Add(challenge);
  return digest;
}

TEST(DigestAuthentication, AnswersAsTheWorkedExamples) {
  const std::vector<TDigestCase> cases = {
      {.name = "Rfc7616Md5",
       .challenges = {RfcChallenge("MD5")},
       .answer = RfcAnswer("MD5", "00000001", "8ca523f5e9506fed4657c9700eebdbec")},
      {.name = "Rfc7616Sha256TheFirstOffered",
       .challenges = {RfcChallenge("SHA-256"), RfcChallenge("MD5")},
       .answer = RfcAnswer("SHA-256", "00000001",
                           "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1")},
      // An algorithm that cannot be answered gives way to the next challenge.
      {.name = "TheFirstThatCanBeAnswered",
       .challenges = {RfcChallenge("SHA-512-256"), "Basic realm=x, " + RfcChallenge("md5")},
       .answer = RfcAnswer("MD5", "00000001", "8ca523f5e9506fed4657c9700eebdbec")},
      // The sessions' keys, computed from the RFC's inputs with openssl dgst.
      {.name = "Md5Session",
       .challenges = {RfcChallenge("MD5-sess")},
       .answer = RfcAnswer("MD5-sess", "00000001", "e783283f46242139c486a698fec7211d")},
      {.name = "Sha256Session",
       .challenges = {RfcChallenge("SHA-256-sess")},
       .answer = RfcAnswer("SHA-256-sess", "00000001",
                           "2fd51b3a77ad75bad6afad6003e818d767133c46d9e2749e7f5232ae1ea3efd7")},
      // RFC 2617, section 3.5.
      {.name = "Rfc2617",
       .challenges = {R"(Digest realm="testrealm@host.com", qop="auth,auth-int", )"
                      R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")"},
       .password = "Circle Of Life",
       .clientNonce = "0a4f113b",
       .answer = R"(Digest username="Mufasa", realm="testrealm@host.com", uri="/dir/index.html", algorithm=MD5, )"
                 R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", nc=00000001, cnonce="0a4f113b", qop=auth, )"
                 R"(response="6629fae49393a05397450978507c4ef1", opaque="5ccc069c403ebaf9f0171e9517f40e41")"},
      // RFC 2069, the form without a quality of protection.
      {.name = "WithoutQualityOfProtection",
       .challenges = {R"(Digest realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
                      R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")"},
       .password = "CircleOfLife",
       .answer = R"(Digest username="Mufasa", realm="testrealm@host.com", uri="/dir/index.html", algorithm=MD5, )"
                 R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", response="1949323746fe6a43ef61f9606e7febea", )"
                 R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")"},
      // Quotes and backslashes go back escaped; the hashes take them as they are.
      {.name = "QuotedStringsEscaped",
       .challenges = {R"(Digest realm="a\"b", nonce="n\\1")"},
       .username = "say \"hi\"",
       .password = "p",
       .answer = R"(Digest username="say \"hi\"", realm="a\"b", uri="/dir/index.html", algorithm=MD5, )"
                 R"(nonce="n\\1", response="8ac2c1af970c67b77faa72a32cff65b7")"},
  };
  for (const TDigestCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TKvDigestAuthentication> digest = Authenticator(c);
    EXPECT_TRUE(digest->NextStep());
    EXPECT_EQ(digest->Authentication("GET", "/dir/index.html"), c.answer);
  }
}

// A challenge without what an answer needs, or one the scheme does not
// know, ends the exchange: no step, no line.
TEST(DigestAuthentication, GivesNoAnswerWhereItCannot) {
  const std::vector<TDigestCase> cases = {
      {.name = "UnknownAlgorithm", .challenges = {RfcChallenge("SHA-512-256")}},
      {.name = "NoNonce", .challenges = {R"(Digest realm="r", qop="auth")"}},
      {.name = "NoRealm", .challenges = {R"(Digest nonce="n", qop="auth")"}},
      {.name = "OnlyIntegrityProtection", .challenges = {R"(Digest realm="r", nonce="n", qop="auth-int")"}},
      {.name = "SessionWithoutProtection", .challenges = {R"(Digest realm="r", nonce="n", algorithm=MD5-sess)"}},
      {.name = "AnotherScheme", .challenges = {R"(Basic realm="r")"}},
      {.name = "Unreadable", .challenges = {R"(Digest realm="r", nonce="n)"}},
      {.name = "NoChallenge", .challenges = {}},
      {.name = "AUserNameThatWouldBreakTheLine",
       .challenges = {RfcChallenge("MD5")},
       .username = "Mufasa\r\nX-Injected: 1"},
      {.name = "NoClientNonce", .challenges = {RfcChallenge("MD5")}, .clientNonce = ""},
  };
  for (const TDigestCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TKvDigestAuthentication> digest = Authenticator(c);
    EXPECT_EQ(digest->Authentication("GET", "/dir/index.html"), "");
    if (c.clientNonce.empty()) continue;  // a system without random bytes is not known before answering
    EXPECT_FALSE(digest->NextStep());
    EXPECT_EQ(digest->CurrentStep(), 0);
  }
}

// The answers to one server nonce count up with one client nonce; a new
// server nonce starts again with a client nonce of its own.
TEST(DigestAuthentication, CountsTheAnswersToEachNonce) {
  int drawn = 0;
  TKvDigestAuthentication digest([&drawn] { return ++drawn == 1 ? kRfcClientNonce : "second"; });
  digest.Username = "Mufasa";
  digest.Password = "Circle of Life";
  digest.Params.Add(RfcChallenge("MD5"));
  EXPECT_EQ(digest.Authentication("GET", "/dir/index.html"),
            RfcAnswer("MD5", "00000001", "8ca523f5e9506fed4657c9700eebdbec"));
  EXPECT_EQ(digest.Authentication("GET", "/dir/index.html"),
            RfcAnswer("MD5", "00000002", "4b5d595ecf2db9df612ea5b45cd97101"));
  digest.Params.Clear();
  digest.Params.Add(R"(Digest realm="r", qop="auth", nonce="new")");
  const std::string renewed = digest.Authentication("GET", "/x");
  EXPECT_NE(renewed.find(R"(nonce="new", nc=00000001, cnonce="second")"), std::string::npos) << renewed;
  EXPECT_EQ(drawn, 2);
}

TEST(DigestAuthentication, DrawsARandomClientNonce) {
  const std::string first = TKvDigestAuthentication::RandomClientNonce();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  EXPECT_NE(first, TKvDigestAuthentication::RandomClientNonce());
}

// The Authorization line of the request after the first one on the
// server's first connection.
std::string SecondAuthorization(const TLoopbackServer& server) {
  const std::string received = server.Received(0);
  const std::size_t second = received.find("GET", 1);
  if (second == std::string::npos) return "(no second request)";
  const std::size_t line = received.find("\r\nAuthorization: ", second);
  if (line == std::string::npos) return "(no Authorization line)";
  const std::size_t start = line + 17;
  return received.substr(start, received.find("\r\n", start) - start);
}

const std::string kOk = Reply("200 OK", "", "MZ inside");

class AnsweredChallenge : public HttpTest {
 protected:
  AnsweredChallenge() { client_.HTTPOptions.insert(TKvHTTPOption::hoInProcessAuth); }

  // Downloads /Downloads/Plexaro35.exe with the credentials `userInformation`.
  std::string Download(const std::string& userInformation) {
    TMemoryStream body;
    client_.Download("http://" + userInformation + "@127.0.0.1:" + std::to_string(server_->Port()) +
                         "/Downloads/Plexaro35.exe",
                     body);
    return std::string(body.Memory(), static_cast<std::size_t>(body.Size()));
  }
};

TEST_F(AnsweredChallenge, TheRequestGoesAgainWithTheAnswer) {
  Serve({Answer({Reply("401 Unauthorized", R"(WWW-Authenticate: Basic realm="k")" "\r\n", "log in"), kOk})});
  EXPECT_EQ(Download("bruger:hemlig"), "MZ inside");
  EXPECT_EQ(SecondAuthorization(*server_), "Basic " + Base64Encode("bruger:hemlig"));

  Serve({Answer({Reply("401 Unauthorized",
                       "WWW-Authenticate: Basic realm=\"k\"\r\n"
                       "WWW-Authenticate: Digest realm=\"korvel\", qop=\"auth\", algorithm=SHA-256, "
                       "nonce=\"abc\", opaque=\"xyz\"\r\n",
                       "log in"),
                 kOk})});
  // The first scheme known is answered: make the Digest one the first.
  client_.OnSelectAuthorization = [](TKvComponent*, const TKvAuthenticationClass*& scheme, const TKvHeaderList&) {
    scheme = AuthSchemes().Find("Digest");
  };
  client_.Request().Authenticator.reset();
  EXPECT_EQ(Download("bruger:hemlig"), "MZ inside");
  const std::regex answer(
      R"re(Digest username="bruger", realm="korvel", uri="/Downloads/Plexaro35\.exe", algorithm=SHA-256, )re"
      R"re(nonce="abc", nc=00000001, cnonce="[0-9a-f]{32}", qop=auth, response="[0-9a-f]{64}", opaque="xyz")re");
  const std::string sent = SecondAuthorization(*server_);
  EXPECT_TRUE(std::regex_match(sent, answer)) << sent;
}

// Wrong credentials, or a challenge that cannot be answered, end with the
// server's refusal, not a loop.
TEST_F(AnsweredChallenge, EndsWithTheRefusal) {
  const std::string refusal = Reply("401 Unauthorized", R"(WWW-Authenticate: Digest realm="k", nonce="n")" "\r\n",
                                    "no");
  const struct {
    const char* name;
    std::string challenge;
    int requests;
  } cases[] = {
      {"WrongCredentials", refusal, 2},
      {"UnknownAlgorithm",
       Reply("401 Unauthorized", R"(WWW-Authenticate: Digest realm="k", nonce="n", algorithm=SHA-512-256)" "\r\n",
             "no"),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve({Answer({c.challenge, refusal, kOk})});
    client_.Request().Authenticator.reset();
    ExpectFailure<EKvHTTPProtocolException>([&] { Download("bruger:forkert"); },
                                            [](const EKvHTTPProtocolException& failure) {
                                              EXPECT_EQ(failure.ErrorCode, 401);
                                              EXPECT_EQ(failure.Message(), "HTTP/1.1 401 Unauthorized");
                                            });
    client_.CloseConnection();
    ASSERT_TRUE(server_->WaitForFinished(1));
    const std::string received = server_->Received(0);
    int requests = 0;
    for (std::size_t at = received.find("GET "); at != std::string::npos; at = received.find("GET ", at + 1)) {
      ++requests;
    }
    EXPECT_EQ(requests, c.requests);
  }
}

}  // namespace

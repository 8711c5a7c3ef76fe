/*
 * Tests three questions about DER code-signing certificates: SamePublicKey, SameSubject and
 * IssuedBy. Each case names a question and two fixture certificates and gives the answer expected.
 * Together the cases show that a subject match alone is not issuance: an impostor shares the
 * publisher's subject but not its key. Bytes that are not exactly one certificate must answer no
 * in either position and leave no OpenSSL errors queued.
 */
#include "platform/certificate.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/fixtures/case_name.h"
#include "tests/fixtures/signed_programs.h"
#include "tests/fixtures/temp_folder.h"

using namespace platform;

namespace {

using TBytes = std::vector<std::uint8_t>;
using enum TCodeSigningCertificate;

// The fixture's certificate file, byte for byte.
TBytes Der(TCodeSigningCertificate certificate) {
  const std::string text = ReadWholeFile(TSignedPrograms::Made().Certificate(certificate));
  return {text.begin(), text.end()};
}

using TQuestion = std::function<bool(std::span<const std::uint8_t>, std::span<const std::uint8_t>)>;

struct QuestionCase {
  const char* name;
  TQuestion question;
  TCodeSigningCertificate first;
  TCodeSigningCertificate second;
  // The expected result of question(first, second); the order matters for IssuedBy.
  bool answer;
};

void PrintTo(const QuestionCase& questionCase, std::ostream* out) { *out << questionCase.name; }

class CertificateQuestionTest : public testing::TestWithParam<QuestionCase> {};

TEST_P(CertificateQuestionTest, Answers) {
  const QuestionCase& questionCase = GetParam();
  EXPECT_EQ(questionCase.question(Der(questionCase.first), Der(questionCase.second)), questionCase.answer);
}

// Each function is wrapped in a TQuestion so a single case table can hold all three questions.
const TQuestion kSameKey = SamePublicKey;
const TQuestion kSameSubject = SameSubject;
const TQuestion kIssuedBy = IssuedBy;

INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificateQuestionTest,
    testing::Values(
        QuestionCase{"SameCertificateSameKey", kSameKey, Publisher, Publisher, true},
        QuestionCase{"LapsedCertificateSameKey", kSameKey, Publisher, LapsedPublisher, true},
        QuestionCase{"RenewedCertificateNewKey", kSameKey, Publisher, RenewedPublisher, false},
        QuestionCase{"ImpostorNewKey", kSameKey, Publisher, Impostor, false},
        QuestionCase{"RenewedCertificateSameSubject", kSameSubject, Publisher, RenewedPublisher, true},
        QuestionCase{"ImpostorSameSubject", kSameSubject, Publisher, Impostor, true},
        QuestionCase{"OtherPublisherOtherSubject", kSameSubject, Publisher, OtherPublisher, false},
        QuestionCase{"PublisherNotAuthority", kSameSubject, Publisher, Authority, false},
        QuestionCase{"RenewedIssuedByAuthority", kIssuedBy, RenewedPublisher, Authority, true},
        QuestionCase{"AuthorityIssuedByItself", kIssuedBy, Authority, Authority, true},
        QuestionCase{"ImpostorIssuedByImpostorAuthority", kIssuedBy, Impostor, ImpostorAuthority, true},
        // The same name, another key.
        QuestionCase{"ImpostorNotIssuedByAuthority", kIssuedBy, Impostor, Authority, false},
        QuestionCase{"RenewedNotIssuedByImpostorAuthority", kIssuedBy, RenewedPublisher, ImpostorAuthority,
                     false},
        QuestionCase{"RenewedNotIssuedByPublisher", kIssuedBy, RenewedPublisher, Publisher, false},
        QuestionCase{"AuthorityNotIssuedByPublisher", kIssuedBy, Authority, Publisher, false}),
    CaseName<QuestionCase>);

TEST(CertificateTest, BytesThatAreNotOneCertificateAnswerNo) {
  const TBytes publisher = Der(Publisher);
  TBytes withMore = publisher;
  withMore.push_back(0);
  const TBytes cut(publisher.begin(), publisher.end() - 1);
  // A short DER sequence that parses as far as it goes but is no certificate.
  const TBytes garbage{0x30, 0x03, 0x02, 0x01, 0x00};
  // Trailing bytes, a missing byte, the short sequence and nothing at all are each tried in both
  // argument positions where the question allows.
  for (const TBytes& bytes : {withMore, cut, garbage, TBytes()}) {
    EXPECT_FALSE(SamePublicKey(bytes, publisher));
    EXPECT_FALSE(SamePublicKey(publisher, bytes));
    EXPECT_FALSE(SameSubject(bytes, publisher));
    EXPECT_FALSE(IssuedBy(bytes, Der(Authority)));
    EXPECT_FALSE(IssuedBy(publisher, bytes));
  }
  EXPECT_EQ(ERR_peek_error(), 0u);  // the refusals leave no notes behind
}

}  // namespace

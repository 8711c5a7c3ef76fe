#include "app/publisher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rtl/exception.h"
#include "tests/fixtures/case_name.h"
#include "tests/fixtures/signed_programs.h"

using namespace platform;

namespace {

// An open file of the fixtures, closed with the object.
class TOpenProgram {
 public:
  explicit TOpenProgram(const std::filesystem::path& path, DWORD access = GENERIC_READ)
      : handle_(CreateFile(path.string(), access, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  ~TOpenProgram() { CloseHandle(handle_); }
  TOpenProgram(const TOpenProgram&) = delete;
  TOpenProgram& operator=(const TOpenProgram&) = delete;

  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_;
};

struct RuleCase {
  const char* name;
  std::optional<TSignedProgram> installed;  // none: no installed copy
  TSignedProgram update;
  TPublisherVerdict verdict;
};

void PrintTo(const RuleCase& ruleCase, std::ostream* out) { *out << ruleCase.name; }

class PublisherRuleTest : public testing::TestWithParam<RuleCase> {};

// The installed copy is version 1, the new program version 2: the rule
// holds between two builds of a program, not two copies of one.
TEST_P(PublisherRuleTest, Judges) {
  const RuleCase& ruleCase = GetParam();
  const TSignedPrograms& programs = TSignedPrograms::Made();
  const TOpenProgram update(programs.Path(ruleCase.update, 2));
  std::optional<TOpenProgram> installed;
  if (ruleCase.installed) installed.emplace(programs.Path(*ruleCase.installed, 1));
  EXPECT_EQ(CheckPublisher(installed ? installed->Handle() : INVALID_HANDLE_VALUE, update.Handle()),
            ruleCase.verdict);
}

using enum TSignedProgram;
constexpr TPublisherVerdict kAccepted = TPublisherVerdict::Accepted;
constexpr TPublisherVerdict kOtherPublisher = TPublisherVerdict::OtherPublisher;
constexpr TPublisherVerdict kMismatch = TPublisherVerdict::SignatureMismatch;

INSTANTIATE_TEST_SUITE_P(
    Programs, PublisherRuleTest,
    testing::Values(
        // Over a copy whose signature holds: the same publisher only.
        RuleCase{"SameKey", ByPublisher, ByPublisher, kAccepted},
        RuleCase{"SameKeyOtherDigest", ByPublisher, ByPublisherSha1, kAccepted},
        RuleCase{"SameKeyUnderALapsedCertificate", ByPublisher, ByLapsedPublisher, kAccepted},
        RuleCase{"RenewedCertificate", ByPublisher, ByRenewedPublisher, kAccepted},
        RuleCase{"UnsignedOverSigned", ByPublisher, Unsigned, kOtherPublisher},
        RuleCase{"OtherPublisher", ByPublisher, ByOtherPublisher, kOtherPublisher},
        RuleCase{"ByteChangedAfterSigning", ByPublisher, ChangedAfterSigning, kMismatch},
        // The publisher's subject from an authority of the same name whose
        // key the installed copy does not carry.
        RuleCase{"Impostor", ByPublisher, ByImpostor, kOtherPublisher},
        // An authority added to what the installed signature carries, which
        // its signer does not sign for, issued no certificate of its signer.
        RuleCase{"ImpostorOverAnAddedAuthority", ByPublisherWithImpostorAuthority, ByImpostor,
                 kOtherPublisher},
        RuleCase{"RenewedCertificateBesideAnAddedAuthority", ByPublisherWithImpostorAuthority,
                 ByRenewedPublisher, kAccepted},
        // A's key under a certificate swapped in by someone on the way.
        RuleCase{"SameKeyFromAnotherAuthority", ByPublisher, ByPublisherKeyFromImpostorAuthority,
                 kOtherPublisher},
        // The authority that issued both, carried by the new signature only.
        RuleCase{"RenewedCertificateOverSignerAlone", ByPublisherAlone, ByRenewedPublisher, kAccepted},
        RuleCase{"SameKeyOverSignerAlone", ByPublisherAlone, ByPublisher, kAccepted},
        // Over an unsigned copy, or none, or one whose signature does not
        // hold: any program whose own signature, if any, holds.
        RuleCase{"UnsignedOverUnsigned", Unsigned, Unsigned, kAccepted},
        RuleCase{"SignedOverUnsigned", Unsigned, ByOtherPublisher, kAccepted},
        RuleCase{"BrokenSignatureOverUnsigned", Unsigned, ChangedAfterSigning, kMismatch},
        RuleCase{"UnsignedOverNone", std::nullopt, Unsigned, kAccepted},
        RuleCase{"SignedOverNone", std::nullopt, ByImpostor, kAccepted},
        RuleCase{"BrokenSignatureOverNone", std::nullopt, ChangedAfterSigning, kMismatch},
        // The installed copy's bytes need no proof: changed after signing,
        // it still names its publisher, and the rule stays strict.
        RuleCase{"OtherPublisherOverACopyChangedAfterSigning", ChangedAfterSigning, ByOtherPublisher,
                 kOtherPublisher},
        RuleCase{"SamePublisherOverACopyChangedAfterSigning", ChangedAfterSigning, ByPublisher, kAccepted}),
    CaseName<RuleCase>);

TEST(PublisherTest, RefusalsGiveTheirReasons) {
  EXPECT_STREQ(RefusalReason(TPublisherVerdict::OtherPublisher),
               "the new program is not signed by the installed program's publisher");
  EXPECT_STREQ(RefusalReason(TPublisherVerdict::SignatureMismatch),
               "the new program's signature does not match its contents");
  EXPECT_STREQ(RefusalReason(TPublisherVerdict::Accepted), "");
}

// What could not be read proves nothing either way.
TEST(PublisherTest, ACopyThatCouldNotBeReadPassesNothing) {
  AuthenticodeSignature unread;
  unread.State = SignatureState::ReadFailed;
  const AuthenticodeSignature holds =
      ReadAuthenticode(TOpenProgram(TSignedPrograms::Made().Path(TSignedProgram::ByPublisher)).Handle());
  ASSERT_EQ(holds.State, SignatureState::Holds);
  EXPECT_EQ(JudgePublisher(&unread, holds), TPublisherVerdict::OtherPublisher);
  EXPECT_EQ(JudgePublisher(&holds, unread), TPublisherVerdict::SignatureMismatch);
  EXPECT_EQ(JudgePublisher(nullptr, unread), TPublisherVerdict::SignatureMismatch);
}

// The check fails like any other file routine when a file cannot be read.
TEST(PublisherTest, AFileThatCannotBeReadFailsTheCheck) {
  const TSignedPrograms& programs = TSignedPrograms::Made();
  const TOpenProgram readable(programs.Path(TSignedProgram::ByPublisher));
  const TOpenProgram unreadable(programs.Path(TSignedProgram::ByPublisher), 0);
  for (const auto& [installed, update] : {std::pair(unreadable.Handle(), readable.Handle()),
                                          std::pair(readable.Handle(), unreadable.Handle())}) {
    try {
      CheckPublisher(installed, update);
      ADD_FAILURE() << "no failure";
    } catch (const EInOutError& failure) {
      EXPECT_EQ(failure.ErrorCode, static_cast<std::int32_t>(ERROR_INVALID_HANDLE));
    }
  }
}

}  // namespace

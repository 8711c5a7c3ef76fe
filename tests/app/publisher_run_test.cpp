// The publisher rule in the update run: a download is installed only when
// it carries the installed copy's publisher, as the rule has it; a refusal
// is a failed download, with the old copy in place, nothing saved, and the
// reason on standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/app/update_run_fixture.h"
#include "tests/fixtures/case_name.h"
#include "tests/fixtures/signed_programs.h"

namespace {

struct TPublisherRunCase {
  std::string name;
  TSignedProgram installed;
  TSignedProgram served;
  std::string refusal;  // empty: installed
};

void PrintTo(const TPublisherRunCase& runCase, std::ostream* out) { *out << runCase.name; }

class PublisherRun : public UpdateRunTest, public testing::WithParamInterface<TPublisherRunCase> {};

TEST_P(PublisherRun, InstallsOnlyWhatCarriesTheInstalledPublisher) {
  const TPublisherRunCase& c = GetParam();
  const TSignedPrograms& programs = TSignedPrograms::Made();
  fs::copy_file(programs.Path(c.installed, 1), ProgramFolder() / "Plexaro35.exe",
                fs::copy_options::overwrite_existing);
  const std::string old = ReadWholeFile(ProgramFolder() / "Plexaro35.exe");
  const std::string served = ReadWholeFile(programs.Path(c.served, 2));
  testing::internal::CaptureStderr();
  const std::vector<std::string> calls = RunServing(served);
  const std::string said = testing::internal::GetCapturedStderr();

  const auto shows = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  };
  if (c.refusal.empty()) {
    EXPECT_TRUE(shows("status  3. Download er fuldført"));
    EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), served);
    EXPECT_EQ(said, "");
  } else {
    EXPECT_TRUE(shows("status Downloadforbindelsen er afbrudt"));
    EXPECT_FALSE(shows("status  2. Opdatering af Plexaro"));
    EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), old);
    EXPECT_EQ(said, c.refusal + "\n");
  }
  EXPECT_TRUE(fs::is_empty(work_.Path()));
}

const std::string kNotThePublisher = "the new program is not signed by the installed program's publisher";
const std::string kNotItsContents = "the new program's signature does not match its contents";

INSTANTIATE_TEST_SUITE_P(
    Cases, PublisherRun,
    testing::Values(
        TPublisherRunCase{"SameKey", TSignedProgram::ByPublisher, TSignedProgram::ByPublisher, ""},
        TPublisherRunCase{"RenewedCertificate", TSignedProgram::ByPublisher, TSignedProgram::ByRenewedPublisher, ""},
        TPublisherRunCase{"UnsignedOverSigned", TSignedProgram::ByPublisher, TSignedProgram::Unsigned,
                          kNotThePublisher},
        TPublisherRunCase{"OtherPublisher", TSignedProgram::ByPublisher, TSignedProgram::ByOtherPublisher,
                          kNotThePublisher},
        TPublisherRunCase{"ByteChangedAfterSigning", TSignedProgram::ByPublisher,
                          TSignedProgram::ChangedAfterSigning, kNotItsContents},
        TPublisherRunCase{"UnsignedOverUnsigned", TSignedProgram::Unsigned, TSignedProgram::Unsigned, ""},
        TPublisherRunCase{"BrokenSignatureOverUnsigned", TSignedProgram::Unsigned,
                          TSignedProgram::ChangedAfterSigning, kNotItsContents}),
    CaseName<TPublisherRunCase>);

}  // namespace

/*
 * Checks the platform's Authenticode reader against signed fixture programs, the fixture's own
 * certificate files and byte-level edits of a signed PE32+ program. ReadBothWays sends every image
 * to both ReadAuthenticode entry points, one through a file handle left at offset 3 and one
 * through a byte span, and expects them to agree; the tests then check the handle's answer. Signed
 * cases must hold and give the signer and every carried certificate. Malformed cases apply a
 * change, built with Layout, PutEntry and PutTable, to the ByPublisher program, and must be
 * refused with a given state and reason, no certificates and an empty OpenSSL error queue.
 */
#include "platform/authenticode.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/case_name.h"
#include "tests/fixtures/signed_programs.h"
#include "tests/fixtures/temp_folder.h"

using namespace platform;

namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Bytes(const std::string& text) { return {text.begin(), text.end()}; }
TBytes FileBytes(const std::filesystem::path& path) { return Bytes(ReadWholeFile(path)); }
TBytes CertificateBytes(TCodeSigningCertificate certificate) {
  return FileBytes(TSignedPrograms::Made().Certificate(certificate));
}

// Reads `bytes` as a file, through a handle whose position is not at the
// start and must stay where it is.
AuthenticodeSignature ReadAsFile(const TBytes& bytes) {
  const TTempFolder folder;
  const std::filesystem::path path = folder.WriteFile("program.exe", std::string(bytes.begin(), bytes.end()));
  const HANDLE file =
      CreateFile(path.string(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  // Offset 3 is neither the start nor anywhere the reader would seek, so a reader that assumes
  // position 0, or leaves its own position behind, fails the check below.
  EXPECT_TRUE(SetFilePointerEx(file, 3, nullptr, FILE_BEGIN));
  AuthenticodeSignature signature = ReadAuthenticode(file);
  std::int64_t position = -1;
  // A move of 0 from FILE_CURRENT only reports where the handle stands.
  EXPECT_TRUE(SetFilePointerEx(file, 0, &position, FILE_CURRENT));
  EXPECT_EQ(position, 3);
  // The handle is closed before `folder`, declared first, is destroyed on return.
  CloseHandle(file);
  return signature;
}

// Reads `bytes` through both entry points, which must agree, and gives the
// file's answer.
AuthenticodeSignature ReadBothWays(const TBytes& bytes) {
  // ReadError is not among the compared fields, so the two ways may differ there.
  AuthenticodeSignature fromFile = ReadAsFile(bytes);
  const AuthenticodeSignature fromMemory = ReadAuthenticode(std::span<const std::uint8_t>(bytes));
  EXPECT_EQ(fromMemory.State, fromFile.State);
  EXPECT_EQ(fromMemory.Reason, fromFile.Reason);
  EXPECT_EQ(fromMemory.SignerCertificate, fromFile.SignerCertificate);
  EXPECT_EQ(fromMemory.Certificates, fromFile.Certificates);
  return fromFile;
}

// The defaults describe the common case: a PE32+ program signed by Publisher that carries
// Publisher and Authority, so each case sets only what differs.
struct SignedCase {
  const char* name;
  TSignedProgram program;
  TProgramFormat format = TProgramFormat::Pe32Plus;
  TCodeSigningCertificate signer = TCodeSigningCertificate::Publisher;
  std::vector<TCodeSigningCertificate> carried{TCodeSigningCertificate::Publisher,
                                               TCodeSigningCertificate::Authority};
};

// gtest prints parameters through this overload, so a failing case shows its name rather than its
// fields.
void PrintTo(const SignedCase& signedCase, std::ostream* out) { *out << signedCase.name; }

class SignedProgramTest : public testing::TestWithParam<SignedCase> {};

TEST_P(SignedProgramTest, HoldsAndGivesItsCertificates) {
  const SignedCase& signedCase = GetParam();
  const AuthenticodeSignature signature =
      ReadBothWays(FileBytes(TSignedPrograms::Made().Path(signedCase.program, 2, signedCase.format)));
  ASSERT_EQ(signature.State, SignatureState::Holds) << signature.Reason;
  EXPECT_EQ(signature.Reason, "");
  EXPECT_EQ(signature.SignerCertificate, CertificateBytes(signedCase.signer));
  // The expected certificates come from the fixture's own files, one entry per carried
  // certificate.
  std::vector<TBytes> carried;
  for (const TCodeSigningCertificate certificate : signedCase.carried)
    carried.push_back(CertificateBytes(certificate));
  std::vector<TBytes> found = signature.Certificates;
  // Both lists are sorted before comparing, so the table's order does not matter but a missing or
  // repeated certificate does.
  std::ranges::sort(carried);
  std::ranges::sort(found);
  EXPECT_EQ(found, carried);
}

// For example, Pe32Sha1 reads the ByPublisherSha1 program in PE32 form and takes the defaults for
// signer and carried certificates: Publisher, then Publisher and Authority.
INSTANTIATE_TEST_SUITE_P(
    Programs, SignedProgramTest,
    testing::Values(
        SignedCase{.name = "Pe32PlusSha256", .program = TSignedProgram::ByPublisher},
        SignedCase{.name = "Pe32PlusSha1", .program = TSignedProgram::ByPublisherSha1},
        SignedCase{
            .name = "Pe32Sha256", .program = TSignedProgram::ByPublisher, .format = TProgramFormat::Pe32},
        SignedCase{
            .name = "Pe32Sha1", .program = TSignedProgram::ByPublisherSha1, .format = TProgramFormat::Pe32},
        SignedCase{.name = "SignerAlone",
                   .program = TSignedProgram::ByPublisherAlone,
                   .carried = {TCodeSigningCertificate::Publisher}},
        SignedCase{
            .name = "EllipticCurveKey",
            .program = TSignedProgram::ByRenewedPublisher,
            .signer = TCodeSigningCertificate::RenewedPublisher,
            .carried = {TCodeSigningCertificate::RenewedPublisher, TCodeSigningCertificate::Authority}},
        // Dates are no part of it.
        SignedCase{
            .name = "LapsedCertificate",
            .program = TSignedProgram::ByLapsedPublisher,
            .signer = TCodeSigningCertificate::LapsedPublisher,
            .carried = {TCodeSigningCertificate::LapsedPublisher, TCodeSigningCertificate::Authority}}),
    CaseName<SignedCase>);

TEST(AuthenticodeTest, AProgramWithoutSignatureIsUnsigned) {
  for (const TProgramFormat format : {TProgramFormat::Pe32Plus, TProgramFormat::Pe32}) {
    const AuthenticodeSignature signature =
        ReadBothWays(FileBytes(TSignedPrograms::Made().Path(TSignedProgram::Unsigned, 2, format)));
    // A program without a table is Unsigned in both formats and gives no certificates; its Reason
    // is not checked.
    EXPECT_EQ(signature.State, SignatureState::Unsigned);
    EXPECT_TRUE(signature.SignerCertificate.empty());
    EXPECT_TRUE(signature.Certificates.empty());
  }
}

TEST(AuthenticodeTest, AByteChangedAfterSigningBreaksTheSignature) {
  for (const TProgramFormat format : {TProgramFormat::Pe32Plus, TProgramFormat::Pe32}) {
    const AuthenticodeSignature signature =
        ReadBothWays(FileBytes(TSignedPrograms::Made().Path(TSignedProgram::ChangedAfterSigning, 2, format)));
    // Once the image digest differs, the signature is refused and even the signer, though its own
    // signature is sound, is not given.
    EXPECT_EQ(signature.State, SignatureState::DoesNotHold);
    EXPECT_EQ(signature.Reason, "the image's digest is not the one signed");
    EXPECT_TRUE(signature.SignerCertificate.empty());
  }
}

// Asked for its signer only, the reader proves the signer's signature and
// leaves the image undigested: a byte changed after signing still names the
// signer, and a broken signature still does not hold.
TEST(AuthenticodeTest, ASignerOnlyReadLeavesTheImageUndigested) {
  const TSignedPrograms& programs = TSignedPrograms::Made();
  const TBytes changed = FileBytes(programs.Path(TSignedProgram::ChangedAfterSigning));
  // ImageCheck::SignerOnly is passed only to the span entry point here, so the file entry point is
  // not tried with it.
  const AuthenticodeSignature signerOnly = ReadAuthenticode(changed, ImageCheck::SignerOnly);
  EXPECT_EQ(signerOnly.State, SignatureState::Holds);
  EXPECT_EQ(signerOnly.SignerCertificate, FileBytes(programs.Certificate(TCodeSigningCertificate::Publisher)));

  TBytes brokenSigner = FileBytes(programs.Path(TSignedProgram::ByPublisher));
  // The signer's signature is among the table's last bytes.
  brokenSigner[brokenSigner.size() - 20] ^= 0x01;
  const AuthenticodeSignature broken = ReadAuthenticode(brokenSigner, ImageCheck::SignerOnly);
  EXPECT_EQ(broken.State, SignatureState::DoesNotHold);
  EXPECT_EQ(broken.Reason, "the signer's signature does not verify");
}

// The fields the digest leaves out may change without breaking the
// signature: the checksum, which tools rewrite after signing.
TEST(AuthenticodeTest, TheChecksumIsNoPartOfTheDigest) {
  TBytes bytes = FileBytes(TSignedPrograms::Made().Path(TSignedProgram::ByPublisher));
  // Only the two low bytes of the offset stored at 0x3C are read. The optional header begins 24
  // bytes after it (4 bytes of "PE\0\0" and the 20-byte COFF header); its CheckSum field sits 64
  // bytes in for PE32 and PE32+ alike. For an offset of 0x80 that is 0xD8.
  const std::uint32_t optionalAt = bytes[0x3C] + (bytes[0x3D] << 8) + 24;
  bytes[optionalAt + 64] ^= 0xFF;
  EXPECT_EQ(ReadBothWays(bytes).State, SignatureState::Holds);
}

TEST(AuthenticodeTest, AFileThatCannotBeReadSaysSo) {
  const std::filesystem::path path = TSignedPrograms::Made().Path(TSignedProgram::ByPublisher);
  // Opened only to ask about it: it has a size but gives no bytes.
  const HANDLE file = CreateFile(path.string(), 0, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const AuthenticodeSignature signature = ReadAuthenticode(file);
  CloseHandle(file);
  // The failure is told apart from a bad signature: the state is ReadFailed and the operating
  // system's error code is kept in ReadError.
  EXPECT_EQ(signature.State, SignatureState::ReadFailed);
  EXPECT_EQ(signature.ReadError, ERROR_INVALID_HANDLE);
}

// Where the fields of a signed PE32+ program lie.
// SizeOfOptionalHeader is at NewHeader + 4 + 16.
struct Layout {
  // Offsets follow the PE32+ layout only: data directories start 112 bytes into a PE32+ optional
  // header, each is 8 bytes, and the certificate table is directory 4, so Entry is OptionalHeader
  // + 144. The directory gives the table's file offset and its size. Layout reads the unchanged
  // bytes, since it is built before a case's change runs.
  explicit Layout(const TBytes& bytes)
      : NewHeader(LongWord(bytes, 0x3C)),
        OptionalHeader(NewHeader + 24),
        Entry(OptionalHeader + 112 + 4 * 8),
        Table(LongWord(bytes, Entry)),
        TableLength(LongWord(bytes, Entry + 4)) {}

  // Little-endian. The last byte is widened to 32 bits before its shift of 24, because a uint8_t
  // promotes to int and a byte of 0x80 or more shifted that far would not fit an int.
  static std::uint32_t LongWord(const TBytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  }

  // Each initializer uses the ones before it, and members are initialized in declaration order, so
  // these fields must stay in this order.
  std::uint32_t NewHeader;
  std::uint32_t OptionalHeader;
  std::uint32_t Entry;
  std::uint32_t Table;
  std::uint32_t TableLength;
};

// Writes `value` little-endian, low byte first.
void PutWord(TBytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLongWord(TBytes& bytes, std::size_t at, std::uint32_t value) {
  for (int index = 0; index < 4; ++index) bytes[at + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// Rewrites the certificate directory entry only; the table bytes it points at are left as they
// are.
void PutEntry(TBytes& bytes, const Layout& layout, std::uint32_t table, std::uint32_t length) {
  PutLongWord(bytes, layout.Entry, table);
  PutLongWord(bytes, layout.Entry + 4, length);
}

// Puts `entry` (a WIN_CERTIFICATE's contents) as the table in place of the
// signed program's, padded to 8 bytes.
void PutTable(TBytes& bytes, const Layout& layout, const TBytes& contents) {
  // The file is cut at the old table's offset, so the old table and any bytes after it are
  // dropped.
  bytes.resize(layout.Table);
  TBytes table(8);
  // The WIN_CERTIFICATE header: dwLength counts the 8 header bytes and the contents but not the
  // padding; revision 0x0200 and type 0x0002 (PKCS signed data) are the values the reader accepts.
  PutLongWord(table, 0, static_cast<std::uint32_t>(8 + contents.size()));
  PutWord(table, 4, 0x0200);
  PutWord(table, 6, 0x0002);
  table.insert(table.end(), contents.begin(), contents.end());
  // Rounds up to a multiple of 8: a header of 8 and contents of 17 give 25 bytes, padded to 32.
  // The directory then records the padded size while dwLength stays at 25.
  table.resize((table.size() + 7) / 8 * 8);
  bytes.insert(bytes.end(), table.begin(), table.end());
  PutEntry(bytes, layout, layout.Table, static_cast<std::uint32_t>(table.size()));
}

// The offset of the first `pattern` at or after `from`.
std::size_t Find(const TBytes& bytes, const TBytes& pattern, std::size_t from = 0) {
  const auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                 pattern.begin(), pattern.end());
  // When `pattern` is absent the test fails and the offset returned is bytes.size().
  EXPECT_NE(found, bytes.end());
  return static_cast<std::size_t>(found - bytes.begin());
}

struct MalformedCase {
  const char* name;
  // Called with the ByPublisher program's bytes and the Layout read from them before any change.
  std::function<void(TBytes&, const Layout&)> change;
  SignatureState state;
  const char* reason;
};

void PrintTo(const MalformedCase& malformedCase, std::ostream* out) { *out << malformedCase.name; }

class MalformedProgramTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedProgramTest, IsReadWithinTheFileAndRefused) {
  TBytes bytes = FileBytes(TSignedPrograms::Made().Path(TSignedProgram::ByPublisher));
  // Layout(bytes) is evaluated before `change` runs, so a change that resizes or rewrites headers
  // still works from the signed program's original offsets.
  GetParam().change(bytes, Layout(bytes));
  const AuthenticodeSignature signature = ReadBothWays(bytes);
  // The library's notes of the refusal stay out of the thread's error
  // queue, where a later TLS failure would report them as its own.
  EXPECT_EQ(ERR_peek_error(), 0u);
  EXPECT_EQ(signature.State, GetParam().state);
  // The check that stopped the reading is the one the case is about.
  EXPECT_EQ(signature.Reason, GetParam().reason);
  // A refused file gives neither the signer nor any other certificate.
  EXPECT_TRUE(signature.SignerCertificate.empty());
  EXPECT_TRUE(signature.Certificates.empty());
}

// Short names keep each case in the table below to a few lines.
constexpr SignatureState kUnsigned = SignatureState::Unsigned;
constexpr SignatureState kDoesNotHold = SignatureState::DoesNotHold;

// The contents octets of SpcPeImageData's object identifier, which the
// signed content names before the image's digest.
const TBytes kPeImageData{0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x0F};

// Problems found before a certificate table entry is known leave the file Unsigned; from a present
// entry onward, any problem makes the signature DoesNotHold.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedProgramTest,
    testing::Values(
        // No PE image, so no signature it could carry.
        MalformedCase{"Empty", [](TBytes& bytes, const Layout&) { bytes.clear(); }, kUnsigned,
                      "too short for a DOS header"},
        MalformedCase{"ShorterThanADosHeader", [](TBytes& bytes, const Layout&) { bytes.resize(63); },
                      kUnsigned, "too short for a DOS header"},
        MalformedCase{"NoMZ", [](TBytes& bytes, const Layout&) { bytes[1] = 'X'; }, kUnsigned,
                      "no DOS header"},
        MalformedCase{"PeHeaderPastTheEnd",
                      [](TBytes& bytes, const Layout&) {
                        // The header would start 10 bytes before the end, too close for the
                        // "PE\0\0" signature and COFF header.
                        PutLongWord(bytes, 0x3C, static_cast<std::uint32_t>(bytes.size() - 10));
                      },
                      kUnsigned, "the PE header lies past the end of the file"},
        MalformedCase{"PeHeaderOffsetNearTheTopOfItsRange",
                      [](TBytes& bytes, const Layout&) { PutLongWord(bytes, 0x3C, 0xFFFFFFF0u); }, kUnsigned,
                      "the PE header lies past the end of the file"},
        MalformedCase{"NoPESignature",
                      [](TBytes& bytes, const Layout& layout) { bytes[layout.NewHeader + 1] = 'X'; },
                      kUnsigned, "no PE signature"},
        MalformedCase{"CutInTheOptionalHeader",
                      [](TBytes& bytes, const Layout& layout) { bytes.resize(layout.OptionalHeader + 100); },
                      kUnsigned, "the optional header lies past the end of the file"},
        MalformedCase{
            "OptionalHeaderOfAnUnknownKind",
            [](TBytes& bytes, const Layout& layout) { PutWord(bytes, layout.OptionalHeader, 0x107); },
            kUnsigned, "an optional header of an unknown kind"},
        MalformedCase{
            "NoCertificateTableEntry",
            [](TBytes& bytes, const Layout& layout) { PutLongWord(bytes, layout.OptionalHeader + 108, 4); },
            kUnsigned, "no certificate table entry"},
        MalformedCase{
            "NoOptionalHeader",
            [](TBytes& bytes, const Layout& layout) { PutWord(bytes, layout.NewHeader + 4 + 16, 0); },
            kUnsigned, "no optional header"},
        MalformedCase{"OptionalHeaderTooShortForItsEntries",
                      [](TBytes& bytes, const Layout& layout) {
                        // 112 + 4 * 8 = 144 bytes end exactly where the certificate directory
                        // begins, so the header declares entries 0 to 3 only.
                        PutWord(bytes, layout.NewHeader + 4 + 16, 112 + 4 * 8);
                      },
                      kUnsigned, "an optional header too short for its entries"},
        MalformedCase{"EmptyCertificateTableEntry",
                      [](TBytes& bytes, const Layout& layout) { PutEntry(bytes, layout, 0, 0); }, kUnsigned,
                      "an empty certificate table entry"},

        // A table that the entry places where no table can be.
        MalformedCase{"TablePastTheEnd",
                      [](TBytes& bytes, const Layout& layout) {
                        // The table would start 8 bytes past the end of the file.
                        PutEntry(bytes, layout, static_cast<std::uint32_t>(bytes.size() + 8), 8);
                      },
                      kDoesNotHold, "the certificate table reaches past the end of the file"},
        MalformedCase{"TableReachingPastTheEnd",
                      [](TBytes& bytes, const Layout& layout) {
                        // The table starts in place but is 8 bytes longer than what the file
                        // holds.
                        PutEntry(bytes, layout, layout.Table, layout.TableLength + 8);
                      },
                      kDoesNotHold, "the certificate table reaches past the end of the file"},
        MalformedCase{"TableOffsetAndLengthThatOverflow32Bits",
                      [](TBytes& bytes, const Layout& layout) { PutEntry(bytes, layout, 0xFFFFFFF8u, 0x10); },
                      kDoesNotHold, "the certificate table reaches past the end of the file"},
        MalformedCase{
            "TableLengthAtTheTopOfItsRange",
            [](TBytes& bytes, const Layout& layout) { PutEntry(bytes, layout, layout.Table, 0xFFFFFFFFu); },
            kDoesNotHold, "the certificate table reaches past the end of the file"},
        MalformedCase{"TableInsideTheHeaders",
                      [](TBytes& bytes, const Layout& layout) {
                        // The length reaches exactly to the end of the file, so only the overlap
                        // with the headers can be refused.
                        PutEntry(bytes, layout, 0x100, static_cast<std::uint32_t>(bytes.size() - 0x100));
                      },
                      kDoesNotHold, "the certificate table lies inside the headers"},
        MalformedCase{"TableAtTheStart",
                      [](TBytes& bytes, const Layout& layout) {
                        PutEntry(bytes, layout, 0, static_cast<std::uint32_t>(bytes.size()));
                      },
                      kDoesNotHold, "the certificate table lies inside the headers"},
        MalformedCase{"TableTooShortForAnEntry",
                      [](TBytes& bytes, const Layout& layout) {
                        // 4 bytes are less than the 8-byte WIN_CERTIFICATE header.
                        PutEntry(bytes, layout, static_cast<std::uint32_t>(bytes.size() - 4), 4);
                      },
                      kDoesNotHold, "a certificate table too short for an entry"},
        MalformedCase{
            "TruncatedFile",
            [](TBytes& bytes, const Layout& layout) { bytes.resize(layout.Table + layout.TableLength / 2); },
            kDoesNotHold, "the certificate table reaches past the end of the file"},
        MalformedCase{"BytesAppendedAfterTheTable",
                      [](TBytes& bytes, const Layout&) { bytes.insert(bytes.end(), 16, 0); }, kDoesNotHold,
                      "bytes follow the certificate table"},
        // The table grown over bytes appended after signing: they would be
        // part of no signature.
        MalformedCase{"BytesAppendedInsideTheTable",
                      [](TBytes& bytes, const Layout& layout) {
                        // Both the directory size and the entry's dwLength grow by the 8 appended
                        // bytes, so table and entry agree and only the bytes after the PKCS #7
                        // object are left to refuse.
                        bytes.insert(bytes.end(), {'p', 'a', 'y', 'l', 'o', 'a', 'd', '!'});
                        PutEntry(bytes, layout, layout.Table, layout.TableLength + 8);
                        PutLongWord(bytes, layout.Table, layout.TableLength + 8);
                      },
                      kDoesNotHold, "bytes follow the signature in its table"},

        // A table whose entry is no Authenticode signature.
        MalformedCase{"EntryLongerThanItsTable",
                      [](TBytes& bytes, const Layout& layout) {
                        // dwLength exceeds the directory's size by 8 while the table stays as it
                        // is.
                        PutLongWord(bytes, layout.Table, layout.TableLength + 8);
                      },
                      kDoesNotHold, "a certificate entry longer than its table"},
        MalformedCase{
            "EntryLengthAtTheTopOfItsRange",
            [](TBytes& bytes, const Layout& layout) { PutLongWord(bytes, layout.Table, 0xFFFFFFFFu); },
            kDoesNotHold, "a certificate entry longer than its table"},
        MalformedCase{"EntryOfAnotherRevision",
                      [](TBytes& bytes, const Layout& layout) { PutWord(bytes, layout.Table + 4, 0x0100); },
                      kDoesNotHold, "a certificate entry of an unknown revision"},
        MalformedCase{"EntryOfAnotherType",
                      [](TBytes& bytes, const Layout& layout) { PutWord(bytes, layout.Table + 6, 0x0001); },
                      kDoesNotHold, "a certificate entry that is not a PKCS #7 SignedData"},
        MalformedCase{"EntryThatIsNotPkcs7",
                      [](TBytes& bytes, const Layout& layout) {
                        // Every byte after the 8-byte header becomes 'A', so the header stays
                        // sound and only the contents fail to parse.
                        std::fill(bytes.begin() + layout.Table + 8, bytes.end(), 0x41);
                      },
                      kDoesNotHold, "a certificate entry that is not PKCS #7"},
        MalformedCase{"Pkcs7ThatIsNotSignedData",
                      [](TBytes& bytes, const Layout& layout) {
                        // ContentInfo { data, [0] OCTET STRING "" }
                        PutTable(bytes, layout,
                                 {0x30, 0x0F, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07,
                                  0x01, 0xA0, 0x02, 0x04, 0x00});
                      },
                      kDoesNotHold, "a PKCS #7 object that is not SignedData"},
        MalformedCase{"SignatureCutShort",
                      [](TBytes& bytes, const Layout& layout) {
                        // The last 64 bytes go, taking the signer's signature and any padding with
                        // them; PutTable writes a sound header around the rest, so only the parse
                        // of the cut DER fails, with the same reason as bytes that are no PKCS #7
                        // at all.
                        const TBytes kept(bytes.begin() + layout.Table + 8, bytes.end() - 64);
                        PutTable(bytes, layout, kept);
                      },
                      kDoesNotHold, "a certificate entry that is not PKCS #7"},

        // A signature whose parts do not fit together.
        MalformedCase{"SignerSignatureChanged",
                      [](TBytes& bytes, const Layout&) {
                        // The signer's RSA signature ends the SignedData,
                        // before at most 7 bytes of padding.
                        bytes[bytes.size() - 8 - 16] ^= 0x01;
                      },
                      kDoesNotHold, "the signer's signature does not verify"},
        MalformedCase{"SignedImageDigestChanged",
                      [](TBytes& bytes, const Layout& layout) {
                        // DigestInfo's OCTET STRING of 32 bytes, after the
                        // description of the image.
                        const std::size_t description = Find(bytes, kPeImageData, layout.Table);
                        bytes[Find(bytes, {0x04, 0x20}, description) + 2] ^= 0x01;
                      },
                      kDoesNotHold, "the message digest does not match the signed content"},
        MalformedCase{"SignatureOfAnotherProgram",
                      [](TBytes& bytes, const Layout& layout) {
                        // Version 1's signature on version 2.
                        TBytes other =
                            FileBytes(TSignedPrograms::Made().Path(TSignedProgram::ByPublisher, 1));
                        // The table is read through a Layout of the other program, whose offsets
                        // may differ from this one's.
                        const Layout otherLayout(other);
                        // The contents after the other table's 8-byte header are a sound
                        // SignedData from the same signer, so every check but the image digest
                        // passes.
                        const TBytes table(other.begin() + otherLayout.Table + 8, other.end());
                        PutTable(bytes, layout, table);
                      },
                      kDoesNotHold, "the image's digest is not the one signed"}),
    CaseName<MalformedCase>);

}  // namespace

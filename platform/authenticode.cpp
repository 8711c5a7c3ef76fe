#include "platform/authenticode.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// The image is digested in blocks of this size: few system calls, and a
// block still fits the processor's caches.
constexpr std::uint32_t kBlockLength = 1024 * 1024;
// Signatures are a few KiB; a table beyond this is refused before it is
// read into memory.
constexpr std::uint32_t kMaxTableLength = 4 * 1024 * 1024;

// The PE layout the reader needs (offsets in bytes).
constexpr std::uint32_t kDosHeaderLength = 64;
constexpr std::uint32_t kNewHeaderOffsetField = 0x3C;
constexpr std::uint32_t kFileHeaderLength = 24;  // "PE\0\0" and the COFF file header
constexpr std::uint32_t kOptionalHeaderLengthField = 20;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Fields of the optional header; the number of data directory entries,
// and the entries right after it, lie further on in PE32+.
constexpr std::uint32_t kChecksumField = 64;
constexpr std::uint32_t kPe32EntryCountField = 92;
constexpr std::uint32_t kPe32PlusEntryCountField = 108;
constexpr std::uint32_t kHeadersLengthField = 60;
constexpr std::uint32_t kCertificateTableEntry = 4;  // the index of its data directory entry
constexpr std::uint32_t kDirectoryEntryLength = 8;

// The WIN_CERTIFICATE that holds the signature.
constexpr std::uint32_t kCertificateHeaderLength = 8;
constexpr std::uint16_t kCertificateRevision2 = 0x0200;
constexpr std::uint16_t kCertificateTypeSignedData = 0x0002;
// Entries of the table are aligned to 8 bytes.
constexpr std::uint32_t kTableAlignment = 8;

// The contents octets of the object identifiers of SpcIndirectDataContent
// (1.3.6.1.4.1.311.2.1.4) and SpcPeImageData (1.3.6.1.4.1.311.2.1.15).
constexpr std::array<std::uint8_t, 10> kIndirectDataObject{0x2B, 0x06, 0x01, 0x04, 0x01,
                                                           0x82, 0x37, 0x02, 0x01, 0x04};
constexpr std::array<std::uint8_t, 10> kPeImageDataObject{0x2B, 0x06, 0x01, 0x04, 0x01,
                                                          0x82, 0x37, 0x02, 0x01, 0x0F};

constexpr std::uint8_t kSequenceTag = 0x30;
constexpr std::uint8_t kObjectTag = 0x06;

// How a reading ends early: the state and reason it gives the file.
struct TVerdict {
  SignatureState State;
  std::string Reason;
};

[[noreturn]] void Refuse(SignatureState state, std::string reason) {
  throw TVerdict{state, std::move(reason)};
}
void Require(bool condition, SignatureState state, const char* reason) {
  if (!condition) Refuse(state, reason);
}
void RequireHolds(bool condition, const char* reason) {
  Require(condition, SignatureState::DoesNotHold, reason);
}

std::uint16_t Word(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t LongWord(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

template <auto Free>
struct TFree {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};
using TPkcs7 = std::unique_ptr<PKCS7, TFree<PKCS7_free>>;
using TDigestInfo = std::unique_ptr<X509_SIG, TFree<X509_SIG_free>>;
using TDigestContext = std::unique_ptr<EVP_MD_CTX, TFree<EVP_MD_CTX_free>>;
void FreeEncoded(unsigned char* bytes) { OPENSSL_free(bytes); }
using TEncoded = std::unique_ptr<unsigned char, TFree<FreeEncoded>>;

// Where the reader's bytes come from: a file or memory. A read past the end
// is the caller's fault; the reader checks every range against Size first.
class TImage {
 public:
  virtual ~TImage() = default;
  virtual std::uint64_t Size() const = 0;
  // Exactly `into.size()` bytes at `offset`.
  virtual void Read(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // Hands the `length` bytes at `offset`, in order, to `digest`.
  virtual void Digest(std::uint64_t offset, std::uint64_t length, EVP_MD_CTX* digest) = 0;
};

class TMemoryImage final : public TImage {
 public:
  explicit TMemoryImage(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (!into.empty()) std::memcpy(into.data(), bytes_.data() + offset, into.size());
  }
  void Digest(std::uint64_t offset, std::uint64_t length, EVP_MD_CTX* digest) override {
    RequireHolds(EVP_DigestUpdate(digest, bytes_.data() + offset, length) == 1, "the digest failed");
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A read of the file that failed, with its Windows code.
struct TReadFailure {
  DWORD Error;
};

[[noreturn]] void ReadFailure(DWORD error) { throw TReadFailure{error}; }

class TFileImage final : public TImage {
 public:
  explicit TFileImage(HANDLE file) : file_(file) {
    std::int64_t size = 0;
    if (!GetFileSizeEx(file_, &size)) ReadFailure(GetLastError());
    size_ = static_cast<std::uint64_t>(size);
  }
  std::uint64_t Size() const override { return size_; }
  void Read(std::uint64_t offset, std::span<std::uint8_t> into) override {
    while (!into.empty()) {
      const auto count = static_cast<DWORD>(std::min<std::size_t>(into.size(), kBlockLength));
      DWORD read = 0;
      if (!ReadFileAt(file_, into.data(), count, static_cast<std::int64_t>(offset), &read)) {
        ReadFailure(GetLastError());
      }
      // The file is shorter than its size said: someone cut it meanwhile.
      if (read != count) ReadFailure(ERROR_HANDLE_EOF);
      into = into.subspan(read);
      offset += read;
    }
  }
  void Digest(std::uint64_t offset, std::uint64_t length, EVP_MD_CTX* digest) override {
    if (block_.empty()) block_.resize(kBlockLength);
    while (length > 0) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBlockLength));
      Read(offset, std::span(block_).first(count));
      RequireHolds(EVP_DigestUpdate(digest, block_.data(), count) == 1, "the digest failed");
      offset += count;
      length -= count;
    }
  }

 private:
  HANDLE file_;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> block_;
};

std::vector<std::uint8_t> ReadBytes(TImage& image, std::uint64_t offset, std::uint32_t length) {
  std::vector<std::uint8_t> bytes(length);
  image.Read(offset, bytes);
  return bytes;
}

// Where the certificate table lies, and the two fields of the headers that
// the image's digest leaves out.
struct TLayout {
  std::uint64_t ChecksumAt = 0;
  std::uint64_t EntryAt = 0;
  std::uint64_t TableAt = 0;
  std::uint32_t TableLength = 0;
};

// Reads the headers up to the certificate table's directory entry. A file
// that is no PE image, or has no entry or an empty one, is unsigned: it
// claims no signature.
TLayout ReadLayout(TImage& image) {
  const std::uint64_t size = image.Size();
  const auto requireImage = [](bool condition, const char* reason) {
    Require(condition, SignatureState::Unsigned, reason);
  };
  requireImage(size >= kDosHeaderLength, "too short for a DOS header");
  const std::vector<std::uint8_t> dosHeader = ReadBytes(image, 0, kDosHeaderLength);
  requireImage(dosHeader[0] == 'M' && dosHeader[1] == 'Z', "no DOS header");
  // Both are below 2^32 and the size below 2^63: no sum here can overflow.
  const std::uint64_t newHeaderAt = LongWord(&dosHeader[kNewHeaderOffsetField]);
  requireImage(newHeaderAt + kFileHeaderLength <= size, "the PE header lies past the end of the file");
  const std::vector<std::uint8_t> fileHeader = ReadBytes(image, newHeaderAt, kFileHeaderLength);
  requireImage(std::memcmp(fileHeader.data(), "PE\0\0", 4) == 0, "no PE signature");
  const std::uint32_t optionalLength = Word(&fileHeader[kOptionalHeaderLengthField]);
  const std::uint64_t optionalAt = newHeaderAt + kFileHeaderLength;
  requireImage(optionalAt + optionalLength <= size, "the optional header lies past the end of the file");
  const std::vector<std::uint8_t> optional = ReadBytes(image, optionalAt, optionalLength);

  requireImage(optionalLength >= 2, "no optional header");
  const std::uint16_t magic = Word(&optional[0]);
  requireImage(magic == kPe32Magic || magic == kPe32PlusMagic, "an optional header of an unknown kind");
  const std::uint32_t countAt = magic == kPe32Magic ? kPe32EntryCountField : kPe32PlusEntryCountField;
  requireImage(countAt + 4 <= optionalLength, "an optional header too short for its data directory");
  const std::uint32_t entryCount = LongWord(&optional[countAt]);
  const std::uint32_t entryAt = countAt + 4 + kCertificateTableEntry * kDirectoryEntryLength;
  requireImage(entryCount > kCertificateTableEntry, "no certificate table entry");
  requireImage(entryAt + kDirectoryEntryLength <= optionalLength,
               "an optional header too short for its entries");

  TLayout layout;
  layout.ChecksumAt = optionalAt + kChecksumField;
  layout.EntryAt = optionalAt + entryAt;
  // The entry holds a file offset, not an address in memory.
  layout.TableAt = LongWord(&optional[entryAt]);
  layout.TableLength = LongWord(&optional[entryAt + 4]);
  requireImage(layout.TableAt != 0 || layout.TableLength != 0, "an empty certificate table entry");

  // From here on the file claims a signature.
  const std::uint64_t headersLength = LongWord(&optional[kHeadersLengthField]);
  RequireHolds(layout.TableAt >= optionalAt + optionalLength && layout.TableAt >= headersLength,
               "the certificate table lies inside the headers");
  // Every byte is either digested or part of the table: bytes after the
  // table would be part of no signature.
  RequireHolds(layout.TableAt + layout.TableLength <= size,
               "the certificate table reaches past the end of the file");
  RequireHolds(layout.TableAt + layout.TableLength == size, "bytes follow the certificate table");
  RequireHolds(layout.TableLength >= kCertificateHeaderLength, "a certificate table too short for an entry");
  RequireHolds(layout.TableLength <= kMaxTableLength, "a certificate table too long to be read");
  return layout;
}

// The SignedData of the table's one entry. All the table may hold after it
// is the padding to the table's alignment, zeros: no bytes ride along that
// neither the digest nor the signature accounts for.
TPkcs7 ReadSignedData(const std::vector<std::uint8_t>& table) {
  const std::uint32_t entryLength = LongWord(&table[0]);
  RequireHolds(entryLength >= kCertificateHeaderLength && entryLength <= table.size(),
               "a certificate entry longer than its table");
  RequireHolds(Word(&table[4]) == kCertificateRevision2, "a certificate entry of an unknown revision");
  RequireHolds(Word(&table[6]) == kCertificateTypeSignedData,
               "a certificate entry that is not a PKCS #7 SignedData");
  const std::uint8_t* next = table.data() + kCertificateHeaderLength;
  TPkcs7 signedData(d2i_PKCS7(nullptr, &next, static_cast<long>(entryLength - kCertificateHeaderLength)));
  RequireHolds(signedData != nullptr, "a certificate entry that is not PKCS #7");
  const auto used = static_cast<std::size_t>(next - table.data());
  RequireHolds(table.size() - used < kTableAlignment &&
                   std::all_of(table.begin() + static_cast<std::ptrdiff_t>(used), table.end(),
                               [](std::uint8_t byte) { return byte == 0; }),
               "bytes follow the signature in its table");
  RequireHolds(PKCS7_type_is_signed(signedData.get()) && signedData->d.sign != nullptr,
               "a PKCS #7 object that is not SignedData");
  return signedData;
}

// One element of DER: its tag, and the span of its contents; false when the
// bytes do not hold a whole element with a definite length.
struct TElement {
  std::uint8_t Tag = 0;
  std::span<const std::uint8_t> Contents;
  std::span<const std::uint8_t> Whole;
};

bool NextElement(std::span<const std::uint8_t>& bytes, TElement& element) {
  if (bytes.size() < 2) return false;
  element.Tag = bytes[0];
  std::size_t headerLength = 2;
  std::size_t length = bytes[1];
  if (length & 0x80) {
    const std::size_t lengthBytes = length & 0x7F;
    // Lengths beyond 2^32 - 1 are no part of a signature of a few KiB.
    if (lengthBytes == 0 || lengthBytes > 4 || bytes.size() < 2 + lengthBytes) return false;
    length = 0;
    for (std::size_t index = 0; index < lengthBytes; ++index) length = length << 8 | bytes[2 + index];
    headerLength += lengthBytes;
  }
  if (length > bytes.size() - headerLength) return false;
  element.Contents = bytes.subspan(headerLength, length);
  element.Whole = bytes.first(headerLength + length);
  bytes = bytes.subspan(headerLength + length);
  return true;
}

bool IsObject(const ASN1_OBJECT* object, std::span<const std::uint8_t> contents) {
  return object != nullptr && static_cast<std::size_t>(OBJ_length(object)) == contents.size() &&
         std::memcmp(OBJ_get0_data(object), contents.data(), contents.size()) == 0;
}

// The digests a signature may name.
const EVP_MD* DigestNamed(const X509_ALGOR* algorithm) {
  const ASN1_OBJECT* object = nullptr;
  X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
  switch (OBJ_obj2nid(object)) {
    case NID_sha1:
      return EVP_sha1();
    case NID_sha256:
      return EVP_sha256();
    default:
      Refuse(SignatureState::DoesNotHold, "a digest other than SHA-1 or SHA-256");
  }
}

std::vector<std::uint8_t> DigestOf(const EVP_MD* type, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  RequireHolds(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, type, nullptr) == 1,
               "the digest failed");
  digest.resize(length);
  return digest;
}

bool SameBytes(std::span<const std::uint8_t> first, const ASN1_STRING* second) {
  return static_cast<std::size_t>(ASN1_STRING_length(second)) == first.size() &&
         std::memcmp(ASN1_STRING_get0_data(second), first.data(), first.size()) == 0;
}

// What the signer signed: the digest of the image, and its kind.
struct TSignedImage {
  const EVP_MD* DigestType = nullptr;
  std::vector<std::uint8_t> Digest;
};

// Reads SpcIndirectDataContent: the description of a PE image, and the
// DigestInfo of the image's digest.
TSignedImage ReadIndirectData(std::span<const std::uint8_t> contents) {
  TElement description;
  TElement digestInfo;
  RequireHolds(NextElement(contents, description) && description.Tag == kSequenceTag &&
                   NextElement(contents, digestInfo) && digestInfo.Tag == kSequenceTag && contents.empty(),
               "signed content that is not Authenticode's");
  std::span<const std::uint8_t> inDescription = description.Contents;
  TElement type;
  RequireHolds(NextElement(inDescription, type) && type.Tag == kObjectTag &&
                   std::ranges::equal(type.Contents, kPeImageDataObject),
               "signed content that describes no PE image");
  const unsigned char* next = digestInfo.Whole.data();
  const TDigestInfo info(d2i_X509_SIG(nullptr, &next, static_cast<long>(digestInfo.Whole.size())));
  RequireHolds(info != nullptr && next == digestInfo.Whole.data() + digestInfo.Whole.size(),
               "signed content without the image's digest");
  const X509_ALGOR* algorithm = nullptr;
  const ASN1_OCTET_STRING* digest = nullptr;
  X509_SIG_get0(info.get(), &algorithm, &digest);
  TSignedImage signedImage;
  signedImage.DigestType = DigestNamed(algorithm);
  const auto* digestBytes = ASN1_STRING_get0_data(digest);
  signedImage.Digest.assign(digestBytes, digestBytes + ASN1_STRING_length(digest));
  RequireHolds(signedImage.Digest.size() == static_cast<std::size_t>(EVP_MD_get_size(signedImage.DigestType)),
               "an image digest of the wrong length");
  return signedImage;
}

// Checks the SignedData as far as it goes without the image: one signer,
// whose certificate it carries, whose signature over the authenticated
// attributes verifies with that certificate's key, and whose message digest
// is the digest of the signed content. Returns the signer's certificate and
// what it signed.
TSignedImage VerifySignedData(PKCS7* signedData, X509*& signer) {
  PKCS7_SIGNED* sign = signedData->d.sign;
  RequireHolds(sign->contents != nullptr && IsObject(sign->contents->type, kIndirectDataObject),
               "signed content that is not Authenticode's");
  const ASN1_TYPE* content = sign->contents->d.other;
  RequireHolds(content != nullptr && content->type == V_ASN1_SEQUENCE && content->value.sequence != nullptr,
               "signed content that is not Authenticode's");
  std::span<const std::uint8_t> encoded(
      ASN1_STRING_get0_data(content->value.sequence),
      static_cast<std::size_t>(ASN1_STRING_length(content->value.sequence)));
  TElement contentElement;
  RequireHolds(NextElement(encoded, contentElement) && contentElement.Tag == kSequenceTag && encoded.empty(),
               "signed content that is not Authenticode's");
  TSignedImage signedImage = ReadIndirectData(contentElement.Contents);

  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(signedData);
  RequireHolds(signers != nullptr && sk_PKCS7_SIGNER_INFO_num(signers) == 1, "not exactly one signer");
  PKCS7_SIGNER_INFO* signerInfo = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  RequireHolds(signerInfo->issuer_and_serial != nullptr && sign->cert != nullptr, "no signer's certificate");
  signer = X509_find_by_issuer_and_serial(sign->cert, signerInfo->issuer_and_serial->issuer,
                                          signerInfo->issuer_and_serial->serial);
  RequireHolds(signer != nullptr, "the signature does not carry its signer's certificate");
  const EVP_MD* signerDigest = DigestNamed(signerInfo->digest_alg);

  // The message digest is over the contents octets of the signed content,
  // without its tag and length.
  const ASN1_TYPE* contentType = PKCS7_get_signed_attribute(signerInfo, NID_pkcs9_contentType);
  RequireHolds(contentType != nullptr && contentType->type == V_ASN1_OBJECT &&
                   IsObject(contentType->value.object, kIndirectDataObject),
               "no content type among the signed attributes");
  const ASN1_TYPE* messageDigest = PKCS7_get_signed_attribute(signerInfo, NID_pkcs9_messageDigest);
  RequireHolds(messageDigest != nullptr && messageDigest->type == V_ASN1_OCTET_STRING,
               "no message digest among the signed attributes");
  RequireHolds(SameBytes(DigestOf(signerDigest, contentElement.Contents), messageDigest->value.octet_string),
               "the message digest does not match the signed content");

  // The signature is over the attributes as a DER SET OF, not as the
  // implicitly tagged field they are carried in.
  unsigned char* attributes = nullptr;
  const int attributesLength = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signerInfo->auth_attr),
                                             &attributes, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  const TEncoded ownedAttributes(attributes);
  RequireHolds(attributesLength > 0, "signed attributes that cannot be encoded");
  EVP_PKEY* key = X509_get0_pubkey(signer);
  RequireHolds(key != nullptr, "a signer's certificate without a usable key");
  const TDigestContext verification(EVP_MD_CTX_new());
  RequireHolds(verification != nullptr &&
                   EVP_DigestVerifyInit(verification.get(), nullptr, signerDigest, nullptr, key) == 1 &&
                   EVP_DigestVerify(verification.get(), ASN1_STRING_get0_data(signerInfo->enc_digest),
                                    static_cast<std::size_t>(ASN1_STRING_length(signerInfo->enc_digest)),
                                    attributes, static_cast<std::size_t>(attributesLength)) == 1,
               "the signer's signature does not verify");
  return signedImage;
}

// The image's digest as Authenticode defines it: every byte before the
// certificate table but the checksum field and the table's directory entry.
std::vector<std::uint8_t> ImageDigest(TImage& image, const TLayout& layout, const EVP_MD* type) {
  const TDigestContext digest(EVP_MD_CTX_new());
  RequireHolds(digest != nullptr && EVP_DigestInit_ex(digest.get(), type, nullptr) == 1, "the digest failed");
  const std::uint64_t checksumEnd = layout.ChecksumAt + 4;
  const std::uint64_t entryEnd = layout.EntryAt + kDirectoryEntryLength;
  image.Digest(0, layout.ChecksumAt, digest.get());
  image.Digest(checksumEnd, layout.EntryAt - checksumEnd, digest.get());
  image.Digest(entryEnd, layout.TableAt - entryEnd, digest.get());
  std::vector<std::uint8_t> value(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  RequireHolds(EVP_DigestFinal_ex(digest.get(), value.data(), &length) == 1, "the digest failed");
  value.resize(length);
  return value;
}

std::vector<std::uint8_t> Encoded(X509* certificate) {
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(certificate, &bytes);
  const TEncoded owned(bytes);
  RequireHolds(length > 0, "a certificate that cannot be encoded");
  return {bytes, bytes + length};
}

AuthenticodeSignature Read(TImage& image, ImageCheck check) {
  const TLayout layout = ReadLayout(image);
  const std::vector<std::uint8_t> table = ReadBytes(image, layout.TableAt, layout.TableLength);
  const TPkcs7 signedData = ReadSignedData(table);
  X509* signer = nullptr;
  const TSignedImage signedImage = VerifySignedData(signedData.get(), signer);
  if (check == ImageCheck::Digested) {
    RequireHolds(ImageDigest(image, layout, signedImage.DigestType) == signedImage.Digest,
                 "the image's digest is not the one signed");
  }
  AuthenticodeSignature signature;
  signature.State = SignatureState::Holds;
  signature.SignerCertificate = Encoded(signer);
  STACK_OF(X509)* certificates = signedData->d.sign->cert;
  for (int index = 0; index < sk_X509_num(certificates); ++index) {
    signature.Certificates.push_back(Encoded(sk_X509_value(certificates, index)));
  }
  return signature;
}

// What `read` finds, or the state and reason at which it stopped.
template <class TRead>
AuthenticodeSignature ReadGuarded(const TRead& read) {
  // What the library noted of a refused input stays out of the thread's
  // error queue, where the next TLS failure would report it as its own.
  struct TClearErrors {
    ~TClearErrors() { ERR_clear_error(); }
  } clearErrors;
  try {
    return read();
  } catch (const TVerdict& verdict) {
    AuthenticodeSignature signature;
    signature.State = verdict.State;
    signature.Reason = verdict.Reason;
    return signature;
  } catch (const TReadFailure& failure) {
    AuthenticodeSignature signature;
    signature.State = SignatureState::ReadFailed;
    signature.Reason = "the file could not be read";
    signature.ReadError = failure.Error;
    return signature;
  }
}

}  // namespace

AuthenticodeSignature ReadAuthenticode(HANDLE file, ImageCheck check) {
  return ReadGuarded([file, check] {
    TFileImage image(file);
    return Read(image, check);
  });
}

AuthenticodeSignature ReadAuthenticode(std::span<const std::uint8_t> bytes, ImageCheck check) {
  return ReadGuarded([bytes, check] {
    TMemoryImage image(bytes);
    return Read(image, check);
  });
}

}  // namespace platform

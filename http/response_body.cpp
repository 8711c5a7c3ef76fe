// Reading a response body by the way the server sends it: chunked,
// counted, until it closes, or none.

#include <algorithm>
#include <optional>

#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "http/meta_tags.h"
#include "net/io_handler.h"
#include "net/transport_exceptions.h"
#include "platform/code_page.h"
#include "rtl/memory_stream.h"
#include "rtl/scope_guard.h"
#include "rtl/text.h"

namespace {

// Whether the transfer codings of every "Transfer-Encoding" line, in the
// order applied, amount to chunked framing. "identity" is no coding. Any
// other coding fails: the client asked for none and cannot undo one.
bool IsChunked(const TKvHeaderList& headerLines) {
  TKvHeaderList values;
  headerLines.AllValuesOf("Transfer-Encoding", values);
  std::vector<std::string_view> codings;
  for (const std::string& value : values.Lines()) {
    for (std::string_view rest = value; !rest.empty();) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      const std::string_view item = rest.substr(0, comma);
      const std::string_view coding = Trim(item.substr(0, item.find(';')));
      if (!coding.empty() && !SameText(coding, "identity")) codings.push_back(coding);
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  if (codings.empty()) return false;
  if (codings.size() == 1 && SameText(codings.front(), "chunked")) return true;
  throw EKvUnsupportedTransferCoding();
}

// "Content-Length" given more than once must give one length; otherwise
// the body has no known end. Equal values, and lines that are all
// unreadable, agree.
void CheckContentLengthsAgree(const TKvHeaderList& headerLines) {
  TKvHeaderList values;
  headerLines.AllValuesOf("Content-Length", values);
  std::optional<std::optional<std::int64_t>> first;
  for (const std::string& value : values.Lines()) {
    const std::optional<std::int64_t> length = TryStrToInt64(Trim(value));
    if (!first) {
      first = length;
    } else if (*first != length) {
      throw EKvConflictingContentLength();
    }
  }
}

}  // namespace

void TKvCustomHTTP::ReadBody(TKvHTTPResponse& response, std::int32_t waitLimit, TEarlyClose earlyClose) {
  TStream* const given = response.BodyStream;
  const bool html = response.IsHTML() && given != nullptr;
  // An HTML page is scanned for meta tags in memory, and reaches the
  // caller's stream afterwards, also after a failure.
  std::unique_ptr<TMemoryStream> page;
  if (html && dynamic_cast<TMemoryStream*>(given) == nullptr) {
    page = std::make_unique<TMemoryStream>();
    response.BodyStream = page.get();
  }
  const TScopeGuard putBack([&] {
    if (!page) return;
    response.BodyStream = given;
    given->WriteBuffer(page->Memory(), page->Size());
  });
  TStream* target = response.BodyStream;
  // A compressed body is read as it came and decoded into the body stream
  // afterwards, also after a failure.
  std::unique_ptr<TMemoryStream> encoded;
  if (compressor_ != nullptr && compressor_->IsReady() && target != nullptr &&
      (SameText(response.ContentEncoding, "deflate") || SameText(response.ContentEncoding, "gzip"))) {
    encoded = std::make_unique<TMemoryStream>();
    target = encoded.get();
  }
  {
    const TScopeGuard decode([&] {
      if (!encoded || compressor_ == nullptr) return;
      encoded->SetPosition(0);
      compressor_->DecompressStream(*encoded, *response.BodyStream, response.ContentEncoding);
    });
    Transfer(response, target, waitLimit, earlyClose);
  }
  if (html) ScanMetaTags(*response.BodyStream);
}

bool TKvCustomHTTP::BodyStarts(std::int32_t waitLimit) {
  TKvIOHandler& io = *IOHandler();
  if (waitLimit > 0 && io.PendingInputEmpty()) io.WaitForInput(waitLimit);
  return waitLimit <= 0 || !io.PendingInputEmpty();
}

// The first way that applies: chunked, counted, until the server closes,
// or none.
void TKvCustomHTTP::Transfer(TKvHTTPResponse& response, TStream* target, std::int32_t waitLimit,
                             TEarlyClose earlyClose) {
  TKvIOHandler& io = *IOHandler();
  // A response whose head the server cut off has no body, and is no file
  // for the caller.
  if (headCutOff_) {
    if (earlyClose == TEarlyClose::Fails) throw EKvConnClosedGracefully();
    return;
  }
  if (IsChunked(response.HeaderLines)) {
    ReadChunked(response, target);
    return;
  }
  CheckContentLengthsAgree(response.HeaderLines);
  if (response.ContentLength() > 0) {
    if (!BodyStarts(waitLimit)) return;
    ReadCounted(target, response.ContentLength(), earlyClose);
  } else if (!response.ContentLengthKnown()) {
    if (!BodyStarts(waitLimit)) return;
    if (target != nullptr) {
      io.ReadIntoStream(*target, -1, TStreamEnd::AtClose);
    } else {
      io.SkipToClose();
    }
  }
}

// A body for the caller must come whole: a short file is never passed off
// as complete. Any other body ends where the server closes, and one kept
// for an error report grows only as far as it comes, so that a length
// beyond memory cannot turn a refusal into another failure.
void TKvCustomHTTP::ReadCounted(TStream* target, std::int64_t length, TEarlyClose earlyClose) {
  TKvIOHandler& io = *IOHandler();
  if (earlyClose == TEarlyClose::Fails) {
    if (target != nullptr) {
      io.ReadIntoStream(*target, length);
    } else {
      io.SkipBytes(length);
    }
    return;
  }
  try {
    if (target == nullptr) {
      io.SkipBytes(length);
      return;
    }
    InWorkBracket(*this, TWorkMode::wmRead, length, [&] {
      for (std::int64_t remaining = length; remaining > 0;) {
        const std::int64_t piece = std::min<std::int64_t>(remaining, io.RecvBufferSize);
        io.ReadIntoStream(*target, piece);
        remaining -= piece;
      }
    });
  } catch (const EKvConnClosedGracefully&) {
    // What came is the body.
  }
}

void TKvCustomHTTP::ReadChunked(TKvHTTPResponse& response, TStream* target) {
  TKvIOHandler& io = *IOHandler();
  NotifyStatus(TKvStatus::hsStatusText, {"Chunk Started"});
  InWorkBracket(*this, TWorkMode::wmRead, 0, [&] {
    for (std::int64_t size = ReadChunkSize(); size != 0; size = ReadChunkSize()) {
      if (target != nullptr) {
        io.ReadIntoStream(*target, size);
      } else {
        io.SkipBytes(size);
      }
      // Chunk data ends with its line end; more would be a broken framing.
      if (!ReadProtocolLine().empty()) throw EKvInvalidChunkSize();
    }
    // Trailer lines are kept but change no field.
    for (std::string line = ReadHeadLine(); !line.empty(); line = ReadHeadLine()) {
      response.HeaderLines.Add(std::move(line));
    }
  });
}

std::int64_t TKvCustomHTTP::ReadChunkSize() {
  const std::string line = ReadProtocolLine();
  const std::optional<std::int64_t> size =
      TryHexToInt64(Trim(std::string_view(line).substr(0, line.find(';'))));
  if (!size || *size >= (std::int64_t{1} << 31)) throw EKvInvalidChunkSize();
  return *size;
}

void TKvCustomHTTP::ScanMetaTags(TStream& stream) {
  const std::int64_t position = stream.Position();
  std::string page(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  stream.ReadBuffer(page.data(), stream.Size());
  stream.SetPosition(position);
  ::ScanMetaTags(platform::DecodeAscii(page), MetaHTTPEquiv.HeaderLines);
  if (!MetaHTTPEquiv.HeaderLines.Empty()) MetaHTTPEquiv.FillFromHeaders();
}

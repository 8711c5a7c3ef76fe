#include "http/response_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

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

// What is kept of a page that does not go to the caller (an error page);
// reading ends there.
constexpr std::int64_t kLargestKeptPage = 1 << 20;

// How much of an HTML page is scanned for its meta tags: far more than any
// page's head, and never the whole of a body that streams past.
constexpr std::int64_t kScannedPageStart = 1 << 20;

// A stream that passes everything on to the body's stream and sees the
// body's bytes on their way there.
class TOnTheWay : public TStream {
 public:
  explicit TOnTheWay(TStream& target) : target_(target) {}

  std::int64_t Read(void* buffer, std::int64_t count) override { return target_.Read(buffer, count); }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    See(static_cast<const char*>(buffer), count);
    return target_.Write(buffer, count);
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return target_.Seek(offset, origin); }
  void SetSize(std::int64_t size) override { target_.SetSize(size); }
  std::int64_t Size() override { return target_.Size(); }
  void Reserve(std::int64_t size) override { target_.Reserve(size); }
  std::span<char> RoomToWrite(std::int64_t count) override {
    return WantsTheBytes() ? std::span<char>() : target_.RoomToWrite(count);
  }
  void CommitWrite(std::int64_t count) override {
    See(nullptr, count);
    target_.CommitWrite(count);
  }

 protected:
  // Sees `count` bytes on their way; `bytes` is null for bytes received
  // straight into the body stream's room, which is offered only while
  // WantsTheBytes is false.
  virtual void See(const char* /*bytes*/, std::int64_t /*count*/) {}
  virtual bool WantsTheBytes() const { return false; }

 private:
  TStream& target_;
};

// Fails a body once it passes the largest size allowed, after passing on
// what fits: a server cannot fill the disk or the memory by never ending it,
// and a report keeps the page up to the bound.
class TSizeLimit : public TOnTheWay {
 public:
  TSizeLimit(TStream& target, std::int64_t most) : TOnTheWay(target), most_(most) {}

  std::int64_t Write(const void* buffer, std::int64_t count) override {
    const std::int64_t passing = Passing(count);
    const std::int64_t written = TOnTheWay::Write(buffer, passing);
    if (passing < count) throw EKvResponseBodyTooLarge();
    return written;
  }
  void CommitWrite(std::int64_t count) override {
    const std::int64_t passing = Passing(count);
    TOnTheWay::CommitWrite(passing);
    if (passing < count) throw EKvResponseBodyTooLarge();
  }

 private:
  std::int64_t Passing(std::int64_t count) {
    const std::int64_t passing = std::min(count, most_ - passed_);
    passed_ += passing;
    return passing;
  }

  std::int64_t most_;
  std::int64_t passed_ = 0;
};

// Keeps the start of an HTML page for its meta tags.
class TPageStart : public TOnTheWay {
 public:
  using TOnTheWay::TOnTheWay;
  const std::string& Start() const { return start_; }

 protected:
  void See(const char* bytes, std::int64_t count) override {
    const auto kept = static_cast<std::size_t>(std::min<std::int64_t>(count, kScannedPageStart - Kept()));
    if (bytes != nullptr && kept > 0) start_.append(bytes, kept);
  }
  bool WantsTheBytes() const override { return Kept() < kScannedPageStart; }

 private:
  std::int64_t Kept() const { return static_cast<std::int64_t>(start_.size()); }
  std::string start_;
};

// Whether the transfer codings of every "Transfer-Encoding" line, in the
// order applied, amount to chunked framing. "identity" is no coding, and
// "chunked" named again (as some proxies add it) frames the body once all
// the same. Any other coding fails: the client asked for none and cannot
// undo one.
bool IsChunked(const TKvHeaderList& headerLines) {
  TKvHeaderList values;
  headerLines.AllValuesOf("Transfer-Encoding", values);
  bool chunked = false;
  for (const std::string& value : values.Lines()) {
    for (std::string_view rest = value; !rest.empty();) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      const std::string_view item = rest.substr(0, comma);
      const std::string_view coding = Trim(item.substr(0, item.find(';')));
      if (SameText(coding, "chunked")) {
        chunked = true;
      } else if (!coding.empty() && !SameText(coding, "identity")) {
        throw EKvUnsupportedTransferCoding();
      }
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  return chunked;
}

// The length that "Content-Length" gives the body, or none when no line
// gives one. Every value must be one decimal number, or a list of equal
// ones, and every line must give the same: anything else would leave the
// body's end in doubt, and reading it to the close could pass a body cut
// short off as whole.
std::optional<std::int64_t> CountedLength(const TKvHeaderList& headerLines) {
  TKvHeaderList values;
  headerLines.AllValuesOf("Content-Length", values);
  std::optional<std::int64_t> length;
  for (const std::string_view value : values.Lines()) {
    for (std::size_t start = 0; start <= value.size();) {
      const std::size_t comma = std::min(value.find(',', start), value.size());
      const std::string_view item = Trim(value.substr(start, comma - start));
      const bool digitsOnly = !item.empty() && item.find_first_not_of("0123456789") == std::string_view::npos;
      const std::optional<std::int64_t> number = digitsOnly ? TryStrToInt64(item) : std::nullopt;
      if (!number) throw EKvInvalidContentLength();
      if (length && *length != *number) throw EKvConflictingContentLength();
      length = number;
      start = comma + 1;
    }
  }
  return length;
}

// A header line with white space between its name and its colon is taken
// for the field by some readers and not by others; the body's framing is
// then in doubt.
void CheckHeaderNames(const TKvHeaderList& headerLines) {
  for (const std::string& line : headerLines.Lines()) {
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0 && IsBlank(line[colon - 1])) throw EKvInvalidHeaderLine(line);
  }
}

// Whatever its head says, an interim response, a 204, a 304 and the answer
// to a HEAD request end with their head: the next bytes belong to the next
// response.
bool HasNoBody(const TKvHTTPResponse& response, const TKvHTTPRequest& request) {
  const std::int32_t code = response.StatusCode();
  return (code >= 100 && code <= 199) || code == 204 || code == 304 || SameText(request.Method, "HEAD") ||
         SameText(request.MethodOverride, "HEAD");
}

}  // namespace

void TKvResponseReader::BeginExchange() {
  outstanding_ = true;
  heads_.Begin();
}

bool TKvResponseReader::NothingReceived() const {
  return outstanding_ && heads_.NothingRead() && client_.IOHandler() != nullptr &&
         client_.IOHandler()->PendingInputEmpty();
}

void TKvResponseReader::ReadHead(const std::function<void()>& onHead) {
  TKvIOHandler& io = *client_.IOHandler();
  // The lines of a head are protocol lines, with their read time limit.
  io.ReadTimeout = client_.ConnectTimeout();
  heads_.ReadHeads(io, client_.Response(), onHead);
  headCutOff_ = heads_.CutOff();
  if (headCutOff_) client_.CloseConnection();
}

std::string TKvResponseReader::ReadProtocolLine() {
  // The read time limit of a line also governs the body reads that follow;
  // where it sets none, the transport's stall limit bounds every wait.
  client_.IOHandler()->ReadTimeout = client_.ConnectTimeout();
  return client_.IOHandler()->ReadTextLine();
}

std::string TKvResponseReader::ReadHeadLine() { return heads_.Counted(ReadProtocolLine()); }

void TKvResponseReader::ReadBody(TKvHTTPResponse& response, std::int32_t waitLimit, TEarlyClose earlyClose) {
  TStream* const given = response.BodyStream;
  // An HTML page passes on to the caller's stream as it comes; its start is
  // scanned for meta tags afterwards, also after a failure.
  std::optional<TPageStart> page;
  if (response.IsHTML() && given != nullptr) {
    page.emplace(*given);
    response.BodyStream = &*page;
  }
  const TScopeGuard scan([&] {
    if (!page) return;
    response.BodyStream = given;
    ScanMetaTags(page->Start());
  });
  TStream* target = response.BodyStream;
  // A compressed body is read as it came and decoded into the body stream
  // afterwards, also after a failure.
  TKvZLibCompressorBase* const compressor = client_.Compressor();
  std::unique_ptr<TMemoryStream> encoded;
  if (compressor != nullptr && compressor->IsReady() && target != nullptr &&
      (SameText(response.ContentEncoding, "deflate") || SameText(response.ContentEncoding, "gzip"))) {
    encoded = std::make_unique<TMemoryStream>();
    target = encoded.get();
  }
  const TScopeGuard decode([&] {
    if (!encoded) return;
    encoded->SetPosition(0);
    compressor->DecompressStream(*encoded, *response.BodyStream, response.ContentEncoding);
  });
  Transfer(response, target, waitLimit, earlyClose);
  outstanding_ = false;
}

bool TKvResponseReader::BodyStarts(std::int32_t waitLimit) {
  TKvIOHandler& io = *client_.IOHandler();
  if (waitLimit > 0 && io.PendingInputEmpty()) io.WaitForInput(waitLimit);
  return waitLimit <= 0 || !io.PendingInputEmpty();
}

std::int64_t TKvResponseReader::LargestBody(TEarlyClose earlyClose) const {
  const std::int64_t most = client_.MaxBodySize;
  if (earlyClose == TEarlyClose::Fails) return most;
  return most > 0 ? std::min(most, kLargestKeptPage) : kLargestKeptPage;
}

// The first way that applies: none, chunked, counted, until the server
// closes, or none again. A body that passes the largest size allowed fails
// as soon as it is known to: at once when its length is announced.
void TKvResponseReader::Transfer(TKvHTTPResponse& response, TStream* target, std::int32_t waitLimit,
                                 TEarlyClose earlyClose) {
  TKvIOHandler& io = *client_.IOHandler();
  // A response whose head the server cut off has no body, and is no file
  // for the caller.
  if (headCutOff_) {
    if (earlyClose == TEarlyClose::Fails) throw EKvConnClosedGracefully();
    return;
  }
  if (HasNoBody(response, client_.Request())) return;
  // A body that comes a byte now and then holds the download as a silent
  // server would.
  io.WatchPace(TKvIOHandler::TPace::Watched);
  const TScopeGuard unwatch([&io] { io.WatchPace(TKvIOHandler::TPace::Unwatched); });
  const std::int64_t most = LargestBody(earlyClose);
  std::optional<TSizeLimit> limited;
  if (target != nullptr && most > 0) target = &limited.emplace(*target, most);
  CheckHeaderNames(response.HeaderLines);
  if (IsChunked(response.HeaderLines)) {
    ReadChunked(response, target, most, earlyClose);
    return;
  }
  const std::optional<std::int64_t> length = CountedLength(response.HeaderLines);
  if (length && *length > 0) {
    if (earlyClose == TEarlyClose::Fails && most > 0 && *length > most) throw EKvResponseBodyTooLarge();
    if (!BodyStarts(waitLimit)) return;
    ReadCounted(target, *length, earlyClose);
  } else if (!length) {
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
void TKvResponseReader::ReadCounted(TStream* target, std::int64_t length, TEarlyClose earlyClose) {
  TKvIOHandler& io = *client_.IOHandler();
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
    InWorkBracket(client_, TWorkMode::wmRead, length, [&] {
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

// As for a counted body, a close inside the chunks ends only a body that
// does not go to the caller.
void TKvResponseReader::ReadChunked(TKvHTTPResponse& response, TStream* target, std::int64_t most,
                                    TEarlyClose earlyClose) {
  TKvIOHandler& io = *client_.IOHandler();
  client_.NotifyStatus(TKvStatus::hsStatusText, {"Chunk Started"});
  try {
    InWorkBracket(client_, TWorkMode::wmRead, 0, [&] {
      std::int64_t total = 0;
      for (std::int64_t size = ReadChunkSize(); size != 0; size = ReadChunkSize()) {
        // A chunk that would pass the largest size fails before it is read.
        total += size;
        if (most > 0 && total > most) throw EKvResponseBodyTooLarge();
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
  } catch (const EKvConnClosedGracefully&) {
    if (earlyClose == TEarlyClose::Fails) throw;
  }
}

std::int64_t TKvResponseReader::ReadChunkSize() {
  const std::string line = ReadProtocolLine();
  const std::optional<std::int64_t> size =
      TryHexToInt64(Trim(std::string_view(line).substr(0, line.find(';'))));
  if (!size || *size >= (std::int64_t{1} << 31)) throw EKvInvalidChunkSize();
  return *size;
}

void TKvResponseReader::ScanMetaTags(const std::string& page) {
  TKvMetaHTTPEquiv& meta = client_.MetaHTTPEquiv;
  ::ScanMetaTags(platform::DecodeAscii(page), meta.HeaderLines);
  if (!meta.HeaderLines.Empty()) meta.FillFromHeaders();
}

// Reading a response: its head, line by line, and its body by the way the
// server sends it.

#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "http/meta_tags.h"
#include "net/io_handler.h"
#include "net/transport_exceptions.h"
#include "platform/code_page.h"
#include "rtl/memory_stream.h"
#include "rtl/text.h"

namespace {

// A response head may hold this much in all, and this many interim heads
// may come before the final one.
constexpr std::int64_t kLargestHead = 256 * 1024;
constexpr int kMostInterimHeads = 32;

}  // namespace

void TKvCustomHTTP::ReadResponseHead() {
  TKvHTTPResponse& response = Response();
  for (int heads = 0;; ++heads) {
    if (heads > kMostInterimHeads) throw EKvTooManyInterimResponses();
    headBytes_ = 0;
    response.StatusLine = ReadHeadLine();
    ReadHeaderLines();
    CollectCookies();
    if (response.StatusCode() != 100) return;
  }
}

std::string TKvCustomHTTP::ReadProtocolLine() {
  // The read time limit of a line also governs the body reads that follow.
  SetReadTimeout(ConnectTimeout() != 0 ? ConnectTimeout() : StallLimit);
  return IOHandler()->ReadTextLine();
}

std::string TKvCustomHTTP::ReadHeadLine() {
  std::string line = ReadProtocolLine();
  headBytes_ += static_cast<std::int64_t>(line.size()) + 2;
  if (headBytes_ > kLargestHead) throw EKvResponseHeadTooLarge();
  return line;
}

void TKvCustomHTTP::ReadHeaderLines() {
  TKvHTTPResponse& response = Response();
  response.HeaderLines.Clear();
  std::string line = ReadHeadLine();
  while (!line.empty()) {
    response.HeaderLines.Add(std::move(line));
    try {
      line = ReadHeadLine();
    } catch (const EKvConnClosedGracefully&) {
      // A server that closes inside its header block has sent what it will.
      CloseConnection();
      line.clear();
    }
  }
  response.FillFromHeaders();
}

void TKvCustomHTTP::ReadBody(TKvHTTPResponse& response, std::int32_t waitLimit) {
  TStream* const given = response.BodyStream;
  const bool html = response.IsHTML() && given != nullptr;
  // An HTML page is scanned for meta tags in memory.
  std::unique_ptr<TMemoryStream> page;
  if (html && dynamic_cast<TMemoryStream*>(given) == nullptr) {
    page = std::make_unique<TMemoryStream>();
    response.BodyStream = page.get();
  }
  const auto restore = [&] {
    if (!page) return;
    response.BodyStream = given;
    given->WriteBuffer(page->Memory(), page->Size());
  };
  try {
    std::unique_ptr<TMemoryStream> encoded;
    TStream* target = response.BodyStream;
    if (compressor_ != nullptr && compressor_->IsReady() && target != nullptr &&
        (SameText(response.ContentEncoding, "deflate") || SameText(response.ContentEncoding, "gzip"))) {
      encoded = std::make_unique<TMemoryStream>();
      target = encoded.get();
    }
    const auto decode = [&] {
      if (!encoded || compressor_ == nullptr) return;
      encoded->SetPosition(0);
      compressor_->DecompressStream(*encoded, *response.BodyStream, response.ContentEncoding);
    };
    try {
      Transfer(response, target, waitLimit);
    } catch (...) {
      decode();
      throw;
    }
    decode();
    if (html) ScanMetaTags(*response.BodyStream);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

bool TKvCustomHTTP::BodyStarts(std::int32_t waitLimit) {
  TKvIOHandler& io = *IOHandler();
  if (waitLimit > 0 && io.PendingInputEmpty()) io.WaitForInput(waitLimit);
  return waitLimit <= 0 || !io.PendingInputEmpty();
}

// The first way that applies: chunked, counted, until the server closes,
// or none.
void TKvCustomHTTP::Transfer(TKvHTTPResponse& response, TStream* target, std::int32_t waitLimit) {
  TKvIOHandler& io = *IOHandler();
  if (ContainsText(response.TransferEncoding, "chunked")) {
    ReadChunked(response, target);
  } else if (response.ContentLength() > 0) {
    if (!BodyStarts(waitLimit)) return;
    // A body that ends before its length fails: a short file is never
    // passed off as complete.
    if (target != nullptr) {
      io.ReadIntoStream(*target, response.ContentLength());
    } else {
      io.SkipBytes(response.ContentLength());
    }
  } else if (!response.ContentLengthKnown()) {
    if (!BodyStarts(waitLimit)) return;
    if (target != nullptr) {
      io.ReadIntoStream(*target, -1, true);
    } else {
      io.SkipToClose();
    }
  }
}

void TKvCustomHTTP::ReadChunked(TKvHTTPResponse& response, TStream* target) {
  TKvIOHandler& io = *IOHandler();
  NotifyStatus(TKvStatus::hsStatusText, {"Chunk Started"});
  NotifyWorkBegin(TWorkMode::wmRead, 0);
  try {
    for (std::int64_t size = ReadChunkSize(); size != 0; size = ReadChunkSize()) {
      if (target != nullptr) {
        io.ReadIntoStream(*target, size);
      } else {
        io.SkipBytes(size);
      }
      ReadProtocolLine();  // the line end after the chunk data
    }
    // Trailer lines are kept but change no field.
    for (std::string line = ReadHeadLine(); !line.empty(); line = ReadHeadLine()) {
      response.HeaderLines.Add(std::move(line));
    }
  } catch (...) {
    NotifyWorkEnd(TWorkMode::wmRead);
    throw;
  }
  NotifyWorkEnd(TWorkMode::wmRead);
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

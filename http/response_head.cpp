// Reading a response head: the status line and the header lines, again
// for every interim head, each bounded in what it may hold.

#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "net/io_handler.h"
#include "net/transport_exceptions.h"
#include "rtl/text.h"

namespace {

// A response head may hold this much in all, and this many interim heads
// may come before the final one.
constexpr std::int64_t kLargestHead = 256 * 1024;
constexpr int kMostInterimHeads = 32;

// Every 1xx head is followed by another head, but 101, which would switch
// protocols and which nothing asked for.
bool IsInterim(std::int32_t code) { return code >= 100 && code <= 199 && code != 101; }

}  // namespace

void TKvCustomHTTP::ReadResponseHead() {
  TKvHTTPResponse& response = Response();
  for (int heads = 0;; ++heads) {
    if (heads > kMostInterimHeads) throw EKvTooManyInterimResponses();
    headBytes_ = 0;
    response.StatusLine = ReadHeadLine();
    ReadHeaderLines();
    CollectCookies();
    if (!IsInterim(response.StatusCode())) return;
  }
}

std::string TKvCustomHTTP::ReadProtocolLine() {
  // The read time limit of a line also governs the body reads that follow;
  // where it sets none, the transport's stall limit bounds every wait.
  IOHandler()->ReadTimeout = ConnectTimeout();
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
  headCutOff_ = false;
  std::string line = ReadHeadLine();
  while (!line.empty()) {
    response.HeaderLines.Add(std::move(line));
    try {
      line = ReadHeadLine();
    } catch (const EKvConnClosedGracefully&) {
      // A server that closes inside its header block has sent what it will:
      // the lines so far make the head, and the unended rest of a line is
      // no body.
      CloseConnection();
      IOHandler()->ClearPendingInput();
      headCutOff_ = true;
      line.clear();
    }
  }
  response.FillFromHeaders();
}

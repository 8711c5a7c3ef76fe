/*
 * Reads response heads line by line, charging each line to a per-head byte bound and looping past
 * interim heads; its byte totals tell callers whether anything of the response arrived.
 */
#include "http/head_reader.h"

#include "http/http_exceptions.h"
#include "http/http_response.h"
#include "net/io_handler.h"
#include "net/transport_exceptions.h"

void TKvHeadReader::Begin() {
  responseBytes_ = 0;
  headBytes_ = 0;
  cutOff_ = false;
}

void TKvHeadReader::ReadHeads(TKvIOHandler& io, TKvHTTPResponse& response, const std::function<void()>& onHead) {
  for (int interim = 0;; ++interim) {
    // Up to kMostInterimHeads interim heads pass; one more fails here before the next head is
    // read.
    if (interim > kMostInterimHeads) throw EKvTooManyInterimResponses();
    // The finished head's bytes move into responseBytes_, so NothingRead stays false once any line
    // was read.
    responseBytes_ += headBytes_;
    headBytes_ = 0;
    cutOff_ = false;
    response.StatusLine = ReadStatusLine(io);
    response.HeaderLines.Clear();
    for (std::string line = Counted(io.ReadTextLine()); !line.empty();) {
      response.HeaderLines.Add(std::move(line));
      try {
        line = Counted(io.ReadTextLine());
      } catch (const EKvConnClosedGracefully&) {
        io.ClearPendingInput();
        cutOff_ = true;
        line.clear();
      }
    }
    response.FillFromHeaders();
    if (onHead) onHead();
    if (!response.IsInterim()) return;
  }
}

std::string TKvHeadReader::ReadStatusLine(TKvIOHandler& io) {
  std::string line = Counted(io.ReadTextLine());
  // Some servers end a body with one line end more than they say.
  if (line.empty()) line = Counted(io.ReadTextLine());
  if (!line.starts_with(kStatusLineStart)) throw EKvNotAnHTTPResponse(line);
  return line;
}

std::string TKvHeadReader::Counted(std::string line) {
  // The 2 counts the line end, so a 10-character line charges 12 bytes.
  headBytes_ += static_cast<std::int64_t>(line.size()) + 2;
  if (headBytes_ > kLargestHead) throw EKvResponseHeadTooLarge();
  return line;
}

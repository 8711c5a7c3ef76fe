#pragma once
// Reads the heads of one response from a connection: the status line and
// the header lines of each interim head and of the final one, into a
// response record. What a server sends here is bounded: one head holds at
// most kLargestHead bytes, and at most kMostInterimHeads interim heads come
// before the final one. The client's response and a proxy's answer to a
// tunnel request are read by it alike.

#include <cstdint>
#include <functional>
#include <string>

class TKvHTTPResponse;
class TKvIOHandler;

// A response head may hold this much in all, its line ends counted.
inline constexpr std::int64_t kLargestHead = 256 * 1024;
// This many interim heads may come before the final one.
inline constexpr int kMostInterimHeads = 32;
// How every status line of HTTP/1 begins.
inline constexpr const char* kStatusLineStart = "HTTP/1.";

class TKvHeadReader {
 public:
  // A new response is about to come: nothing of it has been read.
  void Begin();
  // Reads heads from `io` into `response`, its fields filled from each,
  // until one is final, and calls `onHead` after every head. A server that
  // closes after a header line has sent what it will: the lines so far make
  // the head, the unended rest of a line is dropped, and CutOff says so.
  // Fails with EKvResponseHeadTooLarge or EKvTooManyInterimResponses
  // beyond the bounds, and with EKvNotAnHTTPResponse for a head that does
  // not begin with a status line of HTTP/1 (one empty line before it is
  // skipped).
  void ReadHeads(TKvIOHandler& io, TKvHTTPResponse& response, const std::function<void()>& onHead = {});
  // `line`, a line of the head being read or of a trailer that belongs to
  // it, counted against the bound of one head.
  std::string Counted(std::string line);

  // Whether no line of the response has been read since Begin.
  bool NothingRead() const { return responseBytes_ == 0 && headBytes_ == 0; }
  // Whether the server closed the connection inside the last head read.
  bool CutOff() const { return cutOff_; }

 private:
  std::string ReadStatusLine(TKvIOHandler& io);

  // What the heads of the response held before the one being read.
  std::int64_t responseBytes_ = 0;
  // What the head being read holds so far.
  std::int64_t headBytes_ = 0;
  bool cutOff_ = false;
};

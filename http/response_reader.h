#pragma once
// Reads a response from its client's connection: its heads, through the one
// head reader (TKvHeadReader), and the body by the way the server sends it,
// into the response record's body stream. It also knows whether the
// response to the request that went out last has been read to its end,
// which decides whether the connection can serve another request.

#include <cstdint>
#include <functional>
#include <string>

#include "http/head_reader.h"

class TKvCustomHTTP;
class TKvHTTPResponse;
class TStream;

// How long the start of a body is waited for before it is read (ReadBody's
// waiting limit), in ms.
inline constexpr std::int32_t kReadBodyAtOnce = -1;  // read it, however long it takes to start
inline constexpr std::int32_t kBodyOnlyAtHand = 100;  // a body that should not be there: only what comes at once
inline constexpr std::int32_t kRedirectPageWait = 5000;  // the page of a redirect

// What a server's close before the end of a body means.
enum class TEarlyClose {
  Fails,        // the body goes to the caller, who must never get a short one
  EndsTheBody,  // an error page or a dropped body: what came is the body
};

class TKvResponseReader {
 public:
  explicit TKvResponseReader(TKvCustomHTTP& client) : client_(client) {}
  TKvResponseReader(const TKvResponseReader&) = delete;
  TKvResponseReader& operator=(const TKvResponseReader&) = delete;

  // A request is about to go out: its response is outstanding from now
  // until its body has been read.
  void BeginExchange();
  // Whether the response to the last request is still to be read to its
  // end. The connection then holds its unread rest and cannot serve another
  // request.
  bool Outstanding() const { return outstanding_; }
  // Whether nothing at all of the outstanding response has come.
  bool NothingReceived() const;

  // Reads the response's heads into the client's response record, interim
  // ones first, calling `onHead` after each; closes the connection where
  // the server closed it inside a head.
  void ReadHead(const std::function<void()>& onHead);
  // One line of chunk framing or of a trailer.
  std::string ReadProtocolLine();
  // Reads the body of the response whose head has been read into its
  // BodyStream, or drops it when there is none; the response is then read to
  // its end. With a `waitLimit` above 0 a counted or until-close body is
  // read only if it starts within that many ms.
  void ReadBody(TKvHTTPResponse& response, std::int32_t waitLimit, TEarlyClose earlyClose = TEarlyClose::Fails);

 private:
  // A line of a trailer, counted against the bound on what one response
  // head may hold.
  std::string ReadHeadLine();
  void Transfer(TKvHTTPResponse& response, TStream* target, std::int32_t waitLimit, TEarlyClose earlyClose);
  // The largest body allowed (0: any): the client's for the caller's body,
  // far less for a page kept for a report.
  std::int64_t LargestBody(TEarlyClose earlyClose) const;
  // Whether a counted or until-close body starts within the waiting limit.
  bool BodyStarts(std::int32_t waitLimit);
  void ReadCounted(TStream* target, std::int64_t length, TEarlyClose earlyClose);
  void ReadChunked(TKvHTTPResponse& response, TStream* target, std::int64_t most, TEarlyClose earlyClose);
  std::int64_t ReadChunkSize();
  void ScanMetaTags(const std::string& page);

  TKvCustomHTTP& client_;
  bool outstanding_ = false;
  TKvHeadReader heads_;
  // Whether the server closed the connection inside the last head read.
  bool headCutOff_ = false;
};

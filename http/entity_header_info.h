#pragma once
// The header fields that describe a message's content, shared by requests,
// responses and the header lines found in HTML bodies.

#include <cstdint>
#include <string>

#include "http/header_list.h"
#include "rtl/date_time.h"

class TKvEntityHeaderInfo {
 public:
  TKvEntityHeaderInfo() = default;
  virtual ~TKvEntityHeaderInfo() = default;
  TKvEntityHeaderInfo(const TKvEntityHeaderInfo&) = delete;
  TKvEntityHeaderInfo& operator=(const TKvEntityHeaderInfo&) = delete;

  // Sets the fields from `HeaderLines`; a missing line gives a field its
  // empty value. EKvFailedToRetreiveTimeZoneInfo when a date cannot be
  // converted for want of zone information.
  virtual void FillFromHeaders();

  // −1 means no length.
  std::int64_t ContentLength() const { return contentLength_; }
  void SetContentLength(std::int64_t value) { contentLength_ = value; }
  // Whether `ContentLength` holds a length (≥ 0).
  bool ContentLengthKnown() const { return contentLength_ >= 0; }

  std::string CacheControl;
  TKvHeaderList HeaderLines{kHeaderLinesFoldWidth};
  std::string CharSet;
  std::string Connection;
  std::string ContentDisposition;
  std::string ContentEncoding;
  std::string ContentLanguage;
  std::int64_t ContentRangeEnd = -1;
  std::int64_t ContentRangeStart = -1;
  std::int64_t ContentRangeInstanceLength = -1;
  std::string ContentRangeUnits;
  std::string ContentType;
  std::string ContentVersion;
  TKvHeaderList CustomHeaders;
  TDateTime Date = kNoDateTime;
  TDateTime Expires = kNoDateTime;
  std::string ETag;
  TDateTime LastModified = kNoDateTime;
  std::string Pragma;
  std::string TransferEncoding;

  static constexpr std::int32_t kHeaderLinesFoldWidth = 1024;

 private:
  std::int64_t contentLength_ = -1;
};

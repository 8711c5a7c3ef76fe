#pragma once
// A body decoder for "deflate" and "gzip"; the client uses one only when it
// is set and ready.

#include <string_view>

#include "http/free_notification.h"
#include "rtl/stream.h"

class TKvZLibCompressorBase : public TKvFreeNotifier {
 public:
  virtual bool IsReady() const = 0;
  // Decodes `encoded` from its position into `decoded` at its position;
  // `encoding` is "deflate" or "gzip".
  virtual void DecompressStream(TStream& encoded, TStream& decoded, std::string_view encoding) = 0;
};

/*
 * Turns the unread rest of a response body into text, through the platform's character set decoder
 * or, when that declines, one character per byte.
 */
#include "http/body_text.h"

#include <algorithm>

#include "platform/charset.h"
#include "platform/code_page.h"

std::string BodyText(TStream& stream, std::string_view charsetName) {
  // Clamped at zero, so a position past the end reads nothing.
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(stream.Size() - stream.Position(), 0)),
                    '\0');
  stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  std::string text;
  if (platform::DecodeCharset(bytes, charsetName, text)) return text;
  for (const char byte : bytes) platform::AppendUtf8(text, static_cast<unsigned char>(byte));
  return text;
}

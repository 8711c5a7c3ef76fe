/*
 * Reads and writes a connection's bytes through an input buffer and an optional output buffer.
 * FillInput receives one block into PendingInput. ReceiveOnce waits with the resolved time limit,
 * checks the pace and the connection state, and returns a count. The line, exact, stream and skip
 * reads loop on these until they have enough. Writes either collect in PendingOutput between
 * BeginBufferedWrite and EndBufferedWrite and leave in threshold-sized pieces, or go straight to
 * SendAll. Work brackets report progress, and bytes removed from PendingInput count as read work
 * through its OnRemoved hook.
 */
#include "net/io_handler.h"

#include <algorithm>
#include <limits>
#include <span>

#include "net/transport_exceptions.h"
#include "platform/kernel.h"
#include "rtl/stream.h"
#include "rtl/scope_guard.h"

namespace {

// Reads the bytes as a big-endian unsigned number; example: bytes 00 00 01 02 give 258.
std::uint64_t FromNetworkOrder(const TKvBytes& bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

// Writes the low `length` bytes of `value` big-endian, filling from the last byte; example: 258
// with length 4 gives 00 00 01 02.
std::string ToNetworkOrder(std::uint64_t value, int length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  for (int i = length - 1; i >= 0; --i, value >>= 8)
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
  return bytes;
}

}  // namespace

TKvIOHandler::TKvIOHandler() {
  // Removals that the input buffer reports through OnRemoved count as read work.
  PendingInput.OnRemoved = [this](TKvBuffer&, std::int32_t count) { NotifyWork(TWorkMode::wmRead, count); };
}

TKvIOHandler::~TKvIOHandler() = default;

// Starts from empty buffers in the csNoSocket state.
void TKvIOHandler::OpenIO() {
  if (PendingOutput) PendingOutput->Wipe();
  PendingInput.Wipe();
  state_ = TKvConnectionState::csNoSocket;
}

// Pending output is discarded, not sent; unread input stays in PendingInput.
void TKvIOHandler::CloseIO() {
  state_ = TKvConnectionState::csClosed;
  if (PendingOutput) PendingOutput->Wipe();
}

// Polls once without waiting, so a close already signalled is noticed; unread input keeps the
// handler connected even after the peer closed.
bool TKvIOHandler::Connected() {
  FillInput(TOnClosed::ReturnNothing, kNoWait, TOnTimeout::ReturnNothing);
  CheckPeerClosed(TOnClosed::ReturnNothing, TPendingInput::Counts);
  return !PendingInputEmpty() || state_ == TKvConnectionState::csOpen;
}

// With an anti-freeze, its Wait gets the limit and a probe that waits one slice at a time.
bool TKvIOHandler::Readable(std::int32_t limit) {
  if (AntiFreeze == nullptr) return WaitReadable(limit);
  return AntiFreeze->Wait(limit, [this](std::int32_t slice) { return WaitReadable(slice); });
}

bool TKvIOHandler::Writable(std::int32_t limit) {
  if (AntiFreeze == nullptr) return WaitWritable(limit);
  return AntiFreeze->Wait(limit, [this](std::int32_t slice) { return WaitWritable(slice); });
}

// kReadTimeLimit stands for the handler's own limit: ReadTimeout when set to a real value, else
// StallLimit when positive, else no limit. Example: ReadTimeout unset and StallLimit 30000 give
// 30000.
std::int32_t TKvIOHandler::ReadLimit(std::int32_t limit) const {
  if (limit != kReadTimeLimit) return limit;
  const bool readLimitSet = ReadTimeout != kReadTimeLimit && ReadTimeout != kNoWait;
  return readLimitSet ? ReadTimeout : StallLimit > 0 ? StallLimit : kNoTimeLimit;
}

void TKvIOHandler::AwaitRoomToSend() {
  // Without an anti-freeze the send itself waits, as long as it takes.
  if (AntiFreeze == nullptr) return;
  Writable(kNoTimeLimit);
  // What ran while the wait let the window work may have closed the
  // connection.
  FailIfClosed();
}

// Returns the received count, 0 on a close, or -1 on a timeout that does not fail; only received
// bytes enter the buffer.
std::int32_t TKvIOHandler::FillInput(TOnClosed onClosed, std::int32_t limit, TOnTimeout onTimeout) {
  TKvBlock block = TKvBlock::Allocate(RecvBufferSize);
  const std::int32_t count = ReceiveOnce(block.Bytes.get(), block.Length, onClosed, limit, onTimeout);
  if (count > 0) PendingInput.AppendBlock(std::move(block), count);
  return count;
}

std::int32_t TKvIOHandler::ReceiveOnce(std::uint8_t* into, std::int32_t length, TOnClosed onClosed,
                                       std::int32_t limit, TOnTimeout onTimeout) {
  limit = ReadLimit(limit);
  const bool fail = onClosed == TOnClosed::Fail;
  CheckPeerClosed(onClosed, TPendingInput::Counts);
  // Without a socket there is nothing to wait on: a failing read raises, any other reports a close
  // with 0.
  if (!HasSocket()) {
    if (fail) throw EKvException("Not Connected");
    return 0;
  }
  // Before a wait, never after a receive: what came is always handed on.
  CheckPace();
  while (true) {
    std::int32_t count = 0;
    if (!Readable(limit)) {
      if (onTimeout == TOnTimeout::Fail) throw EKvReadTimeout();
      return -1;
    }
    // What ran while the wait let the window work may have closed the
    // connection.
    switch (state_) {
      case TKvConnectionState::csClosed:
      case TKvConnectionState::csClosedByPeer:
        if (fail) throw EKvNotConnected();
        break;
      case TKvConnectionState::csNoSocket:
        if (fail) throw EKvClosedSocket();
        break;
      case TKvConnectionState::csOpen:
      case TKvConnectionState::csPeerClosed:
        count = ReceiveSome(into, length);
        // Each wait after bytes came has the whole limit again.
        if (count == kNoBytesYet) continue;
        break;
    }
    // A receive of 0 bytes on a live socket is the peer's close; CheckPeerClosed then applies
    // onClosed to it.
    if (count == 0 && HasSocket()) state_ = TKvConnectionState::csPeerClosed;
    CheckPeerClosed(onClosed, TPendingInput::Counts);
    if (count != 0) {
      pace_.Received += count;
      return count;
    }
    // A close without data retries only while a socket remains; without one it is reported as 0.
    if (!HasSocket()) return 0;
  }
}

// Restarts the measuring window; Received counts each byte ReceiveOnce returns from here on.
void TKvIOHandler::WatchPace(TPace pace) {
  pace_ = {.Watched = pace == TPace::Watched, .Start = platform::GetTickCount(), .Received = 0};
}

// Fails when the rate over at least LowSpeedTime ms fell below LowSpeedLimit bytes per second,
// then opens a new window. Example: 3000 bytes in 5000 ms at limit 1000 gives 3000000 < 5000000, a
// failure.
void TKvIOHandler::CheckPace() {
  if (!pace_.Watched || LowSpeedLimit <= 0 || LowSpeedTime <= 0) return;
  const std::uint32_t now = platform::GetTickCount();
  // The tick count wraps; the difference of two counts does not mind.
  const std::uint32_t elapsed = now - pace_.Start;
  if (elapsed < static_cast<std::uint32_t>(LowSpeedTime)) return;
  if (pace_.Received * 1000 < std::int64_t{LowSpeedLimit} * elapsed) throw EKvReadTimeout();
  pace_.Start = now;
  pace_.Received = 0;
}

std::string TKvIOHandler::ReadTextLine(std::string_view terminator, std::int32_t limit, std::int32_t maximum,
                                       const TKvTextEncoding* encoding) {
  // With no encoding passed, the handler's TextEncoding is used and must be set.
  const TKvTextEncoding& chosen = encoding != nullptr ? *encoding : *TextEncoding;
  if (maximum < 0) maximum = MaxLineLength;
  // An empty terminator means a line feed, for which a preceding carriage return is also dropped
  // below.
  const std::string ending = terminator.empty() ? std::string("\n") : chosen.GetBytes(terminator);
  const auto endingLength = static_cast<std::int32_t>(ending.size());
  // Without a limit of its own the line fails when the read time runs
  // out; with one it comes back empty and says so.
  const TOnTimeout onTimeout = limit == kReadTimeLimit ? TOnTimeout::Fail : TOnTimeout::ReturnNothing;
  LineWasSplit = false;
  LineTimedOut = false;
  std::int32_t found = -1;
  std::int32_t searched = 0;
  const platform::DWORD start = platform::GetTickCount();
  while (true) {
    const std::int32_t used = PendingInput.Used();
    if (used > 0) {
      // Each search starts where the previous one could no longer have
      // found the terminator, so no byte is searched twice.
      found = used > searched ? PendingInput.FindBytes(ending, searched) : -1;
      // Example: with 10 bytes unread and a two-byte terminator, the next search starts at 9,
      // where a terminator cut by a receive could begin.
      searched = std::max(used - (endingLength - 1), 0);
    }
    // A terminator past maximum, or none within more than maximum bytes, either fails or returns
    // the first maximum bytes with LineWasSplit set.
    if (maximum > 0 && (found > maximum || (found == -1 && used > maximum))) {
      if (MaxLineAction == TKvMaxLineAction::maException) throw EKvReadLnMaxLineLengthExceeded();
      LineWasSplit = true;
      return PendingInput.TakeText(maximum, &chosen);
    }
    if (found >= 0) break;
    FailIfClosed();
    if (FillInput(TOnClosed::Fail, limit, onTimeout) == -1) LineTimedOut = true;
    // A caller's limit bounds the whole line, measured by tick counts, not just each single wait.
    if (!LineTimedOut && limit >= 0) {
      const platform::DWORD now = platform::GetTickCount();
      const platform::DWORD elapsed = now >= start ? now - start : 0xFFFFFFFFu - start + now;
      LineTimedOut = elapsed >= static_cast<platform::DWORD>(limit);
    }
    // A timed-out line leaves what came in the buffer for the next call.
    if (LineTimedOut) return {};
  }
  std::int32_t length = found;
  if (ending == "\n" && found > 0 && PendingInput.Data()[found - 1] == '\r') --length;
  std::string line = chosen.GetString(
      std::string_view(reinterpret_cast<const char*>(PendingInput.Data()), static_cast<std::size_t>(length)));
  // The terminator is dropped with the line, and the drop reports both as read work.
  PendingInput.DropBytes(found + endingLength);
  return line;
}

bool TKvIOHandler::ReceiveMore() {
  return FillInput(TOnClosed::ReturnNothing, kReadTimeLimit, TOnTimeout::Fail) > 0;
}

// Fails once a receive brings nothing while fewer than `count` bytes are unread.
void TKvIOHandler::WaitForBytes(std::int32_t count) {
  while (PendingInput.Used() < count) {
    if (!ReceiveMore()) throw EKvConnClosedGracefully();
  }
}

// A negative count takes whatever is unread after one receive within ReadTimeout; zero reads
// nothing.
void TKvIOHandler::ReadExact(TKvBytes& destination, std::int32_t count, bool append) {
  if (count > 0) {
    WaitForBytes(count);
    PendingInput.TakeBytes(destination, count, append);
  } else if (count < 0) {
    FillInput(TOnClosed::ReturnNothing, ReadTimeout, TOnTimeout::ReturnNothing);
    FailIfClosed();
    PendingInput.TakeBytes(destination, -1, append);
  }
}

// LargeStream reads 8 bytes; otherwise 4 bytes are read as signed, so FF FF FF FF gives -1.
std::int64_t TKvIOHandler::ReadStreamLength() {
  TKvBytes length;
  ReadExact(length, LargeStream ? 8 : 4, false);
  return LargeStream ? static_cast<std::int64_t>(FromNetworkOrder(length))
                     : static_cast<std::int32_t>(FromNetworkOrder(length));
}

void TKvIOHandler::ReadIntoStream(TStream& stream, std::int64_t count, TStreamEnd end) {
  // A count of -1 with AtCount takes the length from the connection; a negative count or AtClose
  // then reads until the peer closes.
  if (count == -1 && end == TStreamEnd::AtCount) count = ReadStreamLength();
  const bool untilClose = count < 0 || end == TStreamEnd::AtClose;
  if (!untilClose) {
    const std::int64_t position = stream.Position();
    // Keeps position + count from overflowing before the stream reserves room for it.
    if (count > std::numeric_limits<std::int64_t>::max() - position) throw EKvIOHandlerStreamDataTooLarge();
    stream.Reserve(position + count);
  }
  InWorkBracket(*this, TWorkMode::wmRead, untilClose ? 0 : count,
                [&] { ReadInto(stream, untilClose ? -1 : count); });
}

void TKvIOHandler::ReadInto(TStream& stream, std::int64_t count) {
  const bool untilClose = count < 0;
  std::int64_t remaining = untilClose ? std::numeric_limits<std::int64_t>::max() : count;
  // Unread input is moved first, since it precedes anything still to arrive.
  const auto pending = static_cast<std::int32_t>(std::min<std::int64_t>(PendingInput.Used(), remaining));
  if (pending > 0) {
    PendingInput.TakeIntoStream(stream, pending);
    remaining -= pending;
  }
  while (remaining > 0) {
    const auto block = static_cast<std::int32_t>(std::min<std::int64_t>(remaining, RecvBufferSize));
    // Moving 0 means the peer closed: the end of an open-ended read, a failure when bytes were
    // still due.
    const std::int32_t moved = ReceiveBlock(stream, block);
    if (moved == 0) {
      if (untilClose) return;  // the close is the end
      throw EKvConnClosedGracefully();
    }
    if (!untilClose) remaining -= moved;
  }
}

// Receives straight into the stream's room when no input is pending; otherwise, or when the stream
// offers no room, receives into PendingInput and moves up to `block` bytes from it. Returns the
// bytes moved, 0 once the peer closed.
std::int32_t TKvIOHandler::ReceiveBlock(TStream& stream, std::int32_t block) {
  const std::span<char> room = PendingInputEmpty() ? stream.RoomToWrite(block) : std::span<char>();
  if (room.empty()) {
    std::int32_t taken = 0;
    {
      // What came goes into the stream, also before a failure.
      const TScopeGuard take([&] {
        taken = std::min(PendingInput.Used(), block);
        if (taken > 0) PendingInput.TakeIntoStream(stream, taken);
      });
      // Stops once `block` bytes are pending or a receive brings nothing.
      while (PendingInput.Used() < block && ReceiveMore()) {
      }
    }
    return taken;
  }
  // The stream may offer less room than asked, which then bounds this block.
  block = static_cast<std::int32_t>(room.size());
  auto* into = reinterpret_cast<std::uint8_t*>(room.data());
  std::int32_t received = 0;
  // What came goes into the stream, also before a failure.
  const TScopeGuard commit([&] {
    stream.CommitWrite(received);
    if (received > 0) NotifyWork(TWorkMode::wmRead, received);
  });
  while (received < block) {
    const std::int32_t count =
        ReceiveOnce(into + received, block - received, TOnClosed::ReturnNothing, kReadTimeLimit, TOnTimeout::Fail);
    // Only a close ends this loop early; a timeout already fails inside ReceiveOnce.
    if (count <= 0) break;  // closed
    received += count;
  }
  return received;
}

void TKvIOHandler::SkipBytes(std::int64_t count) {
  if (count <= 0) return;
  InWorkBracket(*this, TWorkMode::wmRead, count, [&] {
    while (true) {
      if (!PendingInputEmpty()) {
        const auto dropped = static_cast<std::int32_t>(std::min<std::int64_t>(count, PendingInput.Used()));
        // Each drop reports the skipped piece as read work through OnRemoved.
        PendingInput.DropBytes(dropped);
        count -= dropped;
      }
      if (count == 0) break;
      if (!ReceiveMore()) throw EKvConnClosedGracefully();
    }
  });
}

void TKvIOHandler::SkipToClose() {
  InWorkBracket(*this, TWorkMode::wmRead, 0, [&] {
    // What arrives is dropped uncounted, whatever ends the wait.
    const TScopeGuard drop([this] { PendingInput.Wipe(); });
    // Discards input already pending, then each received block in turn until a receive brings
    // nothing; a wipe raises no OnRemoved.
    PendingInput.Wipe();
    while (ReceiveMore()) PendingInput.Wipe();
  });
}

bool TKvIOHandler::WaitForInput(std::int32_t limit) {
  const std::int32_t before = PendingInput.Used();
  if (!Connected()) return false;
  // Input brought by the poll in Connected counts as arrival, so no second wait follows it.
  return PendingInput.Used() > before ||
         FillInput(TOnClosed::ReturnNothing, limit, TOnTimeout::ReturnNothing) > 0;
}

void TKvIOHandler::WriteText(std::string_view text, const TKvTextEncoding* encoding) {
  if (text.empty()) return;
  WriteBytes((encoding != nullptr ? *encoding : *TextEncoding).GetBytes(text));
}

// The CRLF is appended before encoding, so it passes through the same encoding as the text.
void TKvIOHandler::WriteTextLine(std::string_view text, const TKvTextEncoding* encoding) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  WriteText(line, encoding);
}

void TKvIOHandler::WriteBytes(std::string_view bytes, std::int32_t length, std::int32_t offset) {
  // An offset past the end leaves nothing; a negative length means all from the offset. Example:
  // 10 bytes, offset 4, length 100 write 6.
  const std::int64_t available = std::max<std::int64_t>(static_cast<std::int64_t>(bytes.size()) - offset, 0);
  const auto count =
      static_cast<std::int32_t>(length < 0 ? available : std::min<std::int64_t>(length, available));
  if (count < 1) return;
  if (PendingOutput) {
    PendingOutput->AppendBytes(bytes, count, offset);
    // Every full threshold of collected bytes is sent at once, leaving less than one threshold
    // pending.
    if (FlushThreshold > 0) {
      while (PendingOutput->Used() >= FlushThreshold) FlushBufferedWrite(FlushThreshold);
    }
    return;
  }
  SendAll(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset, count);
}

void TKvIOHandler::SendAll(const std::uint8_t* bytes, std::int32_t count) {
  FailIfClosed();
  std::int32_t position = 0;
  while (position < count) {
    AwaitRoomToSend();
    const std::int32_t sent = SendSome(bytes + position, count - position);
    // A send of 0 bytes is taken as the peer's close and goes to CheckPeerClosed in failing mode.
    if (sent == 0) {
      state_ = TKvConnectionState::csPeerClosed;
      CheckPeerClosed(TOnClosed::Fail, TPendingInput::Counts);
    }
    NotifyWork(TWorkMode::wmWrite, sent);
    position += sent;
  }
}

// A negative size sends the rest from the current position; zero rewinds and sends the whole
// stream.
void TKvIOHandler::WriteStream(TStream& stream, std::int64_t size, bool writeSizeFirst) {
  if (size < 0) {
    size = stream.Size() - stream.Position();
  } else if (size == 0) {
    stream.SetPosition(0);
    size = stream.Size();
  }
  // Sizes of 2^31 bytes and more need LargeStream, whose 8-byte length prefix holds them.
  if (size >= (std::int64_t{1} << 31) && !LargeStream) throw EKvIOHandlerRequiresLargeStream();
  if (writeSizeFirst) WriteBytes(ToNetworkOrder(static_cast<std::uint64_t>(size), LargeStream ? 8 : 4));
  InWorkBracket(*this, TWorkMode::wmWrite, size, [&] {
    TKvBlock block = TKvBlock::Allocate(SendBufferSize);
    while (size > 0) {
      const std::int64_t read = stream.Read(block.Bytes.get(), std::min<std::int64_t>(SendBufferSize, size));
      // A stream that ends before `size` bytes were read fails instead of sending a short body.
      if (read == 0) throw EKvNoDataToRead();
      WriteBytes(
          std::string_view(reinterpret_cast<const char*>(block.Bytes.get()), static_cast<std::size_t>(read)));
      size -= read;
    }
  });
}

// Begins collecting into an emptied buffer, discarding anything collected before; a threshold of 0
// or less collects until the end.
void TKvIOHandler::BeginBufferedWrite(std::int32_t threshold) {
  if (PendingOutput) {
    PendingOutput->Wipe();
  } else {
    PendingOutput = std::make_unique<TKvBuffer>();
  }
  FlushThreshold = threshold;
}

void TKvIOHandler::FlushBufferedWrite(std::int32_t count) {
  if (!PendingOutput || PendingOutput->Used() == 0) return;
  TKvBytes bytes;
  // A count of -1 takes everything collected.
  PendingOutput->TakeBytes(bytes, count, false);
  SendAll(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void TKvIOHandler::EndBufferedWrite() {
  // The collected bytes go, sent or not.
  const TScopeGuard ended([this] { PendingOutput.reset(); });
  FlushBufferedWrite(-1);
}

void TKvIOHandler::CancelBufferedWrite() {
  // Discards the collected bytes first, so the end sends nothing and only releases the buffer.
  if (PendingOutput) PendingOutput->Wipe();
  EndBufferedWrite();
}

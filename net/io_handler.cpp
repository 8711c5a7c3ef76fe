#include "net/io_handler.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "net/transport_exceptions.h"
#include "platform/kernel.h"
#include "rtl/memory_stream.h"

namespace {

std::uint64_t FromNetworkOrder(const TKvBytes& bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

std::string ToNetworkOrder(std::uint64_t value, int length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  for (int i = length - 1; i >= 0; --i, value >>= 8)
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
  return bytes;
}

}  // namespace

TKvIOHandler::TKvIOHandler() {
  PendingInput.OnRemoved = [this](TKvBuffer&, std::int32_t count) { NotifyWork(TWorkMode::wmRead, count); };
}

TKvIOHandler::~TKvIOHandler() = default;

void TKvIOHandler::OpenIO() {
  isOpen_ = false;
  peerClosed_ = false;
  if (PendingOutput) PendingOutput->Wipe();
  PendingInput.Wipe();
  isOpen_ = true;
}

void TKvIOHandler::CloseIO() {
  isOpen_ = false;
  if (PendingOutput) PendingOutput->Wipe();
}

bool TKvIOHandler::Connected() {
  FillInput(false, 0, false);
  CheckPeerClosed(false, false);
  return !PendingInputEmpty() || (SourceAvailable() && isOpen_ && !peerClosed_);
}

std::int32_t TKvIOHandler::FillInput(bool failIfDisconnected, std::int32_t limit, bool failOnTimeout) {
  TKvBlock block = TKvBlock::Allocate(RecvBufferSize);
  const std::int32_t count =
      ReceiveOnce(block.Bytes.get(), block.Length, failIfDisconnected, limit, failOnTimeout);
  if (count > 0) PendingInput.AppendBlock(std::move(block), count);
  return count;
}

std::int32_t TKvIOHandler::ReceiveOnce(std::uint8_t* into, std::int32_t length, bool failIfDisconnected,
                                       std::int32_t limit, bool failOnTimeout) {
  if (limit == -1) {
    const bool readLimitSet = ReadTimeout != -1 && ReadTimeout != 0;
    limit = readLimitSet ? ReadTimeout : StallLimit > 0 ? StallLimit : -2;
  }
  CheckPeerClosed(failIfDisconnected, false);
  if (!SourceAvailable()) {
    if (failIfDisconnected) throw EKvException("Not Connected");
    return 0;
  }
  while (true) {
    std::int32_t count = 0;
    if (!WaitReadable(limit)) {
      if (failOnTimeout) throw EKvReadTimeout();
      return -1;
    }
    if (!isOpen_) {
      if (failIfDisconnected) throw EKvNotConnected();
    } else if (!SourceAvailable()) {
      if (failIfDisconnected) throw EKvClosedSocket();
    } else {
      count = ReceiveSome(into, length);
    }
    if (count == 0) peerClosed_ = true;
    CheckPeerClosed(failIfDisconnected, false);
    if (count != 0) return count;
    if (!SourceAvailable()) return 0;
  }
}

std::string TKvIOHandler::ReadTextLine(std::string_view terminator, std::int32_t limit, std::int32_t maximum,
                                       const TKvTextEncoding* encoding) {
  const TKvTextEncoding& chosen = encoding != nullptr ? *encoding : *TextEncoding;
  if (maximum < 0) maximum = MaxLineLength;
  const std::string ending = terminator.empty() ? std::string("\n") : chosen.GetBytes(terminator);
  const auto endingLength = static_cast<std::int32_t>(ending.size());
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
      searched = std::max(used - (endingLength - 1), 0);
    }
    if (maximum > 0 && (found > maximum || (found == -1 && used > maximum))) {
      if (MaxLineAction == TKvMaxLineAction::maException) throw EKvReadLnMaxLineLengthExceeded();
      LineWasSplit = true;
      return PendingInput.TakeText(maximum, &chosen);
    }
    if (found >= 0) break;
    CheckPeerClosed(true, true);
    if (FillInput(true, limit, limit == -1) == -1) LineTimedOut = true;
    if (!LineTimedOut && limit >= 0) {
      const platform::DWORD now = platform::GetTickCount();
      const platform::DWORD elapsed = now >= start ? now - start : 0xFFFFFFFFu - start + now;
      LineTimedOut = elapsed >= static_cast<platform::DWORD>(limit);
    }
    if (LineTimedOut) return {};
  }
  std::int32_t length = found;
  if (ending == "\n" && found > 0 && PendingInput.Data()[found - 1] == '\r') --length;
  std::string line = chosen.GetString(
      std::string_view(reinterpret_cast<const char*>(PendingInput.Data()), static_cast<std::size_t>(length)));
  PendingInput.DropBytes(found + endingLength);
  return line;
}

void TKvIOHandler::WaitForBytes(std::int32_t count) {
  while (PendingInput.Used() < count) {
    if (FillInput(false, -1, true) > 0 && PendingInput.Used() >= count) break;
    CheckPeerClosed(true, true);
  }
}

void TKvIOHandler::ReadExact(TKvBytes& destination, std::int32_t count, bool append) {
  if (count > 0) {
    WaitForBytes(count);
    PendingInput.TakeBytes(destination, count, append);
  } else if (count < 0) {
    FillInput(false, ReadTimeout, false);
    CheckPeerClosed(true, true);
    PendingInput.TakeBytes(destination, -1, append);
  }
}

void TKvIOHandler::ReadIntoStream(TStream& stream, std::int64_t count, bool untilClose) {
  if (count == -1 && !untilClose) {
    TKvBytes length;
    ReadExact(length, LargeStream ? 8 : 4, false);
    count = LargeStream ? static_cast<std::int64_t>(FromNetworkOrder(length))
                        : static_cast<std::int32_t>(FromNetworkOrder(length));
  }
  if (count >= 0) {
    const std::int64_t position = stream.Position();
    if (count > std::numeric_limits<std::int64_t>::max() - position) throw EKvIOHandlerStreamDataTooLarge();
    stream.SetSize(position + count);
    stream.SetPosition(position);
  } else {
    untilClose = true;
  }
  NotifyWorkBegin(TWorkMode::wmRead, untilClose ? 0 : count);
  // The bracket closes and an advance size not filled is cut back, also
  // after a failure.
  const auto finish = [&] {
    NotifyWorkEnd(TWorkMode::wmRead);
    if (stream.Size() > stream.Position()) stream.SetSize(stream.Position());
  };
  std::int64_t remaining = count;
  try {
    if (!PendingInputEmpty()) {
      const std::int64_t pending =
          untilClose ? PendingInput.Used() : std::min<std::int64_t>(PendingInput.Used(), remaining);
      PendingInput.TakeIntoStream(stream, static_cast<std::int32_t>(pending));
      if (!untilClose) remaining -= pending;
    }
    auto* memory = dynamic_cast<TMemoryStream*>(&stream);
    while (true) {
      auto block = untilClose ? RecvBufferSize
                              : static_cast<std::int32_t>(std::min<std::int64_t>(remaining, RecvBufferSize));
      if (block < 1) break;
      if (memory != nullptr && !untilClose && PendingInputEmpty()) {
        ReceiveBlockInto(*memory, block);
        remaining -= block;
        continue;
      }
      std::exception_ptr failure;
      bool closed = false;
      try {
        WaitForBytes(block);
      } catch (const EKvConnClosedGracefully&) {
        closed = untilClose;
        if (!closed) failure = std::current_exception();
      } catch (...) {
        failure = std::current_exception();
      }
      // What came before a failure still goes into the stream.
      block = std::min(block, PendingInput.Used());
      if (block > 0) {
        PendingInput.TakeIntoStream(stream, block);
        if (!untilClose) remaining -= block;
      }
      if (failure) std::rethrow_exception(failure);
      if (closed) break;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TKvIOHandler::ReceiveBlockInto(TMemoryStream& stream, std::int32_t block) {
  auto* into = reinterpret_cast<std::uint8_t*>(stream.Memory()) + stream.Position();
  std::int32_t received = 0;
  try {
    while (received < block) {
      const std::int32_t count = ReceiveOnce(into + received, block - received, false, -1, true);
      if (count > 0) {
        received += count;
      } else {
        CheckPeerClosed(true, true);
      }
    }
  } catch (...) {
    stream.Seek(received, TSeekOrigin::soCurrent);
    if (received > 0) NotifyWork(TWorkMode::wmRead, received);
    throw;
  }
  stream.Seek(block, TSeekOrigin::soCurrent);
  NotifyWork(TWorkMode::wmRead, block);
}

void TKvIOHandler::SkipBytes(std::int64_t count) {
  if (count <= 0) return;
  NotifyWorkBegin(TWorkMode::wmRead, count);
  try {
    while (true) {
      if (!PendingInputEmpty()) {
        const auto dropped = static_cast<std::int32_t>(std::min<std::int64_t>(count, PendingInput.Used()));
        PendingInput.DropBytes(dropped);
        count -= dropped;
      }
      if (count == 0) break;
      if (FillInput(false, -1, true) < 1) CheckPeerClosed(true, true);
    }
  } catch (...) {
    NotifyWorkEnd(TWorkMode::wmRead);
    throw;
  }
  NotifyWorkEnd(TWorkMode::wmRead);
}

void TKvIOHandler::SkipToClose() {
  NotifyWorkBegin(TWorkMode::wmRead, 0);
  try {
    PendingInput.Wipe();
    while (true) {
      if (FillInput(false, -1, true) > 0) {
        PendingInput.Wipe();
      } else {
        CheckPeerClosed(true, true);
      }
    }
  } catch (const EKvConnClosedGracefully&) {
    PendingInput.Wipe();
  } catch (...) {
    PendingInput.Wipe();
    NotifyWorkEnd(TWorkMode::wmRead);
    throw;
  }
  NotifyWorkEnd(TWorkMode::wmRead);
}

bool TKvIOHandler::WaitForInput(std::int32_t limit) {
  const std::int32_t before = PendingInput.Used();
  if (!Connected()) return false;
  return PendingInput.Used() > before || FillInput(false, limit, false) > 0;
}

void TKvIOHandler::WriteText(std::string_view text, const TKvTextEncoding* encoding) {
  if (text.empty()) return;
  WriteBytes((encoding != nullptr ? *encoding : *TextEncoding).GetBytes(text));
}

void TKvIOHandler::WriteTextLine(std::string_view text, const TKvTextEncoding* encoding) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  WriteText(line, encoding);
}

void TKvIOHandler::WriteBytes(std::string_view bytes, std::int32_t length, std::int32_t offset) {
  const std::int64_t available = std::max<std::int64_t>(static_cast<std::int64_t>(bytes.size()) - offset, 0);
  const auto count =
      static_cast<std::int32_t>(length < 0 ? available : std::min<std::int64_t>(length, available));
  if (count < 1) return;
  if (PendingOutput) {
    PendingOutput->AppendBytes(bytes, count, offset);
    if (FlushThreshold > 0) {
      while (PendingOutput->Used() >= FlushThreshold) FlushBufferedWrite(FlushThreshold);
    }
    return;
  }
  SendAll(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset, count);
}

void TKvIOHandler::SendAll(const std::uint8_t* bytes, std::int32_t count) {
  CheckPeerClosed(true, true);
  std::int32_t position = 0;
  while (position < count) {
    const std::int32_t sent = SendSome(bytes + position, count - position);
    if (sent == 0) {
      peerClosed_ = true;
      CheckPeerClosed(true, false);
    }
    NotifyWork(TWorkMode::wmWrite, sent);
    position += sent;
  }
}

void TKvIOHandler::WriteStream(TStream& stream, std::int64_t size, bool writeSizeFirst) {
  if (size < 0) {
    size = stream.Size() - stream.Position();
  } else if (size == 0) {
    stream.SetPosition(0);
    size = stream.Size();
  }
  if (size >= (std::int64_t{1} << 31) && !LargeStream) throw EKvIOHandlerRequiresLargeStream();
  if (writeSizeFirst) WriteBytes(ToNetworkOrder(static_cast<std::uint64_t>(size), LargeStream ? 8 : 4));
  NotifyWorkBegin(TWorkMode::wmWrite, size);
  try {
    TKvBlock block = TKvBlock::Allocate(SendBufferSize);
    while (size > 0) {
      const std::int64_t read = stream.Read(block.Bytes.get(), std::min<std::int64_t>(SendBufferSize, size));
      if (read == 0) throw EKvNoDataToRead();
      WriteBytes(
          std::string_view(reinterpret_cast<const char*>(block.Bytes.get()), static_cast<std::size_t>(read)));
      size -= read;
    }
  } catch (...) {
    NotifyWorkEnd(TWorkMode::wmWrite);
    throw;
  }
  NotifyWorkEnd(TWorkMode::wmWrite);
}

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
  PendingOutput->TakeBytes(bytes, count, false);
  SendAll(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void TKvIOHandler::EndBufferedWrite() {
  try {
    FlushBufferedWrite(-1);
  } catch (...) {
    PendingOutput.reset();
    throw;
  }
  PendingOutput.reset();
}

void TKvIOHandler::CancelBufferedWrite() {
  if (PendingOutput) PendingOutput->Wipe();
  EndBufferedWrite();
}

/*
 * Checks TKvBuffer, a byte queue whose unread bytes start at a head offset. The tests cover how
 * its capacity grows by a 2048-byte slack, when it moves the unread bytes to the front or shrinks,
 * how it takes over a received block as storage, and how bytes, text and stream content are taken
 * out and patterns found. Unread copies the bytes from the head for Used() bytes, so each test can
 * compare what is left.
 */
#include "net/buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "net/transport_exceptions.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"

namespace {

std::string Unread(const TKvBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<std::size_t>(buffer.Used()));
}

TEST(Buffer, GrowsShiftsAndShrinksByItsRules) {
  TKvBuffer buffer;
  std::vector<std::int32_t> removed;
  // Records every count the buffer reports through OnRemoved. By the check after the shift it has
  // reported the three dropped bytes once.
  buffer.OnRemoved = [&](TKvBuffer&, std::int32_t count) { removed.push_back(count); };

  buffer.AppendBytes("abcdef");  // into an empty buffer: exactly these bytes
  EXPECT_EQ(buffer.Capacity(), 6);
  buffer.AppendBytes("gh");  // no room: the unread bytes, the new ones and the slack
  // Traced: 6 unread bytes, plus 2 new, plus the 2048 slack, gives 2056.
  EXPECT_EQ(buffer.Capacity(), 6 + 2 + 2048);
  buffer.AppendBytes("xyz", 2, 1);  // two bytes from offset 1
  EXPECT_EQ(Unread(buffer), "abcdefghyz");
  // Only 8 of the 2056 bytes were in use, so the 2 extra bytes fit without growing.
  EXPECT_EQ(buffer.Capacity(), 2056);  // there was room

  buffer.DropBytes(3);  // a move of the front only
  EXPECT_EQ(buffer.Head(), 3);
  EXPECT_EQ(Unread(buffer), "defghyz");
  buffer.AppendBytes("!");  // shifts to the front before appending
  EXPECT_EQ(buffer.Head(), 0);
  EXPECT_EQ(Unread(buffer), "defghyz!");
  EXPECT_EQ(removed, std::vector<std::int32_t>{3});

  // The 8 bytes are all that is left, so dropping them frees the storage and resets the head.
  buffer.DropBytes(8);  // everything: the buffer wipes itself
  EXPECT_EQ(buffer.Capacity(), 0);
  EXPECT_EQ(buffer.Head(), 0);
}

// 5004 bytes go in. The head stays put until it passes the 2048 slack. At 2049 the 2955 unread
// bytes (5004 - 2049) move to the front, and capacity shrinks to them plus the slack.
// ShiftToFront(false) moves without shrinking, and ShiftToFront(true) shrinks to 955 + 2048.
TEST(Buffer, MovesAndShrinksOnceMoreThanTheSlackWasConsumed) {
  TKvBuffer buffer;
  buffer.AppendBytes(std::string(5000, 'a') + "tail");
  buffer.DropBytes(2048);
  EXPECT_EQ(buffer.Head(), 2048);  // not more than the slack in front yet
  buffer.DropBytes(1);
  EXPECT_EQ(buffer.Head(), 0);
  EXPECT_EQ(buffer.Used(), 2955);
  EXPECT_EQ(buffer.Capacity(), 2955 + 2048);
  buffer.DropBytes(2000);
  EXPECT_EQ(buffer.Head(), 2000);
  buffer.ShiftToFront(false);
  EXPECT_EQ(buffer.Head(), 0);
  EXPECT_EQ(buffer.Capacity(), 2955 + 2048);
  buffer.ShiftToFront(true);
  EXPECT_EQ(buffer.Capacity(), 955 + 2048);
  // 955 bytes are unread, so the last four, from offset 951, are "tail".
  EXPECT_EQ(Unread(buffer).substr(951), "tail");
}

// Into an empty buffer, AppendBlock takes the block's memory as storage without copying, so Data()
// is the block's own pointer. Capacity counts only the 5 valid bytes, not the 32768 allocated.
TEST(Buffer, AReceivedBlockBecomesTheStorageOfAnEmptyBuffer) {
  TKvBuffer buffer;
  TKvBlock block = TKvBlock::Allocate(32768);
  std::uint8_t* bytes = block.Bytes.get();
  std::memcpy(bytes, "hello", 5);
  buffer.AppendBlock(std::move(block), 5);
  EXPECT_EQ(buffer.Data(), bytes);
  EXPECT_EQ(buffer.Capacity(), 5);
  TKvBlock second = TKvBlock::Allocate(32768);
  std::memcpy(second.Bytes.get(), " you", 4);
  buffer.AppendBlock(std::move(second), 4);
  EXPECT_EQ(Unread(buffer), "hello you");
}

TEST(Buffer, TakesBytesTextAndIntoStreams) {
  TKvBuffer buffer;
  buffer.AppendBytes("0123456789");
  TKvBytes destination{'x', 'y', 'z', 'w'};
  // true appends after the bytes already there, and false writes over the start of the
  // destination, keeping its tail.
  buffer.TakeBytes(destination, 2, true);
  EXPECT_EQ(std::string(destination.begin(), destination.end()), "xyzw01");
  buffer.TakeBytes(destination, 3, false);  // over its start, the rest stays
  EXPECT_EQ(std::string(destination.begin(), destination.end()), "234w01");
  buffer.AppendBytes("\xe6\xf8");
  EXPECT_EQ(buffer.TakeText(4), "5678");
  // -1 takes all the unread bytes.
  EXPECT_EQ(buffer.TakeText(-1), "9??");  // bytes above 127 read as "?" in ASCII
  buffer.AppendBytes("stream");
  TMemoryStream stream;
  buffer.TakeIntoStream(stream, 3);
  EXPECT_EQ(std::string(stream.Memory(), 3), "str");
  // The message gives the requested and available counts. The failed take removes nothing, so
  // "eam" is still unread.
  ExpectFailure<EKvNotEnoughDataInBuffer>([&] { buffer.TakeBytes(destination, 4, true); },
                                          "Not enough data in buffer. (4/3)");
  EXPECT_EQ(Unread(buffer), "eam");
}

TEST(Buffer, FindsPatternsFromAStart) {
  TKvBuffer buffer;
  // Results are offsets into the unread bytes, and -1 means no match, also on an empty buffer. An
  // empty pattern throws, and a start equal to the 7 bytes held counts as invalid.
  EXPECT_EQ(buffer.FindBytes("\n", 0), -1);  // empty
  buffer.AppendBytes("a\r\nb\r\nc");
  EXPECT_EQ(buffer.FindBytes("\r\n", 0), 1);
  EXPECT_EQ(buffer.FindBytes("\r\n", 2), 4);
  EXPECT_EQ(buffer.FindBytes("\r\n", 5), -1);
  EXPECT_THROW(buffer.FindBytes("", 0), EKvException);
  ExpectFailure<EKvException>([&] { buffer.FindBytes("\n", 7); }, "Buffer start position is invalid.");
}

}  // namespace

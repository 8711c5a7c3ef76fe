/*
 * Tests memory streams, file streams opened by Windows paths through a test prefix, and buffered
 * file streams that gather writes before they reach the file. Memory streams are checked for
 * growth, shrinking and refused allocation; file streams for their error messages and for writes a
 * full disk refuses, with a buffered stream reporting that failure only when its bytes are written
 * out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "rtl/buffered_file_stream.h"
#include "rtl/file_stream.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/test_prefix.h"

namespace {

TEST(MemoryStream, WritesReadsAndSeeks) {
  TMemoryStream stream;
  stream.WriteBuffer("hello world", 11);
  EXPECT_EQ(stream.Size(), 11);
  EXPECT_EQ(stream.Position(), 11);
  stream.SetPosition(6);
  char word[5];
  stream.ReadBuffer(word, 5);
  EXPECT_EQ(std::string(word, 5), "world");
  // At the end Read returns 0 bytes quietly, while ReadBuffer demands its full count and throws
  // EReadError.
  EXPECT_EQ(stream.Read(word, 5), 0);
  EXPECT_THROW(stream.ReadBuffer(word, 1), EReadError);
  // Five back from the end of 11 bytes is position 6; the six bytes written replace "world" and
  // grow the stream to 12.
  stream.Seek(-5, TSeekOrigin::soEnd);
  stream.WriteBuffer("there!", 6);
  EXPECT_EQ(std::string(stream.Memory(), static_cast<std::size_t>(stream.Size())), "hello there!");
}

TEST(MemoryStream, SetSizeKeepsThePositionUnlessItLiesBeyond) {
  TMemoryStream stream;
  stream.SetSize(1 << 20);
  EXPECT_EQ(stream.Size(), 1 << 20);
  EXPECT_EQ(stream.Position(), 0);
  stream.SetPosition(500);
  stream.SetSize(100);
  // Position 500 lies beyond the new size of 100, so it moves back to 100.
  EXPECT_EQ(stream.Position(), 100);
}

// Large streams live in blocks of their own; the bytes move with the
// stream as it grows into one and shrinks out of it.
TEST(MemoryStream, KeepsItsBytesAcrossEveryKindOfMemory) {
  std::string bytes(1 << 20, '\0');
  // Each byte depends on its index, so bytes moved to the wrong place would fail the compare.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 4096);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Sizes of 64, 32, 3 and 1 MiB grow the stream and then shrink it; each step checks that the
  // first MiB is kept and writes the last byte.
  for (const std::int64_t size : {std::int64_t{64} << 20, std::int64_t{32} << 20, std::int64_t{3} << 20,
                                  std::int64_t{1} << 20}) {
    SCOPED_TRACE(size);
    stream.SetSize(size);
    EXPECT_EQ(std::memcmp(stream.Memory(), bytes.data(), bytes.size()), 0);
    stream.SetPosition(size - 1);
    stream.WriteBuffer("!", 1);
    EXPECT_EQ(stream.Memory()[size - 1], '!');
    EXPECT_EQ(stream.Size(), size);
  }
}

TEST(MemoryStream, RefusedMemoryFailsCleanlyAndChangesNothing) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  for (const std::int64_t size :
       {std::int64_t{1} << 62, std::numeric_limits<std::int64_t>::max(), std::int64_t{-1}}) {
    SCOPED_TRACE(size);
    ExpectFailure<EStreamError>([&] { stream.SetSize(size); }, "Out of memory while expanding memory stream");
    EXPECT_EQ(stream.Size(), 3);
    EXPECT_EQ(stream.Position(), 3);
    EXPECT_EQ(std::memcmp(stream.Memory(), "abc", 3), 0);
  }
}

TEST(FileStream, CreatesAndOpensByWindowsPath) {
  TTestPrefix prefix;
  {
    TFileStream file("C:\\Plexaro35.exe", fmCreate | fmShareExclusive);
    file.WriteBuffer("MZ\x90", 3);
  }
  // The writing stream closed with its block; reopening under other letter case finds the same
  // three bytes.
  TFileStream file("c:\\PLEXARO35.EXE", fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(file.Size(), 3);
  char bytes[3];
  file.ReadBuffer(bytes, 3);
  EXPECT_EQ(std::string(bytes, 3), "MZ\x90");
}

TEST(FileStream, FailuresNameTheFileAndTheSystemText) {
  TTestPrefix prefix;
  ExpectFailure<EFCreateError>(
      [&] { TFileStream file("C:\\Nowhere\\Plexaro35.exe", fmCreate); },
      [&](const EFCreateError& failure) {
        EXPECT_EQ(
            failure.Message(),
            "Cannot create file \"C:\\Nowhere\\Plexaro35.exe\". The system cannot find the path specified.");
      });
  ExpectFailure<EFOpenError>(
      [&] { TFileStream file("C:\\missing.exe", fmOpenRead); },
      "Cannot open file \"C:\\missing.exe\". The system cannot find the file specified.");
}

// F:\x.bin is a file that takes no byte: the disk is full.
void MapAFullDisk(TTestPrefix& prefix) {
  // x.bin links to /dev/full, where every write fails for lack of space, and F: maps onto its
  // folder.
  std::filesystem::create_directories(prefix.Path() / "full");
  std::filesystem::create_symlink("/dev/full", prefix.Path() / "full" / "x.bin");
  prefix.MapDrive('f', prefix.Path() / "full");
}

TEST(FileStream, AShortWriteIsAWriteError) {
  TTestPrefix prefix;
  MapAFullDisk(prefix);
  TFileStream file("F:\\x.bin", fmCreate);
  EXPECT_THROW(file.WriteBuffer("abc", 3), EWriteError);
}

// Small writes, a write larger than the buffer and bytes written in the
// room it offers all land in order; the position counts what is gathered
// too, and reading or seeking sees it written.
TEST(BufferedFileStream, GathersWritesAndKeepsTheirOrder) {
  TTestPrefix prefix;
  std::string expected;
  {
    // A 16-byte buffer makes the 40- and 20-byte writes larger than it.
    TBufferedFileStream file("C:\\gathered.bin", fmCreate, 16);
    const auto write = [&](const std::string& bytes) {
      file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      expected += bytes;
    };
    write("MZ");
    write(std::string(40, 'a'));  // larger than the buffer, with bytes gathered before it
    // The test fills and commits whatever room is offered, however many bytes that is.
    const std::span<char> room = file.RoomToWrite(100);
    ASSERT_FALSE(room.empty());
    std::fill(room.begin(), room.end(), 'r');
    file.CommitWrite(static_cast<std::int64_t>(room.size()));
    expected += std::string(room.size(), 'r');
    write(std::string(20, 'b'));  // larger than the buffer, with nothing gathered
    EXPECT_EQ(file.Position(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(file.Size(), static_cast<std::int64_t>(expected.size()));
    file.SetPosition(1);
    char second = 0;
    // Reading back the second byte sees 'Z' from the first gathered write.
    file.ReadBuffer(&second, 1);
    EXPECT_EQ(second, 'Z');
    file.Seek(0, TSeekOrigin::soEnd);
    write("end");
  }
  EXPECT_EQ(ReadWholeFile(prefix.DriveC() / "gathered.bin"), expected);
}

TEST(BufferedFileStream, AWriteTheDiskRefusesFailsWhenItIsWrittenOut) {
  TTestPrefix prefix;
  MapAFullDisk(prefix);
  TBufferedFileStream file("F:\\x.bin", fmCreate);
  file.WriteBuffer("abc", 3);
  // The three bytes are accepted into the buffer; the full disk's refusal surfaces at Flush.
  EXPECT_THROW(file.Flush(), EWriteError);
}

}  // namespace

#pragma once
// The transport I/O object: turns the byte stream of an open connection
// into the reads the HTTP client needs (a line, an exact count, a stream of
// known length or up to the peer's close) and into writes, collecting a
// request head so that it leaves in one piece. Received bytes wait in
// PendingInput; consuming them and sending raise work notifications.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/anti_freeze.h"
#include "net/buffer.h"
#include "net/component.h"
#include "net/text_encoding.h"
#include "net/time_limits.h"

class TStream;

enum class TKvMaxLineAction { maException, maSplit };

// How long a read with no time limit of its own waits for a byte, in ms.
constexpr std::int32_t kDefaultStallLimit = 60000;
// The least pace a watched read may keep on average, in bytes a second,
// over each stretch of this many ms.
constexpr std::int32_t kDefaultLowSpeedLimit = 1024;
constexpr std::int32_t kDefaultLowSpeedTime = 60000;

// What ReceiveSome gives when the bytes that made the socket readable did
// not yet make anything to hand over (a part of an encrypted record): the
// read waits again.
constexpr std::int32_t kNoBytesYet = -1;

// What a read or a check does on finding the connection closed.
enum class TOnClosed { ReturnNothing, Fail };
// Whether received, unread bytes keep a closed connection readable.
enum class TPendingInput { Counts, Ignored };
// What a wait does when its time limit runs out.
enum class TOnTimeout { ReturnNothing, Fail };
// Where a read into a stream ends.
enum class TStreamEnd { AtCount, AtClose };

// Where the I/O object's connection stands, as its reads, writes and checks
// meet it.
enum class TKvConnectionState {
  csClosed,        // never opened, or closed: a read fails with "Not Connected"
  csNoSocket,      // open, but no socket made: a read fails with "Disconnected."
  csOpen,          // open, with a socket whose peer has not been seen closing
  csPeerClosed,    // open, with a socket on which a receive or send saw the
                   // peer close; the next check closes it
  csClosedByPeer,  // closed by that check: as csClosed, and the peer was seen closing
};

class TKvIOHandler : public TKvComponent {
 public:
  TKvIOHandler();
  ~TKvIOHandler() override;

  // Target and limits, copied from the connection at each connect.
  std::string Host;
  std::uint16_t Port = 0;
  std::int32_t ConnectTimeout = 0;
  // Default time limit of reads in ms; kReadTimeLimit and kNoWait mean
  // none, and then the stall limit applies.
  std::int32_t ReadTimeout = kReadTimeLimit;
  // A server that stops sending ends such a read with "Read timed out."
  // after this many ms instead of holding it for ever; 0 or less: no limit.
  std::int32_t StallLimit = kDefaultStallLimit;
  // A watched read (WatchPace) that averages fewer than LowSpeedLimit bytes
  // a second over LowSpeedTime ms fails with "Read timed out.", as a stall
  // does: a server cannot hold it by sending a byte now and then. 0 or
  // less in either: no such limit.
  std::int32_t LowSpeedLimit = kDefaultLowSpeedLimit;
  std::int32_t LowSpeedTime = kDefaultLowSpeedTime;
  // Keeps the thread's window alive while this object waits, and may give
  // the wait up; none: the waits block.
  TKvAntiFreezeBase* AntiFreeze = nullptr;

  TKvBuffer PendingInput;
  // Collected, unsent bytes; exists only while writes are being collected.
  std::unique_ptr<TKvBuffer> PendingOutput;
  // Collected size that triggers an automatic flush; 0 or less: never.
  std::int32_t FlushThreshold = -1;
  const TKvTextEncoding* TextEncoding = &KvUsAsciiEncoding();
  std::int32_t RecvBufferSize = 32768;
  std::int32_t SendBufferSize = 32768;
  std::int32_t MaxLineLength = 16384;
  TKvMaxLineAction MaxLineAction = TKvMaxLineAction::maException;
  // Stream lengths on the wire are 64-bit; allows writing streams of 2 GiB or more.
  bool LargeStream = false;
  bool LineWasSplit = false;
  bool LineTimedOut = false;

  TKvConnectionState ConnectionState() const { return state_; }
  bool IsOpen() const {
    return state_ != TKvConnectionState::csClosed && state_ != TKvConnectionState::csClosedByPeer;
  }
  // Whether a receive or send saw the peer close since the last open.
  bool PeerClosed() const {
    return state_ == TKvConnectionState::csPeerClosed || state_ == TKvConnectionState::csClosedByPeer;
  }

  // Opens and closes the I/O object; CloseIO closes the socket.
  virtual void OpenIO();
  virtual void CloseIO();
  // Polls once, notices a peer close, and tells whether the connection is
  // usable: unread bytes count as connected.
  virtual bool Connected();
  // Notices a peer close (closing the endpoint). With TOnClosed::Fail, a
  // closed connection fails with EKvConnClosedGracefully when no input is
  // pending or pending input is ignored.
  virtual void CheckPeerClosed(TOnClosed onClosed, TPendingInput pending) = 0;

  // One wait-and-receive into PendingInput, at most `limit` ms: the count
  // received, 0 after a peer close, -1 when the limit ran out.
  std::int32_t FillInput(TOnClosed onClosed, std::int32_t limit, TOnTimeout onTimeout);

  // A line without its terminator (LF by default; a CR before an LF is
  // dropped). The line limit applies as soon as more than `maximum` bytes
  // wait without a terminator.
  std::string ReadTextLine(std::string_view terminator = "\n", std::int32_t limit = kReadTimeLimit,
                           std::int32_t maximum = -1, const TKvTextEncoding* encoding = nullptr);
  void ReadExact(TKvBytes& destination, std::int32_t count, bool append = true);
  // `count` bytes into `stream` at its position, or up to the peer's close
  // (also for a negative count); a known length reserves the stream's room
  // at once. Blocks go straight into the room a stream offers. A count of
  // -1 with TStreamEnd::AtCount is first read from the connection.
  void ReadIntoStream(TStream& stream, std::int64_t count = -1, TStreamEnd end = TStreamEnd::AtCount);
  void SkipBytes(std::int64_t count);
  void SkipToClose();
  bool PendingInputEmpty() const { return PendingInput.Used() == 0; }
  // Whether new bytes arrived within `limit` ms.
  bool WaitForInput(std::int32_t limit);
  // Drops every received, unread byte without notification.
  void ClearPendingInput() { PendingInput.Wipe(); }
  // Watches the pace of the reads from now on (TPace::Watched) or no more.
  enum class TPace { Watched, Unwatched };
  void WatchPace(TPace pace);

  void WriteText(std::string_view text, const TKvTextEncoding* encoding = nullptr);
  // The text and CR LF, as one write.
  void WriteTextLine(std::string_view text, const TKvTextEncoding* encoding = nullptr);
  void WriteBytes(std::string_view bytes, std::int32_t length = -1, std::int32_t offset = 0);
  // Sends a stream: `size` 0 is the whole stream, a negative size the rest
  // from its position.
  void WriteStream(TStream& stream, std::int64_t size = 0, bool writeSizeFirst = false);
  void BeginBufferedWrite(std::int32_t threshold = -1);
  void FlushBufferedWrite(std::int32_t count = -1);
  void EndBufferedWrite();
  void CancelBufferedWrite();
  bool IsWriteBuffered() const { return PendingOutput != nullptr; }

 protected:
  // The platform hooks of a concrete I/O object. ReceiveSome gives the
  // count received, 0 when the peer has closed, or kNoBytesYet.
  virtual std::int32_t ReceiveSome(std::uint8_t* block, std::int32_t length) = 0;
  virtual std::int32_t SendSome(const std::uint8_t* bytes, std::int32_t length) = 0;
  virtual bool WaitReadable(std::int32_t limit) = 0;
  virtual bool WaitWritable(std::int32_t limit) = 0;

  // Sends every byte, failing before anything is sent on a connection known
  // to be closed.
  void SendAll(const std::uint8_t* bytes, std::int32_t count);

  // Whether a socket carries the connection.
  bool HasSocket() const {
    return state_ == TKvConnectionState::csOpen || state_ == TKvConnectionState::csPeerClosed;
  }
  void SetConnectionState(TKvConnectionState state) { state_ = state; }

  // The waits for input and for room to send, at most `limit` ms, in slices
  // through the anti-freeze when there is one; whether it came.
  bool Readable(std::int32_t limit);
  bool Writable(std::int32_t limit);
  // The time limit of a read: `limit`, or for kReadTimeLimit the read time
  // limit, and without one the stall limit.
  std::int32_t ReadLimit(std::int32_t limit) const;

 private:
  // Before a send: waits for room through the anti-freeze when there is
  // one; without it the send itself waits.
  void AwaitRoomToSend();

  // One wait-and-receive of at most `length` bytes into `into`, with the
  // outcomes of FillInput.
  std::int32_t ReceiveOnce(std::uint8_t* into, std::int32_t length, TOnClosed onClosed, std::int32_t limit,
                           TOnTimeout onTimeout);
  // Fails with EKvConnClosedGracefully once the peer has closed, whatever
  // input is still pending.
  void FailIfClosed() { CheckPeerClosed(TOnClosed::Fail, TPendingInput::Ignored); }
  // One wait-and-receive into PendingInput within the read time limit,
  // failing when it runs out; false when the connection has closed and
  // nothing more will come.
  bool ReceiveMore();
  // Receives until at least `count` bytes are pending (ReadExact's wait).
  void WaitForBytes(std::int32_t count);
  // The length that precedes a stream on the wire.
  std::int64_t ReadStreamLength();
  // Moves `count` bytes into `stream`, or with a negative count all up to
  // the peer's close: what is pending first, then block by block.
  void ReadInto(TStream& stream, std::int64_t count);
  // Moves the next `block` bytes, or as many as the room the stream offers
  // holds, into `stream` with one notification: received straight into
  // that room when nothing is pending, else through PendingInput. What came
  // goes into the stream also before a failure. The count moved: short of
  // the block when the room was or the peer closed, 0 only after the close.
  std::int32_t ReceiveBlock(TStream& stream, std::int32_t block);
  // Fails a watched read whose pace has stayed under the limit for the
  // last stretch; starts a new stretch otherwise.
  void CheckPace();

  TKvConnectionState state_ = TKvConnectionState::csClosed;
  // The pace of a watched read: whether one is watched, since when (ticks)
  // the present stretch runs, and what it received.
  struct TPaceStretch {
    bool Watched = false;
    std::uint32_t Start = 0;
    std::int64_t Received = 0;
  } pace_;
};

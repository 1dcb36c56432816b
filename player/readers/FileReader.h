#pragma once
// Base of every container reader: the frame index built by the reader's own
// thread, frame reads through the index, positions, and the date of each
// frame for the timestamp overlay.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/File.h"
#include "player/readers/ChunkedArray.h"
#include "player/readers/IndexEntry.h"

namespace quorbel {

using IndexCallback = void (*)(int32_t portTag, int32_t user);

class FileReader {
 public:
  static constexpr uint32_t kDefaultFrameBufferSize = 0x20000;
  // Larger entries are refused when indexed: no recorder frame comes near it
  // and it bounds what a damaged size field can make us allocate.
  static constexpr uint32_t kMaxFrameSize = 32u << 20;
  // Room kept beyond every frame in the buffer, for readers whose FixupFrame
  // writes a header in front of the frame.
  static constexpr uint32_t kFixupRoom = 16;

  explicit FileReader(int32_t portTag);
  virtual ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool Open(const std::string& fileName, IndexCallback callback, int32_t callbackUser);
  int32_t Close();
  void Rewind();

  // The frame bytes in the reader's buffer, valid until the next read, or
  // null (lastError 0x1001 past the index; unchanged on a short read).
  const uint8_t* ReadNextFrame(uint32_t& size, bool& isKey, uint32_t& timeMs);
  const uint8_t* ReadFrameFromKey(uint32_t target, uint32_t& size, uint32_t& timeMs);

  uint32_t TotalFrames();
  int32_t CurrentFrame();
  uint32_t Duration();
  uint32_t PlayedTime() const;
  float FramePosition() const;
  int32_t FrameForPosition(float x) const;
  int32_t CodecKindOf();
  int32_t Width();
  int32_t Height();
  int32_t LastError() const { return lastError_.load(std::memory_order_relaxed); }
  bool IndexComplete() const { return indexComplete_.load(std::memory_order_acquire); }
  bool Indexing() const { return indexing_.load(std::memory_order_acquire); }
  // Bytes the index passed over as damage (searching for the next frame
  // header the layout accepts) and the offset of the first of them; both 0
  // when nothing was skipped. Final once the index thread has ended.
  uint64_t SkippedBytes() const { return skippedBytes_.load(std::memory_order_acquire); }
  uint64_t FirstSkippedOffset() const { return firstSkippedOffset_.load(std::memory_order_acquire); }
  // Entry i for i below TotalFrames().
  IndexEntry Entry(uint32_t i) const { return index_[i]; }
  uint32_t FrameBufferSize() const { return frameBufferSize_; }

  virtual float FrameRate() const;
  // Rewrites the frame just read in place; size may change but never past
  // capacity.
  virtual void FixupFrame(uint8_t* buffer, uint32_t& size, uint32_t capacity, const IndexEntry& entry);
  // Called after each decoded picture; draws the date of the current frame
  // where the reader keeps dates. format: the picture's PictureLayout.
  virtual void DrawTimestamp(uint8_t* picture, int32_t width, int32_t height, int32_t format);
  virtual const uint8_t* DecoderConfig(int32_t& length);

  // Waits for the index thread to finish on its own (tests and tools).
  void WaitForIndex();

 protected:
  // Reads the header through the file, positioned at offset 0; sets
  // codecKind_, width_, height_, variant_ and, where needed,
  // frameBufferSize_. A refusal returns RejectHeader(the failed check).
  virtual bool ParseHeader(platform::File& file) = 0;
  // The format's scanning step, on the index thread, reading only through
  // its own handle. Appends entries with AddIndexEntry or AddOwnClockEntry and
  // returns as soon as either returns false (stop requested or no memory).
  virtual void ScanFrames(platform::File& file, uint64_t fileSize) = 0;
  virtual void ReleaseFormat() {}

  // Counters of the synthetic clock rule.
  struct IndexCounters {
    uint32_t syntheticTime = 0;
    uint32_t keyFramesSeen = 0;
    uint32_t sinceKey = 0;
  };
  // The shared rule: a zero time takes the synthetic 40 ms clock; frames
  // before the first key frame are dropped. False: stop scanning.
  bool AddIndexEntry(uint64_t offset, uint32_t size, uint32_t time, bool isDelta);
  // The same rule with the format's own clock stored as it stands, zero
  // included.
  bool AddOwnClockEntry(uint64_t offset, uint32_t size, uint32_t time, bool isDelta);
  // Date of the entry that the next Add call will append (readers that draw
  // the timestamp set it before adding).
  void SetPendingDateTime(const FrameDateTime& dt) {
    pendingDate_ = dt;
    pendingDateSet_ = true;
  }
  // Notes why ParseHeader refuses the file (printed under QUORBEL_DEBUG);
  // returns false.
  bool RejectHeader(const char* why) {
    rejection_ = why;
    return false;
  }
  // Index thread: length bytes from offset were passed over as damage.
  void NoteSkipped(uint64_t offset, uint64_t length);
  bool StopRequested() { return stopEvent_.TryTake() ? (stopSeen_ = true) : stopSeen_; }
  const FrameDateTime* DateTimeOfCurrent() const;

  int32_t codecKind_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t variant_ = 0;
  uint32_t frameBufferSize_ = kDefaultFrameBufferSize;
  int32_t portTag_;
  std::string fileName_;

 private:
  void StartIndexing();
  void StopIndexing();
  void BuildIndex();
  bool Append(uint64_t offset, uint32_t size, uint32_t time, bool isDelta, bool ownClock);
  const uint8_t* ReadEntry(uint32_t n, uint32_t& size);

  ChunkedArray<IndexEntry> index_;
  ChunkedArray<FrameDateTime> dateTimes_;
  FrameDateTime pendingDate_{};
  bool pendingDateSet_ = false;
  IndexCounters counters_;
  std::atomic<uint32_t> frameCount_{0};
  std::atomic<uint32_t> durationMs_{0};
  std::atomic<uint64_t> skippedBytes_{0};
  std::atomic<uint64_t> firstSkippedOffset_{0};
  std::atomic<bool> indexComplete_{false};
  std::atomic<bool> indexing_{false};
  // Written by the playback thread, read by host queries on another thread.
  std::atomic<int32_t> currentFrame_{0};
  uint64_t fileSize_ = 0;
  std::atomic<uint64_t> bytePosition_{0};
  platform::File file_;
  bool opened_ = false;
  const char* rejection_ = "";
  std::atomic<int32_t> lastError_{0};
  IndexCallback indexCallback_ = nullptr;
  int32_t callbackUser_ = 0;
  platform::AutoResetEvent stopEvent_;
  bool stopSeen_ = false;
  std::thread indexThread_;
  std::vector<uint8_t> frameBuffer_;
};

}  // namespace quorbel

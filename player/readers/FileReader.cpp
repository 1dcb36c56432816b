/*
 * Opens a recording and lets the format subclass parse its header. A separate thread then builds
 * the frame index through its own file handle, while playback reads frames through that index into
 * one growable buffer. Append applies the shared clock and key-frame rules and publishes each
 * entry by storing frameCount_ with release, and readers load it with acquire. Open always closes
 * first, and Close stops the index thread before freeing the index, so a reader serves one file at
 * a time.
 */
#include "player/readers/FileReader.h"

#include <algorithm>
#include <limits>

#include "player/overlay/DateOverlay.h"
#include "player/readers/DebugText.h"

namespace quorbel {

FileReader::FileReader(int32_t portTag) : portTag_(portTag) {}

FileReader::~FileReader() { Close(); }

bool FileReader::Open(const std::string& fileName, IndexCallback callback, int32_t callbackUser) {
  // Reopening an open reader first stops its index thread and frees the previous index.
  Close();
  if (!file_.OpenRead(fileName)) {
    lastError_ = kReaderCannotOpen;
    return false;
  }
  // Reset before ParseHeader, which may raise it for its format; the result is capped at
  // kMaxFrameSize below.
  frameBufferSize_ = kDefaultFrameBufferSize;
  file_.Seek(0);
  // Cleared so the debug line never shows a reason left from a previous file.
  rejection_ = "";
  if (!ParseHeader(file_)) {
    DebugText("quorbel: %s: header rejected: %s\n", fileName.c_str(), rejection_);
    lastError_ = kReaderHeaderRejected;
    file_.Close();
    return false;
  }
  fileName_ = fileName;
  fileSize_ = file_.Size();
  indexCallback_ = callback;
  callbackUser_ = callbackUser;
  // Everything the index thread reads is set before StartIndexing launches it.
  bytePosition_ = 0;
  indexComplete_ = false;
  frameBufferSize_ = std::min(frameBufferSize_, kMaxFrameSize);
  frameBuffer_.assign(frameBufferSize_, 0);
  // With -1, the first ReadNextFrame returns entry 0.
  currentFrame_ = -1;
  lastError_ = 0;
  opened_ = true;
  StartIndexing();
  return true;
}

// Resets the counters even when nothing is open, so the destructor and Open can call it
// unconditionally; it always returns 1.
int32_t FileReader::Close() {
  if (opened_) {
    StopIndexing();
    index_.Clear();
    dateTimes_.Clear();
    frameBuffer_ = {};
    ReleaseFormat();
    file_.Close();
    opened_ = false;
  }
  frameCount_ = 0;
  currentFrame_ = 0;
  durationMs_ = 0;
  skippedBytes_ = 0;
  firstSkippedOffset_ = 0;
  fileSize_ = 0;
  bytePosition_ = 0;
  indexComplete_ = false;
  width_ = height_ = 0;
  lastError_ = 0;
  return 1;
}

// Only moves the cursor; the index and its thread are left running.
void FileReader::Rewind() {
  if (opened_) currentFrame_ = -1;
}

void FileReader::StartIndexing() {
  // Drains a stop signal left by an earlier StopIndexing, so the new scan does not end at once.
  stopEvent_.TryTake();
  stopSeen_ = false;
  counters_ = {};
  pendingDateSet_ = false;
  indexing_ = true;
  // The thread uses this reader until it ends; Close, run by the destructor, joins it first.
  indexThread_ = std::thread([this] { BuildIndex(); });
}

void FileReader::StopIndexing() {
  if (indexThread_.joinable()) {
    stopEvent_.Set();
    if (indexThread_.get_id() == std::this_thread::get_id()) {
      indexThread_.detach();  // closed from its own index-complete callback; it ends right after
    } else {
      indexThread_.join();
    }
  }
  indexing_ = false;
}

void FileReader::WaitForIndex() {
  while (indexing_.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A failed open or failed first Reserve leaves an empty index, but completion is still reported.
void FileReader::BuildIndex() {
  platform::File own;
  if (own.OpenRead(fileName_)) {
    if (index_.Reserve(0)) ScanFrames(own, own.Size());
  }
  // Completion is reported only if a callback was given and the scan never saw a stop request.
  const bool report = !stopSeen_ && indexCallback_;
  const IndexCallback callback = indexCallback_;
  const int32_t portTag = portTag_, user = callbackUser_;
  // indexComplete_ is set before indexing_ drops, so a WaitForIndex caller sees the final state.
  if (report) indexComplete_.store(true, std::memory_order_release);
  indexing_.store(false, std::memory_order_release);
  // The callback may close the reader (it then detaches this thread), so
  // nothing of the reader is touched after it.
  if (report) callback(portTag, user);
}

bool FileReader::AddIndexEntry(uint64_t offset, uint32_t size, uint32_t time, bool isDelta) {
  return Append(offset, size, time, isDelta, false);
}

bool FileReader::AddOwnClockEntry(uint64_t offset, uint32_t size, uint32_t time, bool isDelta) {
  return Append(offset, size, time, isDelta, true);
}

bool FileReader::Append(uint64_t offset, uint32_t size, uint32_t time, bool isDelta, bool ownClock) {
  // Entries keep 32-bit offsets; a frame beyond 4 GiB or above the size limit
  // ends the index there.
  if (offset + size > std::numeric_limits<uint32_t>::max() || size > kMaxFrameSize) return false;
  // Only the index thread writes frameCount_, so its own relaxed load is enough.
  const uint32_t n = frameCount_.load(std::memory_order_relaxed);
  // Dates are reserved only when a date is pending, so dateTimes_ can hold fewer slots than
  // index_.
  if (!index_.Reserve(n) || (pendingDateSet_ && !dateTimes_.Reserve(n))) return false;

  IndexEntry& e = index_[n];
  e.offset = uint32_t(offset);
  e.size = size;
  // With time 0 and no own clock, the entry takes the synthetic clock: the kept frames get 0, 40,
  // 80 ms and so on.
  e.time = (ownClock || time != 0) ? time : counters_.syntheticTime;
  if (!isDelta) {
    counters_.keyFramesSeen += 1;
    counters_.sinceKey = 0;
  } else {
    counters_.sinceKey += 1;
  }
  // Before the first key frame, slot n is written but frameCount_ does not move, so the next call
  // overwrites it and the synthetic clock stays put.
  if (counters_.keyFramesSeen > 0) {
    // 0 on a key frame; ReadFrameFromKey subtracts it to find the key.
    e.framesSinceKey = counters_.sinceKey;
    if (pendingDateSet_) dateTimes_[n] = pendingDate_;
    // The span from the first frame to the latest; a clock that goes back
    // (recorder clock set back, damaged stamps) shortens nothing and never
    // makes the duration negative.
    if (e.time >= index_[0].time && e.time - index_[0].time > durationMs_.load(std::memory_order_relaxed))
      durationMs_.store(e.time - index_[0].time, std::memory_order_relaxed);
    // The release store publishes the filled entry and its date to readers that acquire
    // frameCount_.
    frameCount_.store(n + 1, std::memory_order_release);
    counters_.syntheticTime += 40;
  }
  // A pending date serves one Add call only, whether that entry was kept or dropped.
  pendingDateSet_ = false;
  return !StopRequested();
}

// The first non-empty skip fixes firstSkippedOffset_; later ones only add to the total.
void FileReader::NoteSkipped(uint64_t offset, uint64_t length) {
  if (length == 0) return;
  if (skippedBytes_.load(std::memory_order_relaxed) == 0)
    firstSkippedOffset_.store(offset, std::memory_order_release);
  skippedBytes_.fetch_add(length, std::memory_order_release);
}

const uint8_t* FileReader::ReadEntry(uint32_t n, uint32_t& size) {
  const IndexEntry e = index_[n];
  if (e.size + kFixupRoom > frameBuffer_.size()) {
    // Entries up to kMaxFrameSize are accepted; the buffer grows to the
    // largest one met and is reused from then on.
    frameBuffer_.resize(e.size + kFixupRoom);
    // Kept in step so FrameBufferSize reports the grown buffer.
    frameBufferSize_ = uint32_t(frameBuffer_.size());
  }
  size_t got = file_.ReadAt(e.offset, frameBuffer_.data(), e.size);
  // Recorded even on a short read, so FramePosition still follows reading while the index is being
  // built.
  bytePosition_.store(uint64_t(e.offset) + got, std::memory_order_relaxed);
  if (got < e.size) return nullptr;
  size = uint32_t(got);
  // The capacity passed on includes kFixupRoom, so FixupFrame may grow the frame by up to 16
  // bytes.
  FixupFrame(frameBuffer_.data(), size, uint32_t(frameBuffer_.size()), e);
  return frameBuffer_.data();
}

const uint8_t* FileReader::ReadNextFrame(uint32_t& size, bool& isKey, uint32_t& timeMs) {
  if (!opened_) return nullptr;
  // Entries that the index thread appended since the last call become readable as frameCount_
  // grows.
  const uint32_t n = uint32_t(currentFrame_.load() + 1);
  if (n >= frameCount_.load(std::memory_order_acquire)) {
    lastError_ = kReaderNoFrame;
    return nullptr;
  }
  // The cursor advances before the read, so after a short read the next call moves on to the
  // following entry.
  currentFrame_ = int32_t(n);
  const uint8_t* data = ReadEntry(n, size);
  if (!data) return nullptr;
  const IndexEntry e = index_[n];
  isKey = e.framesSinceKey == 0;
  timeMs = e.time;
  return data;
}

const uint8_t* FileReader::ReadFrameFromKey(uint32_t target, uint32_t& size, uint32_t& timeMs) {
  if (!opened_) return nullptr;
  if (target >= frameCount_.load(std::memory_order_acquire)) {
    lastError_ = kReaderNoFrame;
    return nullptr;
  }
  // Example: target 7 with framesSinceKey 3 gives key frame 4; the cursor moves to 4, so
  // ReadNextFrame continues with 5.
  const uint32_t k = target - index_[target].framesSinceKey;
  currentFrame_ = int32_t(k);
  const uint8_t* data = ReadEntry(k, size);
  if (!data) return nullptr;
  timeMs = index_[k].time;
  return data;
}

// These host queries clear lastError_, so an error must be read before calling them.
uint32_t FileReader::TotalFrames() {
  lastError_ = 0;
  return frameCount_.load(std::memory_order_acquire);
}

int32_t FileReader::CurrentFrame() {
  lastError_ = 0;
  return currentFrame_;
}

uint32_t FileReader::Duration() {
  lastError_ = 0;
  return durationMs_.load(std::memory_order_relaxed);
}

uint32_t FileReader::PlayedTime() const {
  const uint32_t count = frameCount_.load(std::memory_order_acquire);
  const int32_t current = currentFrame_.load();
  // Returns 0 before the first read, after Close, or when the index is empty.
  if (!opened_ || count == 0 || current < 0 || uint32_t(current) >= count) return 0;
  return index_[uint32_t(current)].time - index_[0].time;
}

// With a complete index, position goes by frames (cursor 9 of 100 gives 0.1); while indexing, it
// goes by the byte offset of the last read over the file size.
float FileReader::FramePosition() const {
  if (!opened_) return 0.0f;
  const uint32_t count = frameCount_.load(std::memory_order_acquire);
  if (IndexComplete() && count > 0) return float(currentFrame_.load() + 1) / float(count);
  if (fileSize_ > 0) return float(double(bytePosition_.load(std::memory_order_relaxed)) / double(fileSize_));
  return 0.0f;
}

int32_t FileReader::FrameForPosition(float x) const {
  // Returns -1 while indexing or when x lies outside 0..1, NaN included. For example, x 0.5 over
  // 100 frames gives 50.
  if (!opened_ || !(x >= 0.0f && x <= 1.0f) || !IndexComplete()) return -1;
  return int32_t(float(frameCount_.load(std::memory_order_acquire)) * x);
}

int32_t FileReader::CodecKindOf() {
  lastError_ = 0;
  return codecKind_;
}
int32_t FileReader::Width() {
  lastError_ = 0;
  return width_;
}
int32_t FileReader::Height() {
  lastError_ = 0;
  return height_;
}

float FileReader::FrameRate() const {
  // Frames per second over the intervals between indexed frames; a span of no
  // time (one frame, or equal stamps) gives the nominal 25.
  const uint32_t count = frameCount_.load(std::memory_order_acquire);
  const uint32_t duration = durationMs_.load(std::memory_order_relaxed);
  if (!opened_ || count < 2 || duration == 0) return 25.0f;
  // Example: 101 frames over 4000 ms give 100 intervals, that is 25 fps.
  return float(double(count - 1) * 1000.0 / double(duration));
}

// By default frames are passed on unchanged.
void FileReader::FixupFrame(uint8_t*, uint32_t&, uint32_t, const IndexEntry&) {}

// By default there is no decoder configuration, and length is left untouched.
const uint8_t* FileReader::DecoderConfig(int32_t&) { return nullptr; }

void FileReader::DrawTimestamp(uint8_t* picture, int32_t width, int32_t height, int32_t format) {
  const FrameDateTime* dt = DateTimeOfCurrent();
  // Frames without a stored date get no overlay.
  if (!dt) return;
  overlay::DrawDateTime(picture, width, height, format,
                        overlay::DateTime{dt->year, dt->month, dt->day, dt->hour, dt->minute, dt->second});
}

const FrameDateTime* FileReader::DateTimeOfCurrent() const {
  const uint32_t count = frameCount_.load(std::memory_order_acquire);
  const int32_t current = currentFrame_.load();
  // The capacity test returns null for frames beyond the dates that were reserved.
  if (!opened_ || current < 0 || uint32_t(current) >= count || dateTimes_.Capacity() <= uint32_t(current))
    return nullptr;
  return &dateTimes_[uint32_t(current)];
}

}  // namespace quorbel

/*
 * Plays DH recordings through the dynamically loaded MP4.dll decoder. Attach loads the library and
 * resolves its entries, and OpenFile checks the header and estimates frames and duration from the
 * file length. Play opens the decoder and starts Feed on its own thread, which hands the file to
 * the decoder in 8192-byte blocks until Stop signals stopEvent_. Seeks only set seekTarget_ and
 * resetEvent_; the feeder applies them in Reset. Pictures reach the caller's DecodeCallback
 * through DisplayAdapter and the process-wide globals below.
 */
#include "converter/streams/Mp4StreamPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace trelvix {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLibrary = "MP4.dll";
// Frame rates for speed steps 0 to 8; kNormalStep selects 25.
constexpr int32_t kRates[] = {1, 3, 6, 12, 25, 40, 60, 80, 100};
constexpr int32_t kNormalStep = 4;
// How long one MP4_AddBuffer_Wait may wait for room, and the rest between
// tries while the decoder's buffer stays full.
constexpr int32_t kAddWaitMs = 20;
constexpr int kFullRetryMs = 5;
// Larger pictures than this are no decoder's output; the size would overflow.
constexpr int32_t kMaxSide = 16384;
// Appended after the last byte of a file: the end code of an MPEG-4 visual
// sequence, so that a decoder that splits pictures at start codes gives up
// the last one.
constexpr uint8_t kSequenceEnd[] = {0x00, 0x00, 0x01, 0xB1};

// The decoder calls the display adapter without any context of ours: the
// registered callback and the port it serves are one pair for the process.
std::atomic<DecodeCallback> gDisplayCallback{nullptr};
// -1 means no port has a callback registered.
std::atomic<int32_t> gDisplayPort{-1};
// Holds the time of the last picture from any port. AwaitShown uses it as the quiet timer when the
// library cannot count unshown bytes.
std::atomic<int64_t> gLastPictureNs{0};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void DisplayAdapter(int32_t port, uint8_t* picture, int32_t, int32_t, int32_t width, int32_t height) {
  // The time is stamped before any check, so pictures for another port or of rejected size still
  // count as activity.
  gLastPictureNs.store(NowNs());
  const DecodeCallback callback = gDisplayCallback.load();
  if (!callback || port != gDisplayPort.load() || !picture) return;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  FrameInfo info{width, height, 0, frametypes::kPlanarI420, 25};
  // The size is computed here, e.g. 352 x 288 gives 101376 luma plus 50688 chroma bytes, 152064 in
  // all. kMaxSide keeps it at most 402653184, which fits int32.
  const int32_t luma = width * height;
  callback(port, picture, luma + luma / 2, &info, 0, 0);
}

// The header MP4.dll expects at the start of a stream, for files of variant
// AT, which have none: "DAHUA", a zero byte, 4 and 25, zeros up to 24 bytes.
void WriteSyntheticHeader(uint8_t* block, size_t count) {
  uint8_t header[24] = {'D', 'A', 'H', 'U', 'A', 0, 4, 25};
  // The header overwrites the start of the block rather than being inserted before it. A block
  // shorter than 24 bytes gets only the bytes that fit.
  std::memcpy(block, header, std::min(count, sizeof header));
}

}  // namespace

// Out-of-range steps clamp to the nearest end.
int32_t Mp4StreamPlayer::RateOfStep(int32_t step) { return kRates[std::clamp(step, 0, 8)]; }

Mp4StreamPlayer::~Mp4StreamPlayer() { Detach(); }

int32_t Mp4StreamPlayer::Attach(BackendKind kind, BackendVariant variant, int32_t port, platform::WindowHandle) {
  // When the same kind is already loaded, only the variant changes; the port and library stay.
  if (loaded_ && kind_ == kind) {
    variant_ = variant;
    return 1;
  }
  Detach();
  lastAttachError_.clear();
  if (!Load()) {
    // Load may fail after the module was loaded, so it is freed here. Clear leaves
    // lastAttachError_ intact so the reason stays readable.
    if (module_) platform::FreeModule(module_);
    Clear();
    return 0;
  }
  // Load requires init, so it is non-null here.
  entries_.init();
  loaded_ = true;
  kind_ = kind;
  variant_ = variant;
  port_ = port;
  speedStep_ = kNormalStep;
  return 1;
}

bool Mp4StreamPlayer::Load() {
  std::string problem;
  module_ = platform::LoadModule(kLibrary, &problem);
  if (!module_) {
    lastAttachError_ = std::string("cannot load ") + kLibrary + ": " + problem;
    return false;
  }
  // The entries the feeder and the display path cannot do without; a
  // library lacking one is named rather than fed into nothing.
  bool complete = true;
  // Only the first missing required entry is reported. Optional entries stay null, and every call
  // through them checks first.
  auto resolve = [&](auto& entry, const char* name, bool required) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(platform::ResolveEntry(module_, name));
    if (!entry && required && complete) {
      lastAttachError_ = platform::MissingEntryProblem(module_, kLibrary, name);
      complete = false;
    }
  };
  resolve(entries_.init, "MP4_Init", true);
  resolve(entries_.open, "MP4_Open", true);
  resolve(entries_.play, "MP4_Play", true);
  resolve(entries_.addBufferWait, "MP4_AddBuffer_Wait", true);
  resolve(entries_.displaySetCallback, "MP4_Display_SetCallback", true);
  resolve(entries_.close, "MP4_Close", true);
  resolve(entries_.addBuffer, "MP4_AddBuffer", false);
  resolve(entries_.reFindIframe, "MP4_ReFindIframe", false);
  resolve(entries_.soundOpen, "MP4_SoundOpen", false);
  resolve(entries_.soundClose, "MP4_SoundClose", false);
  resolve(entries_.writeBmp, "MP4_WriteBMP", false);
  resolve(entries_.setQuality, "MP4_SetQuality", false);
  resolve(entries_.resetBuffer, "MP4_ResetBuffer", false);
  resolve(entries_.changeFrameRate, "MP4_ChangeFrame_Rate", false);
  resolve(entries_.displayPause, "MP4_Display_Pause", false);
  resolve(entries_.throwBFrame, "MP4_Throw_B_Frame", false);
  resolve(entries_.throwPBFrame, "MP4_Throw_PB_Frame", false);
  resolve(entries_.unshownBytes, MP4_UNSHOWN_BYTES_ENTRY, false);
  return complete;
}

int32_t Mp4StreamPlayer::Detach() {
  // Stop runs first so the feeder is joined before the file and module go away.
  Stop();
  file_.Close();
  if (module_) platform::FreeModule(module_);
  Clear();
  return 1;
}

void Mp4StreamPlayer::Clear() {
  module_ = nullptr;
  // The events, the feeder thread and the two problem strings are left untouched.
  entries_ = {};
  loaded_ = false;
  kind_ = 0;
  variant_ = 0;
  port_ = 0;
  callbackRegistered_ = false;
  notifyWindow_ = nullptr;
  notifyMessage_ = 0;
  indexCallback_ = nullptr;
  indexUser_ = 0;
  opened_ = false;
  length_ = 0;
  position_ = 0;
  seekTarget_ = 0;
  totalFrames_ = 0;
  durationMs_ = 0;
  speedStep_ = kNormalStep;
}

std::string Mp4StreamPlayer::LibraryText() const {
  return module_ ? platform::DescribeModule(module_, kLibrary) : std::string();
}

int32_t Mp4StreamPlayer::OpenFile(const std::string& path) {
  // Closing stops any running feeder first.
  CloseFile();
  openProblem_.clear();
  if (!loaded_) return 0;
  if (!file_.OpenRead(path)) {
    openProblem_ = "cannot read the recording";
    return 0;
  }
  uint8_t header[kHeaderBytes] = {};
  const bool marked = file_.ReadAt(0, header, sizeof header) == sizeof header &&
                      std::memcmp(header, "DAHUA", 6) == 0;  // the text and its terminating zero
  // Files of variant AT carry no header and are accepted unmarked; every other variant must start
  // with it.
  if (!marked && variant_ != kVariantAT) {
    openProblem_ = "the recording does not start with the DAHUA header";
    file_.Close();
    return 0;
  }
  length_ = int64_t(file_.Size());
  position_ = kHeaderBytes;
  // For example, 30720000 bytes give 10000 frames and 400000 ms. The cap at INT32_MAX / 40 keeps
  // the product within int32. The length here includes the header.
  totalFrames_ = int32_t(std::min<int64_t>(length_ / kBytesPerFrame, INT32_MAX / kMsPerFrame));
  durationMs_ = totalFrames_ * kMsPerFrame;
  opened_ = true;
  // No indexing pass is needed, so the index callback fires at once.
  if (indexCallback_) indexCallback_(port_, indexUser_);
  return 1;
}

int32_t Mp4StreamPlayer::CloseFile() {
  Stop();
  file_.Close();
  opened_ = false;
  length_ = 0;
  position_ = 0;
  totalFrames_ = 0;
  durationMs_ = 0;
  return 1;
}

int32_t Mp4StreamPlayer::Play(platform::WindowHandle window) {
  if (!opened_) return 0;
  speedStep_ = kNormalStep;
  // A feeder that is still joinable, including one that reached the end but was not yet joined by
  // Stop, is resumed at normal rate and unpaused instead of restarted.
  if (feeder_.joinable()) {
    if (entries_.changeFrameRate) entries_.changeFrameRate(port_, RateOfStep(kNormalStep));
    if (entries_.displayPause) entries_.displayPause(port_, 0);
    return 1;
  }
  // The decoder is opened at 352x288 and normal rate. Both events exist and feeding_ is true
  // before the thread starts, and play follows the start.
  entries_.open(port_, window, -1, 352, 288, RateOfStep(kNormalStep), 1);
  stopEvent_ = std::make_unique<platform::AutoResetEvent>();
  resetEvent_ = std::make_unique<platform::AutoResetEvent>();
  feeding_ = true;
  feeder_ = std::thread(&Mp4StreamPlayer::Feed, this);
  entries_.play(port_);
  return 1;
}

int32_t Mp4StreamPlayer::Stop() {
  if (feeder_.joinable()) {
    // The events are destroyed only after the join, because the feeder waits on them.
    stopEvent_->Set();
    feeder_.join();
    stopEvent_.reset();
    resetEvent_.reset();
  }
  if (entries_.close) entries_.close(port_);
  if (callbackRegistered_) {
    entries_.displaySetCallback(port_, nullptr);
    callbackRegistered_ = false;
    // The globals are cleared only if they still name this port, since another player may have
    // registered since.
    if (gDisplayPort.load() == port_) {
      gDisplayPort = -1;
      gDisplayCallback = nullptr;
    }
  }
  return 1;
}

int32_t Mp4StreamPlayer::Pause(int32_t pause) {
  return entries_.displayPause ? entries_.displayPause(port_, pause) : 0;
}

int32_t Mp4StreamPlayer::Fast() {
  // The step stays within 0..8. At a limit, or without the entry, the result is 0 and the step is
  // unchanged.
  if (speedStep_ >= 8 || !entries_.changeFrameRate) return 0;
  return entries_.changeFrameRate(port_, RateOfStep(++speedStep_));
}

int32_t Mp4StreamPlayer::Slow() {
  if (speedStep_ <= 0 || !entries_.changeFrameRate) return 0;
  return entries_.changeFrameRate(port_, RateOfStep(--speedStep_));
}

int32_t Mp4StreamPlayer::PlaySound() { return entries_.soundOpen ? entries_.soundOpen(port_) : 0; }

int32_t Mp4StreamPlayer::StopSound() { return entries_.soundClose ? entries_.soundClose(port_) : 0; }

int32_t Mp4StreamPlayer::SetDecCallBack(DecodeCallback callback) {
  if (!loaded_) return 0;
  // This replaces the process-wide pair; a null callback unregisters the adapter.
  callbackRegistered_ = callback != nullptr;
  gDisplayCallback = callback;
  gDisplayPort = callback ? port_ : -1;
  entries_.displaySetCallback(port_, callback ? &DisplayAdapter : nullptr);
  return 1;
}

int32_t Mp4StreamPlayer::SetFileRefCallBack(FileRefCallback callback, int32_t user) {
  if (!loaded_) return 0;
  indexCallback_ = callback;
  indexUser_ = user;
  return 1;
}

int32_t Mp4StreamPlayer::SetFileEndMsg(platform::WindowHandle window, uint32_t message) {
  notifyWindow_ = window;
  notifyMessage_ = message;
  // The values are stored even when no library is loaded, but 0 is returned.
  return loaded_ ? 1 : 0;
}

int32_t Mp4StreamPlayer::ThrowBFrameNum(int32_t count) {
  return entries_.throwBFrame ? entries_.throwBFrame(port_, count) : 0;
}

int32_t Mp4StreamPlayer::SetCurrentFrameNum(int32_t frame) {
  if (frame >= 0 && frame < totalFrames_) {
    // The frame is mapped to a byte offset by the same 3072-byte estimate, so frame 100 gives
    // 307200. Out-of-range frames are ignored yet still return 1, and no event is set without a
    // feeder.
    seekTarget_ = int64_t(frame) * kBytesPerFrame;
    if (resetEvent_) resetEvent_->Set();
  }
  return 1;
}

int32_t Mp4StreamPlayer::SetPlayPos(float position) {
  const float clamped = std::clamp(position, 0.0f, 1.0f);  // NaN stays NaN and gives 0 below
  // For example, 0.5 of a 1000000-byte file gives a target of 500000.
  seekTarget_ = clamped >= 0.0f ? int64_t(double(length_) * double(clamped)) : 0;
  if (resetEvent_) resetEvent_->Set();
  return 1;
}

float Mp4StreamPlayer::GetPlayPos() {
  // The position reads 0 unless the feeder is running.
  if (!feeding_.load() || totalFrames_ <= 0 || length_ <= 0) return 0.0f;
  return float(double(position_.load()) / double(length_));
}

// --- The feeder thread ---------------------------------------------------------

Mp4StreamPlayer::Wake Mp4StreamPlayer::WaitForEvents(int timeoutMs) {
  // The index of the event that woke the wait maps to Stop or Reset; any other result is Timeout.
  // A timeout of 0 only polls.
  switch (platform::WaitAny({stopEvent_.get(), resetEvent_.get()}, timeoutMs)) {
    case 0:
      return Wake::Stop;
    case 1:
      return Wake::Reset;
    default:
      return Wake::Timeout;
  }
}

void Mp4StreamPlayer::Reset() {
  // Both library calls are optional and skipped when absent. The clamp sends a target of 0 to 16,
  // and a target past the end to the length, so the next read returns 0 and the end path runs.
  if (entries_.resetBuffer) entries_.resetBuffer(port_);
  if (entries_.reFindIframe) entries_.reFindIframe(port_);
  // The header is never fed: a seek to it starts the stream afresh.
  position_ = std::clamp<int64_t>(seekTarget_.load(), kHeaderBytes, std::max(length_, kHeaderBytes));
}

bool Mp4StreamPlayer::Deliver(const uint8_t* data, size_t count) {
  // Each try lets the library wait up to 20 ms; between tries the stop event is checked for 5 ms.
  // A stop returns false and the block is not counted.
  while (entries_.addBufferWait(data, int32_t(count), port_, kAddWaitMs) == 0) {
    if (stopEvent_->Wait(kFullRetryMs)) return false;
  }
  return true;
}

Mp4StreamPlayer::Wake Mp4StreamPlayer::AwaitShown() {
  int64_t since = NowNs();
  for (;;) {
    if (entries_.unshownBytes) {
      // With the library's count, the decoder is done once nothing unshown remains.
      if (entries_.unshownBytes(port_) <= 0) return Wake::Timeout;
    } else {
      // `since` moves forward with each picture, so the end comes after 500 ms without one.
      since = std::max(since, gLastPictureNs.load());
      if (NowNs() - since >= int64_t(kQuietMs) * 1000000) return Wake::Timeout;
    }
    // A Stop or Reset ends the wait early and is passed on to Feed.
    const Wake wake = WaitForEvents(kFullRetryMs);
    if (wake != Wake::Timeout) return wake;
  }
}

void Mp4StreamPlayer::Feed() {
  std::vector<uint8_t> block(kBlockBytes);
  // Feeding always starts behind the header, regardless of earlier seeks.
  position_ = kHeaderBytes;
  bool firstBlock = true;
  while (loaded_) {
    // The events are polled without waiting, once per block.
    const Wake wake = WaitForEvents(0);
    if (wake == Wake::Stop) break;
    if (wake == Wake::Reset) {
      Reset();
      // After a seek back to the header, the AT header is written again.
      firstBlock = position_.load() == kHeaderBytes;
    }

    const size_t count = file_.ReadAt(uint64_t(position_.load()), block.data(), block.size());
    if (count > 0) {
      // For AT files, the first block fed gets the synthetic header over its first 24 bytes.
      if (firstBlock && variant_ == kVariantAT) WriteSyntheticHeader(block.data(), count);
      firstBlock = false;
      if (!Deliver(block.data(), count)) break;
      // The position advances only after the decoder accepted the block, so GetPlayPos counts
      // delivered bytes.
      position_ += int64_t(count);
      continue;
    }

    // The end of the file: once the decoder has shown what it holds, the
    // end message; then wait for a seek or the stop.
    if (!Deliver(kSequenceEnd, sizeof kSequenceEnd)) break;
    // The sequence-end code has been fed, and the wait now runs until the decoder has shown what
    // it holds.
    Wake end = AwaitShown();
    if (end == Wake::Timeout) {
      // The end message is posted once; after it the feeder waits without limit for a seek or the
      // stop.
      platform::PostMessage(notifyWindow_, notifyMessage_, 0, 0);
      end = WaitForEvents(platform::kInfinite);
    }
    if (end == Wake::Stop) break;
    // A seek during AwaitShown or after the end message restarts feeding from seekTarget_.
    Reset();
    firstBlock = position_.load() == kHeaderBytes;
  }
  // feeding_ is cleared on any exit, so GetPlayPos reads 0. The thread stays joinable until Stop
  // joins it.
  feeding_ = false;
}

}  // namespace trelvix

/*
 * Drives the library's stream decoder for one port. Attach loads the library and resolves its
 * entry points. OpenFile indexes the recording and opens a stream with the index's stream header.
 * Play starts a feeder thread that hands the indexed packets to the library in order. A seek
 * stores a target key packet and signals resetEvent_; the feeder answers by clearing the library's
 * source buffer and resuming there, and stopEvent_ ends it. Once everything fed is consumed, the
 * feeder posts the end message and waits for a stop or a seek. Calls go Attach, OpenFile, then
 * Play; wrappers of optional entry points return 0 when the library lacks them.
 */
#include "converter/streams/PlayCtrlStreamPlayer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace trelvix {
namespace {

constexpr const char* kLibrary = "PlayCtrl.dll";
constexpr int kRetryMs = 5;         // while the library's source buffer is full
constexpr int kConsumedPollMs = 3;  // while the library still holds fed data
constexpr uint32_t kFeedBlock = 64 * 1024;  // bytes handed over in one InputData call at most
constexpr uint32_t kSourceBufferSize = 65536;  // asked of the library at open

// Fn is deduced from the slot, so one helper fills pointers of every signature in Library.
template <typename Fn>
void ResolveInto(platform::ModuleHandle module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(platform::ResolveEntry(module, name));
}

}  // namespace

int32_t PlayCtrlStreamPlayer::Attach(BackendKind kind, BackendVariant variant, int32_t port,
                                     platform::WindowHandle) {
  // Same kind already loaded: only the variant changes, and the library and port stay as they
  // were, so the port passed here is not taken.
  if (loaded_ && kind == kind_) {
    variant_ = variant;
    return 1;
  }
  // Any earlier state, an open file and a running feeder included, is torn down before loading
  // again.
  Detach();
  lastAttachError_.clear();
  std::string problem;
  module_ = platform::LoadModule(kLibrary, &problem);
  if (!module_) {
    lastAttachError_ = "cannot load " + std::string(kLibrary) + ": " + problem;
    return 0;
  }
  if (!Resolve()) {
    platform::FreeModule(module_);
    // Clear empties lastAttachError_, so the reason Resolve left is kept aside and put back
    // afterwards.
    const std::string why = lastAttachError_;
    Clear();
    lastAttachError_ = why;
    return 0;
  }
  loaded_ = true;
  kind_ = kind;
  variant_ = variant;
  port_ = port;
  return 1;
}

bool PlayCtrlStreamPlayer::Resolve() {
  // Without these the stream cannot be fed at all; the others are optional.
  bool complete = true;
  auto require = [&](const char* name, auto& entry) {
    ResolveInto(module_, name, entry);
    // Only the first missing name is reported: once complete is false the message is left alone.
    if (!entry && complete) lastAttachError_ = platform::MissingEntryProblem(module_, kLibrary, name);
    complete = complete && entry;
  };
  require("PlayM4_OpenStream", lib_.openStream);
  require("PlayM4_InputData", lib_.inputData);
  require("PlayM4_CloseStream", lib_.closeStream);
  require("PlayM4_ResetSourceBuffer", lib_.resetSourceBuffer);
  require("PlayM4_GetSourceBufferRemain", lib_.getSourceBufferRemain);
  require("PlayM4_Play", lib_.play);
  require("PlayM4_Stop", lib_.stop);
  require("PlayM4_SetDecCallBack", lib_.setDecCallBack);
  // Optional entries may stay null; their wrappers below return 0, and Play skips
  // setStreamOpenMode when it is absent.
  ResolveInto(module_, "PlayM4_SetStreamOpenMode", lib_.setStreamOpenMode);
  ResolveInto(module_, "PlayM4_Pause", lib_.pause);
  ResolveInto(module_, "PlayM4_Fast", lib_.fast);
  ResolveInto(module_, "PlayM4_Slow", lib_.slow);
  ResolveInto(module_, "PlayM4_SetVolume", lib_.setVolume);
  ResolveInto(module_, "PlayM4_PlaySoundShare", lib_.playSoundShare);
  ResolveInto(module_, "PlayM4_StopSoundShare", lib_.stopSoundShare);
  ResolveInto(module_, "PlayM4_SetDisplayCallBack", lib_.setDisplayCallBack);
  ResolveInto(module_, "PlayM4_ThrowBFrameNum", lib_.throwBFrameNum);
  ResolveInto(module_, "PlayM4_RefreshPlay", lib_.refreshPlay);
  ResolveInto(module_, "PlayM4_GetLastError", lib_.getLastError);
  return complete;
}

int32_t PlayCtrlStreamPlayer::Detach() {
  CloseFile();
  if (module_) platform::FreeModule(module_);
  Clear();
  return 1;
}

// Resets every attach-time field without freeing anything, so callers free module_ first; the
// file, index and stream fields are left to CloseFile.
void PlayCtrlStreamPlayer::Clear() {
  module_ = nullptr;
  lib_ = Library{};
  loaded_ = false;
  kind_ = 0;
  variant_ = 0;
  port_ = 0;
  callbackRegistered_ = false;
  indexCallback_ = nullptr;
  indexUser_ = 0;
  notifyWindow_ = nullptr;
  notifyMessage_ = 0;
  lastAttachError_.clear();
}

std::string PlayCtrlStreamPlayer::LibraryText() const {
  return module_ ? platform::DescribeModule(module_, kLibrary) : std::string();
}

// Any earlier file is closed first, and the whole file is indexed before the library sees it. On
// either failure the index and file are dropped; when openStream refuses, lastOpenError_ keeps
// whatever BuildHsIndex left in it.
int32_t PlayCtrlStreamPlayer::OpenFile(const std::string& path) {
  CloseFile();
  lastOpenError_.clear();
  if (!loaded_) return 0;
  if (!file_.OpenRead(path)) {
    lastOpenError_ = "cannot open " + path;
    return 0;
  }
  if (!BuildHsIndex(variant_, file_, index_, lastOpenError_) ||
      !lib_.openStream(port_, index_.streamHeader.data(), kStreamHeaderSize, kSourceBufferSize)) {
    index_ = HsIndex{};
    file_.Close();
    return 0;
  }
  streamOpen_ = true;
  // Runs on the caller's thread once the stream is open, with the port and the user value given to
  // SetFileRefCallBack.
  if (indexCallback_) indexCallback_(port_, indexUser_);
  return 1;
}

// Stop comes first so the feeder is joined before the index it reads is cleared. closeStream runs
// only for a stream OpenFile opened, and the seek target goes back to the start.
int32_t PlayCtrlStreamPlayer::CloseFile() {
  Stop();
  index_ = HsIndex{};
  file_.Close();
  if (streamOpen_) lib_.closeStream(port_);
  streamOpen_ = false;
  currentFrame_ = 0;
  seekEntry_ = 0;
  seekFrame_ = 0;
  return 1;
}

int32_t PlayCtrlStreamPlayer::Play(platform::WindowHandle window) {
  if (!streamOpen_) return 0;
  // While a feeder already runs, Play only calls the library's play again.
  if (!feeder_.joinable()) {
    // Mode 0 when a decode callback was registered, 1 otherwise, set before the first packet is
    // fed.
    if (lib_.setStreamOpenMode) lib_.setStreamOpenMode(port_, callbackRegistered_ ? 0 : 1);
    // Fresh events: a signal left from before belongs to no feeder.
    stopEvent_.TryTake();
    resetEvent_.TryTake();
    currentFrame_ = 0;
    feeding_ = true;
    // feeding_ is set before the thread starts so GetPlayPos counts at once; the feeder clears it
    // on exit.
    feeder_ = std::thread([this] { Feed(); });
  }
  lib_.play(port_, window);
  return 1;
}

// The feeder is joined before lib_.stop, so no packet is handed in after it. Dropping
// callbackRegistered_ makes the next Play choose mode 1 unless SetDecCallBack is called again.
int32_t PlayCtrlStreamPlayer::Stop() {
  if (!loaded_) return 0;
  if (feeder_.joinable()) {
    stopEvent_.Set();
    feeder_.join();
  }
  lib_.stop(port_);
  callbackRegistered_ = false;
  return 1;
}

int32_t PlayCtrlStreamPlayer::Pause(int32_t pause) {
  return lib_.pause ? lib_.pause(port_, uint32_t(pause)) : 0;
}
int32_t PlayCtrlStreamPlayer::Fast() { return lib_.fast ? lib_.fast(port_) : 0; }
int32_t PlayCtrlStreamPlayer::Slow() { return lib_.slow ? lib_.slow(port_) : 0; }
int32_t PlayCtrlStreamPlayer::SetVolume(int32_t volume) {
  // Clamped to the 16-bit range: -5 becomes 0 and 70000 becomes 65535.
  return lib_.setVolume ? lib_.setVolume(port_, uint16_t(std::clamp(volume, 0, 65535))) : 0;
}
int32_t PlayCtrlStreamPlayer::PlaySound() { return lib_.playSoundShare ? lib_.playSoundShare(port_) : 0; }
int32_t PlayCtrlStreamPlayer::StopSound() { return lib_.stopSoundShare ? lib_.stopSoundShare(port_) : 0; }

int32_t PlayCtrlStreamPlayer::SetDecCallBack(DecodeCallback callback) {
  if (!loaded_) return 0;
  // Only a non-null callback sets the flag; passing null later leaves it set until Stop.
  if (callback) callbackRegistered_ = true;
  return lib_.setDecCallBack(port_, callback);
}

int32_t PlayCtrlStreamPlayer::SetDisplayCallBack(void* callback) {
  return lib_.setDisplayCallBack ? lib_.setDisplayCallBack(port_, callback) : 0;
}

// Only stored here; OpenFile calls it after a successful open.
int32_t PlayCtrlStreamPlayer::SetFileRefCallBack(FileRefCallback callback, int32_t user) {
  if (!loaded_) return 0;
  indexCallback_ = callback;
  indexUser_ = user;
  return 1;
}

// Stored even when nothing is loaded; the feeder reads both atomics when it posts the end message.
int32_t PlayCtrlStreamPlayer::SetFileEndMsg(platform::WindowHandle window, uint32_t message) {
  notifyWindow_ = window;
  notifyMessage_ = message;
  return loaded_ ? 1 : 0;
}

int32_t PlayCtrlStreamPlayer::ThrowBFrameNum(int32_t count) {
  // Negative counts become 0.
  return lib_.throwBFrameNum ? lib_.throwBFrameNum(port_, uint32_t(std::max(0, count))) : 0;
}
int32_t PlayCtrlStreamPlayer::RefreshPlay() { return lib_.refreshPlay ? lib_.refreshPlay(port_) : 0; }
int32_t PlayCtrlStreamPlayer::GetLastError() { return lib_.getLastError ? lib_.getLastError(port_) : 0; }

const HsKey* PlayCtrlStreamPlayer::KeyFor(int32_t frame) const {
  const auto& keys = index_.keys;
  if (keys.empty()) return nullptr;
  // upper_bound finds the first key starting after frame, and the key before it holds frame. With
  // keys at frames 0, 50 and 100, frame 75 gives the key at 50, frame 100 the key at 100, and
  // frame -3 falls back to the key at 0.
  auto after = std::upper_bound(keys.begin(), keys.end(), frame,
                                [](int32_t f, const HsKey& key) { return f < key.frame; });
  return after == keys.begin() ? &keys.front() : &*(after - 1);
}

// A seek is requested only when the target lies under a different key than the current place, so a
// move within the same key's frames does nothing. The target is stored before resetEvent_ is set
// because the feeder reads it after taking the signal. Always returns 1, an empty index included.
int32_t PlayCtrlStreamPlayer::SetCurrentFrameNum(int32_t frame) {
  const HsKey* wanted = KeyFor(frame);
  const HsKey* current = KeyFor(currentFrame_.load());
  if (wanted && wanted != current) {
    seekFrame_ = wanted->frame;
    seekEntry_ = wanted->entry;
    resetEvent_.Set();
  }
  return 1;
}

int32_t PlayCtrlStreamPlayer::SetPlayPos(float position) {
  if (!std::isfinite(position)) return 0;
  // Clamped to 0..1 and scaled: with 3000 frames, 0.25 gives frame 750. NaN and infinities are
  // refused before the clamp.
  const double frame = double(index_.totalFrames) * double(std::clamp(position, 0.0f, 1.0f));
  return SetCurrentFrameNum(int32_t(frame));
}

float PlayCtrlStreamPlayer::GetPlayPos() {
  if (!feeding_.load() || index_.totalFrames <= 0) return 0.0f;
  // With 3000 frames and currentFrame_ at 749 this gives 0.25; min keeps the result at most 1.
  return std::min(1.0f, float(currentFrame_.load() + 1) / float(index_.totalFrames));
}

// --- Feeder thread ---------------------------------------------------------

void PlayCtrlStreamPlayer::Feed() {
  // One block-sized buffer serves the whole feed; entry and frame are the feeder's own place,
  // published through currentFrame_ after each packet.
  const auto buffer = std::make_unique<uint8_t[]>(kFeedBlock);
  size_t entry = 0;
  int32_t frame = 0;
  while (loaded_) {
    // Stop is checked before seek, so a stop signalled together with a seek ends the feeder.
    if (stopEvent_.TryTake()) break;
    if (resetEvent_.TryTake()) ResetFeed(entry, frame);
    if (entry < index_.packets.size()) {
      const HsPacket& packet = index_.packets[entry];
      if (!FeedPacket(packet, buffer.get())) break;
      frame += FramesOfPacket(packet.type);
      // The place advances only after the whole packet was handed in.
      currentFrame_ = frame;
      ++entry;
      continue;
    }
    // Every packet is fed: wait until the library has drained its source buffer before announcing
    // the end.
    bool reset = false;
    if (!AwaitConsumed(reset)) break;
    if (reset) {
      ResetFeed(entry, frame);
      continue;
    }
    // Posted each time the end is reached; a later seek resumes feeding and can lead to another
    // post.
    platform::PostMessage(notifyWindow_.load(), notifyMessage_.load(), 0, 0);
    // Stay until stopped, or until a seek brings more to feed.
    if (platform::WaitAny({&stopEvent_, &resetEvent_}, platform::kInfinite) == 0) break;
    // Only a seek gets here, since a stop, index 0 of WaitAny, breaks the loop.
    ResetFeed(entry, frame);
  }
  // Cleared on every exit, so GetPlayPos drops to 0 after a stop or a failed feed.
  feeding_ = false;
}

// Reads at most kFeedBlock bytes per round from the packet's offset: a 150000-byte packet goes
// over as 65536, 65536 and 18928 bytes.
bool PlayCtrlStreamPlayer::FeedPacket(const HsPacket& packet, uint8_t* buffer) {
  // A packet larger than the block goes over in several calls.
  for (uint64_t done = 0; done < packet.size;) {
    const size_t want = size_t(std::min<uint64_t>(kFeedBlock, packet.size - done));
    const size_t got = file_.ReadAt(packet.offset + done, buffer, want);
    if (got == 0) return true;  // the file shrank: what is left of the packet is gone
    // While inputData returns false, the same bytes are offered again every kRetryMs until taken
    // or stopped.
    while (!lib_.inputData(port_, buffer, uint32_t(got)))
      if (stopEvent_.Wait(kRetryMs)) return false;
    done += got;
  }
  return true;
}

// Polls getSourceBufferRemain and waits up to kConsumedPollMs on both events between polls, so a
// stop (index 0) or a seek (index 1) ends the wait at once; a timeout goes round again.
bool PlayCtrlStreamPlayer::AwaitConsumed(bool& reset) {
  while (lib_.getSourceBufferRemain(port_) != 0) {
    const int signalled = platform::WaitAny({&stopEvent_, &resetEvent_}, kConsumedPollMs);
    if (signalled == 0) return false;
    if (signalled == 1) {
      reset = true;
      return true;
    }
  }
  return true;
}

// Clears what the library still holds, then moves the feeder's place to the seek target; a
// negative seekEntry_ counts as 0.
void PlayCtrlStreamPlayer::ResetFeed(size_t& entry, int32_t& frame) {
  lib_.resetSourceBuffer(port_);
  entry = size_t(std::max(0, seekEntry_.load()));
  frame = seekFrame_.load();
  currentFrame_ = frame;
}

}  // namespace trelvix

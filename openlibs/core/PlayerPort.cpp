/*
 * Runs a port's life. OpenFile reads the recording once to build its index, and Play starts a
 * thread that runs Run. Run calls PlayFrom, which reopens the recording, decodes from a key frame
 * and hands pictures and sound to the callbacks, the painter and the clock. Control entries hold
 * control_ and end the thread through EndThread before changing shared state. Called from the
 * playback thread, they only set flags, since a thread cannot join itself. The thread reads pause,
 * stop, speed and seekFrame_ between packets and frames.
 */
#include "openlibs/core/PlayerPort.h"

#include <algorithm>
#include <chrono>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

#include "openlibs/core/FrameDecoder.h"
#include "openlibs/core/RecordSoundReader.h"

namespace openlibs {
namespace {
constexpr int32_t kPlanarPicture = 3;
constexpr int32_t kPcmSound = 101;
}  // namespace

PlayerPort::~PlayerPort() { EndThread(); }

void PlayerPort::EndThread() {
  // Setting the stop flag and clearing the pause wakes a thread blocked in WaitWhilePaused or
  // KeepClock, and both then return without playing on.
  stopRequested_ = true;
  {
    std::lock_guard lock(pauseLock_);
    paused_ = false;
  }
  pauseChanged_.notify_all();
  if (thread_.joinable() && !OnPlaybackThread()) thread_.join();
}

bool PlayerPort::OpenFile(const char* path) {
  if (!path) return Fail(kBadPort), false;
  if (OnPlaybackThread()) return Fail(kOrderError), false;
  std::lock_guard lock(control_);
  EndThread();
  open_ = false;
  MediaSource source;
  // This source serves only to build the index; PlayFrom opens its own each time it plays.
  if (const int error = source.Open(path, *flavour_); error != kNoError) return Fail(error), false;
  index_ = source.Index();
  // A recording that opens but yields no video frames is refused.
  if (index_.frames == 0) return Fail(kNotRecognised), false;
  path_ = path;
  framesPlayed_ = 0;
  seekFrame_ = -1;
  speedStep_ = 0;
  open_ = true;
  if (OpenIndexCallback callback = indexCallback_.load()) callback(number_, indexUser_.load());
  return true;
}

bool PlayerPort::CloseFile() {
  if (!IsOpen()) return Fail(kOrderError), false;
  if (OnPlaybackThread()) {  // the thread ends after the callback returns
    stopRequested_ = true;
    open_ = false;
    return true;
  }
  std::lock_guard lock(control_);
  EndThread();
  open_ = false;
  return true;
}

bool PlayerPort::Play(platform::WindowHandle window) {
  if (!IsOpen() || OnPlaybackThread()) return Fail(kOrderError), false;
  std::lock_guard lock(control_);
  {
    std::lock_guard pause(pauseLock_);
    paused_ = false;
  }
  pauseChanged_.notify_all();
  // A thread still running and not asked to stop is playing or was paused; clearing the pause
  // above is all it needs.
  if (running_.load() && !stopRequested_.load()) return true;  // playing, or resumed
  EndThread();
  // A seek made while stopped becomes the start frame; -1, meaning no seek, becomes 0.
  const int32_t start = std::max(0, seekFrame_.exchange(-1));
  painter_.Bind(window);
  stopRequested_ = false;
  framesPlayed_ = start;
  running_ = true;
  thread_ = std::thread([this, start] { Run(start); });
  return true;
}

bool PlayerPort::Stop() {
  if (!IsOpen()) return Fail(kOrderError), false;
  if (OnPlaybackThread()) {
    stopRequested_ = true;
    return true;
  }
  std::lock_guard lock(control_);
  EndThread();
  framesPlayed_ = 0;
  return true;
}

bool PlayerPort::Pause(bool pause) {
  if (!IsOpen()) return Fail(kOrderError), false;
  {
    std::lock_guard lock(pauseLock_);
    paused_ = pause;
  }
  pauseChanged_.notify_all();
  return true;
}

bool PlayerPort::ChangeSpeed(int step) {
  if (!IsOpen()) return Fail(kOrderError), false;
  // The step stays within -4..4, so at step 4 a further +1 keeps speed 16. A speed change also
  // resumes a paused port.
  speedStep_ = std::clamp(speedStep_.load() + step, -4, 4);
  return Pause(false);
}

bool PlayerPort::SetSound(bool on) {
  soundOn_ = on;
  return true;
}

bool PlayerPort::SetDecodeCallback(OpenDecodeCallback callback) {
  decodeCallback_ = callback;
  return true;
}

bool PlayerPort::SetDisplayCallback(OpenDisplayCallback callback) {
  displayCallback_ = callback;
  return true;
}

bool PlayerPort::SetIndexCallback(OpenIndexCallback callback, int32_t user) {
  indexUser_ = user;
  indexCallback_ = callback;
  // The index is built at open: a callback registered later hears of it at once.
  if (callback && IsOpen()) callback(number_, user);
  return true;
}

bool PlayerPort::SetEndMessage(platform::WindowHandle window, uint32_t message) {
  endWindow_ = window;
  endMessage_ = message;
  return true;
}

bool PlayerPort::SeekFrame(int32_t frame) {
  if (!IsOpen() || frame < 0 || frame >= index_.frames) return Fail(kOrderError), false;
  seekFrame_ = frame;
  // framesPlayed_ moves at once so Position shows the seek before the thread reaches it. A running
  // thread sees seekFrame_, leaves PlayFrom and starts again there.
  framesPlayed_ = frame;
  return true;
}

bool PlayerPort::SeekPosition(float position) {
  if (!IsOpen() || !std::isfinite(position)) return Fail(kOrderError), false;
  const float clamped = std::clamp(position, 0.0f, 1.0f);
  // Position 1.0 would give frames, one past the last, so it is held to frames - 1; with 250
  // frames, 0.5 gives frame 125.
  return SeekFrame(std::min(index_.frames - 1, int32_t(clamped * float(index_.frames))));
}

float PlayerPort::Position() const {
  if (!IsOpen() || index_.frames <= 0) return 0.0f;
  return std::min(1.0f, float(framesPlayed_.load()) / float(index_.frames));
}

int32_t PlayerPort::DurationSeconds() const { return IsOpen() ? int32_t(index_.durationMs / 1000) : 0; }

bool PlayerPort::WaitWhilePaused() {
  std::unique_lock lock(pauseLock_);
  pauseChanged_.wait(lock, [&] { return !paused_ || stopRequested_.load(); });
  return !stopRequested_.load();
}

void PlayerPort::KeepClock(int64_t stampMs, std::chrono::steady_clock::time_point start) {
  // The stamp is divided by 2^step: at step 1, a picture stamped 2000 ms is due 1000 ms after
  // start.
  const double speed = std::ldexp(1.0, speedStep_.load());
  const auto due = start + std::chrono::microseconds(int64_t(double(stampMs) * 1000.0 / speed));
  std::unique_lock lock(pauseLock_);
  // Only a stop ends the wait early; a pause is handled in WaitWhilePaused before the next
  // picture.
  pauseChanged_.wait_until(lock, due, [&] { return stopRequested_.load(); });
}

void PlayerPort::Run(int32_t startFrame) {
  bool ended = PlayFrom(startFrame);
  // A seek while playing goes on from there.
  for (int32_t seek; !stopRequested_.load() && (seek = seekFrame_.exchange(-1)) >= 0;) ended = PlayFrom(seek);
  running_ = false;
  // The end notice is posted only when the last PlayFrom reached the end unstopped; Position then
  // reads 1.
  if (ended && !stopRequested_.load()) {
    framesPlayed_ = index_.frames;
    platform::PostMessage(endWindow_.load(), endMessage_.load(), uintptr_t(number_), 0);
  }
}

bool PlayerPort::PlayFrom(int32_t startFrame) {
  MediaSource source;
  FrameDecoder decoder;
  bool ended = false;
  if (source.Open(path_, *flavour_) == kNoError && decoder.OpenVideo(source.Video(), flavour_->chromaVFirst)) {
    decoder.OpenSound(source.Sound());
    RecordSoundReader recordSound;
    const bool soundInRecords = recordSound.Open(path_, flavour_->recordSound);
    // Decoding starts at the key frame at or before the first frame wanted.
    const auto key = std::upper_bound(index_.keyFrames.begin(), index_.keyFrames.end(), startFrame);
    // With key frames 0, 50, 100 and start 75, upper_bound points at 100 and decoding starts at
    // 50. A start before the first listed key frame decodes from 0.
    const int32_t firstDecoded = key == index_.keyFrames.begin() ? 0 : *(key - 1);
    int32_t packetNumber = 0, pictureNumber = firstDecoded;
    int64_t lastStamp = -1;
    const int64_t step = 1000 / std::max(1, index_.frameRate);
    const auto start = std::chrono::steady_clock::now();

    auto deliverPicture = [&](const DecodedPicture& p) {
      const int32_t number = pictureNumber++;
      // Pictures before the wanted one are decoded only to rebuild it; they are not shown, timed
      // or counted.
      if (number < startFrame || stopRequested_.load()) return;
      if (!WaitWhilePaused()) return;
      // Pictures beyond the index's stamps come one step after the last; at 25 fps the step is 40
      // ms.
      const int64_t stamp = size_t(number) < index_.stamps.size() ? index_.stamps[size_t(number)] : lastStamp + step;
      lastStamp = stamp;
      OpenFrameInfo info{p.width, p.height, int32_t(stamp), kPlanarPicture, index_.frameRate};
      const OpenDecodeCallback decode = decodeCallback_.load();
      // With a decode callback no clock is kept, so the callback's own pace sets the speed.
      if (decode) {
        decode(number_, const_cast<uint8_t*>(p.data), p.size, &info, 0, 0);
      } else {
        KeepClock(stamp, start);
      }
      painter_.DrawPlanar(p.data, p.width, p.height, flavour_->chromaVFirst);
      if (OpenDisplayCallback display = displayCallback_.load())
        display(number_, const_cast<uint8_t*>(p.data), p.size, p.width, p.height, int32_t(stamp), kPlanarPicture, 0);
      framesPlayed_ = std::min(index_.frames, number + 1);
    };
    auto deliverSound = [&](const DecodedSound& s) {
      const OpenDecodeCallback decode = decodeCallback_.load();
      if (!decode || stopRequested_.load()) return;
      if (flavour_->soundOnlyWhenSwitchedOn && !soundOn_.load()) return;
      const int64_t ms = source.StampMs(s.pts, source.Sound());
      // Sound without a time takes the last picture's stamp, or 0 before any picture.
      OpenFrameInfo info{0, 0, int32_t(ms == AV_NOPTS_VALUE ? std::max<int64_t>(0, lastStamp) : ms - index_.firstMs),
                         kPcmSound, s.sampleRate};
      decode(number_, const_cast<uint8_t*>(s.data), s.size, &info, 0, 0);
    };

    AVPacket* packet = av_packet_alloc();
    while (packet && !stopRequested_.load() && seekFrame_.load() < 0 && source.Next(packet)) {
      if (packet->stream_index == source.Video()->index) {
        // packetNumber counts video packets from the file's start; those before the key frame are
        // read but not decoded.
        if (packetNumber++ >= firstDecoded) decoder.DecodeVideo(packet, deliverPicture);
        // The sound records up to this picture; those of pictures before the first wanted are passed over.
        if (soundInRecords) recordSound.DeliverBefore(packetNumber, startFrame + 1, deliverSound);
      } else if (packetNumber >= firstDecoded) {
        // Sound packets read before decoding reaches the key frame are dropped.
        decoder.DecodeSound(packet, deliverSound);
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Only a run neither stopped nor cut short by a seek drains the decoders and the remaining
    // sound records; only such a run counts as ended.
    if (!stopRequested_.load() && seekFrame_.load() < 0) {
      decoder.DecodeVideo(nullptr, deliverPicture);
      decoder.DecodeSound(nullptr, deliverSound);
      if (soundInRecords) recordSound.DeliverBefore(INT32_MAX, startFrame + 1, deliverSound);
      ended = !stopRequested_.load();
    }
  } else {
    ended = true;  // nothing to play: the host still hears of the end
  }
  return ended;
}

}  // namespace openlibs

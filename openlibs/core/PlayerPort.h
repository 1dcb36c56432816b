#pragma once
// One player of an open library: the recording open on it, its index, the
// callbacks and notices registered on it and the playback thread. With a
// decode callback, pictures (and sound) go to it as fast as it takes them;
// without one, the thread keeps to the recording's clock (scaled by Fast
// and Slow). Either way pictures also go to the display callback and, when
// the port plays into a window with a picture surface, into that window.
//
// Entries are called from one host thread at a time. The callbacks run on
// the playback thread; from there the host may query the port and ask it to
// stop or close, which then happens without waiting for the thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "openlibs/core/LibraryFlavour.h"
#include "openlibs/core/MediaSource.h"
#include "openlibs/core/OpenPlayerTypes.h"
#include "openlibs/core/WindowPainter.h"
#include "platform/Window.h"

namespace openlibs {

class PlayerPort {
 public:
  PlayerPort() = default;
  ~PlayerPort();
  void Init(int32_t number, const LibraryFlavour* flavour) {
    number_ = number;
    flavour_ = flavour;
  }

  bool OpenFile(const char* path);
  bool CloseFile();
  // Pictures are also drawn into `window` when it has a picture surface.
  bool Play(platform::WindowHandle window = nullptr);
  bool Stop();
  bool Pause(bool pause);
  bool ChangeSpeed(int step);  // +1 Fast, -1 Slow: doubles or halves, within 1/16..16
  bool SetSound(bool on);
  // The library plays no sound and decodes every frame: accepted, nothing to change.
  bool SetVolume(int32_t) { return true; }
  bool SetDecodeCallback(OpenDecodeCallback callback);
  bool SetDisplayCallback(OpenDisplayCallback callback);
  bool SetIndexCallback(OpenIndexCallback callback, int32_t user);
  bool SetEndMessage(platform::WindowHandle window, uint32_t message);
  bool SetThrownBFrames(int32_t) { return true; }
  // Shows the last picture drawn into the window again.
  bool Refresh() {
    if (!IsOpen()) return false;
    painter_.Refresh();
    return true;
  }
  bool SeekFrame(int32_t frame);
  bool SeekPosition(float position);
  float Position() const;
  int32_t TotalFrames() const { return IsOpen() ? index_.frames : 0; }
  int32_t DurationSeconds() const;
  int64_t DurationMs() const { return IsOpen() ? index_.durationMs : 0; }
  int32_t FrameRate() const { return IsOpen() ? index_.frameRate : 0; }
  int32_t LastError() const { return lastError_.load(); }
  void SetError(int32_t code) { lastError_.store(code); }

 private:
  bool IsOpen() const { return open_.load(); }
  bool OnPlaybackThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  void Fail(int32_t code) { lastError_.store(code); }
  void EndThread();
  // The playback thread: from `startFrame` to the end, or until stopped.
  void Run(int32_t startFrame);
  // Plays from `startFrame`; true when it reached the end of the recording.
  bool PlayFrom(int32_t startFrame);
  // Waits while paused; false when the thread is to end.
  bool WaitWhilePaused();
  void KeepClock(int64_t stampMs, std::chrono::steady_clock::time_point start);

  int32_t number_ = 0;
  const LibraryFlavour* flavour_ = nullptr;
  std::mutex control_;  // OpenFile, CloseFile, Play, Stop
  std::string path_;
  RecordingIndex index_;  // written only while no thread plays
  std::atomic<bool> open_{false};
  std::thread thread_;

  std::atomic<OpenDecodeCallback> decodeCallback_{nullptr};
  std::atomic<OpenDisplayCallback> displayCallback_{nullptr};
  std::atomic<OpenIndexCallback> indexCallback_{nullptr};
  std::atomic<int32_t> indexUser_{0};
  std::atomic<platform::WindowHandle> endWindow_{nullptr};
  std::atomic<uint32_t> endMessage_{0};

  std::atomic<bool> soundOn_{false};
  std::atomic<int> speedStep_{0};  // speed = 2^step
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> running_{false};  // the thread has not finished
  std::atomic<int32_t> seekFrame_{-1};  // a seek the thread has still to make
  std::atomic<int32_t> framesPlayed_{0};
  std::atomic<int32_t> lastError_{kNoError};
  WindowPainter painter_;  // bound while no thread plays
  std::mutex pauseLock_;
  std::condition_variable pauseChanged_;
  bool paused_ = false;  // under pauseLock_
};

}  // namespace openlibs

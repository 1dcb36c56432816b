#pragma once
// A port in stream mode: opened with the maker's 40-byte stream header
// instead of a file, it is fed the recording's bytes by the host (possibly
// still wrapped in packet records, see PacketRecords) and decodes whatever
// libavformat finds in them by probing (a program stream or an elementary
// stream) on a thread of its own, handing pictures and sound to the host's
// callbacks. It has no index: positions, totals and seeking are the host's.
//
// While a port's stream is open the library's shared entries reach this
// port instead of the file port of the same number (ActiveStreamPort).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "openlibs/core/LibraryFlavour.h"
#include "openlibs/core/OpenPlayerTypes.h"
#include "openlibs/core/PacketRecords.h"
#include "openlibs/core/StreamInput.h"
#include "openlibs/core/WindowPainter.h"
#include "platform/Window.h"

namespace openlibs {

// The picture and sound forms the library's callers expect.
struct StreamOutput {
  bool chromaVFirst;             // planar pictures as Y, V, U (else Y, U, V)
  bool soundOnlyWhenSwitchedOn;  // sound reaches the decode callback only after PlaySound
};

class StreamPort {
 public:
  StreamPort() = default;
  ~StreamPort();
  StreamPort(const StreamPort&) = delete;
  StreamPort& operator=(const StreamPort&) = delete;

  bool IsOpen() const { return open_.load(); }
  bool OpenStream(int32_t number, StreamOutput output, const uint8_t* header, uint32_t size, uint32_t bufferSize);
  bool CloseStream();
  bool SetStreamOpenMode(uint32_t) { return IsOpen() || Fail(kOrderError); }
  // False while the source buffer has no room for `size` bytes.
  bool InputData(const uint8_t* data, uint32_t size);
  bool ResetSourceBuffer();
  uint32_t SourceBufferRemain();

  // The operations shared with file ports.
  bool OpenFile(const char*) { return Fail(kOrderError); }
  bool CloseFile() { return Fail(kOrderError); }
  // Pictures are also drawn into `window` when it has a picture surface.
  bool Play(platform::WindowHandle window);
  bool Stop();
  bool Pause(bool pause);
  bool ChangeSpeed(int) { return IsOpen() || Fail(kOrderError); }  // decoding follows the feeding
  bool SetSound(bool on) {
    soundOn_ = on;
    return true;
  }
  bool SetVolume(int32_t) { return true; }
  bool SetDecodeCallback(OpenDecodeCallback callback) {
    decodeCallback_ = callback;
    return true;
  }
  bool SetDisplayCallback(OpenDisplayCallback callback) {
    displayCallback_ = callback;
    return true;
  }
  bool SetIndexCallback(OpenIndexCallback, int32_t) { return true; }  // a stream has no index
  bool SetEndMessage(platform::WindowHandle, uint32_t) { return true; }  // nor an end of its own
  bool SetThrownBFrames(int32_t) { return true; }
  // Shows the last picture drawn into the window again.
  bool Refresh() {
    if (!IsOpen()) return false;
    painter_.Refresh();
    return true;
  }
  bool SeekFrame(int32_t) { return Fail(kOrderError); }
  bool SeekPosition(float) { return Fail(kOrderError); }
  float Position() const { return 0.0f; }
  int32_t TotalFrames() const { return 0; }
  int32_t DurationSeconds() const { return 0; }
  int32_t LastError() const { return lastError_.load(); }

 private:
  bool Fail(int32_t code) {
    lastError_ = code;
    return false;
  }
  bool OnDecodingThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  void EndThread();
  void Run();
  // One pass of libavformat over the buffer, from probing to the session's end.
  void Decode();
  bool WaitWhilePaused();
  static int ReadPacket(void* opaque, uint8_t* buffer, int size);

  int32_t number_ = 0;
  StreamOutput output_{};
  std::mutex control_;  // OpenStream, CloseStream, Play, Stop
  std::atomic<bool> open_{false};
  std::mutex inputLock_;  // InputData, ResetSourceBuffer
  PacketRecords records_;
  StreamInput input_;
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<OpenDecodeCallback> decodeCallback_{nullptr};
  std::atomic<OpenDisplayCallback> displayCallback_{nullptr};
  std::atomic<bool> soundOn_{false};
  std::atomic<int32_t> lastError_{kNoError};
  WindowPainter painter_;  // bound while no thread decodes
  std::mutex pauseLock_;
  std::condition_variable pauseChanged_;
  bool paused_ = false;  // under pauseLock_
};

// The stream port of `port` when its stream is open, else null.
StreamPort* ActiveStreamPort(int32_t port);
// The stream port of `port`; null outside the library's ports.
StreamPort* StreamPortAt(int32_t port);

}  // namespace openlibs

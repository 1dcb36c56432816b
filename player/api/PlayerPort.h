#pragma once
// One of the library's 16 players: the recording open on it, its decoder,
// window output and playback thread. Requests reach the thread only through
// three auto-reset events (quit, pause, play, always waited on in that
// order); the thread reports back through `running`, which only it writes,
// and through a count of the play requests it has taken.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Event.h"
#include "platform/Window.h"
#include "player/api/DibConverter.h"
#include "player/api/PictureOutput.h"
#include "player/api/StampQueue.h"
#include "player/decoders/VideoDecoder.h"
#include "player/include/Quorbel.h"
#include "player/readers/FileReader.h"
#include "player/readers/ProbeOrder.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

// The parts a port builds for a recording. The defaults are the library's
// own; tests hand in small stand-ins.
struct PortParts {
  std::function<CreatedReader(ProbeSource&, int32_t portTag)> createReader = CreateReader;
  std::function<std::unique_ptr<VideoDecoder>(int32_t codecKind)> createDecoder = CreateDecoder;
  std::function<std::unique_ptr<PictureOutput>()> createOutput = CreateWindowPictureOutput;
};

class PlayerPort {
 public:
  // Longest path Open accepts, in bytes. A longer one fails as a file that
  // cannot be opened rather than being cut to another file's name.
  static constexpr size_t kMaxPathBytes = 255;
  static constexpr float kFastestFactor = 0.0625f;  // 16 times normal speed
  static constexpr float kSlowestFactor = 16.0f;    // a sixteenth of normal speed
  // Play, Fast and Slow report whether the port is playing this long after
  // the request.
  static constexpr int kSettleMs = 10;

  explicit PlayerPort(int32_t portNumber, PortParts parts = {});
  ~PlayerPort();
  PlayerPort(const PlayerPort&) = delete;
  PlayerPort& operator=(const PlayerPort&) = delete;

  bool Open(const char* path, platform::WindowHandle window);
  int32_t Close();
  int32_t Play(platform::WindowHandle window);
  int32_t Stop();
  int32_t Pause(int32_t pause);
  int32_t Fast();
  int32_t Slow();
  bool SeekFrame(int32_t frame);
  bool SeekPosition(float position);

  float Position();
  int32_t CurrentFrame();
  int32_t TotalFrames();
  int32_t Duration();
  int32_t PlayedTime();

  int32_t Refresh();
  int32_t Snapshot(const char* path);

  int32_t SetDecCallBack(DecCallBack callback);
  int32_t SetFileRefCallBack(FileRefCallBack callback, int32_t user);
  int32_t SetFileEndMsg(platform::WindowHandle window, uint32_t message);
  int32_t LastError() const { return errorCode_; }

  int32_t PortNumber() const { return portNumber_; }
  bool Running() const { return running_.load(std::memory_order_acquire); }
  float SpeedFactor() const { return speedFactor_.load(std::memory_order_relaxed); }

 private:
  void PlaybackThread();
  bool ParkUntilPlay();
  // Host side: brings the thread to rest (no play request in flight, not
  // reading); returns whether it was running.
  bool ParkThread();
  void SignalPlay();
  void AwaitPlayTaken();
  bool ResumeAndWait();
  bool OnPlaybackThread() const;
  void ChangeSpeed(float factor);

  // A picture out of the decoder, with the stamp it is delivered with.
  struct Picture {
    const uint8_t* data = nullptr;  // null: no picture
    int32_t size = 0, width = 0, height = 0, layout = 0;
    uint32_t stamp = 0;
  };
  // Hands a frame to the decoder; the picture that comes out, if any.
  Picture Decode(const uint8_t* frame, uint32_t size, uint32_t stamp);
  // After the last frame: the next picture the decoder still holds.
  Picture Drain();
  // Seek step: restarts the decoder at the key frame just read and decodes
  // up to the picture of `frame`. exact: that picture has the frame's stamp.
  Picture DecodeToFrame(const uint8_t* data, uint32_t size, uint32_t time, int32_t frame, bool& exact);
  // The decoder forgets what it holds: playback goes on from another frame.
  void RestartDecoder();
  void Deliver(const Picture& picture) {
    DeliverPicture(picture.data, picture.size, picture.width, picture.height, picture.layout, picture.stamp);
  }

  // Delivery (Delivery.cpp).
  void DeliverPicture(const uint8_t* picture, int32_t size, int32_t width, int32_t height, int32_t layout,
                      uint32_t stamp);
  void PostEndOfFile();

  PortParts parts_;
  std::unique_ptr<FileReader> reader_;
  std::unique_ptr<VideoDecoder> decoder_;
  StampQueue stamps_;  // of frames in the decoder; used only where the decoder is
  std::unique_ptr<PictureOutput> output_;
  DibConverter rgb_;
  const int32_t portNumber_;
  platform::WindowHandle videoWindow_ = nullptr;
  std::atomic<platform::WindowHandle> endWindow_{nullptr};
  std::atomic<uint32_t> endMessage_{0};
  std::atomic<bool> running_{false};  // written only by the playback thread
  bool started_ = false;
  bool opened_ = false;
  std::atomic<float> speedFactor_{1.0f};
  platform::AutoResetEvent quitEvent_;
  platform::AutoResetEvent pauseEvent_;
  platform::AutoResetEvent playEvent_;
  // Play requests taken by the thread, and the host's record of the one in
  // flight: a request the thread has not taken yet would wake it behind the
  // host's back after a pause.
  std::atomic<uint32_t> playTaken_{0};
  uint32_t playTakenBefore_ = 0;
  bool playInFlight_ = false;
  int32_t errorCode_ = 0;
  std::atomic<DecCallBack> decCallBack_{nullptr};
  FileRefCallBack fileRefCallBack_ = nullptr;
  int32_t fileRefUser_ = 0;
  std::thread thread_;
};

}  // namespace quorbel

#pragma once
// Kind DH: recordings that are MPEG-4 elementary streams behind a 16-byte
// "DAHUA" header, played through the stream decoder "MP4.dll". The decoder
// has no file player: a feeder thread reads the file and feeds it in blocks,
// the decoder's display callback is turned into the uniform DecodeCallback,
// and the end message is posted once the file is fed and shown.
//
// Driven from one thread (the engine's or the preview's); that thread steers
// the feeder only through two events and the seek target.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "converter/streams/Mp4Library.h"
#include "converter/streams/StreamPlayer.h"
#include "platform/Event.h"
#include "platform/File.h"
#include "platform/Module.h"

namespace trelvix {

class Mp4StreamPlayer final : public StreamPlayer {
 public:
  // Bytes of the file header; feeding starts behind it.
  static constexpr int64_t kHeaderBytes = 16;
  // The frame total and duration are estimated from the length.
  static constexpr int64_t kBytesPerFrame = 3072;
  static constexpr int32_t kMsPerFrame = 40;
  static constexpr size_t kBlockBytes = 8192;
  // Without the library's count of unshown bytes, the end is reported once
  // no picture came for this long after the last byte was fed.
  static constexpr int kQuietMs = 500;

  Mp4StreamPlayer() = default;
  ~Mp4StreamPlayer() override;
  Mp4StreamPlayer(const Mp4StreamPlayer&) = delete;
  Mp4StreamPlayer& operator=(const Mp4StreamPlayer&) = delete;

  BackendKind Kind() const override { return kKindDH; }
  int32_t Attach(BackendKind kind, BackendVariant variant, int32_t port, platform::WindowHandle window) override;
  int32_t Detach() override;
  const std::string& LastAttachError() const override { return lastAttachError_; }
  std::string LibraryText() const override;

  int32_t OpenFile(const std::string& path) override;
  std::string OpenProblem() const override { return openProblem_; }
  int32_t CloseFile() override;
  int32_t Play(platform::WindowHandle window) override;
  int32_t Stop() override;
  int32_t Pause(int32_t pause) override;
  int32_t Fast() override;
  int32_t Slow() override;
  int32_t SetVolume(int32_t) override { return 0; }
  int32_t PlaySound() override;
  int32_t StopSound() override;
  int32_t SetDecCallBack(DecodeCallback callback) override;
  int32_t SetDisplayCallBack(void*) override { return 0; }
  int32_t SetFileRefCallBack(FileRefCallback callback, int32_t user) override;
  int32_t SetFileEndMsg(platform::WindowHandle window, uint32_t message) override;
  int32_t ThrowBFrameNum(int32_t count) override;
  int32_t RefreshPlay() override { return 1; }
  int32_t SetCurrentFrameNum(int32_t frame) override;
  int32_t SetPlayPos(float position) override;
  float GetPlayPos() override;
  int32_t GetFileTotalFrames() override { return totalFrames_; }
  int32_t GetFileTime() override { return durationMs_ / 1000; }
  int32_t GetFileTimeMs() override { return durationMs_ / 1000 * 1000; }
  int32_t GetLastError() override { return 0; }

  bool Feeding() const { return feeding_.load(); }
  int32_t SpeedStep() const { return speedStep_; }

  // The frame rates of the speed steps 0..8; step 4 (25) is normal speed.
  static int32_t RateOfStep(int32_t step);

 private:
  struct Entries {
    Mp4InitFn init = nullptr;
    Mp4PortFn play = nullptr;
    Mp4AddBufferFn addBuffer = nullptr;
    Mp4AddBufferWaitFn addBufferWait = nullptr;
    Mp4PortFn reFindIframe = nullptr;
    Mp4OpenFn open = nullptr;
    Mp4PortFn close = nullptr;
    Mp4PortFn soundOpen = nullptr;
    Mp4PortFn soundClose = nullptr;
    Mp4WriteBmpFn writeBmp = nullptr;
    Mp4PortValueFn setQuality = nullptr;
    Mp4PortFn resetBuffer = nullptr;
    Mp4PortValueFn changeFrameRate = nullptr;
    Mp4PortValueFn displayPause = nullptr;
    Mp4SetCallbackFn displaySetCallback = nullptr;
    Mp4PortValueFn throwBFrame = nullptr;
    Mp4PortValueFn throwPBFrame = nullptr;
    Mp4PortFn unshownBytes = nullptr;  // ours only
  };
  enum class Wake { Stop, Reset, Timeout };

  bool Load();
  void Feed();
  // Hands one block to the decoder, retrying while its buffer is full; false when stopped.
  bool Deliver(const uint8_t* data, size_t count);
  // After the last byte: waits until the decoder has shown what it holds.
  Wake AwaitShown();
  Wake WaitForEvents(int timeoutMs);
  void Reset();
  void Clear();

  platform::ModuleHandle module_ = nullptr;
  Entries entries_;
  bool loaded_ = false;
  BackendKind kind_ = 0;
  BackendVariant variant_ = 0;
  int32_t port_ = 0;
  std::string lastAttachError_;
  std::string openProblem_;

  bool callbackRegistered_ = false;
  // Read by the feeder when it posts the end message.
  std::atomic<platform::WindowHandle> notifyWindow_{nullptr};
  std::atomic<uint32_t> notifyMessage_{0};
  FileRefCallback indexCallback_ = nullptr;
  int32_t indexUser_ = 0;

  std::unique_ptr<platform::AutoResetEvent> stopEvent_;
  std::unique_ptr<platform::AutoResetEvent> resetEvent_;
  std::thread feeder_;
  std::atomic<bool> feeding_{false};

  platform::File file_;
  bool opened_ = false;
  int64_t length_ = 0;
  std::atomic<int64_t> position_{0};
  std::atomic<int64_t> seekTarget_{0};
  int32_t totalFrames_ = 0;
  int32_t durationMs_ = 0;
  int32_t speedStep_ = 4;
};

}  // namespace trelvix

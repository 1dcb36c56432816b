#pragma once
// Kind HS: recordings whose packets "PlayCtrl.dll" decodes in stream mode,
// in containers its file player does not open. The file's packets are
// indexed at open; a feeder thread hands them in order to the library, which
// calls the converter's DecodeCallback itself. Seeking resets the library's
// source buffer and goes on from a key packet; the end message is posted once
// the library has consumed everything fed.
//
// Driven from one thread; the feeder reads the seek target and the notice
// fields, which are atomics, and is the only writer of the current place.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "converter/streams/HsIndex.h"
#include "converter/streams/StreamPlayer.h"
#include "platform/Event.h"
#include "platform/File.h"
#include "platform/Module.h"

namespace trelvix {

class PlayCtrlStreamPlayer final : public StreamPlayer {
 public:
  PlayCtrlStreamPlayer() = default;
  ~PlayCtrlStreamPlayer() override { Detach(); }
  PlayCtrlStreamPlayer(const PlayCtrlStreamPlayer&) = delete;
  PlayCtrlStreamPlayer& operator=(const PlayCtrlStreamPlayer&) = delete;

  BackendKind Kind() const override { return kKindHS; }
  int32_t Attach(BackendKind kind, BackendVariant variant, int32_t port, platform::WindowHandle window) override;
  int32_t Detach() override;
  const std::string& LastAttachError() const override { return lastAttachError_; }
  std::string LibraryText() const override;
  std::string OpenProblem() const override { return lastOpenError_; }

  int32_t OpenFile(const std::string& path) override;
  int32_t CloseFile() override;
  int32_t Play(platform::WindowHandle window) override;
  int32_t Stop() override;
  int32_t Pause(int32_t pause) override;
  int32_t Fast() override;
  int32_t Slow() override;
  int32_t SetVolume(int32_t volume) override;
  int32_t PlaySound() override;
  int32_t StopSound() override;
  int32_t SetDecCallBack(DecodeCallback callback) override;
  int32_t SetDisplayCallBack(void* callback) override;
  int32_t SetFileRefCallBack(FileRefCallback callback, int32_t user) override;
  int32_t SetFileEndMsg(platform::WindowHandle window, uint32_t message) override;
  int32_t ThrowBFrameNum(int32_t count) override;
  int32_t RefreshPlay() override;
  int32_t SetCurrentFrameNum(int32_t frame) override;
  int32_t SetPlayPos(float position) override;
  float GetPlayPos() override;
  int32_t GetFileTotalFrames() override { return index_.totalFrames; }
  int32_t GetFileTime() override { return index_.durationMs / 1000; }
  int32_t GetFileTimeMs() override { return GetFileTime() * 1000; }
  int32_t GetLastError() override;


 private:
  struct Library {
    int32_t (*openStream)(int32_t, uint8_t*, uint32_t, uint32_t) = nullptr;
    int32_t (*inputData)(int32_t, uint8_t*, uint32_t) = nullptr;
    int32_t (*closeStream)(int32_t) = nullptr;
    int32_t (*setStreamOpenMode)(int32_t, uint32_t) = nullptr;
    int32_t (*resetSourceBuffer)(int32_t) = nullptr;
    uint32_t (*getSourceBufferRemain)(int32_t) = nullptr;
    int32_t (*play)(int32_t, void*) = nullptr;
    int32_t (*stop)(int32_t) = nullptr;
    int32_t (*pause)(int32_t, uint32_t) = nullptr;
    int32_t (*fast)(int32_t) = nullptr;
    int32_t (*slow)(int32_t) = nullptr;
    int32_t (*setVolume)(int32_t, uint16_t) = nullptr;
    int32_t (*playSoundShare)(int32_t) = nullptr;
    int32_t (*stopSoundShare)(int32_t) = nullptr;
    int32_t (*setDecCallBack)(int32_t, DecodeCallback) = nullptr;
    int32_t (*setDisplayCallBack)(int32_t, void*) = nullptr;
    int32_t (*throwBFrameNum)(int32_t, uint32_t) = nullptr;
    int32_t (*refreshPlay)(int32_t) = nullptr;
    int32_t (*getLastError)(int32_t) = nullptr;
  };
  bool Resolve();
  void Clear();

  // The feeder thread and its steps.
  void Feed();
  // Hands one packet to the library, retrying while its buffer is full; false when stopped.
  bool FeedPacket(const HsPacket& packet, uint8_t* buffer);
  // Waits until the library has consumed everything; false when stopped,
  // and `reset` is set when a seek came first.
  bool AwaitConsumed(bool& reset);
  void ResetFeed(size_t& entry, int32_t& frame);
  // The key packet whose frames hold `frame` (the first key when it is below all).
  const HsKey* KeyFor(int32_t frame) const;

  platform::ModuleHandle module_ = nullptr;
  Library lib_;
  bool loaded_ = false;
  BackendKind kind_ = 0;
  BackendVariant variant_ = 0;
  int32_t port_ = 0;
  std::string lastAttachError_;
  std::string lastOpenError_;

  platform::File file_;
  HsIndex index_;  // written only while no feeder runs
  bool streamOpen_ = false;
  bool callbackRegistered_ = false;
  FileRefCallback indexCallback_ = nullptr;
  int32_t indexUser_ = 0;
  std::atomic<platform::WindowHandle> notifyWindow_{nullptr};
  std::atomic<uint32_t> notifyMessage_{0};

  std::thread feeder_;
  platform::AutoResetEvent stopEvent_, resetEvent_;
  std::atomic<bool> feeding_{false};
  std::atomic<int32_t> currentFrame_{0};
  std::atomic<int32_t> seekEntry_{0}, seekFrame_{0};
};

}  // namespace trelvix

#pragma once
// A back end in which the converter reads the recording itself and feeds a
// maker's stream decoder. PlayerBackend owns one per stream kind and, while
// that kind is attached, forwards every operation to it unchanged.
#include <cstdint>
#include <string>

#include "converter/backends/BackendKind.h"
#include "converter/backends/DecodeCallback.h"
#include "platform/Window.h"

namespace trelvix {

class StreamPlayer {
 public:
  virtual ~StreamPlayer() = default;

  // The kind this back end serves.
  virtual BackendKind Kind() const = 0;
  // Nonzero when the library is loaded; on 0 LastAttachError says why.
  virtual int32_t Attach(BackendKind kind, BackendVariant variant, int32_t port, platform::WindowHandle window) = 0;
  virtual int32_t Detach() = 0;
  virtual const std::string& LastAttachError() const = 0;
  // "libX.so at PATH" for the loaded library; empty when none is.
  virtual std::string LibraryText() const = 0;
  // Why the last OpenFile failed before the library was asked (the recording's
  // own layout is damaged, say); empty when it did not or the library refused.
  virtual std::string OpenProblem() const { return {}; }

  virtual int32_t OpenFile(const std::string& path) = 0;
  virtual int32_t CloseFile() = 0;
  virtual int32_t Play(platform::WindowHandle window) = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t Pause(int32_t pause) = 0;
  virtual int32_t Fast() = 0;
  virtual int32_t Slow() = 0;
  virtual int32_t SetVolume(int32_t volume) = 0;
  virtual int32_t PlaySound() = 0;
  virtual int32_t StopSound() = 0;
  virtual int32_t SetDecCallBack(DecodeCallback callback) = 0;
  virtual int32_t SetDisplayCallBack(void* callback) = 0;
  virtual int32_t SetFileRefCallBack(FileRefCallback callback, int32_t user) = 0;
  virtual int32_t SetFileEndMsg(platform::WindowHandle window, uint32_t message) = 0;
  virtual int32_t ThrowBFrameNum(int32_t count) = 0;
  virtual int32_t RefreshPlay() = 0;
  virtual int32_t SetCurrentFrameNum(int32_t frame) = 0;
  virtual int32_t SetPlayPos(float position) = 0;
  virtual float GetPlayPos() = 0;
  virtual int32_t GetFileTotalFrames() = 0;
  virtual int32_t GetFileTime() = 0;    // whole seconds
  virtual int32_t GetFileTimeMs() = 0;  // the whole seconds x 1000
  virtual int32_t GetLastError() = 0;
};

}  // namespace trelvix

#pragma once
// Support for the engine tests: bitmap headers, pictures in every layout the
// intake takes, and a window that records posted messages.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "platform/vfw/Vfw.h"
#include "tools/samplegen/VideoEncoder.h"

namespace enginetest {

// The bitmap header of planar 4:2:0 pictures of w x h.
vfw::BITMAPINFOHEADER I420Header(int w = 352, int h = 288);

// A planar 4:2:0 picture converted to the buffer of a frame type.
std::vector<uint8_t> PictureAs(const samplegen::Picture& picture, int32_t frameType);

// Records what is posted to a registered window.
class RecordingWindow {
 public:
  RecordingWindow();
  ~RecordingWindow();
  platform::WindowHandle Handle() const { return handle_; }
  std::vector<platform::Message> Messages() const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  platform::WindowHandle handle_ = nullptr;
};

}  // namespace enginetest

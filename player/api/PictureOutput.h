#pragma once
// What a port's window road draws into. The library's own is the window
// output of player/display (CreateWindowPictureOutput); tests hand in theirs
// through PortParts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Window.h"

namespace quorbel {

class PictureOutput {
 public:
  virtual ~PictureOutput() = default;
  // False when the window cannot be drawn into; the port then plays without
  // pictures rather than drawing through a half-made output.
  virtual bool Init(platform::WindowHandle window) = 0;
  // bgr: size bytes of 24-bit pixels in rows of DibConverter::RowBytes(width)
  // bytes, top row first when topRowFirst is set (the port's pictures always
  // are), else bottom row first.
  virtual void DrawPicture(const uint8_t* bgr, size_t size, int32_t width, int32_t height, bool topRowFirst) = 0;
  // Shows the last drawn picture stretched to the window's client area.
  virtual void Present() = 0;
  // Saves the last drawn picture as a BMP file; false when nothing was
  // written.
  virtual bool SaveBitmap(const std::string& path) = 0;
};

// The window output of the display module, or null when none can be built.
std::unique_ptr<PictureOutput> CreateWindowPictureOutput();

}  // namespace quorbel

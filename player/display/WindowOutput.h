#pragma once
// Shows a port's pictures in the host's window. The last picture is kept at
// its own size as 32-bit B, G, R, unused pixels; Present hands it to the
// window's surface, which stretches it to the client area. SaveBitmap writes
// that same picture as an uncompressed 32-bit BMP file.
//
// Drawing (playback thread) may overlap with Present and SaveBitmap (host
// thread during refresh and snapshot); one lock keeps the picture whole.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace quorbel {

// Results of the window output: 0 is success, the others are the usual
// COM-style error values.
inline constexpr int32_t kOutputOk = 0;
inline constexpr int32_t kOutputFail = int32_t(0x80004005u);        // not initialised, window gone, file not written
inline constexpr int32_t kOutputInvalidArg = int32_t(0x80070057u);  // no pixels, bad size, buffer too small
inline constexpr int32_t kOutputNoPicture = int32_t(0x80004003u);   // Present before any picture
// SaveBitmap before any picture.
inline constexpr int32_t kSaveNoPicture = 1;

// Row length in bytes of a 24-bit picture handed to DrawPicture: 3 bytes per
// pixel rounded up to a multiple of 4, as device-independent bitmaps store it.
inline constexpr size_t BgrRowBytes(int32_t width) { return (size_t(width) * 3 + 3) & ~size_t(3); }

class WindowOutput {
 public:
  WindowOutput() = default;
  virtual ~WindowOutput() = default;
  WindowOutput(const WindowOutput&) = delete;
  WindowOutput& operator=(const WindowOutput&) = delete;

  // Binds the output to a window that has a surface. Drops any earlier
  // binding and picture first. kOutputOk, or kOutputFail when the handle is
  // not a window or the window has no surface; a failed output draws nothing.
  int32_t InitOutput(platform::WindowHandle window);

  // Takes a 24-bit B, G, R picture of width x height with rows of
  // BgrRowBytes(width) bytes; size is the number of bytes at bgr. With
  // topRowFirst the buffer holds the top row first (the player's pictures),
  // otherwise the bottom row first (a bitmap's own order). The kept picture is
  // re-created when the size changes. Does not present.
  int32_t DrawPicture(const uint8_t* bgr, size_t size, int32_t width, int32_t height, bool topRowFirst);

  // Shows the kept picture stretched to the window's current client area.
  // kOutputNoPicture before the first picture, kOutputFail when not
  // initialised or the window (or its surface) is gone.
  int32_t Present();

  // Writes the kept picture at its own size as a 32-bit uncompressed BMP
  // (rows bottom-up), creating or replacing the file. kOutputOk,
  // kSaveNoPicture before any picture, kOutputFail when the file cannot be
  // written completely (a partial file is removed).
  int32_t SaveBitmap(const std::string& path);

  bool IsInitialised() const;
  // Size of the kept picture; 0 x 0 before the first one.
  void PictureSize(int32_t& width, int32_t& height) const;

 private:
  mutable std::mutex lock_;
  platform::WindowHandle window_ = nullptr;
  bool initialised_ = false;
  std::vector<uint8_t> picture_;  // B, G, R, 0 per pixel, top row first, rows of 4 x width
  int32_t pictureWidth_ = 0;
  int32_t pictureHeight_ = 0;
};

}  // namespace quorbel

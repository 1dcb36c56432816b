#pragma once
// Draws a port's decoded pictures into the window the host plays it into,
// through the in-house library's window output: each picture is converted to
// 24-bit B, G, R and shown stretched to the window. Only a window with a
// picture surface is drawn into; for any other (the converter's message
// window, none, a stale handle) Bind says no and Draw returns at once, so a
// conversion pays nothing for it.
//
// Bind and Draw belong to the thread that decodes (Bind before it starts);
// Refresh and SaveBitmap may come from the host's thread meanwhile.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/Window.h"
#include "player/display/WindowOutput.h"

struct AVFrame;
struct SwsContext;

namespace openlibs {

class WindowPainter {
 public:
  WindowPainter() = default;
  ~WindowPainter();
  WindowPainter(const WindowPainter&) = delete;
  WindowPainter& operator=(const WindowPainter&) = delete;

  // Draws into `window` from now on when it has a picture surface; true then.
  // Forgets the earlier window and its picture either way.
  bool Bind(platform::WindowHandle window);
  bool Drawing() const { return drawing_; }

  // A decoded picture as libavcodec gives it (any pixel format swscale reads).
  void Draw(const AVFrame* frame);
  // A planar 4:2:0 picture, chroma planes rounded up for odd sizes, in the
  // order Y, U, V or, with chromaVFirst, Y, V, U.
  void DrawPlanar(const uint8_t* picture, int32_t width, int32_t height, bool chromaVFirst);

  // Shows the last picture again (a moved or uncovered window); false before one.
  bool Refresh();
  // The last picture at its own size as a BMP file; false before one or
  // when the file cannot be written.
  bool SaveBitmap(const char* path);
  // Pictures converted and drawn since the last Bind.
  int64_t Drawn() const { return drawn_.load(); }

 private:
  void Draw(const uint8_t* const planes[], const int strides[], int pixelFormat, int32_t width, int32_t height);

  quorbel::WindowOutput output_;
  bool drawing_ = false;
  SwsContext* toBgr_ = nullptr;
  std::vector<uint8_t> bgr_;
  std::atomic<int64_t> drawn_{0};
};

}  // namespace openlibs

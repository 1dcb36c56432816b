/*
 * Keeps a port's last picture as a 32-bit buffer under one mutex: DrawPicture converts a 24-bit B,
 * G, R picture into it, Present hands it to the bound window's surface, and SaveBitmap writes it
 * as a BMP file. InitOutput binds the window and clears the picture; drawing and presenting fail
 * until it succeeds, while SaveBitmap needs only a kept picture.
 */
#include "player/display/WindowOutput.h"

#include <cstdio>
#include <memory>

#include "platform/ByteOrder.h"

namespace quorbel {
namespace {

// Larger than any recorder picture; keeps width x height x 4 far from overflow.
constexpr int32_t kMaxSide = 16384;
// A 14-byte file header plus a 40-byte info header; the pixel data starts right after them.
constexpr size_t kBmpHeaderSize = 54;

// Lets the file be closed on every early return from SaveBitmap.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int32_t WindowOutput::InitOutput(platform::WindowHandle window) {
  std::lock_guard<std::mutex> guard(lock_);
  // Cleared before the checks, so a failed call leaves no binding and no picture behind.
  window_ = nullptr;
  initialised_ = false;
  picture_.clear();
  pictureWidth_ = pictureHeight_ = 0;
  if (!platform::IsWindow(window) || !platform::WindowSurface(window)) return kOutputFail;
  window_ = window;
  initialised_ = true;
  return kOutputOk;
}

int32_t WindowOutput::DrawPicture(const uint8_t* bgr, size_t size, int32_t width, int32_t height,
                                  bool topRowFirst) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!initialised_) return kOutputFail;
  if (!bgr || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return kOutputInvalidArg;
  // Width 3 gives 9 bytes, padded to 12; height 2 then needs at least 24 bytes.
  const size_t srcRow = BgrRowBytes(width);
  if (size < srcRow * size_t(height)) return kOutputInvalidArg;

  if (width != pictureWidth_ || height != pictureHeight_) {
    // A new size: the kept picture is re-created (and only then allocated).
    picture_.assign(size_t(width) * height * 4, 0);
    pictureWidth_ = width;
    pictureHeight_ = height;
  }
  const size_t dstRow = size_t(width) * 4;
  for (int32_t r = 0; r < height; ++r) {
    // With bottom-up input, output row 0 reads the buffer's last row.
    const uint8_t* s = bgr + srcRow * size_t(topRowFirst ? r : height - 1 - r);
    uint8_t* d = picture_.data() + dstRow * size_t(r);
    for (int32_t c = 0; c < width; ++c, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 0;
    }
  }
  return kOutputOk;
}

int32_t WindowOutput::Present() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!initialised_) return kOutputFail;
  if (picture_.empty()) return kOutputNoPicture;
  // Looked up each time: a window destroyed during playback is simply not drawn into.
  std::shared_ptr<platform::Surface> surface = platform::WindowSurface(window_);
  if (!surface) return kOutputFail;
  // Rows are 4 x width bytes with no padding.
  surface->Present(picture_.data(), pictureWidth_, pictureHeight_, pictureWidth_ * 4);
  return kOutputOk;
}

int32_t WindowOutput::SaveBitmap(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  // Initialisation is not checked here: a kept picture is all that is needed.
  if (picture_.empty()) return kSaveNoPicture;
  const size_t pitch = size_t(pictureWidth_) * 4;  // already a multiple of 4: rows match the header
  const size_t imageSize = pitch * size_t(pictureHeight_);

  uint8_t header[kBmpHeaderSize] = {};
  header[0] = 'B';
  header[1] = 'M';
  // The file size: a 2 x 2 picture has 16 pixel bytes, so 70 bytes in all.
  bytes::PutU32LE(header + 2, uint32_t(imageSize + kBmpHeaderSize));
  bytes::PutU32LE(header + 10, uint32_t(kBmpHeaderSize));
  bytes::PutU32LE(header + 14, 40);
  bytes::PutU32LE(header + 18, uint32_t(pictureWidth_));
  bytes::PutU32LE(header + 22, uint32_t(pictureHeight_));  // positive: rows stored bottom-up
  bytes::PutU16LE(header + 26, 1);
  bytes::PutU16LE(header + 28, 32);
  bytes::PutU32LE(header + 30, 0);  // uncompressed
  bytes::PutU32LE(header + 34, uint32_t(imageSize));

  bool written = false;
  {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return kOutputFail;
    written = std::fwrite(header, 1, sizeof header, file.get()) == sizeof header;
    // The kept picture holds its top row first, so rows are written last to first to give the
    // BMP's bottom-up order.
    for (int32_t r = pictureHeight_ - 1; written && r >= 0; --r)
      written = std::fwrite(picture_.data() + pitch * size_t(r), 1, pitch, file.get()) == pitch;
    // release() stops the deleter from closing the file a second time; the result of fclose counts
    // because buffered bytes are flushed there.
    written = std::fclose(file.release()) == 0 && written;
  }
  if (!written) {
    std::remove(path.c_str());
    return kOutputFail;
  }
  return kOutputOk;
}

bool WindowOutput::IsInitialised() const {
  std::lock_guard<std::mutex> guard(lock_);
  return initialised_;
}

void WindowOutput::PictureSize(int32_t& width, int32_t& height) const {
  std::lock_guard<std::mutex> guard(lock_);
  width = pictureWidth_;
  height = pictureHeight_;
}

}  // namespace quorbel

#pragma once
// Decoded pictures to 24-bit BGR for the window: top row first, each row
// padded to a multiple of 4 bytes as device-independent bitmaps need. The
// converter and its buffer are built for one size and layout and rebuilt when
// a picture of another size or layout arrives.
#include <cstdint>
#include <vector>

struct SwsContext;

namespace quorbel {

class DibConverter {
 public:
  // Pictures above this size on either side are not converted.
  static constexpr int32_t kMaxSide = 8192;

  DibConverter() = default;
  ~DibConverter();
  DibConverter(const DibConverter&) = delete;
  DibConverter& operator=(const DibConverter&) = delete;

  // 3 x width rounded up to a multiple of 4.
  static uint32_t RowBytes(int32_t width);
  // Bytes a picture of this size and PictureLayout occupies; 0 for a layout
  // outside 0..2 or a size outside 1..kMaxSide.
  static uint64_t SourceBytes(int32_t width, int32_t height, int32_t layout);

  // The converted picture (BufferSize() bytes, valid until the next call), or
  // null when the picture cannot be converted: a bad size or layout, a buffer
  // smaller than the layout needs, or no converter.
  const uint8_t* Convert(const uint8_t* picture, int32_t size, int32_t width, int32_t height, int32_t layout);
  uint32_t BufferSize() const { return uint32_t(buffer_.size()); }
  // Frees the converter and the buffer.
  void Release();

 private:
  bool Prepare(int32_t width, int32_t height, int32_t layout);

  SwsContext* scaler_ = nullptr;
  std::vector<uint8_t> buffer_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t layout_ = -1;
};

}  // namespace quorbel

#pragma once
// Brings planar 4:2:0 pictures to the output size: bilinear resampling in
// 16.16 fixed point, or, for a picture one pixel short of an even size, a copy
// with its last column and row repeated. Chroma planes of odd sizes are
// (w+1)/2 x (h+1)/2. The output buffer is allocated by Setup and reused for
// every picture; a later Setup for another source size keeps it when it is
// large enough.
#include <cstdint>
#include <vector>

namespace trelvix {

class PictureScaler {
 public:
  // Resampling parameters of one plane.
  struct PlaneParams {
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t rowLength = 0;
    uint32_t startX = 0x10001;  // column 1 + 1/65536
    uint32_t startY = 0;
    int32_t stepX = 0;
    int32_t stepY = 0;
  };

  // Largest output side the scaler takes; it bounds the buffer.
  static constexpr int32_t kMaxSide = 8192;

  // False (and the picture passes as it is) when these sizes cannot be
  // brought together safely: resampling sources below 6 x 4, outputs below
  // 2 x 2 or above kMaxSide, or no memory. Equal sizes need no buffer and
  // succeed.
  bool Setup(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight);

  // The picture to compress: the input itself when the sizes are equal (or
  // Setup failed), else the buffer holding the output planes.
  const uint8_t* Scale(const uint8_t* picture);

  // Whether Scale writes into the buffer (resampling or padding).
  bool Resamples() const { return mode_ != Mode::kPassThrough; }
  int32_t SourceWidth() const { return sourceWidth_; }
  int32_t SourceHeight() const { return sourceHeight_; }
  const PlaneParams& Luma() const { return luma_; }
  const PlaneParams& Chroma() const { return chroma_; }

  // One plane, as Scale resamples it. Writes output rows of outputWidth bytes
  // plus, for an odd width, one byte past each row.
  static void ResamplePlane(const PlaneParams& p, const uint8_t* source, uint8_t* output);
  static PlaneParams MakeParams(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                                int32_t outputHeight);

 private:
  enum class Mode { kPassThrough, kResample, kPad };

  void Pad(const uint8_t* picture, uint8_t* out) const;

  Mode mode_ = Mode::kPassThrough;
  int32_t sourceWidth_ = 0, sourceHeight_ = 0, outputWidth_ = 0, outputHeight_ = 0;
  PlaneParams luma_, chroma_;
  std::vector<uint8_t> buffer_;
};

}  // namespace trelvix

#pragma once
// Bilinear resampling of planar 4:2:0 pictures to the output size, in 16.16
// fixed point. The output buffer is allocated by Setup and reused for every
// picture of a job.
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

  // False (and no buffer) when these sizes cannot be resampled safely:
  // sources below 6 x 4, outputs below 2 x 2 or above kMaxSide, or no memory.
  // Equal sizes need no buffer and succeed.
  bool Setup(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight);

  // The picture to compress: the input itself when the sizes are equal (or
  // there is no buffer), else the buffer holding the resampled planes.
  const uint8_t* Scale(const uint8_t* picture);

  bool Resamples() const { return !buffer_.empty(); }
  const PlaneParams& Luma() const { return luma_; }
  const PlaneParams& Chroma() const { return chroma_; }

  // One plane, as Scale resamples it. Writes output rows of outputWidth bytes
  // plus, for an odd width, one byte past each row.
  static void ResamplePlane(const PlaneParams& p, const uint8_t* source, uint8_t* output);
  static PlaneParams MakeParams(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                                int32_t outputHeight);

 private:
  int32_t sourceWidth_ = 0, sourceHeight_ = 0, outputWidth_ = 0, outputHeight_ = 0;
  PlaneParams luma_, chroma_;
  std::vector<uint8_t> buffer_;
};

}  // namespace trelvix

#pragma once
// Helpers shared by the decoder tests: encode with samplegen, feed frames,
// keep copies of the pictures that came out.
#include <cstdint>
#include <string>
#include <vector>

#include "player/decoders/VideoDecoder.h"
#include "tools/samplegen/VideoEncoder.h"

namespace decodertest {

struct DecodedPicture {
  int32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t layout = -1;
  std::vector<uint8_t> yuv;
};

// Decodes one frame; nullopt-like empty picture (width 0) when none came out.
inline bool Decode(quorbel::VideoDecoder& decoder, const uint8_t* data, int32_t size, DecodedPicture& out) {
  int32_t outSize = -1, outWidth = -1, outHeight = -1, outLayout = -1;
  const uint8_t* picture = decoder.DecodeFrame(data, size, outSize, outWidth, outHeight, outLayout);
  if (!picture) return false;
  out.size = outSize;
  out.width = outWidth;
  out.height = outHeight;
  out.layout = outLayout;
  out.yuv.assign(picture, picture + outSize);
  return true;
}

inline bool Decode(quorbel::VideoDecoder& decoder, const std::vector<uint8_t>& frame, DecodedPicture& out) {
  return Decode(decoder, frame.data(), int32_t(frame.size()), out);
}

// The source picture as our output should show it: full-range sources are
// delivered in limited range.
inline std::vector<uint8_t> ExpectedPlanes(const samplegen::Picture& source, bool fullRange) {
  std::vector<uint8_t> planes = source.yuv;
  if (!fullRange) return planes;
  const size_t luma = size_t(source.width) * source.height;
  for (size_t i = 0; i < planes.size(); ++i) {
    const double v = planes[i];
    planes[i] = i < luma ? uint8_t(16.0 + v * 219.0 / 255.0 + 0.5) : uint8_t(128.0 + (v - 128.0) * 224.0 / 255.0 + 0.5);
  }
  return planes;
}

struct Psnr {
  double y = 0;
  double u = 0;
  double v = 0;
};

inline Psnr Compare(const DecodedPicture& picture, const std::vector<uint8_t>& expected, int width, int height) {
  const size_t luma = size_t(width) * height;
  const size_t chroma = size_t(width / 2) * (height / 2);
  Psnr p;
  p.y = samplegen::PsnrY(picture.yuv.data(), expected.data(), width, height);
  p.u = samplegen::PsnrY(picture.yuv.data() + luma, expected.data() + luma, width / 2, height / 2);
  p.v = samplegen::PsnrY(picture.yuv.data() + luma + chroma, expected.data() + luma + chroma, width / 2, height / 2);
  return p;
}

}  // namespace decodertest

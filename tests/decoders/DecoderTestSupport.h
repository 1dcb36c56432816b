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

inline bool Keep(const uint8_t* picture, int32_t outSize, int32_t outWidth, int32_t outHeight, int32_t outLayout,
                 DecodedPicture& out) {
  if (!picture) return false;
  out.size = outSize;
  out.width = outWidth;
  out.height = outHeight;
  out.layout = outLayout;
  out.yuv.assign(picture, picture + outSize);
  return true;
}

// Decodes one frame; false when no picture came out.
inline bool Decode(quorbel::VideoDecoder& decoder, const uint8_t* data, int32_t size, DecodedPicture& out) {
  int32_t outSize = -1, outWidth = -1, outHeight = -1, outLayout = -1;
  const uint8_t* picture = decoder.DecodeFrame(data, size, outSize, outWidth, outHeight, outLayout);
  return Keep(picture, outSize, outWidth, outHeight, outLayout, out);
}

// The next picture the decoder still holds after the last frame.
inline bool Drain(quorbel::VideoDecoder& decoder, DecodedPicture& out) {
  int32_t outSize = -1, outWidth = -1, outHeight = -1, outLayout = -1;
  const uint8_t* picture = decoder.DrainPicture(outSize, outWidth, outHeight, outLayout);
  return Keep(picture, outSize, outWidth, outHeight, outLayout, out);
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
  // Chroma planes of odd sizes round up.
  const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
  const size_t luma = size_t(width) * height;
  const size_t chroma = size_t(chromaWidth) * chromaHeight;
  Psnr p;
  p.y = samplegen::PsnrY(picture.yuv.data(), expected.data(), width, height);
  p.u = samplegen::PsnrY(picture.yuv.data() + luma, expected.data() + luma, chromaWidth, chromaHeight);
  p.v = samplegen::PsnrY(picture.yuv.data() + luma + chroma, expected.data() + luma + chroma, chromaWidth,
                         chromaHeight);
  return p;
}

}  // namespace decodertest

/*
 * Creates one Hi264 instance with fixed picture limits, decodes a whole access unit per call and
 * copies each picture's pitched planes into one packed planar Y, U, V buffer. OpenDecoder needs
 * the create and destroy entries, and DecodeFrame needs an open handle; CloseDecoder frees the
 * buffer.
 */
#include "player/decoders/Hi264Binding.h"

#include <cstring>

namespace quorbel {

Hi264Binding::Hi264Binding() {
  // "Hi264DecFrame" exists too but is not used: whole access units go in.
  create_ = library_.Resolve<Hi264DecCreateEntry>("Hi264DecCreate");
  destroy_ = library_.Resolve<Hi264DecDestroyEntry>("Hi264DecDestroy");
  decodeAU_ = library_.Resolve<Hi264DecAUEntry>("Hi264DecAU");
}

Hi264Binding::~Hi264Binding() { CloseDecoder(); }

bool Hi264Binding::OpenDecoder(int32_t, int32_t, int32_t, const uint8_t*, int32_t) {
  // Reopening destroys the earlier instance first.
  if (handle_) CloseDecoder();
  // handle_ is set only after this test passes, so CloseDecoder may call destroy_ without checking
  // it.
  if (!create_ || !destroy_) return false;
  // Pictures up to 720 x 576 (in 16-pixel blocks), 16 buffers.
  attributes_ = {0, 0, 45, 36, 16, {0, 0, 0}};
  handle_ = create_(&attributes_);
  return handle_ != nullptr;
}

const uint8_t* Hi264Binding::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                                         int32_t& outHeight, int32_t& outLayout) {
  if (!handle_ || !decodeAU_) return nullptr;
  Hi264Output out{};
  if (decodeAU_(handle_, frame, size, 0, &out, 0) != 0 || out.errorFlag != 0) return nullptr;
  const int32_t w = out.width, h = out.height;
  if (w <= 0 || h <= 0 || !out.y || out.lumaPitch < w) return nullptr;
  // A picture one row high has h / 2 = 0 chroma rows, so there is nothing to check or copy for U
  // and V.
  const bool chroma = h > 1;
  if (chroma && (!out.u || !out.v || out.chromaPitch < w / 2)) return nullptr;
  // For 704 x 576 this is 405504 luma bytes plus two chroma planes of 101376 bytes, 608256 in all.
  const size_t pictureSize = size_t(w) * size_t(h) * 3 / 2;
  if (output_.size() != pictureSize) output_.assign(pictureSize, 0);
  uint8_t* dst = output_.data();
  // Each row copy takes w bytes and leaves out the padding of the library's pitch.
  for (int32_t row = 0; row < h; ++row, dst += w) std::memcpy(dst, out.y + size_t(row) * size_t(out.lumaPitch), size_t(w));
  if (chroma) {
    for (const uint8_t* plane : {out.u, out.v})
      for (int32_t row = 0; row < h / 2; ++row, dst += w / 2)
        std::memcpy(dst, plane + size_t(row) * size_t(out.chromaPitch), size_t(w / 2));
  }
  outWidth = w;
  outHeight = h;
  outSize = int32_t(output_.size());
  outLayout = kLayoutYUV420;
  return output_.data();
}

int32_t Hi264Binding::CloseDecoder() {
  if (handle_) destroy_(handle_);
  handle_ = nullptr;
  output_ = {};
  return 0;
}

}  // namespace quorbel

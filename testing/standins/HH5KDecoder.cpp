// Stand-in for HH5KDecoder.dll (H.264 in the 12-byte maker frame form).
// Controls: "fail-create", "fail-decode".
#include "platform/ByteOrder.h"
#include "player/decoders/MakerDecoderEntries.h"
#include "testing/standins/StandInCore.h"

using namespace standin;

extern "C" {

MakerHandle HH5KDecoder_InitDecoder() {
  Record("HH5KDecoder_InitDecoder");
  // Only the "fail-create" control can make creation fail.
  if (Control("fail-create")) return nullptr;
  return new PictureStream(Codec::H264);
}

int32_t HH5KDecoder_ReleaseDecoder(MakerHandle handle) {
  Record("HH5KDecoder_ReleaseDecoder");
  delete static_cast<PictureStream*>(handle);
  return 0;
}

int32_t HH5KDecoder_SetDecoderMode(MakerHandle, int32_t width, int32_t mode) {
  // The mode is only recorded.
  Record("HH5KDecoder_SetDecoderMode(%d, %d)", width, mode);
  return 0;
}

#ifndef STANDIN_WITHOUT_DECODE
int32_t HH5KDecoder_DecodeOneFrame(MakerHandle handle, const uint8_t* frame,
                                                                        uint8_t* output, Hh5kFrameRecord* r) {
  // A frame must begin 00 00 01 followed by 0x0E (key) or 0x0B (delta); bytes 4 to 7 give the
  // payload size, little-endian.
  const bool marked = frame[0] == 0 && frame[1] == 0 && frame[2] == 1 && (frame[3] == 0x0E || frame[3] == 0x0B);
  const uint32_t size = bytes::U32LE(frame + 4);
  Record("HH5KDecoder_DecodeOneFrame(%s %u, record %d %d %d %d)", marked ? (frame[3] == 0x0E ? "key" : "delta") : "unmarked",
         size, r->resolutionCode, r->height, r->width, r->resolutionCodeAgain);
  auto* s = static_cast<PictureStream*>(handle);
  // The coded picture starts after the 12-byte maker header.
  if (!marked || Control("fail-decode") || !s->Decode(frame + 12, int(size))) return -1;
  // A picture larger than the fixed output buffer is refused with -1 before any copy.
  if (s->PictureSize() > quorbel::maker::kFixedOutputSize) return -1;
  s->CopyPlanar(output, false);
  // Width and height are written back into the caller's record.
  r->width = s->Width();
  r->height = s->Height();
  return 0;
}
#endif

}  // extern "C"

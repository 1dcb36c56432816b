// Stand-in for hi_h264dec_w.dll (H.264). The planes are the codec's own,
// with their row pitches. Controls: "fail-create", "fail-decode" (result -1),
// "error-flag" (result 0 with the error flag set).
#include "player/decoders/MakerDecoderEntries.h"
#include "testing/standins/StandInCore.h"

using namespace standin;

extern "C" {

// The five attribute fields are only written to the log as unsigned values, so a must not be null;
// they do not size the stream.
MakerHandle Hi264DecCreate(Hi264Attributes* a) {
  Record("Hi264DecCreate(%u, %u, %u, %u, %u)", a->reserved0, a->reserved1, a->maxWidthInBlocks, a->maxHeightInBlocks,
         a->bufferCount);
  if (Control("fail-create")) return nullptr;
  return new PictureStream(Codec::H264);
}

int32_t Hi264DecDestroy(MakerHandle handle) {
  Record("Hi264DecDestroy");
  delete static_cast<PictureStream*>(handle);
  return 0;
}

// Records the call and returns -1; decoding goes through Hi264DecAU.
int32_t Hi264DecFrame() {
  Record("Hi264DecFrame");
  return -1;
}

#ifndef STANDIN_WITHOUT_DECODE
// Unlike dllh264, both "fail-decode" and a frame that yields no picture return -1. On success out
// points into planes the stream owns, so they must not be read after Hi264DecDestroy.
int32_t Hi264DecAU(MakerHandle handle, const uint8_t* frame, int32_t size,
                                                        uint64_t timeStamp, Hi264Output* out, int32_t flags) {
  Record("Hi264DecAU(%s, %d, %llu, %d)", PointerText(frame), size, static_cast<unsigned long long>(timeStamp), flags);
  auto* s = static_cast<PictureStream*>(handle);
  if (Control("fail-decode") || !s->Decode(frame, size)) return -1;
  out->y = s->Plane(0);
  out->u = s->Plane(1);
  out->v = s->Plane(2);
  out->width = s->Width();
  out->height = s->Height();
  out->lumaPitch = s->Pitch(0);
  // The chroma pitch comes from plane 1 alone, so U and V are taken to share one pitch.
  out->chromaPitch = s->Pitch(1);
  // The result stays 0 here, so a test can get a picture marked as an error while the call reports
  // success.
  out->errorFlag = Control("error-flag");
  return 0;
}
#endif

}  // extern "C"

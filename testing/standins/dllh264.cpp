// Stand-in for dllh264.dll (H.264). Controls: "fail-create", "fail-decode".
#include "player/decoders/MakerDecoderEntries.h"
#include "testing/standins/StandInCore.h"

using namespace standin;

extern "C" {

void h264_decode_init_all() { Record("h264_decode_init_all"); }
void h264_decode_clean_all() { Record("h264_decode_clean_all"); }

// The call is recorded before "fail-create" is checked, so the log shows the attempt even when
// nullptr comes back; otherwise the handle owns a new H.264 PictureStream that h264_decode_end
// deletes.
MakerHandle h264_decode_init() {
  Record("h264_decode_init");
  if (Control("fail-create")) return nullptr;
  return new PictureStream(Codec::H264);
}

int32_t h264_decode_end(MakerHandle handle) {
  Record("h264_decode_end");
  delete static_cast<PictureStream*>(handle);
  return 0;
}

#ifndef STANDIN_WITHOUT_DECODE
// The log line reads *width, *height and *frameSize first, so all three must point to valid ints;
// frameSize is never written. Returns -1 under "fail-decode", the consumed size once a picture is
// copied, and 0 otherwise.
int32_t h264_decode_frame(MakerHandle handle, const uint8_t* frame,
                                                               int32_t size, uint8_t* output, int32_t* width,
                                                               int32_t* height, int32_t* frameSize, int32_t flags) {
  Record("h264_decode_frame(%s, %d, %s, w %d, h %d, size %d, %d)", PointerText(frame), size, PointerText(output),
         *width, *height, *frameSize, flags);
  auto* s = static_cast<PictureStream*>(handle);
  if (Control("fail-decode")) return -1;
  // The size check follows Decode, so a picture too large for kFixedOutputSize (1920x1088 needs
  // 3,133,440 bytes) is still decoded, but output, width and height stay untouched.
  if (!s->Decode(frame, size) || s->PictureSize() > quorbel::maker::kFixedOutputSize) return 0;
  s->CopyPlanar(output, false);
  *width = s->Width();
  *height = s->Height();
  return size;
}
#endif

}  // extern "C"

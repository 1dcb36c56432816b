// Stand-in for Decoder6ks.dll (MPEG-4). Controls: "fail-create",
// "fail-decode".
#include <cstring>

#include "player/decoders/MakerDecoderEntries.h"
#include "testing/standins/StandInCore.h"

using namespace standin;

extern "C" {

MakerHandle AVE6KDecoder_CreateDecoder(Ave6kParameters* p, Ave6kOutput*) {
  static constexpr uint8_t kHeaderStart[4] = {0x00, 0x00, 0x01, 0x04};
  // Only a 19-byte parameter block whose data begins with these four bytes counts as a good
  // header.
  const bool good = p->data && p->length == 19 && std::memcmp(p->data, kHeaderStart, 4) == 0;
  Record("AVE6KDecoder_CreateDecoder(%s, flag %d, %d x %d, length %d, %d)", good ? "header" : "bad header", p->flag,
         p->width, p->height, p->length, p->last);
  // The "fail-create" control makes even a good header fail, returning a null handle.
  if (!good || Control("fail-create")) return nullptr;
  return new PictureStream(Codec::MPEG4);
}

int32_t AVE6KDecoder_ReleaseDecoder(MakerHandle handle) {
  Record("AVE6KDecoder_ReleaseDecoder");
  // The handle is the PictureStream made by AVE6KDecoder_CreateDecoder.
  delete static_cast<PictureStream*>(handle);
  return 0;
}

int32_t AVE6KDecoder_SetVideoQuality(MakerHandle, int32_t quality) {
  // The quality is only recorded; it changes nothing.
  Record("AVE6KDecoder_SetVideoQuality(%d)", quality);
  return 0;
}

#ifndef STANDIN_WITHOUT_DECODE
int32_t AVE6KDecoder_DecoderOneFrame(MakerHandle handle, Ave6kParameters* p,
                                                                          Ave6kOutput* out) {
  Record("AVE6KDecoder_DecoderOneFrame(flag %d, %d x %d, length %d, %d)", p->flag, p->width, p->height, p->length,
         p->last);
  auto* s = static_cast<PictureStream*>(handle);
  // Returns -1 on a forced or real decode failure; on success the first output word carries the
  // luma plane pointer and the result is 1.
  if (Control("fail-decode") || !s->Decode(p->data, p->length)) return -1;
  out->words[0] = reinterpret_cast<uintptr_t>(s->Plane(0));
  return 1;
}
#endif

}  // extern "C"

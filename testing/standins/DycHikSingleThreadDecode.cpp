// Stand-in for DycHikSingleThreadDecode.dll (H.264, pictures Y, V, U).
// An empty input repeats the last picture. Controls: "fail-create",
// "fail-decode" (GetOneFrame fails), "no-picture" (it succeeds without one).
#include <cstring>
#include <vector>

#include "player/decoders/MakerDecoderEntries.h"
#include "testing/standins/StandInCore.h"

using namespace standin;

namespace {
constexpr uint8_t kExpectedHeader[4] = {'4', 'H', 'K', 'H'};
// One decoder per handle, a flag for a decoded picture not yet taken, and the copy that
// record->picture points into, which stays valid until the next GetOneFrame or DestroyHandle.
struct Stream {
  PictureStream pictures{Codec::H264};
  bool ready = false;  // a picture waits for GetOneFrame
  std::vector<uint8_t> yvu;
};
}  // namespace

extern "C" {

int32_t HK_STD_CreateHandle(const uint8_t* header, int32_t length,
                                                                 int32_t bufferSize, MakerHandle* handle) {
  // The header must be 40 bytes, begin with "4HKH", have 0 at byte 39 and 5 at byte 36; otherwise
  // the handle is set to null and 0 is returned.
  const bool good = header && length == 40 && std::memcmp(header, kExpectedHeader, 4) == 0 && header[39] == 0 &&
                    header[36] == 5;
  Record("HK_STD_CreateHandle(%s, %d, 0x%x)", good ? "4HKH" : "bad header", length, bufferSize);
  if (!good || Control("fail-create")) {
    *handle = nullptr;
    return 0;
  }
  *handle = new Stream;
  return 1;
}

int32_t HK_STD_InputData(MakerHandle handle, const uint8_t* data,
                                                              int32_t size) {
  Record("HK_STD_InputData(%s, %d)", PointerText(data), size);
  auto* s = static_cast<Stream*>(handle);
  if (!data || size <= 0) {
    // With no data, the last decoded picture, if any, is offered again.
    s->ready = s->pictures.HasPicture();
    return 1;
  }
  // A failed decode clears the flag, so GetOneFrame then returns 0.
  s->ready = s->pictures.Decode(data, size);
  return 1;
}

#ifndef STANDIN_WITHOUT_DECODE
int32_t HK_STD_GetOneFrame(MakerHandle handle, HikFrameRecord* record) {
  auto* s = static_cast<Stream*>(handle);
  Record("HK_STD_GetOneFrame(%s)", s->ready ? "picture" : "none");
  if (!s->ready || Control("fail-decode")) return 0;
  // A picture is handed out once; a second call without new input returns 0.
  s->ready = false;
  // "no-picture" still uses up the waiting picture but fills in no record.
  if (Control("no-picture")) return 1;
  s->yvu.resize(size_t(s->pictures.PictureSize()));
  // Copies the planes Y, then V, then U.
  s->pictures.CopyPlanar(s->yvu.data(), true);
  record->hasPicture = 1;
  record->picture = s->yvu.data();
  record->width = s->pictures.Width();
  record->height = s->pictures.Height();
  record->size = s->pictures.PictureSize();
  return 1;
}
#endif

int32_t HK_STD_DestroyHandle(MakerHandle handle) {
  Record("HK_STD_DestroyHandle");
  delete static_cast<Stream*>(handle);
  return 1;
}

}  // extern "C"

// libMP4.so: the MP4_ entries of the stream decoder library "MP4.dll" over
// our own StreamDecoder, one per port. Recordings of kind DH are MPEG-4
// Part 2 elementary streams, which libavcodec decodes; the converter reads
// the file and feeds it here.
#include <array>

#include "openlibs/MP4/StreamDecoder.h"
#include "openlibs/core/OpenPlayerTypes.h"

namespace {
constexpr int32_t kPorts = 32;
struct Ports {
  Ports() {
    for (int32_t i = 0; i < kPorts; ++i) decoders[size_t(i)].SetPort(i);
  }
  std::array<openlibs::StreamDecoder, kPorts> decoders;
} gPorts;

openlibs::StreamDecoder* At(int32_t port) {
  return port >= 0 && port < kPorts ? &gPorts.decoders[size_t(port)] : nullptr;
}

template <typename F>
int32_t Call(int32_t port, F f) {
  openlibs::StreamDecoder* d = At(port);
  return d && f(*d) ? 1 : 0;
}
}  // namespace

extern "C" {
OPENLIBS_API int32_t MP4_Init(void) { return 1; }
// Pictures are drawn into the window when it is one with a picture surface,
// stretched to it, and reach the callback at their decoded size. The mode,
// size and flags are the maker's.
OPENLIBS_API int32_t MP4_Open(int32_t port, void* window, int32_t, int32_t, int32_t, int32_t rate, int32_t) {
  return Call(port, [&](openlibs::StreamDecoder& d) { return d.Open(rate, window); });
}
OPENLIBS_API int32_t MP4_Close(int32_t port) {
  return Call(port, [](openlibs::StreamDecoder& d) { d.Close(); return true; });
}
OPENLIBS_API int32_t MP4_Play(int32_t port) {
  return Call(port, [](openlibs::StreamDecoder& d) { return d.Play(); });
}
OPENLIBS_API int32_t MP4_AddBuffer(const uint8_t* data, int32_t count, int32_t port) {
  return Call(port, [&](openlibs::StreamDecoder& d) { return d.Add(data, count, 0); });
}
OPENLIBS_API int32_t MP4_AddBuffer_Wait(const uint8_t* data, int32_t count, int32_t port, int32_t waitMs) {
  return Call(port, [&](openlibs::StreamDecoder& d) { return d.Add(data, count, waitMs); });
}
OPENLIBS_API int32_t MP4_ResetBuffer(int32_t port) {
  return Call(port, [](openlibs::StreamDecoder& d) { d.ResetBuffer(); return true; });
}
OPENLIBS_API int32_t MP4_ReFindIframe(int32_t port) {
  return Call(port, [](openlibs::StreamDecoder& d) { d.FindKeyPicture(); return true; });
}
OPENLIBS_API int32_t MP4_Display_SetCallback(int32_t port, Mp4DisplayCallback callback) {
  return Call(port, [&](openlibs::StreamDecoder& d) { d.SetCallback(callback); return true; });
}
OPENLIBS_API int32_t MP4_Display_Pause(int32_t port, int32_t pause) {
  return Call(port, [&](openlibs::StreamDecoder& d) { d.SetPaused(pause != 0); return true; });
}
OPENLIBS_API int32_t MP4_ChangeFrame_Rate(int32_t port, int32_t rate) {
  return Call(port, [&](openlibs::StreamDecoder& d) { return d.SetRate(rate); });
}
OPENLIBS_API int32_t MP4_GetUnshownBytes(int32_t port) {
  openlibs::StreamDecoder* d = At(port);
  return d ? d->UnshownBytes() : 0;
}
// These streams carry no sound (a side reader extracts it); quality and
// thrown pictures are the maker decoder's trade-offs, accepted without effect.
OPENLIBS_API int32_t MP4_SoundOpen(int32_t port) { return At(port) ? 1 : 0; }
OPENLIBS_API int32_t MP4_SoundClose(int32_t port) { return At(port) ? 1 : 0; }
OPENLIBS_API int32_t MP4_SetQuality(int32_t port, int32_t) { return At(port) ? 1 : 0; }
OPENLIBS_API int32_t MP4_Throw_B_Frame(int32_t port, int32_t) { return At(port) ? 1 : 0; }
OPENLIBS_API int32_t MP4_Throw_PB_Frame(int32_t port, int32_t) { return At(port) ? 1 : 0; }
// The last picture drawn into the port's window, at its own size, as a 32-bit BMP.
OPENLIBS_API int32_t MP4_WriteBMP(int32_t port, const char* path) {
  return Call(port, [&](openlibs::StreamDecoder& d) { return d.WriteBmp(path); });
}
}

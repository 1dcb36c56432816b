// libPlayCtrl.so in stream mode: the host opens a port with the maker's
// 40-byte stream header and feeds the recording's bytes; the port decodes
// them (see openlibs/core/StreamPort.h). While the stream is open the
// library's other entries (Play, Stop, SetDecCallBack ...) reach the stream.
#include "openlibs/core/StreamPort.h"

namespace {
// Pictures and sound reach the host as in file mode.
constexpr openlibs::StreamOutput kStreamOutput{.chromaVFirst = true, .soundOnlyWhenSwitchedOn = true};

template <typename F>
int32_t OnStream(int32_t port, F f) {
  openlibs::StreamPort* p = openlibs::StreamPortAt(port);
  return p && f(*p) ? 1 : 0;
}
}  // namespace

extern "C" {

OPENLIBS_API int32_t PlayM4_OpenStream(int32_t port, uint8_t* header, uint32_t size, uint32_t bufferSize) {
  return OnStream(port, [&](openlibs::StreamPort& p) { return p.OpenStream(port, kStreamOutput, header, size, bufferSize); });
}
OPENLIBS_API int32_t PlayM4_CloseStream(int32_t port) {
  return OnStream(port, [](openlibs::StreamPort& p) { return p.CloseStream(); });
}
// 0 (realtime) or 1 (file): either way the port decodes as fast as it is fed.
OPENLIBS_API int32_t PlayM4_SetStreamOpenMode(int32_t port, uint32_t mode) {
  return OnStream(port, [&](openlibs::StreamPort& p) { return p.SetStreamOpenMode(mode); });
}
// 0 while the source buffer is full: the host tries again later.
OPENLIBS_API int32_t PlayM4_InputData(int32_t port, uint8_t* data, uint32_t size) {
  return OnStream(port, [&](openlibs::StreamPort& p) { return p.InputData(data, size); });
}
OPENLIBS_API int32_t PlayM4_ResetSourceBuffer(int32_t port) {
  return OnStream(port, [](openlibs::StreamPort& p) { return p.ResetSourceBuffer(); });
}
// Bytes not yet decoded. Asked while everything fed has been taken, it also
// tells the port that no more is coming now, so it finishes what it holds.
OPENLIBS_API uint32_t PlayM4_GetSourceBufferRemain(int32_t port) {
  openlibs::StreamPort* p = openlibs::StreamPortAt(port);
  return p ? p->SourceBufferRemain() : 0;
}

}  // extern "C"

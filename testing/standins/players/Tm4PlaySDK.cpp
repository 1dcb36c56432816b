// Stand-in of Tm4PlaySDK.dll (kind TM): the TM4KFILEPLAYER_ entries over the
// open libraries' core, for the 160-byte "TM4K" header and MPEG-4. Each
// instance plays on a core port of its own, from 1 up (the end message's
// wParam is that port, and the converter does not take 0 for the end). The
// library has no decode callback: every picture goes to the decoder module's
// render function (Tm4Decoder) with the handle the instance opened, and only
// the converter's capture detour takes it from there.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "converter/backends/JpTmRecords.h"
#include "openlibs/core/EntryTable.h"
#include "testing/standins/players/support/MakerPayloads.h"

using trelvix::TmPictureDescriptor;

extern "C" {
void* Tm4Dec_Open();
int32_t Tm4Dec_Render(void* handle, uint8_t* picture, const TmPictureDescriptor* descriptor, int32_t, int32_t);
}

namespace {

openlibs::PortTable ports{players::kTm};

struct Instance {
  int32_t port;
  std::string path;
};
std::mutex instancesLock;
bool portTaken[openlibs::kPortCount];
std::atomic<void*> decoders[openlibs::kPortCount];

void Decoded(int32_t port, uint8_t* buffer, int32_t, OpenFrameInfo* info, int32_t, int32_t) {
  if (info->frameType != 3) return;
  const TmPictureDescriptor descriptor{{0, 0}, info->width, info->height};
  Tm4Dec_Render(decoders[port].load(), buffer, &descriptor, 0, 0);
}

template <typename F>
int32_t OnPort(void* instance, F f) {
  return instance ? ports.Call(static_cast<Instance*>(instance)->port, f) : 0;
}

}  // namespace

extern "C" {
OPENLIBS_API void* TM4KFILEPLAYER_CreateInstance() {
  std::lock_guard lock(instancesLock);
  for (int32_t port = 1; port < openlibs::kPortCount; ++port)
    if (!portTaken[port]) {
      portTaken[port] = true;
      return new Instance{port, {}};
    }
  return nullptr;
}
OPENLIBS_API int32_t TM4KFILEPLAYER_ReleaseInstance(void** instance) {
  if (!instance || !*instance) return 0;
  auto* i = static_cast<Instance*>(*instance);
  ports.At(i->port)->CloseFile();
  {
    std::lock_guard lock(instancesLock);
    portTaken[i->port] = false;
  }
  delete i;
  *instance = nullptr;
  return 1;
}
OPENLIBS_API int32_t TM4KFILEPLAYER_OpenTM4File(void* instance, const char* path, void*, void* notifyWindow,
                                               uint32_t notifyMessage) {
  if (!instance || !path) return 0;
  auto* i = static_cast<Instance*>(instance);
  decoders[i->port].store(Tm4Dec_Open());
  i->path = path;
  return OnPort(instance, [&](openlibs::PlayerPort& p) {
    return p.SetEndMessage(notifyWindow, notifyMessage) && p.SetDecodeCallback(&Decoded) && p.OpenFile(path);
  });
}
OPENLIBS_API int32_t TM4KFILEPLAYER_CloseTM4File(void* instance) {
  return OnPort(instance, [](openlibs::PlayerPort& p) { return p.CloseFile(); });
}
// The file's first 160 bytes: the length in ms is its seventh word.
OPENLIBS_API int32_t TM4KFILEPLAYER_GetFileHead(void* instance, uint8_t* head) {
  if (!instance || !head) return 0;
  FILE* file = std::fopen(static_cast<Instance*>(instance)->path.c_str(), "rb");
  if (!file) return 0;
  const size_t got = std::fread(head, 1, size_t(trelvix::kTmFileHeadSize), file);
  std::fclose(file);
  return got == size_t(trelvix::kTmFileHeadSize) ? 1 : 0;
}
// The core indexes the recording at open: it can seek as soon as it is open.
OPENLIBS_API int32_t TM4KFILEPLAYER_CanSeekFrameMS(void* instance) {
  return OnPort(instance, [](openlibs::PlayerPort& p) { return p.TotalFrames() > 0; });
}
OPENLIBS_API uint32_t TM4KFILEPLAYER_GetLengthMilliSeconds(void* instance) {
  return instance ? uint32_t(ports.At(static_cast<Instance*>(instance)->port)->DurationMs()) : 0;
}
OPENLIBS_API int32_t TM4KFILEPLAYER_GetFrameCount(void* instance) {
  return instance ? ports.At(static_cast<Instance*>(instance)->port)->TotalFrames() : 0;
}
OPENLIBS_API int32_t TM4KFILEPLAYER_Play(void* instance) {
  return OnPort(instance, [](openlibs::PlayerPort& p) { return p.Play(); });
}
OPENLIBS_API int32_t TM4KFILEPLAYER_Stop(void* instance) {
  return OnPort(instance, [](openlibs::PlayerPort& p) { return p.Stop(); });
}
OPENLIBS_API int32_t TM4KFILEPLAYER_Pause(void* instance) {
  return OnPort(instance, [](openlibs::PlayerPort& p) { return p.Pause(true); });
}
OPENLIBS_API int32_t TM4KFILEPLAYER_SetVolume(void* instance, int32_t volume) {
  return OnPort(instance, [&](openlibs::PlayerPort& p) { return p.SetVolume(volume); });
}
OPENLIBS_API int32_t TM4KFILEPLAYER_Listen(void* instance, int32_t on) {
  return OnPort(instance, [&](openlibs::PlayerPort& p) { return p.SetSound(on != 0); });
}
OPENLIBS_API int32_t TM4KFILEPLAYER_UpdateBounds(void* instance) {
  return OnPort(instance, [](openlibs::PlayerPort& p) { return p.Refresh(); });
}
OPENLIBS_API int32_t TM4KFILEPLAYER_SeekFrame(void* instance, int32_t frame) {
  return OnPort(instance, [&](openlibs::PlayerPort& p) { return p.SeekFrame(frame); });
}
OPENLIBS_API int32_t TM4KFILEPLAYER_SeekFile(void* instance, int32_t seconds) {
  return OnPort(instance, [&](openlibs::PlayerPort& p) {
    return p.DurationMs() > 0 && p.SeekPosition(float(double(seconds) * 1000.0 / double(p.DurationMs())));
  });
}
// Pictures already go out as fast as they are taken: any speed is accepted.
OPENLIBS_API int32_t TM4KFILEPLAYER_SetMultiplePlay(void* instance, int32_t) { return instance ? 1 : 0; }
OPENLIBS_API int32_t TM4KFILEPLAYER_MultiplePlay(void* instance, double factor) {
  return instance && factor > 0.0 ? 1 : 0;
}
}

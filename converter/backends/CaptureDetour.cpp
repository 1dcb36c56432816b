/*
 * Keeps, per library handle, a pair of detours over its imports of the TM decoder's open and
 * render functions, plus one process-wide use count, all under captureLock. Acquire publishes the
 * real functions in atomics before patching, so OpenAndRemember and RenderOrCapture run on library
 * threads without taking the lock. OpenAndRemember records each handle the real open returns.
 * SetCapture picks the handle whose pictures RenderOrCapture diverts to the registered
 * DecodeCallback; other handles, and calls with no callback or descriptor, reach the real render.
 */
#include "converter/backends/CaptureDetour.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "converter/backends/CodeDetour.h"
#include "converter/backends/FrameAdapters.h"
#include "converter/backends/JpTmRecords.h"

namespace trelvix {

namespace {

// uses counts the Acquire calls for this library; the entry, and with it both detours, lives until
// that count returns to 0.
struct PatchedLibrary {
  void* library;
  std::unique_ptr<CodeDetour> open;
  std::unique_ptr<CodeDetour> render;
  int32_t uses;
};

// Guards the bookkeeping; the replacements read only the atomics.
std::mutex captureLock;
std::vector<PatchedLibrary> patched;
int32_t useCount = 0;

// The functions the library reached before; kept after removal, because a
// library thread may still be inside a replacement.
std::atomic<TmDecoderOpen> realOpen{nullptr};
std::atomic<TmDecoderRender> realRender{nullptr};

std::atomic<void*> lastCreated{nullptr};
std::atomic<void*> captureHandle{nullptr};
std::atomic<int32_t> capturePort{0};

constexpr int32_t kCapturedFrameRate = 25;

void* OpenAndRemember() {
  void* handle = realOpen.load(std::memory_order_acquire)();
  lastCreated.store(handle);
  return handle;
}

int32_t RenderOrCapture(void* handle, uint8_t* picture, const TmPictureDescriptor* descriptor, int32_t reserved1,
                        int32_t reserved2) {
  const DecodeCallback callback = RegisteredDecodeCallback();
  if (handle != nullptr && handle == captureHandle.load() && callback && descriptor) {
    const int32_t w = descriptor->width, h = descriptor->height;
    FrameInfo info{w, h, 0, frametypes::kPlanarI420, kCapturedFrameRate};
    // The size is that of an I420 picture: a full Y plane plus two quarter-size chroma planes,
    // e.g. 640x480 gives 307200 + 153600 = 460800 bytes. The real render is then never called for
    // this picture, and 1 is returned instead of its result.
    callback(capturePort.load(), picture, w * h + (w * h) / 2, &info, 0, 0);
    return 1;
  }
  return realRender.load(std::memory_order_acquire)(handle, picture, descriptor, reserved1, reserved2);
}

}  // namespace

bool CaptureDetour::Acquire(void* library) {
  std::lock_guard lock(captureLock);
  ++useCount;
  for (PatchedLibrary& p : patched)
    if (p.library == library) {
      ++p.uses;
      return p.open->Installed();
    }
  PatchedLibrary p{library, std::make_unique<CodeDetour>(), std::make_unique<CodeDetour>(), 1};
  bool installed = p.open->Find(library, kTmDecoderOpen) && p.render->Find(library, kTmDecoderRender);
  if (installed) {
    // Published before the patch: a library thread may enter a replacement at once.
    realOpen.store(reinterpret_cast<TmDecoderOpen>(p.open->Original()));
    realRender.store(reinterpret_cast<TmDecoderRender>(p.render->Original()));
    installed = p.open->Patch(reinterpret_cast<void*>(&OpenAndRemember)) &&
                p.render->Patch(reinterpret_cast<void*>(&RenderOrCapture));
    // Restoring open as well means neither import stays patched; the entry is kept either way, so
    // a later Acquire of the same library only counts a use and reports whether open is installed.
    if (!installed) p.open->Remove();
  }
  patched.push_back(std::move(p));
  return installed;
}

void CaptureDetour::Release(void* library) {
  std::lock_guard lock(captureLock);
  for (auto it = patched.begin(); it != patched.end(); ++it) {
    if (it->library != library) continue;
    if (--it->uses == 0) patched.erase(it);  // the detours restore both imports
    // A library that was never acquired is ignored and leaves useCount unchanged.
    if (useCount > 0) --useCount;
    return;
  }
}

bool CaptureDetour::Installed() {
  std::lock_guard lock(captureLock);
  return useCount > 0;
}

int32_t CaptureDetour::UseCount() {
  std::lock_guard lock(captureLock);
  return useCount;
}

void* CaptureDetour::LastCreatedHandle() { return lastCreated.load(); }

void CaptureDetour::SetCapture(int32_t port, void* handle) {
  capturePort.store(port);
  captureHandle.store(handle);
}

}  // namespace trelvix

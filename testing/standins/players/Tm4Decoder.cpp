// Stand-in of the TM library's decoder module: hands out decoder handles and
// takes the pictures the TM library renders. Rendering only counts them; a
// test reads back what the last render received.
#include <atomic>
#include <cstdint>

#include "converter/backends/JpTmRecords.h"

using trelvix::TmPictureDescriptor;

namespace {
std::atomic<intptr_t> nextHandle{0x100};
std::atomic<void*> lastHandle{nullptr};
std::atomic<int32_t> renderedCount{0};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* Tm4Dec_Open() {
  return reinterpret_cast<void*>(nextHandle.fetch_add(0x10));
}

__attribute__((visibility("default"))) int32_t Tm4Dec_Render(void* handle, uint8_t*, const TmPictureDescriptor*,
                                                             int32_t, int32_t) {
  lastHandle.store(handle);
  renderedCount.fetch_add(1);
  return 2;  // what the stand-in's own rendering answers; a captured picture answers 1
}

// For tests: how many pictures the decoder itself received, and whose was last.
__attribute__((visibility("default"))) int32_t Tm4Dec_RenderedCount(void** lastRenderedHandle) {
  if (lastRenderedHandle) *lastRenderedHandle = lastHandle.load();
  return renderedCount.load();
}

}  // extern "C"

// A library that reads the clock and renders through the TM decoder module,
// each through its own imports, as the libraries the detours redirect do.
#include <time.h>

#include <cstdint>

#include "converter/backends/JpTmRecords.h"

extern "C" {
void* Tm4Dec_Open();
int32_t Tm4Dec_Render(void* handle, uint8_t* picture, const trelvix::TmPictureDescriptor* descriptor, int32_t,
                      int32_t);

__attribute__((visibility("default"))) int64_t FakeDetoured_ClockNanos(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

__attribute__((visibility("default"))) void* FakeDetoured_OpenDecoder() { return Tm4Dec_Open(); }

__attribute__((visibility("default"))) int32_t FakeDetoured_Render(void* handle, uint8_t* picture,
                                                                   const trelvix::TmPictureDescriptor* descriptor) {
  return Tm4Dec_Render(handle, picture, descriptor, 0, 0);
}
}

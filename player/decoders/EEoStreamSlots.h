#pragma once
// The 16 stream slots of EEoPlaySdk.dll, shared by every port of the process.
// The library numbers its streams itself, so each binding holds one slot for
// its lifetime. The library is loaded (and PlayInit run) when the first slot
// is taken and unloaded when the last one is freed.
#include <cstdint>

#include "platform/Module.h"

namespace quorbel {

class EEoStreamSlots {
 public:
  static constexpr int32_t kSlots = 16;
  static constexpr int32_t kNoSlot = -1;

  // The lowest free slot, or kNoSlot when all are taken. module: the loaded
  // library (null when it is missing), valid until the slot is released.
  static int32_t Take(platform::ModuleHandle& module);
  static void Release(int32_t slot);
  static int32_t TakenCount();
};

}  // namespace quorbel

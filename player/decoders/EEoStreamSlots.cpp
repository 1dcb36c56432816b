/*
 * Keeps one process-wide table of 16 slots under a mutex, counting the taken slots and holding the
 * library module while any slot is taken. Take loads and initialises the library for the first
 * slot and hands out the lowest free index. Release frees a slot and unloads the library when the
 * count returns to zero.
 */
#include "player/decoders/EEoStreamSlots.h"

#include <mutex>

#include "player/decoders/MakerDecoderEntries.h"

namespace quorbel {
namespace {

struct SlotTable {
  std::mutex lock;
  bool taken[EEoStreamSlots::kSlots] = {};
  int32_t count = 0;
  platform::ModuleHandle module = nullptr;
};

SlotTable& Table() {
  static SlotTable table;
  return table;
}

}  // namespace

int32_t EEoStreamSlots::Take(platform::ModuleHandle& module) {
  SlotTable& t = Table();
  std::lock_guard guard(t.lock);
  module = nullptr;
  // When the table is full, the caller gets no slot and a null module.
  if (t.count == kSlots) return kNoSlot;
  // If the load fails, a slot is still handed out with a null module. Later takes do not retry the
  // load while slots remain held.
  if (t.count == 0 && !t.module) {
    t.module = platform::LoadModule("EEoPlaySdk.dll");
    if (auto init = reinterpret_cast<EEoPlayInit>(platform::ResolveEntry(t.module, "PlayInit"))) init();
  }
  int32_t slot = 0;
  while (t.taken[slot]) ++slot;
  t.taken[slot] = true;
  ++t.count;
  module = t.module;
  return slot;
}

void EEoStreamSlots::Release(int32_t slot) {
  SlotTable& t = Table();
  std::lock_guard guard(t.lock);
  // Out-of-range, already free, or repeated releases are ignored, so releasing kNoSlot does
  // nothing.
  if (slot < 0 || slot >= kSlots || !t.taken[slot] || t.count <= 0) return;
  t.taken[slot] = false;
  if (--t.count == 0) {
    platform::FreeModule(t.module);
    t.module = nullptr;
  }
}

int32_t EEoStreamSlots::TakenCount() {
  SlotTable& t = Table();
  std::lock_guard guard(t.lock);
  return t.count;
}

}  // namespace quorbel

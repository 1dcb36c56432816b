#pragma once
// Captures the pictures of the TM library, which has no decode callback: its
// imports of the decoder module's open and render functions (JpTmRecords.h)
// are redirected (CodeDetour). The open replacement remembers the handle it
// returned last; the render replacement hands the pictures of the capture
// handle to the registered DecodeCallback instead of the decoder, and passes
// every other handle's pictures on unchanged.
//
// Both imports are patched and restored together, with one use count shared
// by every back end.
#include <cstdint>

namespace trelvix {

class CaptureDetour {
 public:
  // Raises the use count; patches both imports of `library` unless they are
  // patched already. False when either import is missing (then neither is
  // patched; the use still counts).
  static bool Acquire(void* library);
  static void Release(void* library);
  static bool Installed();
  static int32_t UseCount();

  // The handle the decoder's open function returned last.
  static void* LastCreatedHandle();
  // Pictures of `handle` go to the registered callback as `port`'s; a null
  // handle captures nothing.
  static void SetCapture(int32_t port, void* handle);
};

// One back end's use of the detour, as ClockDetourUse.
class CaptureDetourUse {
 public:
  CaptureDetourUse() = default;
  ~CaptureDetourUse() { Drop(); }
  CaptureDetourUse(const CaptureDetourUse&) = delete;
  CaptureDetourUse& operator=(const CaptureDetourUse&) = delete;
  void Take(void* library) {
    if (library_ || !library) return;
    CaptureDetour::Acquire(library);
    library_ = library;
  }
  void Drop() {
    if (library_) CaptureDetour::Release(library_);
    library_ = nullptr;
  }

 private:
  void* library_ = nullptr;
};

}  // namespace trelvix

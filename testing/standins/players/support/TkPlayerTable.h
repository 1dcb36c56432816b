#pragma once
// The players of a TK library stand-in: CreatePlayer hands out one of the
// core's ports under a handle of its own, which every other entry takes in
// place of a port (a caller that passed its own port number would miss).
#include <array>
#include <atomic>
#include <cstdint>

#include "openlibs/core/PortTable.h"

namespace players {

class TkPlayerTable {
 public:
  static constexpr int32_t kFirstHandle = 0x100;

  explicit TkPlayerTable(const openlibs::LibraryFlavour& flavour) : ports_(flavour) {}

  // A free player's handle, or -1 when all are taken.
  int32_t Create() {
    for (int32_t port = 0; port < openlibs::kPortCount; ++port)
      if (!used_[size_t(port)].exchange(true)) return port + kFirstHandle;
    return -1;
  }
  void Release(int32_t handle) {
    if (openlibs::PlayerPort* p = Find(handle)) {
      p->CloseFile();
      p->SetDecodeCallback(nullptr);
      p->SetSound(false);  // the next player made on this port starts silent
      used_[size_t(handle - kFirstHandle)] = false;
    }
  }
  // The player behind a handle that Create gave and Release did not take back.
  openlibs::PlayerPort* Find(int32_t handle) {
    const int32_t port = handle - kFirstHandle;
    return port >= 0 && port < openlibs::kPortCount && used_[size_t(port)].load() ? ports_.At(port) : nullptr;
  }
  static int32_t HandleOf(int32_t port) { return port + kFirstHandle; }

  template <typename F>
  int32_t Call(int32_t handle, F f) {
    openlibs::PlayerPort* p = Find(handle);
    return p && f(*p) ? 1 : 0;
  }
  template <typename T, typename F>
  T Query(int32_t handle, T none, F f) {
    openlibs::PlayerPort* p = Find(handle);
    return p ? f(*p) : none;
  }

 private:
  openlibs::PortTable ports_;
  std::array<std::atomic<bool>, openlibs::kPortCount> used_{};
};

}  // namespace players

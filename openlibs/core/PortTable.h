#pragma once
// The ports of one open library. Each entry table turns its C entries into
// calls of the port they name; a port outside the table answers 0. A library
// whose callers expect another frame record registers its own decode
// callback on the port (At(port)->SetDecodeCallback) and translates there:
// the port's number comes with every frame. While a port's stream is open
// (stream mode) its calls go to that stream port.
#include <array>
#include <cstdint>
#include <type_traits>

#include "openlibs/core/PlayerPort.h"
#include "openlibs/core/StreamPort.h"

namespace openlibs {

class PortTable {
 public:
  explicit PortTable(const LibraryFlavour& flavour) {
    for (int32_t i = 0; i < kPortCount; ++i) ports_[size_t(i)].Init(i, &flavour);
  }
  PlayerPort* At(int32_t port) {
    return port >= 0 && port < kPortCount ? &ports_[size_t(port)] : nullptr;
  }
  // 1 when the port exists and f(port) succeeded, else 0.
  template <typename F>
  int32_t Call(int32_t port, F f) {
    if constexpr (std::is_invocable_v<F, StreamPort&>)
      if (StreamPort* s = ActiveStreamPort(port)) return f(*s) ? 1 : 0;
    PlayerPort* p = At(port);
    return p && f(*p) ? 1 : 0;
  }
  template <typename T, typename F>
  T Query(int32_t port, T none, F f) {
    if constexpr (std::is_invocable_v<F, StreamPort&>)
      if (StreamPort* s = ActiveStreamPort(port)) return f(*s);
    PlayerPort* p = At(port);
    return p ? f(*p) : none;
  }

 private:
  std::array<PlayerPort, kPortCount> ports_;
};

}  // namespace openlibs

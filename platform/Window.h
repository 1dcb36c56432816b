#pragma once
// Process-wide window registry. A window handle is an opaque value issued
// here; IsWindow is a look-up, so a stale or garbage handle is rejected and
// never dereferenced.
#include <cstdint>
#include <memory>

namespace platform {

using WindowHandle = void*;

struct Message {
  uint32_t id = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Receives the messages of one window.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Asynchronous, first in first out.
  virtual void Post(const Message& message) = 0;
  // Drops every queued message with this number.
  virtual void RemoveQueued(uint32_t id) = 0;
  // Synchronous: handled before it returns.
  virtual intptr_t Send(const Message& message) = 0;
};

// The drawing area of a window: a 32-bit picture (B, G, R, unused per pixel)
// shown stretched to the client area.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual void ClientSize(int& width, int& height) = 0;
  virtual void Present(const uint8_t* bgrx, int width, int height, int stride) = 0;
};

WindowHandle RegisterWindow(std::shared_ptr<MessageSink> sink, std::shared_ptr<Surface> surface = nullptr);
void UnregisterWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

bool PostMessage(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam);
intptr_t SendMessage(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam);
void RemoveQueuedMessages(WindowHandle window, uint32_t id);
// The surface of a window, kept alive while the caller holds it; null when
// the window is gone or has none.
std::shared_ptr<Surface> WindowSurface(WindowHandle window);

}  // namespace platform

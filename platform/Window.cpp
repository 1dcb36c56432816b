#include "platform/Window.h"

#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct WindowEntry {
  std::shared_ptr<MessageSink> sink;
  std::shared_ptr<Surface> surface;
};

std::mutex gMutex;
std::unordered_map<uintptr_t, WindowEntry> gWindows;
uintptr_t gNextHandle = 0x10000;

// Copies the entry out so that sinks run without the registry lock held and
// stay alive for the call even if the window is unregistered meanwhile.
bool Lookup(WindowHandle window, WindowEntry& entry) {
  std::lock_guard lock(gMutex);
  auto it = gWindows.find(reinterpret_cast<uintptr_t>(window));
  if (it == gWindows.end()) return false;
  entry = it->second;
  return true;
}

}  // namespace

WindowHandle RegisterWindow(std::shared_ptr<MessageSink> sink, std::shared_ptr<Surface> surface) {
  std::lock_guard lock(gMutex);
  gNextHandle += 0x10;  // never reused, so a stale handle never names a new window
  gWindows[gNextHandle] = WindowEntry{std::move(sink), std::move(surface)};
  return reinterpret_cast<WindowHandle>(gNextHandle);
}

void UnregisterWindow(WindowHandle window) {
  WindowEntry dropped;
  std::lock_guard lock(gMutex);
  auto it = gWindows.find(reinterpret_cast<uintptr_t>(window));
  if (it == gWindows.end()) return;
  dropped = std::move(it->second);
  gWindows.erase(it);
}

bool IsWindow(WindowHandle window) {
  std::lock_guard lock(gMutex);
  return gWindows.count(reinterpret_cast<uintptr_t>(window)) != 0;
}

bool PostMessage(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) {
  WindowEntry entry;
  if (!Lookup(window, entry) || !entry.sink) return false;
  entry.sink->Post(Message{id, wParam, lParam});
  return true;
}

intptr_t SendMessage(WindowHandle window, uint32_t id, uintptr_t wParam, intptr_t lParam) {
  WindowEntry entry;
  if (!Lookup(window, entry) || !entry.sink) return 0;
  return entry.sink->Send(Message{id, wParam, lParam});
}

void RemoveQueuedMessages(WindowHandle window, uint32_t id) {
  WindowEntry entry;
  if (Lookup(window, entry) && entry.sink) entry.sink->RemoveQueued(id);
}

std::shared_ptr<Surface> WindowSurface(WindowHandle window) {
  WindowEntry entry;
  if (!Lookup(window, entry)) return nullptr;
  return entry.surface;
}

}  // namespace platform

#include "converter/engine/IntakeThread.h"

#include <cstring>
#include <utility>


namespace trelvix {
namespace {

// The instance the plain callback serves. Guarded by gActiveLock so that an
// instance is never destroyed while the callback uses it.
std::mutex gActiveLock;
IntakeThread* gActive = nullptr;

}  // namespace

IntakeThread::IntakeThread(Sink sink) : sink_(std::move(sink)) {
  thread_ = std::thread([this] { Run(); });
  std::lock_guard lock(gActiveLock);
  gActive = this;
}

IntakeThread::~IntakeThread() {
  {
    std::lock_guard lock(gActiveLock);
    if (gActive == this) gActive = nullptr;
  }
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void IntakeThread::OnDecodedFrame(int32_t, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t, int32_t) {
  if (info == nullptr) return;
  std::lock_guard lock(gActiveLock);
  if (gActive != nullptr) gActive->Push(buffer, size, *info);
}

void IntakeThread::Push(const uint8_t* buffer, int32_t size, const FrameInfo& info) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return count_ < kDepth || quit_; });
  if (quit_) return;
  Slot& slot = slots_[(head_ + count_) % kDepth];
  slot.info = info;
  slot.hasBuffer = buffer != nullptr;
  slot.size = size;
  const size_t bytes = buffer != nullptr && size > 0 ? size_t(size) : 0;
  if (slot.data.size() < bytes) slot.data.resize(bytes);
  if (bytes > 0) std::memcpy(slot.data.data(), buffer, bytes);
  ++count_;
  lock.unlock();
  changed_.notify_all();
}

void IntakeThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return count_ > 0 || quit_; });
    if (count_ == 0) return;  // quit with nothing left
    Slot& slot = slots_[head_];
    // The slot stays counted while the engine works on it, so that the
    // library cannot fill it and Drain waits for it.
    lock.unlock();
    sink_(slot.hasBuffer ? slot.data.data() : nullptr, slot.size, &slot.info);
    lock.lock();
    head_ = (head_ + 1) % kDepth;
    --count_;
    changed_.notify_all();
  }
}

void IntakeThread::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return count_ == 0 || quit_; });
}

}  // namespace trelvix

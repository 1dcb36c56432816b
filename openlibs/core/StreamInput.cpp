/*
 * Guards one byte buffer with a mutex and a condition variable that every change notifies. The
 * host side calls Open, Fits, Put, Reset and Remain; the decoding thread calls WaitForData, then
 * BeginSession, Read until it returns 0, and EndSession. resets_ counts Open and Reset calls, and
 * a session keeps the count it began with, so a later reset makes Read return 0 and Current false.
 */
#include "openlibs/core/StreamInput.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace openlibs {

// Bumps resets_ like Reset, so a session still running ends too.
void StreamInput::Open(size_t capacity) {
  std::lock_guard guard(lock_);
  bytes_.clear();
  start_ = 0;
  capacity_ = capacity;
  ++resets_;
  finishing_ = false;
  changed_.notify_all();
}

bool StreamInput::Fits(size_t size) {
  std::lock_guard guard(lock_);
  // The min keeps the unsigned subtraction from wrapping when more than capacity is buffered (Put
  // itself never checks): capacity 100 with 120 buffered leaves room 0.
  return size <= capacity_ - std::min(capacity_, Buffered());
}

void StreamInput::Put(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  std::lock_guard guard(lock_);
  // Read bytes are dropped only here, once they make up at least half the vector: size 1000 with
  // start_ 600 erases 600 and rebases start_ to 0.
  if (start_ > 0 && start_ >= bytes_.size() / 2) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + long(start_));
    start_ = 0;
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  finishing_ = false;
  changed_.notify_all();
}

void StreamInput::Reset() {
  std::lock_guard guard(lock_);
  bytes_.clear();
  start_ = 0;
  ++resets_;
  changed_.notify_all();
}

uint32_t StreamInput::Remain() {
  std::lock_guard guard(lock_);
  // Asking while empty is what tells the session no more input is coming; Read then returns 0 once
  // the buffer drains.
  if (inSession_ && Buffered() == 0 && !finishing_) {
    finishing_ = true;
    changed_.notify_all();
  }
  // While a session runs the answer is at least 1: held 5000 gives 5000, held 0 gives 1, and 0
  // appears only after EndSession.
  const uint64_t remain = Buffered() + (inSession_ ? std::max<uint64_t>(heldBySession_, 1) : 0);
  return uint32_t(std::min<uint64_t>(remain, std::numeric_limits<uint32_t>::max()));
}

void StreamInput::Interrupt(bool interrupted) {
  std::lock_guard guard(lock_);
  interrupted_ = interrupted;
  changed_.notify_all();
}

bool StreamInput::WaitForData() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return interrupted_ || Buffered() > 0; });
  return !interrupted_;
}

uint64_t StreamInput::BeginSession() {
  std::lock_guard guard(lock_);
  inSession_ = true;
  finishing_ = false;
  heldBySession_ = 0;
  sessionResets_ = resets_;
  return sessionResets_;
}

void StreamInput::EndSession() {
  std::lock_guard guard(lock_);
  inSession_ = false;
  finishing_ = false;
  heldBySession_ = 0;
  changed_.notify_all();
}

bool StreamInput::Current(uint64_t session) {
  std::lock_guard guard(lock_);
  return resets_ == session;
}

int StreamInput::Read(uint8_t* buffer, int size) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] {
    return interrupted_ || resets_ != sessionResets_ || Buffered() > 0 || finishing_;
  });
  // An empty buffer is reached past the wait only when finishing_ is set, which ends the session.
  if (interrupted_ || resets_ != sessionResets_ || Buffered() == 0) return 0;
  const size_t take = std::min(Buffered(), size_t(std::max(0, size)));
  std::memcpy(buffer, bytes_.data() + start_, take);
  start_ += take;
  heldBySession_ += take;
  return int(take);
}

}  // namespace openlibs

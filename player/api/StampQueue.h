#pragma once
// Stamps of the frames handed to a decoder whose pictures have not come out
// yet. A decoder that reorders (B-frames) hands pictures out in display
// order, later than their frames went in, so each picture takes the smallest
// stamp waiting: recordings stamp frames in the order they are stored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorbel {

class StampQueue {
 public:
  // More than any decoder holds back (H.264 allows 16); bounds the queue
  // when a decoder yields no pictures at all.
  static constexpr size_t kMaxWaiting = 32;

  StampQueue() { waiting_.reserve(kMaxWaiting + 1); }

  void Push(uint32_t stamp) {
    latest_ = stamp;
    waiting_.insert(std::upper_bound(waiting_.begin(), waiting_.end(), stamp), stamp);
    KeepLatest(kMaxWaiting);
  }
  // Frames that gave no picture (damaged, or before the first key frame)
  // leave their stamps behind; a decoder that can hold back `held` pictures
  // has at most held + 1 stamps waiting when a picture comes out.
  void KeepLatest(size_t count) {
    if (waiting_.size() > count) waiting_.erase(waiting_.begin(), waiting_.end() - ptrdiff_t(count));
  }
  // The smallest waiting stamp; the last one pushed when none waits.
  uint32_t TakeOldest() {
    if (waiting_.empty()) return latest_;
    const uint32_t stamp = waiting_.front();
    waiting_.erase(waiting_.begin());
    return stamp;
  }
  void Clear() {
    waiting_.clear();
    latest_ = 0;
  }

 private:
  std::vector<uint32_t> waiting_;  // ascending
  uint32_t latest_ = 0;
};

}  // namespace quorbel

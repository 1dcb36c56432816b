// The hand-over of decoded frames from the library's thread to the intake's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "converter/engine/IntakeThread.h"

using namespace trelvix;
using namespace std::chrono_literals;

namespace {

// Sends frame n: n + 1 bytes of value n, stamp n, through the plain callback
// as a library does.
void Deliver(int n) {
  std::vector<uint8_t> bytes(size_t(n) + 1, uint8_t(n));
  FrameInfo info{16, 16, n, 3, 25};
  IntakeThread::OnDecodedFrame(0, bytes.data(), int32_t(bytes.size()), &info, 0, 0);
  bytes.assign(bytes.size(), 0xEE);  // the library reuses its buffer at once
}

// A gate the sink waits at until the test opens it.
struct Gate {
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return open; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
};

}  // namespace

TEST(IntakeThread, EveryFrameArrivesInOrderWithItsOwnBytes) {
  std::vector<int> stamps;
  std::atomic<int> wrong{0};
  IntakeThread intake([&](uint8_t* buffer, int32_t size, FrameInfo* info) {
    stamps.push_back(info->stamp);
    if (size != info->stamp + 1) ++wrong;
    for (int32_t i = 0; i < size; ++i)
      if (buffer[i] != uint8_t(info->stamp)) ++wrong;
    if (info->stamp % 7 == 0) std::this_thread::sleep_for(1ms);  // a slow picture now and then
  });
  std::thread library([] {
    for (int n = 0; n < 200; ++n) Deliver(n);
  });
  library.join();
  intake.Drain();
  ASSERT_EQ(stamps.size(), 200u);
  for (int n = 0; n < 200; ++n) EXPECT_EQ(stamps[size_t(n)], n);
  EXPECT_EQ(wrong.load(), 0);

  // A sound block without a buffer passes as one.
  bool sawNull = false;
  IntakeThread second([&](uint8_t* buffer, int32_t, FrameInfo*) { sawNull = buffer == nullptr; });
  FrameInfo sound{0, 0, 0, 101, 8000};
  IntakeThread::OnDecodedFrame(0, nullptr, 0, &sound, 0, 0);
  second.Drain();
  EXPECT_TRUE(sawNull);
}

TEST(IntakeThread, TheLibraryWaitsWhenEverySlotIsFullAndDrainWaitsForTheLast) {
  Gate gate;
  std::atomic<int> handled{0};
  IntakeThread intake([&](uint8_t*, int32_t, FrameInfo*) {
    gate.Pass();
    ++handled;
  });
  std::atomic<int> delivered{0};
  std::thread library([&] {
    for (int n = 0; n < int(IntakeThread::kDepth) + 2; ++n) {
      Deliver(n);
      ++delivered;
    }
  });
  // One frame in the sink, kDepth - 1 waiting: the library is held at the next.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (delivered.load() < int(IntakeThread::kDepth) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(delivered.load(), int(IntakeThread::kDepth));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(delivered.load(), int(IntakeThread::kDepth));
  EXPECT_EQ(handled.load(), 0);

  std::atomic<bool> drained{false};
  std::thread drainer([&] {
    library.join();
    intake.Drain();
    drained = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(drained.load());
  gate.Open();
  drainer.join();
  EXPECT_EQ(handled.load(), int(IntakeThread::kDepth) + 2);
}

#pragma once
// A converter thread between the playback library and the frame intake: the
// library's decode callback copies each picture or sound block into one of a
// few reused slots and returns, and this thread hands them, in order, to the
// engine's OnDecodedFrame. The library decodes the next picture while the
// previous one is scaled, compressed and written, so a conversion uses two
// cores instead of one. When every slot is full the library's thread waits,
// so it never runs more than kDepth frames ahead of the intake.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "converter/backends/DecodeCallback.h"

namespace trelvix {

class IntakeThread {
 public:
  static constexpr size_t kDepth = 2;

  // Receives each frame on the thread: buffer (null when the library gave
  // none), size, and the frame's record; both may be changed in place.
  using Sink = std::function<void(uint8_t* buffer, int32_t size, FrameInfo* info)>;

  // Starts the thread; frames go to `sink` (the engine's OnDecodedFrame).
  // The latest instance serves the decode callback below.
  explicit IntakeThread(Sink sink);
  ~IntakeThread();
  IntakeThread(const IntakeThread&) = delete;
  IntakeThread& operator=(const IntakeThread&) = delete;

  // The decode callback to register with the playback library. Frames that
  // arrive while no IntakeThread exists are dropped.
  static void OnDecodedFrame(int32_t port, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t reserved1,
                             int32_t reserved2);

  // Returns once every frame handed over so far has been through the engine.
  void Drain();

 private:
  struct Slot {
    std::vector<uint8_t> data;  // grows to the largest frame, then reused
    int32_t size = 0;
    bool hasBuffer = false;
    FrameInfo info;
  };

  void Push(const uint8_t* buffer, int32_t size, const FrameInfo& info);
  void Run();

  Sink sink_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Slot slots_[kDepth];
  size_t head_ = 0;   // next slot the thread takes
  size_t count_ = 0;  // filled slots, the one being handed over included
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace trelvix

#pragma once
// Small stand-ins for a port's parts: a reader of a trivial recording layout,
// a decoder that turns each frame into a picture naming the frame, and a
// window output that records what it is given. Tests build ports with them
// through PortParts.
//
// Recording layout: "QFAK", uint32 width, uint32 height; then 12-byte
// frames: uint32 stamp, uint32 key flag, uint32 frame number.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/api/PlayerPort.h"

namespace fake {

struct Frame {
  uint32_t stamp = 0;
  bool key = false;
};

// count frames every intervalMs from startMs, a key frame every gop frames.
std::vector<Frame> EvenFrames(int count, uint32_t intervalMs = 40, int gop = 5, uint32_t startMs = 1000);
void WriteRecording(const std::string& path, int width, int height, const std::vector<Frame>& frames);

// Everything the stand-ins saw, safe to read from the test thread.
struct Log {
  std::mutex mutex;
  struct Decode {
    uint32_t frame;
    std::thread::id thread;
  };
  std::vector<Decode> decodes;
  struct Draw {
    int32_t width, height;
    bool topRowFirst;
    std::thread::id thread;
  };
  std::vector<Draw> draws;
  int presents = 0;
  int outputsMade = 0;
  platform::WindowHandle initWindow = nullptr;
  int inits = 0;

  template <typename F>
  auto With(F f) {
    std::lock_guard lock(mutex);
    return f(*this);
  }
};

struct Setup {
  int32_t codecKind = 6;
  int32_t layout = 0;          // PictureLayout of the decoder's pictures
  bool recognise = true;       // false: no probe matches
  bool buildReader = true;     // false: a probe matches, but there is no reader for it
  bool decoder = true;         // false: no decoder for the kind
  bool holdsOne = false;       // the decoder gives each picture one frame late, as with B-frames
  uint32_t noPictureFor = UINT32_MAX;  // the frame of this number gives no picture
  bool output = true;          // false: no window output can be built
  bool outputInitOk = true;
  bool saveOk = true;
  // The index thread indexes no more than this many frames until it is raised.
  std::atomic<uint32_t> indexLimit{UINT32_MAX};
  std::shared_ptr<Log> log = std::make_shared<Log>();
};

quorbel::PortParts MakeParts(Setup& setup);

// Records every decode callback, whichever port calls it.
struct Picture {
  int32_t port;
  uint32_t frame;  // read back from the picture
  DecFrameInfo info;
  int32_t size;
  std::thread::id thread;
};
void ResetPictures();
std::vector<Picture> Pictures();
void RecordPicture(int32_t port, const uint8_t* buffer, int32_t size, const DecFrameInfo* info);

// Records every index-complete callback.
struct IndexNotice {
  int32_t port, user;
};
void ResetIndexNotices();
std::vector<IndexNotice> IndexNotices();
void RecordIndexNotice(int32_t port, int32_t user);

// Polls predicate every millisecond up to a generous deadline.
template <typename Predicate>
bool Eventually(Predicate predicate, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > end) return predicate();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace fake

// qzplay: plays a recording through libQuorbel's C interface on port 0, as
// fast as it decodes, and reports what the library found and delivered.
//
//   qzplay RECORDING
//
// QUORBEL_DEBUG=1 in the environment makes the library say which probe
// matched and why a header was rejected.
//
// Exit status: 0 played to the end with pictures; 1 bad arguments or the
// recording could not be opened; 2 played but no picture came out (no decoder
// for its video); 3 playback stalled.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/MessageLoop.h"
#include "player/include/Quorbel.h"
#include "player/readers/ProbeOrder.h"  // the names of the FormatIds only

namespace {

constexpr int32_t kPort = 0;
constexpr uint32_t kEndMessage = 1453;
constexpr auto kIndexWait = std::chrono::seconds(20);
// Playback counts as stalled when no picture and no end arrive for this long.
constexpr auto kStallLimit = std::chrono::seconds(60);

std::atomic<bool> gIndexComplete{false};
std::atomic<uint64_t> gPictures{0};
std::mutex gFirstMutex;
bool gHaveFirst = false;
DecFrameInfo gFirst{};

void OnIndexComplete(int32_t, int32_t) { gIndexComplete = true; }

void OnPicture(int32_t, const uint8_t*, int32_t, const DecFrameInfo* info) {
  if (gPictures.fetch_add(1) == 0) {
    std::lock_guard lock(gFirstMutex);
    gFirst = *info;
    gHaveFirst = true;
  }
}

const char* OpenErrorText(int32_t code) {
  switch (code) {
    case 1:
      return "the file cannot be opened for reading";
    case 2:
      return "not a recording this library recognises (or its header was rejected)";
    default:
      return "the file could not be opened";
  }
}

int32_t ProbeFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int32_t format = Quorbel_Probe(fd, 0);
  close(fd);
  return format;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fprintf(stderr,
                 "usage: qzplay RECORDING\n"
                 "QUORBEL_DEBUG=1 in the environment: the library says which probe matched and why a header\n"
                 "was rejected.\n");
    return 1;
  }
  const char* path = argv[1];

  const int32_t format = ProbeFile(path);
  if (format < 0) {
    std::fprintf(stderr, "qzplay: %s: %s\n", path, std::strerror(errno));
    return 1;
  }

  platform::MessageLoop loop;
  Quorbel_SetFileRefCallBack(kPort, &OnIndexComplete, 0);
  if (!Quorbel_OpenFile(kPort, path, loop.Window())) {
    std::fprintf(stderr, "qzplay: %s: %s (error %d)\n", path, OpenErrorText(Quorbel_GetLastError(kPort)),
                 Quorbel_GetLastError(kPort));
    return 1;
  }

  const auto indexDeadline = std::chrono::steady_clock::now() + kIndexWait;
  while (!gIndexComplete && std::chrono::steady_clock::now() < indexDeadline)
    loop.GetMessage(std::chrono::milliseconds(10));
  if (!gIndexComplete)
    std::fprintf(stderr, "qzplay: the frame index was not complete after 20 s; playing what is indexed\n");

  Quorbel_SetDecCallBack(kPort, &OnPicture, nullptr);
  Quorbel_SetFileEndMsg(kPort, loop.Window(), kEndMessage);
  Quorbel_Play(kPort, loop.Window());

  bool ended = false;
  uint64_t seen = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (!ended) {
    if (auto m = loop.GetMessage(std::chrono::milliseconds(200)); m && m->id == kEndMessage && m->wParam == kPort) {
      ended = true;
      break;
    }
    const uint64_t now = gPictures.load();
    if (now != seen) {
      seen = now;
      lastProgress = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) {
      break;
    }
  }

  const int32_t frames = Quorbel_GetFileTotalFrames(kPort);
  const int32_t duration = Quorbel_GetFileDuration(kPort);
  Quorbel_CloseFile(kPort);

  const uint64_t pictures = gPictures.load();
  std::printf("file: %s\n", path);
  if (format > 0)
    std::printf("format: %d (%s)\n", format, quorbel::FormatName(format));
  else
    std::printf("format: not recognised by the probe (opened by the open-only probes)\n");
  std::printf("frames: %d\n", frames);
  std::printf("duration: %d ms\n", duration);
  {
    std::lock_guard lock(gFirstMutex);
    if (gHaveFirst) {
      std::printf("frame rate: %.3f fps\n", double(gFirst.frameRate));
      std::printf("picture: %d x %d, frame type %d\n", gFirst.width, gFirst.height, gFirst.frameType);
    } else {
      std::printf("frame rate: unknown (no picture)\n");
    }
  }
  std::printf("pictures delivered: %llu\n", static_cast<unsigned long long>(pictures));

  if (!ended) {
    std::fprintf(stderr, "qzplay: playback stalled: no picture and no end of file for 60 s\n");
    return 3;
  }
  if (pictures == 0) {
    std::fprintf(stderr, "qzplay: no picture was decoded (no decoder for this recording's video?)\n");
    return 2;
  }
  return 0;
}

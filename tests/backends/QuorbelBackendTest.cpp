// PlayerBackend over the real libQuorbel.so of this build.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "converter/backends/FrameAdapters.h"
#include "converter/backends/PlayerBackend.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

using namespace trelvix;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kFileEndMessage = 1453;

// RTLD_NOLOAD makes dlopen return a handle only when the library is already in the process,
// without loading it. The dlclose drops the reference that this check took, so the check itself
// never keeps the library loaded.
bool QuorbelLoaded() {
  void* handle = dlopen(TRELVIX_BIN_DIR "/libQuorbel.so", RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// The library's own probe, asked the way source recognition asks it.
int32_t ProbeWithQuorbel(const std::string& path) {
  platform::ModuleHandle module = platform::LoadModule("Quorbel.dll");
  auto probe = reinterpret_cast<int32_t (*)(int32_t, int32_t)>(platform::ResolveEntry(module, "Quorbel_Probe"));
  // Stays 0 when the entry cannot be resolved or the file cannot be opened, so a failed probe and
  // an unrecognised file give the same result.
  int32_t formatId = 0;
  const int fd = open(path.c_str(), O_RDONLY);
  // The probe receives the open file descriptor and 0, never a path.
  if (probe && fd >= 0) formatId = probe(fd, 0);
  if (fd >= 0) close(fd);
  // The module is freed on every path, including when the probe entry was not found.
  platform::FreeModule(module);
  return formatId;
}

// Pictures as the engine would receive them, copied during the call.
struct Received {
  FrameInfo info;
  int32_t port, size;
  std::vector<uint8_t> luma;
};
std::mutex receivedLock;
std::vector<Received> received;

// Only the first width × height bytes, the luma plane, are kept. For example, 352 × 288 keeps
// 101376 bytes. The buffer is read only during this call, so the bytes are copied here.
void OnDecodedFrame(int32_t port, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t, int32_t) {
  Received r{*info, port, size, {}};
  // Multiplying as size_t keeps large dimensions from overflowing int32.
  const size_t lumaSize = size_t(info->width) * size_t(info->height);
  // With a non-positive dimension, or a buffer shorter than one plane, luma stays empty, and the
  // later size check on luma fails for that frame.
  if (info->width > 0 && info->height > 0 && size_t(size) >= lumaSize) r.luma.assign(buffer, buffer + lumaSize);
  // The copy is made before the lock, so the lock covers only the append.
  std::lock_guard lock(receivedLock);
  received.push_back(std::move(r));
}

// -1 means the index-complete callback has not run. Because user is stored before port, a reader
// that sees a port of 0 or more also sees that call's user value.
std::atomic<int32_t> indexCompletePort{-1};
std::atomic<int32_t> indexCompleteUser{0};
void OnIndexComplete(int32_t port, int32_t user) {
  indexCompleteUser = user;
  indexCompletePort = port;
}

}  // namespace

TEST(QuorbelBackend, AttachLoadsTheLibraryAndResolvesEveryEntry) {
  PlayerBackend backend;
  platform::MessageLoop window;
  ASSERT_EQ(backend.Attach(kKindQZ, 0, 0, window.Window()), 1) << backend.LastAttachError();
  EXPECT_TRUE(QuorbelLoaded());
  // Only operations with an entry in kQuorbelColumn must be resolved. A null column entry is
  // skipped.
  for (size_t i = 0; i < kOperationCount; ++i) {
    if (!kQuorbelColumn.entries[i]) continue;
    EXPECT_TRUE(backend.HasEntry(Operation(i))) << OperationName(Operation(i));
  }

  // Nothing open on the port yet: the library answers with its closed-port results.
  EXPECT_EQ(backend.GetFileTotalFrames(), 0);
  EXPECT_EQ(backend.GetPlayPos(), 0.0f);
  EXPECT_EQ(backend.OpenFile("/nonexistent/rec.264"), 0);  // no notify window given yet
  EXPECT_EQ(backend.Detach(), 1);
  // After Detach the library is no longer in the process, so Detach unloaded what Attach loaded.
  EXPECT_FALSE(QuorbelLoaded());
}

TEST(QuorbelBackend, ConvertsAGeneratedRecordingFrameByFrame) {
  testsupport::TempDir folder{"backends"};
  const std::string path = folder.File("rec.264");
  samplegen::RecordingOptions options;
  // The probe at the ASSERT below must answer this same formatId, 1, for the generated file.
  options.formatId = 1;
  options.frames = 25;
  options.keepSources = true;
  const samplegen::WrittenRecording recording = samplegen::WriteRecording(options, path);
  ASSERT_TRUE(recording.ok()) << recording.error;
  ASSERT_EQ(ProbeWithQuorbel(path), 1);

  std::atomic<int> fileEnds{0};
  // Starts at 99 so that a message carrying port 0 can be told apart from no message at all.
  std::atomic<uintptr_t> fileEndPort{99};
  platform::MessageLoop window([&](const platform::Message& m) -> intptr_t {
    if (m.id == kFileEndMessage) {
      fileEndPort = m.wParam;
      ++fileEnds;
    }
    return 0;
  });
  {
    // Both collections are global and outlive each test, so entries from an earlier test are
    // cleared first.
    std::lock_guard lock(receivedLock);
    received.clear();
  }
  indexCompletePort = -1;

  // The engine's order of calls.
  PlayerBackend backend;
  ASSERT_EQ(backend.Attach(kKindQZ, 0, 0, window.Window()), 1) << backend.LastAttachError();
  backend.SetFileEndMsg(window.Window(), kFileEndMessage);
  // The user value 77 must come back unchanged through OnIndexComplete.
  EXPECT_EQ(backend.SetFileRefCallBack(&OnIndexComplete, 77), 1);
  ASSERT_EQ(backend.OpenFile(path), 1) << "library error " << backend.GetLastError();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The callback can arrive on another thread, so this loop polls the atomic every 1 ms for up to
  // 20 s.
  while (indexCompletePort.load() < 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(indexCompletePort.load(), 0) << "no index-complete callback";
  EXPECT_EQ(indexCompleteUser.load(), 77);
  ASSERT_EQ(backend.GetFileTotalFrames(), options.frames);
  const int32_t durationMs = backend.GetFileTimeMs();
  // The length is the span from the first to the last index time. With 25 frames 40 ms apart that
  // is 960 ms.
  EXPECT_EQ(durationMs, int32_t(recording.index.back().time - recording.index.front().time));
  // Whole seconds, truncated. For example, 960 ms / 1000 gives 0.
  EXPECT_EQ(backend.GetFileTime(), durationMs / 1000);

  EXPECT_EQ(backend.SetDecCallBack(&OnDecodedFrame), 1);
  backend.Play(window.Window());  // 0 only means the thread had not started 10 ms later
  EXPECT_TRUE(window.RunUntil([&] { return fileEnds.load() > 0; }, 30s)) << "no end-of-file message";
  EXPECT_EQ(fileEndPort.load(), 0u);
  EXPECT_EQ(backend.Stop(), 1);
  EXPECT_EQ(backend.CloseFile(), 1);
  EXPECT_EQ(backend.Detach(), 1);
  SetRegisteredDecodeCallback(nullptr);

  std::lock_guard lock(receivedLock);
  // One delivered picture is expected for each index entry.
  ASSERT_EQ(received.size(), recording.index.size());
  // Frames 40 ms apart: 25 per second, or 26 where a reader counts 25 frames
  // over the 960 ms between the first and the last. The rounding itself is
  // checked in FrameAdapterTest.
  const int32_t rate = received[0].info.frameRate;
  EXPECT_TRUE(rate == 25 || rate == 26) << rate;
  for (size_t i = 0; i < received.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const Received& r = received[i];
    EXPECT_EQ(r.port, 0);
    EXPECT_EQ(r.info.width, options.width);
    EXPECT_EQ(r.info.height, options.height);
    // Each picture's stamp is its index entry's time, in delivery order.
    EXPECT_EQ(r.info.stamp, int32_t(recording.index[i].time));
    EXPECT_EQ(r.info.frameType, 3);
    EXPECT_EQ(r.info.frameRate, rate);
    // A full planar 4:2:0 picture: luma plus two quarter-size chroma planes. For example, 176 ×
    // 144 gives 38016 bytes.
    EXPECT_EQ(r.size, options.width * options.height * 3 / 2);
    // sourceIndex ties each index entry to the picture it was encoded from. That picture exists
    // only because keepSources was set.
    const samplegen::Picture& source = recording.sources[size_t(recording.index[i].sourceIndex)];
    // The source holds 3/2 planes, so two thirds of it is the luma size.
    ASSERT_EQ(r.luma.size(), source.yuv.size() * 2 / 3);
    // Coding is lossy, so the luma is compared by PSNR against a 30 dB floor instead of for exact
    // equality.
    EXPECT_GT(samplegen::PsnrY(r.luma.data(), source.yuv.data(), options.width, options.height), 30.0);
  }
}

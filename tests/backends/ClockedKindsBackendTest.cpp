// PlayerBackend over the JP, GV and TM columns: each call form, the clock and capture detours they take and give back, TM's index emulation.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "converter/backends/CaptureDetour.h"
#include "converter/backends/ClockDetour.h"
#include "converter/backends/FrameAdapters.h"
#include "converter/backends/PlayerBackend.h"
#include "platform/Module.h"
#include "testing/support/ScopedEnv.h"

using namespace trelvix;

namespace {

// The two handles have distinct values so that log lines, which print handles in hex, show whether
// a call received the video window or the notify window.
const auto kVideoWindow = reinterpret_cast<platform::WindowHandle>(0x1000);
const auto kNotifyWindow = reinterpret_cast<platform::WindowHandle>(0x2000);

// Delivery holds one decode-callback call. FrameInfo is copied by value so the record does not
// depend on the pointer after the callback returns.
struct Delivery {
  int32_t port, size;
  FrameInfo info;
  int32_t reserved1, reserved2;
};
// This is global because Collect is a plain function pointer with no user data to carry a
// container. SetUp clears it for each test.
std::vector<Delivery> deliveries;
// The picture buffer is ignored. Only the port, size, frame info and the two trailing ints are
// kept for the tests to check.
void Collect(int32_t port, uint8_t*, int32_t size, FrameInfo* info, int32_t r1, int32_t r2) {
  deliveries.push_back({port, size, *info, r1, r2});
}
// The TM test polls this value in a loop while the index completes, so the callback's store and
// the test's loads go through an atomic.
std::atomic<int32_t> indexUserSeen{0};
void IndexDone(int32_t, int32_t user) { indexUserSeen.store(user); }

// Keeps everything from the real column except the library names. Those point at the test library,
// with no per-variant libraries.
BackendColumn FakeColumn(const BackendColumn& real) {
  BackendColumn column = real;
  column.library = "FakeClockedPlayers.dll";
  column.variantLibraries = {};
  return column;
}

class ClockedKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loads the same library the backend will use and resolves the hooks it exports: the call log,
    // its clock, and triggers for a JP delivery, a TM render and the TM seek readiness. A failed
    // ASSERT here stops the test body from running.
    module = platform::LoadModule("FakeClockedPlayers.dll");
    ASSERT_NE(module, nullptr);
    takeLog = reinterpret_cast<const char* (*)()>(platform::ResolveEntry(module, "FakePlayers_TakeLog"));
    libraryClock = reinterpret_cast<int64_t (*)()>(platform::ResolveEntry(module, "FakePlayers_ClockNanos"));
    deliverJp = reinterpret_cast<void (*)(int32_t)>(platform::ResolveEntry(module, "FakePlayers_DeliverJp"));
    renderTm = reinterpret_cast<int32_t (*)(int32_t, int32_t)>(platform::ResolveEntry(module, "FakePlayers_RenderTm"));
    canSeekAfter = reinterpret_cast<void (*)(int32_t)>(platform::ResolveEntry(module, "FakePlayers_SetCanSeekAfter"));
    // Both are process-wide globals, so they are reset before each test.
    deliveries.clear();
    indexUserSeen.store(0);
  }
  void TearDown() override {
    // Detach runs before the module is freed, so the backend gives back its detours and closes its
    // instances while the library is still loaded.
    backend.Detach();
    // Resets the registered decode callback so none carries over into the next test.
    SetRegisteredDecodeCallback(nullptr);
    if (module) platform::FreeModule(module);
  }
  // Each call takes the log and empties it. A bare Log() in a test discards the calls made so far.
  std::string Log() { return takeLog(); }
  // How far the library's clock runs ahead of the process's own.
  int64_t LibraryLead() {
    // The sleep lets a scaled clock build a clear lead: at factor 4, 5 ms of real time puts the
    // library about 15 ms ahead. At factor 1 the result stays at or below zero, because the
    // library's clock is read first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int64_t library = libraryClock();
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return library - (int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec);
  }

  // Declared first, so the variable is set before the columns and the backend are built, and is
  // removed only after they are destroyed.
  testsupport::ScopedEnv libraryPath{"TRELVIX_LIBRARY_PATH", FAKE_LIBRARY_DIR};
  BackendColumn jp = FakeColumn(kJpPlayApiColumn);
  BackendColumn gv = FakeColumn(kGvPlayColumn);
  BackendColumn tm = FakeColumn(kTm4PlayColumn);
  // The backend keeps pointers to these members. They are declared before it, so they outlive it.
  const BackendColumn* columns[3] = {&jp, &gv, &tm};
  PlayerBackend backend{columns};
  platform::ModuleHandle module = nullptr;
  const char* (*takeLog)() = nullptr;
  int64_t (*libraryClock)() = nullptr;
  void (*deliverJp)(int32_t) = nullptr;
  int32_t (*renderTm)(int32_t, int32_t) = nullptr;
  void (*canSeekAfter)(int32_t) = nullptr;
};

}  // namespace

TEST_F(ClockedKinds, JpOnTheConversionPortPacesItsClockByTheFactor) {
  EXPECT_EQ(backend.Attach(kKindJP, kVariantJ7, 0, kVideoWindow), 31);  // InitialDirectDraw's result
  EXPECT_EQ(Log(), "InitialDirectDraw\n");
  EXPECT_EQ(ClockDetour::UseCount(), 1);
  EXPECT_EQ(backend.Play(kVideoWindow), 1);
  // Play starts at factor 1.0. The first Fast doubles it to 2.0 and the second to 4.0.
  EXPECT_EQ(ClockDetour::Factor(), 1.0);
  EXPECT_EQ(Log(), "Player_Play 0 0x1000\n");
  // Fast never reaches the library: the clock runs faster instead.
  EXPECT_EQ(backend.Fast(), 1);
  EXPECT_EQ(backend.Fast(), 1);
  EXPECT_EQ(ClockDetour::Factor(), 4.0);
  EXPECT_EQ(Log(), "");
  EXPECT_GT(LibraryLead(), 0);
  EXPECT_EQ(backend.Pause(1), 1);
  // Unpausing is logged as a Player_Play with the remembered window, not as a second Player_Pause.
  EXPECT_EQ(backend.Pause(0), 1);
  // 65535 reaches the JP library as 10000. Stop also puts the clock factor back to 1.0.
  EXPECT_EQ(backend.SetVolume(65535), 1);
  EXPECT_EQ(backend.Stop(), 1);
  EXPECT_EQ(ClockDetour::Factor(), 1.0);
  EXPECT_EQ(Log(), "Player_Pause 0\nPlayer_Play 0 0x1000\nPlayer_SetVolume 0 10000\nPlayer_Stop 0\n");
  EXPECT_EQ(backend.GetFileTime(), 90);
  EXPECT_EQ(backend.GetFileTimeMs(), 90500);
  Log();

  // A repeated Attach with the same kind, variant and port returns 1 and takes no second clock
  // use.
  EXPECT_EQ(backend.Attach(kKindJP, kVariantJ7, 0, kVideoWindow), 1);  // kept
  EXPECT_EQ(ClockDetour::UseCount(), 1);
  backend.Detach();
  EXPECT_EQ(Log(), "ReleaseDirectDraw\n");
  EXPECT_EQ(ClockDetour::UseCount(), 0);
  EXPECT_LE(LibraryLead(), 0);
}

// On port 1 the backend takes no clock detour, so Fast goes to the library as Player_Fast on that
// port.
TEST_F(ClockedKinds, JpOnAnotherPortLeavesTheClockAlone) {
  ASSERT_NE(backend.Attach(kKindJP, kVariantJ4, 1, kVideoWindow), 0);
  EXPECT_EQ(ClockDetour::UseCount(), 0);
  Log();
  EXPECT_EQ(backend.Fast(), 1);
  EXPECT_EQ(Log(), "Player_Fast 1\n");
}

TEST_F(ClockedKinds, JpCallbacksReachTheUniformForms) {
  ASSERT_NE(backend.Attach(kKindJP, kVariantJ7, 0, kVideoWindow), 0);
  Log();
  EXPECT_EQ(backend.SetDecCallBack(&Collect), 1);
  EXPECT_EQ(backend.SetFileRefCallBack(&IndexDone, 77), 1);
  EXPECT_EQ(Log(), "Player_SetDecodeCallBack 0 2 set\nPlayer_SetFileRefCallBack 0 set\n");
  // Makes the library deliver a frame on port 0. The adapter turns it into the uniform FrameInfo
  // with zero reserved values. By the time this returns, IndexDone has also received the user
  // value 77.
  deliverJp(0);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].port, 0);
  EXPECT_EQ(deliveries[0].size, 6);
  EXPECT_EQ(deliveries[0].info.width, 352);
  EXPECT_EQ(deliveries[0].info.height, 288);
  EXPECT_EQ(deliveries[0].info.stamp, 1040);
  EXPECT_EQ(deliveries[0].info.frameType, 3);
  EXPECT_EQ(deliveries[0].info.frameRate, 25);
  EXPECT_EQ(deliveries[0].reserved1 | deliveries[0].reserved2, 0);
  EXPECT_EQ(indexUserSeen.load(), 77);
}

TEST_F(ClockedKinds, GvConvertsWithoutWindowAtFourTimesTheClockFromPlayToStop) {
  // For GV, Attach takes no clock use. Play on port 0 takes one at factor 4 and passes a null
  // window, which the log shows as (nil).
  ASSERT_EQ(backend.Attach(kKindGV, kVariantGX, 0, kVideoWindow), 1);
  EXPECT_EQ(ClockDetour::UseCount(), 0);
  Log();
  EXPECT_EQ(backend.Play(kVideoWindow), 1);
  EXPECT_EQ(ClockDetour::UseCount(), 1);
  EXPECT_EQ(ClockDetour::Factor(), 4.0);
  EXPECT_GT(LibraryLead(), 0);
  EXPECT_EQ(backend.Play(kVideoWindow), 1);  // a second Play takes no second use
  EXPECT_EQ(ClockDetour::UseCount(), 1);
  EXPECT_EQ(backend.StopSound(), 1);
  // Stop gives the single clock use back, bringing the count to zero.
  EXPECT_EQ(backend.Stop(), 1);
  EXPECT_EQ(ClockDetour::UseCount(), 0);
  EXPECT_EQ(Log(), "GVPlay_Play 0 (nil)\nGVPlay_Play 0 (nil)\nGVPlay_StopSound\nGVPlay_Stop 0\n");

  // On port 1 with the G6 variant, Play passes the window and takes no clock use.
  ASSERT_EQ(backend.Attach(kKindGV, kVariantG6, 1, kVideoWindow), 1);  // another variant: bound again
  EXPECT_EQ(backend.Play(kVideoWindow), 1);
  EXPECT_EQ(ClockDetour::UseCount(), 0);
  EXPECT_EQ(Log(), "GVPlay_Play 1 0x1000\n");
}

TEST_F(ClockedKinds, TmPlaysItsInstanceAndIsCapturedFromTheOpenedDecoder) {
  // Before any Attach there is no TM instance, so the callback cannot be set and the call returns
  // 0.
  EXPECT_EQ(backend.SetFileRefCallBack(&IndexDone, 9), 0);  // not attached
  ASSERT_EQ(backend.Attach(kKindTM, kVariantM4, 0, kVideoWindow), 1);
  // Attaching TM takes one capture-detour use in place of a clock use.
  EXPECT_EQ(CaptureDetour::UseCount(), 1);
  EXPECT_EQ(backend.SetFileRefCallBack(&IndexDone, 9), 1);
  backend.SetFileEndMsg(kNotifyWindow, 1453);
  canSeekAfter(1 << 30);  // the index is not ready yet
  ASSERT_EQ(backend.OpenFile("/rec/a.tm4"), 1);
  // OpenFile creates the instance and passes both windows and message 1453 to the library. It then
  // reads the file head, which supplies the times and the frame count while the index is pending.
  EXPECT_EQ(Log(), "CreateInstance\nOpenTM4File /rec/a.tm4 0x1000 0x2000 1453\nGetFileHead\n");
  EXPECT_EQ(backend.GetFileTime(), 90);  // from the file head
  EXPECT_EQ(backend.GetFileTimeMs(), 90500);
  EXPECT_EQ(backend.GetFileTotalFrames(), 2262);
  canSeekAfter(0);
  // Waits up to about 5000 × 1 ms for the index callback to arrive with user value 9 once seeking
  // is allowed.
  for (int i = 0; i < 5000 && indexUserSeen.load() != 9; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(indexUserSeen.load(), 9);
  EXPECT_EQ(backend.GetFileTimeMs(), 91000);  // from the library once it can seek

  EXPECT_EQ(backend.SetDecCallBack(&Collect), 1);
  EXPECT_EQ(backend.Play(kVideoWindow), 1);
  // renderTm returns 1 when the picture went to the capture callback instead of the decoder. The
  // delivered size is 16 × 8 × 3 / 2 = 192 bytes.
  EXPECT_EQ(renderTm(16, 8), 1);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].size, 16 * 8 * 3 / 2);
  EXPECT_EQ(deliveries[0].info.width, 16);
  EXPECT_EQ(deliveries[0].info.frameType, 3);
  EXPECT_EQ(deliveries[0].info.frameRate, 25);
  Log();

  // Each Fast doubles the multiplier (1→2→4→8) and logs TM_SetMultiplePlay 1 followed by the new
  // TM_MultiplePlay value. A fourth Fast at 8 returns 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(backend.Fast(), 1);
  EXPECT_EQ(backend.Fast(), 0);  // at 8 already
  EXPECT_EQ(Log(), "TM_SetMultiplePlay 1\nTM_MultiplePlay 2\nTM_SetMultiplePlay 1\nTM_MultiplePlay 4\n"
                   "TM_SetMultiplePlay 1\nTM_MultiplePlay 8\n");
  EXPECT_EQ(backend.Play(kVideoWindow), 1);  // back to 1.0
  // Slow mirrors Fast from 1.0: three steps succeed and the fourth returns 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(backend.Slow(), 1);
  EXPECT_EQ(backend.Slow(), 0);
  Log();
  // The position is a fraction of the file time: 0.5 × 90 s gives TM_SeekFile 45. TM's volume,
  // unlike JP's, is passed through unchanged as 300.
  EXPECT_EQ(backend.SetPlayPos(0.5f), 1);
  EXPECT_EQ(backend.PlaySound(), 1);
  EXPECT_EQ(backend.StopSound(), 0);
  EXPECT_EQ(backend.SetVolume(300), 1);
  EXPECT_EQ(backend.Stop(), 1);
  EXPECT_EQ(Log(), "TM_SeekFile 45\nTM_Listen 1\nTM_Listen 0\nTM_SetVolume 300\nTM_Stop\n");
  EXPECT_EQ(renderTm(16, 8), 2);  // after Stop the decoder gets its pictures again
  EXPECT_EQ(deliveries.size(), 1u);

  // CloseFile closes the file and releases the instance. A second CloseFile has nothing to close
  // and returns 0.
  EXPECT_EQ(backend.CloseFile(), 1);
  EXPECT_EQ(Log(), "CloseTM4File\nReleaseInstance\n");
  EXPECT_EQ(backend.CloseFile(), 0);
  backend.Detach();
  EXPECT_EQ(CaptureDetour::UseCount(), 0);
}

TEST_F(ClockedKinds, TmDetachedWhileItsIndexIsPendingClosesTheInstance) {
  // With the index still pending, Detach must still close the file, release the instance and give
  // back the capture use.
  ASSERT_EQ(backend.Attach(kKindTM, kVariantM4, 0, kVideoWindow), 1);
  canSeekAfter(1 << 30);
  ASSERT_EQ(backend.OpenFile("/rec/b.tm4"), 1);
  Log();
  backend.Detach();
  EXPECT_EQ(Log(), "CloseTM4File\nReleaseInstance\n");
  EXPECT_EQ(CaptureDetour::UseCount(), 0);
}

TEST_F(ClockedKinds, TwoBackendsTakeAndGiveBackTheDetoursAtOnce) {
  std::vector<std::thread> threads;
  // Two threads, each with its own backend on ports 0 and 1, switch 50 times between JP, TM and
  // GV, so the shared use counts are taken and given back concurrently. At the end no use remains,
  // and the library's clock reads real time.
  for (int32_t port : {0, 1})
    threads.emplace_back([&, port] {
      PlayerBackend b{columns};
      for (int i = 0; i < 50; ++i) {
        b.Attach(kKindJP, kVariantJ7, port, kVideoWindow);
        b.Play(kVideoWindow);
        b.Fast();
        b.Stop();
        b.Attach(kKindTM, kVariantM4, port, kVideoWindow);
        b.Attach(kKindGV, kVariantGX, port, kVideoWindow);
        b.Play(kVideoWindow);
        b.Detach();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ClockDetour::UseCount(), 0);
  EXPECT_EQ(CaptureDetour::UseCount(), 0);
  EXPECT_LE(LibraryLead(), 0);
}

// PlayerBackend over fakes of the TK, YH and LM libraries: each operation's call form, units and speed,
// the player or display set-up at attach and detach, and the frame adapters registered with the library.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "converter/backends/FrameAdapters.h"
#include "converter/backends/PlayerBackend.h"
#include "platform/Module.h"
#include "platform/Window.h"
#include "testing/support/ScopedEnv.h"

using namespace trelvix;

namespace {

// Handle values that are never registered windows; the fake logs show them as 0x1000 and 0x2000.
const auto kVideoWindow = reinterpret_cast<platform::WindowHandle>(0x1000);
const auto kNotifyWindow = reinterpret_cast<platform::WindowHandle>(0x2000);
constexpr int32_t kPort = 5;

// The bytes are copied during the callback, so their contents can be checked after it returns.
struct Delivery {
  int32_t port, size;
  uint8_t* buffer;
  FrameInfo info;
  std::vector<uint8_t> bytes;
};
// Collect is a plain function with no user data, so deliveries gather in a global that TearDown
// clears.
std::vector<Delivery> deliveries;
void Collect(int32_t port, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t, int32_t) {
  deliveries.push_back({port, size, buffer, *info, std::vector<uint8_t>(buffer, buffer + size)});
}

// A column pointed at a fake library, every variant loading the same file.
BackendColumn FakeColumn(const BackendColumn& real, const char* library) {
  // Keeps the real column's entries and settings, changing only the library; clearing
  // variantLibraries makes every variant load this one fake.
  BackendColumn column = real;
  column.library = library;
  column.variantLibraries = {};
  return column;
}

// Runs a fake's control entry.
template <typename Fn, typename... Args>
void CallFake(const char* library, const char* entry, Args... args) {
  // While a HeldLibrary keeps the fake loaded, this load and free do not unload it, so the fake's
  // settings persist.
  platform::ModuleHandle module = platform::LoadModule(library);
  auto fn = reinterpret_cast<Fn>(platform::ResolveEntry(module, entry));
  EXPECT_NE(fn, nullptr) << library << " " << entry;
  if (fn) fn(args...);
  platform::FreeModule(module);
}

// A fake held loaded for a test, so that its log and settings outlive the
// back end's unloading; released after the back end.
class HeldLibrary {
 public:
  explicit HeldLibrary(const char* library) : module_(platform::LoadModule(library)) {}
  ~HeldLibrary() { platform::FreeModule(module_); }
  HeldLibrary(const HeldLibrary&) = delete;
  HeldLibrary& operator=(const HeldLibrary&) = delete;

 private:
  platform::ModuleHandle module_;
};

// The fake's call log since the last take (copied while the library is held).
std::string TakeCalls(const char* library, const char* entry) {
  platform::ModuleHandle module = platform::LoadModule(library);
  auto take = reinterpret_cast<const char* (*)()>(platform::ResolveEntry(module, entry));
  // A missing entry yields a text that matches no expected call log.
  std::string calls = take ? take() : "<no fake loaded>";
  platform::FreeModule(module);
  return calls;
}

class FakeLibraryBackend : public ::testing::Test {
 protected:
  void TearDown() override {
    // Clears the registered decode callback so that no later test reaches a cleared Collect.
    SetRegisteredDecodeCallback(nullptr);
    deliveries.clear();
  }
  // Points the back end's library search at the directory of fakes for the length of the test.
  testsupport::ScopedEnv libraryPath{"TRELVIX_LIBRARY_PATH", FAKE_LIBRARY_DIR};
};

// One operation: a label for failures, the call, its expected result, and the call log it must
// leave in the fake.
struct Step {
  const char* what;
  std::function<int32_t()> call;
  int32_t result;
  const char* calls;
};

// --- TK ----------------------------------------------------------------------

class TkBackend : public FakeLibraryBackend {
 protected:
  std::string Calls() { return TakeCalls("FakeTkPlayer.dll", "FakeTk_Calls"); }
  void AttachTk(BackendVariant variant) {
    ASSERT_EQ(backend.Attach(kKindTK, variant, kPort, kVideoWindow), 1) << backend.LastAttachError();
    // Discards the attach's own calls so each step sees only its own.
    Calls();
  }
  void RunSteps(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      // The log is taken after each call, so each step's expected text covers exactly that call.
      EXPECT_EQ(s.call(), s.result) << s.what;
      EXPECT_EQ(Calls(), s.calls) << s.what;
    }
  }

  // Declared before backend, so it is destroyed after it and the fake stays loaded while the back
  // end unloads.
  HeldLibrary held{"FakeTkPlayer.dll"};
  BackendColumn column = FakeColumn(kTkPlayerColumn, "FakeTkPlayer.dll");
  const BackendColumn* columns[1] = {&column};
  PlayerBackend backend{columns};
};

TEST_F(TkBackend, AttachCreatesAPlayerWhoseHandleIsThePort) {
  const struct {
    BackendVariant variant;
    const char* create;
  } cases[] = {{kVariantT6, "CreatePlayer 5 0"}, {kVariantT9, "CreatePlayer 5 0"}, {kVariantT7, "CreatePlayer 6 0"}};
  for (const auto& c : cases) {
    ASSERT_EQ(backend.Attach(kKindTK, c.variant, kPort, kVideoWindow), 1) << BackendCodeText(c.variant);
    // The port the back end reports is the handle the fake returned, 7, not the 5 passed in.
    EXPECT_EQ(backend.Port(), 7);  // the fake's player handle
    EXPECT_EQ(Calls(), std::string(c.create) + "; SetVideoWindow 7 0x1000 0; SetDisplayMode 7 0 0");
    EXPECT_EQ(backend.Detach(), 1);
    EXPECT_EQ(Calls(), "ReleasePlayer 7");
  }
}

TEST_F(TkBackend, AttachFailsWithoutAPlayer) {
  // A variant the library has no player mode for: nothing is created.
  EXPECT_EQ(backend.Attach(kKindTK, TwoLetterCode("T8"), kPort, kVideoWindow), 0);
  EXPECT_FALSE(backend.IsAttached());
  EXPECT_EQ(Calls(), "");
  // A negative handle is the library's refusal.
  CallFake<void (*)(int32_t)>("FakeTkPlayer.dll", "FakeTk_SetNextPlayer", -1);
  EXPECT_EQ(backend.Attach(kKindTK, kVariantT6, kPort, kVideoWindow), 0);
  EXPECT_FALSE(backend.IsAttached());
  // The attach error names the platform's file name for the library and the directory it was
  // loaded from.
  EXPECT_NE(backend.LastAttachError().find("libFakeTkPlayer.so at " FAKE_LIBRARY_DIR), std::string::npos)
      << backend.LastAttachError();
  // The player is asked for once; the refusal leaves nothing to release.
  EXPECT_EQ(Calls(), "CreatePlayer 5 0");
}

TEST_F(TkBackend, OperationsCallTheTkEntriesInTheirForms) {
  AttachTk(kVariantT6);
  RunSteps({
      {"SetFileEndMsg", [&] { return backend.SetFileEndMsg(kNotifyWindow, 1453); }, 44,
       "FileSetEndNotify 7 0x2000 1453 0"},
      {"SetFileRefCallBack", [&] { return backend.SetFileRefCallBack(nullptr, 9); }, 43,
       "Player_SetFileRefCallBack 7 none 9"},
      {"OpenFile", [&] { return backend.OpenFile("/tmp/rec.tk"); }, 32, "FileOpen 7 /tmp/rec.tk 0"},
      {"Play", [&] { return backend.Play(kVideoWindow); }, 34, "SetPlaySpeed 7 1.000; Play 7"},
      {"Pause", [&] { return backend.Pause(1); }, 36, "Pause 7"},
      {"Resume", [&] { return backend.Pause(0); }, 34, "Play 7"},
      {"Fast", [&] { return backend.Fast(); }, 37, "Fast 7"},
      {"Slow", [&] { return backend.Slow(); }, 38, "Slow 7"},
      {"SetVolume loudest", [&] { return backend.SetVolume(65535); }, 1, "SetVolume 7 9999"},
      {"SetVolume silent", [&] { return backend.SetVolume(0); }, 1, "SetVolume 7 5000"},
      {"PlaySound", [&] { return backend.PlaySound(); }, 1, "EnableAudio 7 1"},
      {"StopSound", [&] { return backend.StopSound(); }, 1, "EnableAudio 7 0"},
      {"SetPlayPos end", [&] { return backend.SetPlayPos(1.0f); }, 48, "FileSetPosition 7 0.9999"},
      {"SetPlayPos", [&] { return backend.SetPlayPos(0.25f); }, 48, "FileSetPosition 7 0.2500"},
      {"ThrowBFrameNum", [&] { return backend.ThrowBFrameNum(2); }, 45, "ThrownFrames 7 2"},
      {"SetCurrentFrameNum", [&] { return backend.SetCurrentFrameNum(9); }, 47, "FileSetPlayFrame 7 9"},
      {"GetFileTotalFrames", [&] { return backend.GetFileTotalFrames(); }, 250, "FileGetTotalFrame 7"},
      {"GetFileTime", [&] { return backend.GetFileTime(); }, 10, "FileGetTotalTime 7"},  // ms at the library
      {"GetFileTimeMs", [&] { return backend.GetFileTimeMs(); }, 10400, "FileGetTotalTime 7"},
      {"GetLastError", [&] { return backend.GetLastError(); }, 3, "GetLastError 7"},
      {"Stop", [&] { return backend.Stop(); }, 35, "FileSetPosition 7 0.0000; Stop 7"},
      {"CloseFile", [&] { return backend.CloseFile(); }, 33, "FileClose 7"},
  });
  // T6 passes the library's position through unchanged: 50 here, where T7 reads the same value as
  // 0.5.
  EXPECT_EQ(backend.GetPlayPos(), 50.0f);
}

TEST_F(TkBackend, VariantT7CountsPositionsInPercent) {
  AttachTk(kVariantT7);
  EXPECT_EQ(backend.SetPlayPos(1.0f), 48);
  // T7 counts in percent: 0.9999 * 100 = 99.99.
  EXPECT_EQ(Calls(), "FileSetPosition 7 99.9900");
  EXPECT_FLOAT_EQ(backend.GetPlayPos(), 0.5f);
}

TEST_F(TkBackend, WithoutFastAndSlowEntriesTheSpeedIsSetByTheConverter) {
  column.entries[size_t(Operation::Fast)] = nullptr;
  column.entries[size_t(Operation::Slow)] = nullptr;
  AttachTk(kVariantT6);
  // Without the library's Fast and Slow entries, each Fast doubles the speed up to 8 and each Slow
  // halves it down to 1/8; at either limit the call answers 0 and reaches the library no more.
  RunSteps({
      {"Fast 1", [&] { return backend.Fast(); }, 31, "SetPlaySpeed 7 2.000"},
      {"Fast 2", [&] { return backend.Fast(); }, 31, "SetPlaySpeed 7 4.000"},
      {"Fast 3", [&] { return backend.Fast(); }, 31, "SetPlaySpeed 7 8.000"},
      {"Fast at 8", [&] { return backend.Fast(); }, 0, ""},
      {"Play starts at 1", [&] { return backend.Play(kVideoWindow); }, 34, "SetPlaySpeed 7 1.000; Play 7"},
      {"Slow 1", [&] { return backend.Slow(); }, 31, "SetPlaySpeed 7 0.500"},
      {"Slow 2", [&] { return backend.Slow(); }, 31, "SetPlaySpeed 7 0.250"},
      {"Slow 3", [&] { return backend.Slow(); }, 31, "SetPlaySpeed 7 0.125"},
      {"Slow at 1/8", [&] { return backend.Slow(); }, 0, ""},
  });
}

TEST_F(TkBackend, AttachingTkAgainCreatesANewPlayer) {
  AttachTk(kVariantT6);
  ASSERT_EQ(backend.Attach(kKindTK, kVariantT6, kPort, kVideoWindow), 1);
  // Attaching again releases the previous player before creating a new one.
  EXPECT_EQ(Calls(), "ReleasePlayer 7; CreatePlayer 5 0; SetVideoWindow 7 0x1000 0; SetDisplayMode 7 0 0");
}

TEST_F(TkBackend, PicturesAndSoundReachTheCallbackThroughTheAdapters) {
  AttachTk(kVariantT6);
  EXPECT_EQ(backend.SetDecCallBack(&Collect), 39);
  EXPECT_EQ(Calls(), "RegisterDecCallBack 7 set set set 1");
  backend.Play(kVideoWindow);
  // The first Play delivers a picture and a sound frame (type 101); the second delivers only
  // sound, since the picture's frame number repeats.
  backend.Play(kVideoWindow);  // the same frame number again is not delivered twice
  ASSERT_EQ(deliveries.size(), 3u);
  EXPECT_EQ(deliveries[0].port, 7);
  EXPECT_EQ(deliveries[0].info.frameType, 3);
  EXPECT_EQ(deliveries[0].info.stamp, 1);
  EXPECT_EQ(deliveries[0].size, 6);
  EXPECT_EQ(deliveries[1].info.frameType, 101);
  EXPECT_EQ(deliveries[2].info.frameType, 101);
  // Registering again starts the frame count again.
  backend.SetDecCallBack(&Collect);
  backend.Play(kVideoWindow);
  // After registering again, the frame count starts anew, so the next Play delivers a picture and
  // sound once more: 3 + 2 = 5.
  EXPECT_EQ(deliveries.size(), 5u);
  Calls();
  EXPECT_EQ(backend.SetDecCallBack(nullptr), 39);
  EXPECT_EQ(Calls(), "RegisterDecCallBack 7 none none none 1");
}

TEST_F(TkBackend, VariantT9RegistersItsVideoAndSoundCallbacks) {
  AttachTk(kVariantT9);
  EXPECT_EQ(backend.SetDecCallBack(&Collect), 41);
  // T9 registers separate entries for video and sound, where T6 uses one combined entry.
  EXPECT_EQ(Calls(), "RegisterVideoDecodeCallBack 7 set set; RegisterAudioDecodeCallBack 7 set 1 set");
  backend.Play(kVideoWindow);
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].info.frameType, 1);  // packed
  EXPECT_EQ(deliveries[0].size, 4 * 2 * 2);
  EXPECT_EQ(deliveries[1].info.frameType, 101);
  EXPECT_EQ(deliveries[1].info.stamp, 90);
}

// --- YH ----------------------------------------------------------------------

class SizedSurface : public platform::Surface {
 public:
  void ClientSize(int& width, int& height) override {
    width = 320;
    height = 240;
  }
  void Present(const uint8_t*, int, int, int) override {}
};
// Discards every message; the YH tests watch only the library's calls.
class NoSink : public platform::MessageSink {
 public:
  void Post(const platform::Message&) override {}
  void RemoveQueued(uint32_t) override {}
  intptr_t Send(const platform::Message&) override { return 0; }
};

class YhBackend : public FakeLibraryBackend {
 protected:
  void SetUp() override {
    // The YH attach reads the window's client size, so it needs a registered window with a
    // surface.
    window = platform::RegisterWindow(std::make_shared<NoSink>(), std::make_shared<SizedSurface>());
  }
  void TearDown() override {
    // Detaches while the window is still registered.
    backend.Detach();
    platform::UnregisterWindow(window);
    FakeLibraryBackend::TearDown();
  }
  std::string Calls() { return TakeCalls("FakeTmdec.dll", "FakeYh_Calls"); }

  platform::WindowHandle window = nullptr;
  HeldLibrary held{"FakeTmdec.dll"};
  BackendColumn column = FakeColumn(kTmdecColumn, "FakeTmdec.dll");
  const BackendColumn* columns[1] = {&column};
  PlayerBackend backend{columns};
};

TEST_F(YhBackend, AttachCreatesThePlayerOverTheWindowsClientArea) {
  ASSERT_EQ(backend.Attach(kKindYH, kVariant81, kPort, window), 1);
  char expected[128];
  std::snprintf(expected, sizeof expected, "Create 5 %p 0 0 320 240", window);
  EXPECT_EQ(Calls(), expected);
  // Attaching again creates it again.
  ASSERT_EQ(backend.Attach(kKindYH, kVariant81, kPort, window), 1);
  EXPECT_EQ(Calls(), expected);
  backend.Detach();
  // A player the library does not create fails the attach.
  CallFake<void (*)(int32_t)>("FakeTmdec.dll", "FakeYh_SetCreateResult", 0);
  EXPECT_EQ(backend.Attach(kKindYH, kVariant81, kPort, window), 0);
  EXPECT_FALSE(backend.IsAttached());
}

TEST_F(YhBackend, LengthsAndPositionsAreSecondsAtTheLibrary) {
  ASSERT_EQ(backend.Attach(kKindYH, kVariant81, kPort, window), 1);
  Calls();
  const Step steps[] = {
      // 25 frames/s over 90.5 s.
      {"GetFileTotalFrames", [&] { return backend.GetFileTotalFrames(); }, 2262,
       "GetTotalDuration 5; GetCurrentFrameRate 5"},
      {"GetFileTime", [&] { return backend.GetFileTime(); }, 90, "GetTotalDuration 5"},
      {"GetFileTimeMs", [&] { return backend.GetFileTimeMs(); }, 90000, "GetTotalDuration 5"},
      {"SetPlayPos", [&] { return backend.SetPlayPos(0.5f); }, 67, "SetCurrentPosition 5 45.250"},
      {"Play", [&] { return backend.Play(window); }, 53, "Play 5"},
      {"Pause", [&] { return backend.Pause(1); }, 55, "Pause 5"},
      {"Resume", [&] { return backend.Pause(0); }, 53, "Play 5"},
      {"PlaySound", [&] { return backend.PlaySound(); }, 59, "PlaySound 5 1"},
      {"StopSound", [&] { return backend.StopSound(); }, 60, "CloseSound 5"},
      {"ThrowBFrameNum", [&] { return backend.ThrowBFrameNum(2); }, 64, "PlayM4_ThrowBFrameNum 5 2"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.call(), s.result) << s.what;
    EXPECT_EQ(Calls(), s.calls) << s.what;
  }
  EXPECT_FLOAT_EQ(backend.GetPlayPos(), 0.5f);  // 45.25 s of 90.5 s
  // Without a frame-rate entry the library's own frame count serves.
  column.specialEntries[size_t(SpecialEntry::GetCurrentFrameRate)] = "YH81_NoSuchEntry";
  backend.Detach();
  ASSERT_EQ(backend.Attach(kKindYH, kVariant81, kPort, window), 1);
  EXPECT_EQ(backend.GetFileTotalFrames(), 11);
}

TEST_F(YhBackend, PicturesReachTheCallbackWithBufferAndSizeInOrder) {
  ASSERT_EQ(backend.Attach(kKindYH, kVariant81, kPort, window), 1);
  Calls();
  EXPECT_EQ(backend.SetDecCallBack(&Collect), 61);
  EXPECT_EQ(Calls(), "SetDisplayCallBack 5 set");
  backend.Play(window);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].size, 6);
  // The delivered bytes keep the library's order, 6 down to 1.
  EXPECT_EQ(deliveries[0].bytes, (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(deliveries[0].info.stamp, 480);
  EXPECT_EQ(deliveries[0].info.frameRate, 15);
}

// --- LM ----------------------------------------------------------------------

class LmBackend : public FakeLibraryBackend {
 protected:
  void TearDown() override {
    // Detaches both so the fake's display count ends balanced.
    first.Detach();
    second.Detach();
    FakeLibraryBackend::TearDown();
  }
  std::string Calls() { return TakeCalls("FakeLmPlayer.dll", "FakeLm_Calls"); }
  struct Counts {
    // Display set-ups, releases and a misuse count, as kept by the fake.
    int32_t inits, releases, misuse;
  };
  Counts TakeCounts() {
    Counts c{};
    CallFake<void (*)(int32_t*, int32_t*, int32_t*)>("FakeLmPlayer.dll", "FakeLm_Counts", &c.inits, &c.releases,
                                                      &c.misuse);
    return c;
  }

  HeldLibrary held{"FakeLmPlayer.dll"};
  BackendColumn column = FakeColumn(kLmPlayerColumn, "FakeLmPlayer.dll");
  const BackendColumn* columns[1] = {&column};
  // Two back ends over the same column share the library's one display.
  PlayerBackend first{columns}, second{columns};
};

TEST_F(LmBackend, TheDisplayIsSetUpByTheFirstAttachAndReleasedByTheLast) {
  ASSERT_EQ(first.Attach(kKindLM, kVariantLM, 0, kVideoWindow), 1);
  EXPECT_EQ(Calls(), "InitDirectX (nil)");
  ASSERT_EQ(second.Attach(kKindLM, kVariantLM, 1, kVideoWindow), 1);
  // The display is set up only once while any back end is attached, even when one attaches again.
  ASSERT_EQ(first.Attach(kKindLM, kVariantLM, 0, kVideoWindow), 1);  // kept
  EXPECT_EQ(Calls(), "");
  first.Detach();
  EXPECT_EQ(Calls(), "");
  second.Detach();
  EXPECT_EQ(Calls(), "ReleaseDirectX");
  // A display the library cannot set up fails the attach and is not counted.
  CallFake<void (*)(int32_t)>("FakeLmPlayer.dll", "FakeLm_SetInitResult", 0);
  EXPECT_EQ(first.Attach(kKindLM, kVariantLM, 0, kVideoWindow), 0);
  CallFake<void (*)(int32_t)>("FakeLmPlayer.dll", "FakeLm_SetInitResult", 1);
  EXPECT_EQ(first.Attach(kKindLM, kVariantLM, 0, kVideoWindow), 1);
  EXPECT_EQ(Calls(), "InitDirectX (nil); InitDirectX (nil)");
  first.Detach();
  EXPECT_EQ(Calls(), "ReleaseDirectX");
  EXPECT_EQ(TakeCounts().misuse, 0);
}

TEST_F(LmBackend, OpenPassesTheEndNoticeThatTheLibraryCannotTakeOtherwise) {
  ASSERT_EQ(first.Attach(kKindLM, kVariantLM, kPort, kVideoWindow), 1);
  Calls();
  // The library has no end-message entry, so SetFileEndMsg answers 0, yet OpenFile still hands the
  // library the window and message id.
  EXPECT_EQ(first.SetFileEndMsg(kNotifyWindow, 1453), 0);  // no such entry
  EXPECT_EQ(first.OpenFile("/tmp/rec.lvf"), 71);
  EXPECT_EQ(Calls(), "OpenFileWithMsg 5 /tmp/rec.lvf 0x2000 1453 3");
  EXPECT_EQ(first.GetFileTime(), 90);
  // Unlike YH, the milliseconds keep the fraction: 90.5 s gives 90500.
  EXPECT_EQ(first.GetFileTimeMs(), 90500);
}

TEST_F(LmBackend, PicturesAreLaidOutInTheBackEndsFrameBuffer) {
  ASSERT_EQ(first.Attach(kKindLM, kVariantLM, kPort, kVideoWindow), 1);
  Calls();
  EXPECT_EQ(first.SetDecCallBack(&Collect), 75);
  // Registering a callback first takes the display under the back end's control, then sets the
  // play callback.
  EXPECT_EQ(Calls(), "SetUserControlDirectX 5 1; SetPlayCallBack 5 set set");
  first.Play(kVideoWindow);
  ASSERT_EQ(deliveries.size(), 1u);
  // The delivery carries port 0, not the port 5 given at attach.
  EXPECT_EQ(deliveries[0].port, 0);
  EXPECT_EQ(deliveries[0].info.frameType, 4);
  EXPECT_EQ(deliveries[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// Both back ends attach and detach at once: the library's display is set up
// exactly when the first of them needs it and released after the last.
TEST_F(LmBackend, ConcurrentAttachAndDetachKeepTheCountRight) {
  // Empties the counts left by earlier tests.
  TakeCounts();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      // Four threads each attach and detach their own back end 40 times; the set-ups must equal
      // the releases with no misuse reported.
      PlayerBackend own{columns};
      for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(own.Attach(kKindLM, kVariantLM, t, nullptr), 1);
        own.Detach();
      }
    });
  for (std::thread& t : threads) t.join();
  const Counts counts = TakeCounts();
  EXPECT_EQ(counts.misuse, 0);
  EXPECT_EQ(counts.inits, counts.releases);
  EXPECT_GE(counts.inits, 1);
}

}  // namespace

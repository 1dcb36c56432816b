// PlayerBackend over a stand-in of the in-house library that records every
// call, so each operation's arguments and result can be checked exactly.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "converter/backends/FrameAdapters.h"
#include "converter/backends/PlayerBackend.h"
#include "platform/Module.h"
#include "testing/support/ScopedEnv.h"

using namespace trelvix;

namespace {

const auto kVideoWindow = reinterpret_cast<platform::WindowHandle>(0x1000);
const auto kNotifyWindow = reinterpret_cast<platform::WindowHandle>(0x2000);
constexpr int32_t kPort = 5;

// RTLD_NOLOAD returns a handle only if the library is already loaded, and the dlclose drops the
// reference that dlopen just took, so the check itself never keeps it loaded.
bool FakeLibraryLoaded() {
  void* handle = dlopen(FAKE_LIBRARY_DIR "/libFakeQuorbel.so", RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

struct Delivery {
  int32_t port, size;
  FrameInfo info;
  int32_t reserved1, reserved2;
};
std::vector<Delivery> deliveries;
void Collect(int32_t port, uint8_t*, int32_t size, FrameInfo* info, int32_t r1, int32_t r2) {
  deliveries.push_back({port, size, *info, r1, r2});
}

std::vector<std::pair<int32_t, int32_t>> indexCalls;
// Records each index-done call with its port and user value.
void IndexDone(int32_t port, int32_t user) { indexCalls.emplace_back(port, user); }

// The QZ column pointed at the stand-in library.
BackendColumn FakeColumn() {
  // FakeQuorbel.dll is found as libFakeQuorbel.so in FAKE_LIBRARY_DIR through the library path the
  // fixture sets.
  BackendColumn column = kQuorbelColumn;
  column.library = "FakeQuorbel.dll";
  return column;
}

class FakeQuorbelBackend : public ::testing::Test {
 protected:
  void TearDown() override { SetRegisteredDecodeCallback(nullptr); }

  std::string LastCall() {
    platform::ModuleHandle module = platform::LoadModule("FakeQuorbel.dll");
    auto lastCall = reinterpret_cast<const char* (*)()>(platform::ResolveEntry(module, "FakeQuorbel_LastCall"));
    std::string text = lastCall ? lastCall() : "<no stand-in loaded>";
    platform::FreeModule(module);
    return text;
  }
  void AttachFake() {
    ASSERT_EQ(backend.Attach(kKindQZ, 0, kPort, kVideoWindow), 1) << backend.LastAttachError();
  }

  // Member order matters: column is built before columns, which holds its address, and backend
  // reads columns, so tests may change column before they attach.
  testsupport::ScopedEnv libraryPath{"TRELVIX_LIBRARY_PATH", FAKE_LIBRARY_DIR};
  BackendColumn column = FakeColumn();
  const BackendColumn* columns[1] = {&column};
  PlayerBackend backend{columns};
};

}  // namespace

// Entries are bound exactly where kQuorbelColumn names one; SetDisplayCallBack and ThrowBFrameNum
// are not named, and Detach unloads the library.
TEST_F(FakeQuorbelBackend, AttachBindsEveryEntryOfTheColumn) {
  AttachFake();
  EXPECT_TRUE(backend.IsAttached());
  EXPECT_EQ(backend.Kind(), kKindQZ);
  EXPECT_EQ(backend.Port(), kPort);
  EXPECT_TRUE(backend.LastAttachError().empty());
  for (size_t i = 0; i < kOperationCount; ++i) {
    const Operation op = Operation(i);
    const bool listed = kQuorbelColumn.entries[i] != nullptr;
    EXPECT_EQ(backend.HasEntry(op), listed) << OperationName(op);
  }
  EXPECT_FALSE(backend.HasEntry(Operation::SetDisplayCallBack));
  EXPECT_FALSE(backend.HasEntry(Operation::ThrowBFrameNum));
  EXPECT_EQ(backend.Detach(), 1);
  EXPECT_FALSE(FakeLibraryLoaded());
}

TEST_F(FakeQuorbelBackend, OperationsCallTheQuorbelEntries) {
  AttachFake();
  const struct {
    const char* what;
    std::function<int32_t()> call;
    int32_t result;
    const char* lastCall;
  } cases[] = {
      {"SetFileEndMsg", [&] { return backend.SetFileEndMsg(kNotifyWindow, 1453); }, 23, "SetFileEndMsg 5 0x2000 1453"},
      // The in-house library needs a window at open: it is given the notify window.
      {"OpenFile", [&] { return backend.OpenFile("/tmp/rec.264"); }, 11, "OpenFile 5 /tmp/rec.264 0x2000"},
      {"Play", [&] { return backend.Play(kVideoWindow); }, 13, "Play 5 0x1000"},
      {"Pause", [&] { return backend.Pause(1); }, 15, "Pause 5 1"},
      {"Resume", [&] { return backend.Pause(0); }, 15, "Pause 5 0"},
      {"Fast", [&] { return backend.Fast(); }, 16, "Fast 5"},
      {"Slow", [&] { return backend.Slow(); }, 17, "Slow 5"},
      {"SetVolume", [&] { return backend.SetVolume(65535); }, 24, "SetVolume 5 65535"},
      {"PlaySound", [&] { return backend.PlaySound(); }, 25, "PlaySoundShare 5"},
      {"StopSound", [&] { return backend.StopSound(); }, 26, "StopSoundShare 5"},
      {"RefreshPlay", [&] { return backend.RefreshPlay(); }, 20, "RefreshPlay 5"},
      {"SetCurrentFrameNum", [&] { return backend.SetCurrentFrameNum(42); }, 19, "SetCurrentFrameNum 5 42"},
      {"SetPlayPos", [&] { return backend.SetPlayPos(0.5f); }, 18, "SetPlayPos 5 0.500"},
      {"GetFileTotalFrames", [&] { return backend.GetFileTotalFrames(); }, 77, "GetFileTotalFrames 5"},
      // The library's duration is in milliseconds.
      {"GetFileTime", [&] { return backend.GetFileTime(); }, 90, "GetFileDuration 5"},
      {"GetFileTimeMs", [&] { return backend.GetFileTimeMs(); }, 90500, "GetFileDuration 5"},
      {"GetLastError", [&] { return backend.GetLastError(); }, 2, "GetLastError 5"},
      {"Stop", [&] { return backend.Stop(); }, 14, "Stop 5"},
      {"CloseFile", [&] { return backend.CloseFile(); }, 12, "CloseFile 5"},
      // No such entries in this library: 0 and no call.
      {"SetDisplayCallBack", [&] { return backend.SetDisplayCallBack(nullptr); }, 0, "CloseFile 5"},
      {"ThrowBFrameNum", [&] { return backend.ThrowBFrameNum(2); }, 0, "CloseFile 5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(LastCall(), c.lastCall) << c.what;
  }
  // GetPlayPos returns a float, so it is checked on its own.
  EXPECT_EQ(backend.GetPlayPos(), 0.25f);
  EXPECT_EQ(LastCall(), "GetPlayPos 5");
}

TEST_F(FakeQuorbelBackend, DecodeCallbackReceivesFramesThroughTheAdapter) {
  AttachFake();
  deliveries.clear();
  // The library gets the adapter ("set"), not Collect, and returns 21; the one picture from Play
  // arrives at 29.97 frames per second, rounded to 30.
  EXPECT_EQ(backend.SetDecCallBack(&Collect), 21);
  EXPECT_EQ(LastCall(), "SetDecCallBack 5 set (nil)");
  EXPECT_EQ(backend.Play(kVideoWindow), 13);  // the stand-in delivers one picture
  ASSERT_EQ(deliveries.size(), 1u);
  const Delivery& d = deliveries[0];
  EXPECT_EQ(d.port, kPort);
  EXPECT_EQ(d.size, 6);
  EXPECT_EQ(d.info.width, 352);
  EXPECT_EQ(d.info.height, 288);
  EXPECT_EQ(d.info.stamp, 1040);
  EXPECT_EQ(d.info.frameType, 3);
  EXPECT_EQ(d.info.frameRate, 30);  // 29.97
  EXPECT_EQ(d.reserved1, 0);
  EXPECT_EQ(d.reserved2, 0);

  // No callback takes the adapter away from the library as well.
  EXPECT_EQ(backend.SetDecCallBack(nullptr), 21);
  EXPECT_EQ(LastCall(), "SetDecCallBack 5 none (nil)");
  backend.Play(kVideoWindow);
  EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(FakeQuorbelBackend, IndexCallbackAndUserValueReachTheLibrary) {
  AttachFake();
  indexCalls.clear();
  EXPECT_EQ(backend.SetFileRefCallBack(&IndexDone, 9), 22);
  EXPECT_EQ(LastCall(), "SetFileRefCallBack 5 set 9");
  ASSERT_EQ(indexCalls.size(), 1u);  // the stand-in reports a complete index at once
  EXPECT_EQ(indexCalls[0], std::make_pair(kPort, 9));
}

// A second Attach of the same kind returns 1 but keeps the port, variant and loaded library of the
// first.
TEST_F(FakeQuorbelBackend, AttachingTheSameKindAgainKeepsTheBinding) {
  AttachFake();
  backend.SetVolume(7);
  EXPECT_EQ(backend.Attach(kKindQZ, TwoLetterCode("XX"), 3, nullptr), 1);
  EXPECT_EQ(backend.Port(), kPort);        // the first attach's port stays
  EXPECT_EQ(LastCall(), "SetVolume 5 7");  // not reloaded: the stand-in kept its state
}

TEST_F(FakeQuorbelBackend, AMissingEntryIsEmptyWhereTheKindAllowsIt) {
  // Without kAllEntriesRequired an entry that cannot be resolved stays empty instead of failing
  // Attach, and the other entries keep working.
  column.flags &= ~uint32_t(kAllEntriesRequired);
  column.entries[size_t(Operation::RefreshPlay)] = "Quorbel_NoSuchEntry";
  AttachFake();
  EXPECT_FALSE(backend.HasEntry(Operation::RefreshPlay));
  EXPECT_EQ(backend.RefreshPlay(), 0);
  EXPECT_EQ(backend.Play(kVideoWindow), 13);
}

// Every failure leaves the object cleared, the library unloaded and a reason.
TEST_F(FakeQuorbelBackend, FailedAttachLeavesNothingBehind) {
  BackendColumn missingLibrary = FakeColumn();
  missingLibrary.library = "TrelvixNoSuchLibrary.dll";
  BackendColumn missingEntry = FakeColumn();
  missingEntry.entries[size_t(Operation::RefreshPlay)] = "Quorbel_NoSuchEntry";

  // Kind 0 is named in hex in the reason, a named kind by its code.
  const struct {
    const char* what;
    const BackendColumn* column;  // replaces the stand-in's column
    BackendKind kind;
    const char* reason;
  } cases[] = {
      {"nothing recognised", &column, 0, "no playback library is known for kind 0x0000"},
      {"a maker's kind without column", &column, kKindHK, "no playback library is known for kind HK"},
      {"library missing", &missingLibrary, kKindQZ, "cannot load TrelvixNoSuchLibrary.dll: libTrelvixNoSuchLibrary.so cannot be loaded: it is neither"},
      {"entry missing", &missingEntry, kKindQZ,
       "libFakeQuorbel.so at " FAKE_LIBRARY_DIR "/libFakeQuorbel.so cannot be used: it has no entry Quorbel_NoSuchEntry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With another kind bound first, the failed attach must let it go too.
    if (c.kind != kKindQZ) AttachFake();
    columns[0] = c.column;
    EXPECT_EQ(backend.Attach(c.kind, 0, kPort, kVideoWindow), 0);
    EXPECT_NE(backend.LastAttachError().find(c.reason), std::string::npos) << backend.LastAttachError();
    EXPECT_FALSE(backend.IsAttached());
    EXPECT_EQ(backend.Kind(), 0);
    EXPECT_FALSE(FakeLibraryLoaded());
    EXPECT_EQ(backend.OpenFile("/tmp/rec.264"), 0);
    EXPECT_EQ(backend.Play(kVideoWindow), 0);
    EXPECT_EQ(backend.SetDecCallBack(&Collect), 0);
    EXPECT_EQ(backend.GetPlayPos(), 0.0f);
    EXPECT_EQ(backend.GetFileTimeMs(), 0);
    // Detach returns 1 even when nothing is bound.
    EXPECT_EQ(backend.Detach(), 1);
    columns[0] = &column;
  }
}

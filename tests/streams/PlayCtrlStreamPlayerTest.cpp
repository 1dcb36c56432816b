// PlayCtrlStreamPlayer through PlayerBackend (kind HS) over a test double of
// the library: feeding in order, retries while the source buffer is full,
// stop and seek while feeding, the end message only once everything fed was
// consumed, and a failing open.
#include "converter/streams/PlayCtrlStreamPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "converter/backends/PlayerBackend.h"
#include "platform/Module.h"
#include "testing/support/Files.h"
#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"
#include "tests/streams/HsFiles.h"

using namespace trelvix;
using namespace hsfiles;
using namespace std::chrono_literals;

namespace {

// Message id handed to SetFileEndMsg in SetUp; every end message the tests wait for must carry
// this id.
constexpr uint32_t kEndMessage = 1453;
// What the double logs up to a successful open: the open closes whatever was open before.
const std::string kOpened = "stop open ";

// Messages posted to one window.
class MessageLog : public platform::MessageSink {
 public:
  // Appends under the lock and wakes every WaitFor, which may run on the test thread while the
  // backend posts from its own thread.
  void Post(const platform::Message& m) override {
    std::lock_guard guard(lock_);
    messages_.push_back(m);
    changed_.notify_all();
  }
  // Removing queued messages and sending synchronously do nothing here, so only posted messages
  // are recorded.
  void RemoveQueued(uint32_t) override {}
  intptr_t Send(const platform::Message&) override { return 0; }
  size_t Count() {
    std::lock_guard guard(lock_);
    return messages_.size();
  }
  // Waits up to 20 s for at least `count` posted messages; returns false on timeout, so callers
  // ASSERT it instead of hanging.
  bool WaitFor(size_t count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, 20s, [&] { return messages_.size() >= count; });
  }
  // Uses at(), so asking for a message that was never posted throws std::out_of_range rather than
  // reading past the end.
  platform::Message At(size_t i) {
    std::lock_guard guard(lock_);
    return messages_.at(i);
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<platform::Message> messages_;
};

// The double's control entries.
class StreamDouble {
 public:
  // Loads the double by module name. This relies on the fixture's TRELVIX_LIBRARY_PATH already
  // pointing at the double's directory.
  StreamDouble() : module_(platform::LoadModule("PlayCtrl.dll")) {}
  ~StreamDouble() { platform::FreeModule(module_); }
  template <typename Fn>
  Fn Entry(const char* name) const {
    // Each call resolves the entry again. The caller's Fn must match the double's real signature.
    return reinterpret_cast<Fn>(platform::ResolveEntry(module_, name));
  }
  void Clear() const { Entry<void (*)()>("StreamDouble_Clear")(); }
  void SetFull(bool full) const { Entry<void (*)(int)>("StreamDouble_SetFull")(full); }
  void SetOpenFails(bool fails) const { Entry<void (*)(int)>("StreamDouble_SetOpenFails")(fails); }
  void SetRemain(uint32_t remain) const { Entry<void (*)(uint32_t)>("StreamDouble_SetRemain")(remain); }
  int Inputs() const { return Entry<int (*)()>("StreamDouble_Inputs")(); }
  int Refusals() const { return Entry<int (*)()>("StreamDouble_Refusals")(); }
  int RemainPolls() const { return Entry<int (*)()>("StreamDouble_RemainPolls")(); }
  // The double writes its log into a 4096-byte buffer, which is then read back as a C string.
  // Entries are space-terminated words such as "stop " or "input:1x100 ".
  std::string Log() const {
    char text[4096];
    Entry<size_t (*)(char*, size_t)>("StreamDouble_Log")(text, sizeof text);
    return text;
  }
  // True only when the module loaded and it exports StreamDouble_Clear, which marks it as the
  // double rather than some other PlayCtrl library.
  bool Loaded() const { return module_ && Entry<void (*)()>("StreamDouble_Clear"); }

 private:
  platform::ModuleHandle module_;
};

// Waits (without a time limit that a loaded machine could miss) until `done`.
bool Eventually(const std::function<bool()>& done) {
  // Polls every 5 ms for at most 4000 rounds (about 20 s), then checks once more so the result
  // reflects the final state.
  for (int i = 0; i < 4000 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

// Members are built in declaration order. libraryPath is set before library loads the module and
// before backend attaches, and backend is destroyed first.
class HsStreamBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT in SetUp skips the test body when the double is missing. Clear resets its counters,
    // flags and log left over from an earlier test.
    ASSERT_TRUE(library.Loaded()) << "the double is not at " STREAM_DOUBLE_DIR;
    library.Clear();
    // Packet i is filled with i + 1. Frames: I 0, B 1..3, I 4, B 5..7, I 8.
    testsupport::WriteBytes(path, OhFile({{'I', Packet(1, 100)}, {'B', Packet(2, 101)}, {'A', Packet(3, 102)},
                                          {'I', Packet(4, 103)}, {'H', Packet(5, 104)}, {'B', Packet(6, 105)},
                                          {'I', Packet(7, 106)}},
                                         0, 4000));
    // The window must exist before SetFileEndMsg so the end message has somewhere to go. Attach
    // then selects kind HS with variant OH.
    window = platform::RegisterWindow(messages);
    ASSERT_EQ(backend.Attach(kKindHS, kVariantOH, 0, nullptr), 1) << backend.LastAttachError();
    backend.SetFileEndMsg(window, kEndMessage);
    ASSERT_EQ(backend.OpenFile(path), 1);
  }
  void TearDown() override {
    backend.Detach();
    platform::UnregisterWindow(window);
  }
  // The double's log without PlayM4_Play, which runs beside the feeder's first inputs.
  std::string LogBesidePlay() const {
    // PlayM4_Play races the first inputs, so its position in the log varies. Erasing the first
    // "play " (5 characters) makes the rest comparable exactly.
    std::string log = library.Log();
    const size_t play = log.find("play ");
    EXPECT_NE(play, std::string::npos);
    if (play != std::string::npos) log.erase(play, 5);
    return log;
  }
  // The packets fed, as the double logs them.
  static std::string Fed(std::initializer_list<int> packets) {
    std::string text;
    // Packet p is written with 99 + p bytes, so Fed({1, 2}) gives "input:1x100 input:2x101 ".
    for (int p : packets) text += "input:" + std::to_string(p) + "x" + std::to_string(99 + p) + " ";
    return text;
  }

  testsupport::ScopedEnv libraryPath{"TRELVIX_LIBRARY_PATH", STREAM_DOUBLE_DIR};
  StreamDouble library;
  testsupport::TempDir dir{"hs-stream"};
  std::string path = dir / "rec.hs";
  std::shared_ptr<MessageLog> messages = std::make_shared<MessageLog>();
  platform::WindowHandle window = nullptr;
  PlayerBackend backend;
};

TEST_F(HsStreamBackend, IndexFiguresComeFromTheMember) {
  // Nine frames and 4000 ms come from the OH index written in SetUp; 4000 ms is reported as 4
  // whole seconds.
  EXPECT_EQ(backend.GetFileTotalFrames(), 9);
  EXPECT_EQ(backend.GetFileTime(), 4);
  EXPECT_EQ(backend.GetFileTimeMs(), 4000);
  EXPECT_EQ(backend.GetPlayPos(), 0.0f);  // not feeding
  // Opening alone logs only "stop open ": no mode query and no input happen before Play.
  EXPECT_EQ(library.Log(), kOpened);
}

TEST_F(HsStreamBackend, FeedsInOrderAndEndsOnlyOnceTheLibraryHoldsNothing) {
  // A non-zero remain makes the double report buffered data. The backend must keep polling and
  // hold back the end message until remain reaches 0.
  library.SetRemain(4096);  // data still buffered in the library
  ASSERT_EQ(backend.Play(nullptr), 1);
  // Three polls with no message yet show that finishing the feed alone does not end playback.
  ASSERT_TRUE(Eventually([&] { return library.RemainPolls() >= 3; }));
  EXPECT_EQ(messages->Count(), 0u);
  library.SetRemain(0);
  ASSERT_TRUE(messages->WaitFor(1));
  EXPECT_EQ(messages->At(0).id, kEndMessage);
  EXPECT_EQ(messages->At(0).wParam, 0u);
  // After the end message the position reads exactly 1.0, where it read 0.0 before feeding began.
  EXPECT_FLOAT_EQ(backend.GetPlayPos(), 1.0f);
  EXPECT_EQ(backend.Stop(), 1);
  // "mode:1" precedes the inputs when no decode callback is set. The seven packets go in once
  // each, in file order.
  EXPECT_EQ(LogBesidePlay(), kOpened + "mode:1 " + Fed({1, 2, 3, 4, 5, 6, 7}) + "stop ");
}

TEST_F(HsStreamBackend, RetriesWhileTheSourceBufferIsFull) {
  library.SetFull(true);
  backend.Play(nullptr);
  // While the double is full it refuses every input and counts a refusal. Five refusals with zero
  // inputs show the feeder retries without treating the packet as fed.
  ASSERT_TRUE(Eventually([&] { return library.Refusals() >= 5; }));
  EXPECT_EQ(library.Inputs(), 0);
  library.SetFull(false);
  ASSERT_TRUE(messages->WaitFor(1));
  backend.Stop();
  // Refused attempts leave no log entry, so once the buffer accepts data each packet still appears
  // exactly once.
  EXPECT_EQ(LogBesidePlay(), kOpened + "mode:1 " + Fed({1, 2, 3, 4, 5, 6, 7}) + "stop ");
}

TEST_F(HsStreamBackend, StopWhileFeedingEndsTheFeeder) {
  library.SetFull(true);
  backend.Play(nullptr);
  ASSERT_TRUE(Eventually([&] { return library.Refusals() >= 1; }));
  // Stop blocks until the feeder thread has ended. The refusal count staying the same 30 ms later
  // confirms no further attempt was made.
  EXPECT_EQ(backend.Stop(), 1);  // returns once the feeder has ended
  const int refusals = library.Refusals();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(library.Refusals(), refusals);
  EXPECT_EQ(messages->Count(), 0u);
  EXPECT_EQ(backend.CloseFile(), 1);
  // Packet 1 never got in. Stop logs one "stop", and CloseFile logs a second "stop" before
  // "close".
  EXPECT_EQ(LogBesidePlay(), kOpened + "mode:1 stop stop close ");
}

TEST_F(HsStreamBackend, SeekWhileFeedingGoesOnFromTheKeyPacket) {
  library.SetFull(true);
  backend.Play(nullptr);
  ASSERT_TRUE(Eventually([&] { return library.Refusals() >= 1; }));  // held on packet 1
  // Frames 4..7 share key packet 4. Seeking to frame 6 restarts feeding from packet 4 after a
  // reset.
  EXPECT_EQ(backend.SetCurrentFrameNum(6), 1);  // frame 6 lies in the key packet 4's group
  library.SetFull(false);
  ASSERT_TRUE(messages->WaitFor(1));
  backend.Stop();
  // Packet 1, held when the seek arrived, is logged before the reset. Packets 2 and 3 are skipped.
  EXPECT_EQ(LogBesidePlay(), kOpened + "mode:1 " + Fed({1}) + "reset " + Fed({4, 5, 6, 7}) + "stop ");
}

TEST_F(HsStreamBackend, SeekAfterTheEndFeedsAgain) {
  backend.Play(nullptr);
  ASSERT_TRUE(messages->WaitFor(1));
  // Per the test's comment, position 0.5 lands on frame 4, key packet 4. The feeder runs again
  // after the first end and posts a second end message.
  EXPECT_EQ(backend.SetPlayPos(0.5f), 1);  // frame 4: key packet 4
  ASSERT_TRUE(messages->WaitFor(2));
  backend.Stop();
  EXPECT_EQ(LogBesidePlay(), kOpened + "mode:1 " + Fed({1, 2, 3, 4, 5, 6, 7}) + "reset " + Fed({4, 5, 6, 7}) + "stop ");
}

TEST_F(HsStreamBackend, SeekWithinTheCurrentKeyGroupChangesNothing) {
  library.SetFull(true);
  backend.Play(nullptr);
  ASSERT_TRUE(Eventually([&] { return library.Refusals() >= 1; }));
  // Frame 0 belongs to packet 1's group, which is already being fed. The log must therefore
  // contain no "reset".
  EXPECT_EQ(backend.SetCurrentFrameNum(0), 1);
  library.SetFull(false);
  ASSERT_TRUE(messages->WaitFor(1));
  backend.Stop();
  EXPECT_EQ(LogBesidePlay().find("reset"), std::string::npos);
}

// Decode callback that ignores every frame. Setting it switches the mode the double logs from 1 to
// 0.
void NoPictures(int32_t, uint8_t*, int32_t, FrameInfo*, int32_t, int32_t) {}

TEST_F(HsStreamBackend, APacketLargerThanTheFeedBlockGoesOverInPieces) {
  const std::string large = dir / "large.hs";
  // A single 70000-byte packet, larger than one feed block.
  testsupport::WriteBytes(large, OhFile({{'I', Packet(9, 70000)}}));
  ASSERT_EQ(backend.OpenFile(large), 1);
  backend.SetDecCallBack(&NoPictures);  // the library is then asked for its decode-callback mode
  backend.Play(nullptr);
  ASSERT_TRUE(messages->WaitFor(1));
  backend.Stop();
  // Reopening logs "stop close open" for the first file. The 70000-byte packet then goes in as
  // 65536 + 4464 bytes, both pieces labelled packet 9.
  EXPECT_EQ(LogBesidePlay(), kOpened + "stop close open mode:0 input:9x65536 input:9x4464 stop ");
}

TEST_F(HsStreamBackend, AFailingStreamOpenLeavesNothingOpen) {
  // Closes SetUp's file first so the failing open starts from nothing open.
  backend.CloseFile();
  library.SetOpenFails(true);
  EXPECT_EQ(backend.OpenFile(path), 0);
  EXPECT_EQ(backend.GetFileTotalFrames(), 0);
  // After the failed open there is no frame count and Play refuses, showing the backend kept no
  // half-open stream.
  EXPECT_EQ(backend.Play(nullptr), 0);
}

TEST(HsStreamAttach, ALibraryWithoutAStreamEntryFailsTheAttachNamingIt) {
  // This directory's library lacks PlayM4_InputData. Attach must fail and report the full path and
  // the missing entry.
  testsupport::ScopedEnv libraryPath{"TRELVIX_LIBRARY_PATH", STREAM_DOUBLE_NO_INPUT_DIR};
  PlayerBackend backend;
  EXPECT_EQ(backend.Attach(kKindHS, kVariantOH, 0, nullptr), 0);
  EXPECT_EQ(backend.LastAttachError(), "libPlayCtrl.so at " STREAM_DOUBLE_NO_INPUT_DIR
                                       "/libPlayCtrl.so cannot be used: it has no entry PlayM4_InputData");
  EXPECT_FALSE(backend.IsAttached());
  // An unattached backend refuses to open any file.
  EXPECT_EQ(backend.OpenFile("/nonexistent"), 0);
}

}  // namespace

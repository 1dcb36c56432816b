// A playing port: both delivery roads, end message, stop, pause, speed and close.
#include <gtest/gtest.h>

#include "platform/MessageLoop.h"
#include "testing/support/TempDir.h"
#include "tests/api/FakeParts.h"

using quorbel::PlayerPort;
using namespace std::chrono_literals;

namespace {

// Message id given to SetFileEndMsg; EndMessage flags any message that arrives under another id.
constexpr uint32_t kEndMessage = 1453;

// Each test gets its own temporary directory, a message-loop window that receives end messages,
// and a Setup whose log records what the fake parts saw; MakeParts takes the Setup by reference,
// so changing it mid-test reaches the parts already built.
class PortPlayback : public ::testing::Test {
 protected:
  // The picture record is shared by every port and every test, so it is emptied before each test.
  void SetUp() override { fake::ResetPictures(); }

  std::string Recording(int frames, uint32_t intervalMs = 40, int width = 32, int height = 16) {
    // Numbered names let one test write several recordings without one overwriting another; with
    // the defaults, stamps run 1000, 1040, 1080 and so on.
    std::string path = dir_.File("rec" + std::to_string(++files_) + ".qfk");
    fake::WriteRecording(path, width, height, fake::EvenFrames(frames, intervalMs));
    return path;
  }
  // Opens, waits for the whole index, registers the callback and end message.
  void OpenForCallback(PlayerPort& port, const std::string& path, int frames) {
    // TotalFrames grows while the index thread works, so the wait for the full count comes before
    // the callback and the end message are registered.
    ASSERT_TRUE(port.Open(path.c_str(), window_.Window()));
    ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() == frames; }));
    port.SetDecCallBack(&fake::RecordPicture);
    port.SetFileEndMsg(window_.Window(), kEndMessage);
  }
  // The next end message, or none within the wait.
  std::optional<platform::Message> EndMessage(std::chrono::milliseconds wait = 10s) {
    // GetMessage gives an empty optional once the wait runs out; EXPECT rather than ASSERT lets
    // the message still be returned to the caller.
    auto m = window_.GetMessage(wait);
    if (m) {
      EXPECT_EQ(m->id, kEndMessage);
    }
    return m;
  }
  std::vector<uint32_t> FramesDelivered() {
    std::vector<uint32_t> frames;
    for (const auto& p : fake::Pictures()) frames.push_back(p.frame);
    return frames;
  }
  static std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i < to; ++i) v.push_back(i);
    return v;
  }

  testsupport::TempDir dir_{"quorbel-api"};
  int files_ = 0;
  platform::MessageLoop window_;
  fake::Setup setup_;
};

}  // namespace

// Thirty frames on port 6: the end message carries the port number in wParam and 0 in lParam.
TEST_F(PortPlayback, CallbackRoadDeliversEveryFrameThenPostsTheEndOnce) {
  PlayerPort port(6, fake::MakeParts(setup_));
  OpenForCallback(port, Recording(30), 30);
  port.Play(window_.Window());
  auto end = EndMessage();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->wParam, 6u);
  EXPECT_EQ(end->lParam, 0);
  // A second, short wait proves reaching the end posts one message, not one per loop.
  EXPECT_FALSE(window_.GetMessage(50ms)) << "one message per arrival at the end";
  EXPECT_FALSE(port.Running());

  const auto pictures = fake::Pictures();
  EXPECT_EQ(FramesDelivered(), Range(0, 30));
  for (const auto& p : pictures) {
    EXPECT_EQ(p.port, 6);
    EXPECT_EQ(p.info.width, 32);
    EXPECT_EQ(p.info.height, 16);
    // Stamps follow the recording, for example frame 29 gives 1000 + 40 * 29 = 2160.
    EXPECT_EQ(p.info.stamp, int32_t(1000 + 40 * p.frame));
    EXPECT_EQ(p.info.frameType, 3);
    // 25 frames a second matches the 40 ms spacing: 1000 / 40 = 25.
    EXPECT_FLOAT_EQ(p.info.frameRate, 25.0f);
    // 32 * 16 * 3 / 2 = 768 bytes, a full-size plane of 512 bytes plus two quarter-size planes of
    // 128 bytes.
    EXPECT_EQ(p.size, 32 * 16 * 3 / 2);
    // The callback runs on the port's own thread, never on the test thread.
    EXPECT_NE(p.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(setup_.log->With([](fake::Log& l) { return l.outputsMade; }), 0) << "no window output with a callback";
  // With a callback there is no window output, so Snapshot and Refresh have nothing to work on and
  // answer 0.
  EXPECT_EQ(port.Snapshot(dir_.File("x.bmp").c_str()), 0);
  EXPECT_EQ(port.Refresh(), 0);

  // Resuming a finished port finds the end again and says so again.
  port.Play(window_.Window());
  ASSERT_TRUE(EndMessage());
  // The second end is found without decoding anything new: the count stays at 30.
  EXPECT_EQ(fake::Pictures().size(), 30u);
}

// Codec kind 102 with the YVU layout reaches the host as frame type 4, where the default layout
// gives 3.
TEST_F(PortPlayback, LayoutOneReachesTheCallbackAsFrameTypeFour) {
  setup_.codecKind = 102;
  setup_.layout = quorbel::kLayoutYVU420;
  PlayerPort port(0, fake::MakeParts(setup_));
  OpenForCallback(port, Recording(5), 5);
  port.Play(window_.Window());
  ASSERT_TRUE(EndMessage());
  ASSERT_EQ(fake::Pictures().size(), 5u);
  for (const auto& p : fake::Pictures()) EXPECT_EQ(p.info.frameType, 4);
}

TEST_F(PortPlayback, WithoutADecoderPlaybackStillReachesTheEnd) {
  setup_.decoder = false;
  PlayerPort port(2, fake::MakeParts(setup_));
  OpenForCallback(port, Recording(10), 10);
  port.Play(window_.Window());
  auto end = EndMessage();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->wParam, 2u);
  EXPECT_TRUE(fake::Pictures().empty());
  // No pictures come out, yet every frame is still read: the current frame ends at 9, the last of
  // 10.
  EXPECT_EQ(port.CurrentFrame(), 9);
}

TEST_F(PortPlayback, StopThenPlayStartsAgainAtFrameZero) {
  PlayerPort port(0, fake::MakeParts(setup_));
  OpenForCallback(port, Recording(12), 12);
  port.Play(window_.Window());
  ASSERT_TRUE(EndMessage());
  EXPECT_EQ(port.Stop(), 1);
  EXPECT_EQ(port.CurrentFrame(), -1);
  EXPECT_EQ(port.PlayedTime(), 0);
  port.Play(window_.Window());
  ASSERT_TRUE(EndMessage());
  auto expected = Range(0, 12);
  auto again = Range(0, 12);
  expected.insert(expected.end(), again.begin(), again.end());
  EXPECT_EQ(FramesDelivered(), expected);
  // 11 * 40 = 440, the distance from the first stamp, 1000, to the last, 1440.
  EXPECT_EQ(port.PlayedTime(), 11 * 40);
}

// Each Fast halves the factor and each Slow doubles it, within 1/16 and 16; five calls reach the
// limit after four, so the fifth changes nothing.
TEST_F(PortPlayback, PauseResumeAndSpeedLimits) {
  PlayerPort port(0, fake::MakeParts(setup_));
  const std::string path = Recording(400);
  ASSERT_TRUE(port.Open(path.c_str(), window_.Window()));
  // Pause(0) resumes, which a port that never played cannot do; Pause(1) is accepted anyway.
  EXPECT_EQ(port.Pause(0), 0) << "never played";
  EXPECT_EQ(port.Pause(1), 1);

  for (int i = 0; i < 5; ++i) port.Fast();  // not started: only the factor moves
  EXPECT_FLOAT_EQ(port.SpeedFactor(), 0.0625f);
  EXPECT_EQ(port.Play(window_.Window()), 1) << "Play answers once the thread has taken the request";
  EXPECT_FLOAT_EQ(port.SpeedFactor(), 1.0f);
  ASSERT_TRUE(fake::Eventually([&] { return port.Running(); }));

  EXPECT_EQ(port.Pause(1), 1);
  EXPECT_FALSE(port.Running());
  for (int i = 0; i < 5; ++i) port.Slow();
  EXPECT_FLOAT_EQ(port.SpeedFactor(), 16.0f);
  ASSERT_TRUE(fake::Eventually([&] { return port.Running(); })) << "Slow resumes a paused port";

  EXPECT_EQ(port.Stop(), 1);
  EXPECT_FALSE(port.Running());
  port.Fast();
  // From 16, one Fast halves the factor to 8.
  EXPECT_FLOAT_EQ(port.SpeedFactor(), 8.0f);
  ASSERT_TRUE(fake::Eventually([&] { return port.Running(); })) << "Fast resumes a stopped port";

  EXPECT_EQ(port.Pause(1), 1);
  EXPECT_EQ(port.Play(window_.Window()), 1);
  EXPECT_FLOAT_EQ(port.SpeedFactor(), 1.0f);
  ASSERT_TRUE(fake::Eventually([&] { return port.Running(); })) << "Play resumes a paused port";
  EXPECT_EQ(port.Pause(1), 1);
  EXPECT_EQ(port.Pause(0), 1);
  EXPECT_EQ(port.Close(), 1);
  EXPECT_FALSE(port.Running());
}

TEST_F(PortPlayback, WindowRoadDrawsEveryPictureAtItsOwnSize) {
  PlayerPort port(1, fake::MakeParts(setup_));
  // Six frames 5 ms apart keep the run short.
  const std::string path = Recording(6, 5, 350, 8);  // 350 wide: rows of 1052 bytes
  ASSERT_TRUE(port.Open(path.c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() == 6; }));
  port.SetFileEndMsg(window_.Window(), kEndMessage);
  EXPECT_EQ(port.Refresh(), 0) << "never played";
  platform::MessageLoop other;
  port.Play(window_.Window());
  ASSERT_TRUE(EndMessage());
  // The window output stays on the window it was first set up with, as the init count and
  // initWindow below show.
  port.Play(other.Window());  // a later window does not move the pictures
  ASSERT_TRUE(EndMessage());

  setup_.log->With([&](fake::Log& l) {
    EXPECT_EQ(l.outputsMade, 1);
    EXPECT_EQ(l.inits, 1);
    EXPECT_EQ(l.initWindow, window_.Window());
    EXPECT_EQ(l.draws.size(), 6u);
    EXPECT_EQ(l.presents, 6);
    for (const auto& d : l.draws) {
      EXPECT_EQ(d.width, 350);
      EXPECT_EQ(d.height, 8);
      EXPECT_TRUE(d.topRowFirst);
    }
    return 0;
  });
  EXPECT_EQ(port.Refresh(), 1);
  // Refresh presents the last picture once more: six presents from playback plus this one.
  EXPECT_EQ(setup_.log->With([](fake::Log& l) { return l.presents; }), 7);
  EXPECT_EQ(port.Snapshot(dir_.File("shot.bmp").c_str()), 1);
  setup_.saveOk = false;
  EXPECT_EQ(port.Snapshot(dir_.File("shot.bmp").c_str()), 0) << "a failed save is reported";
  // A null path is refused before any save.
  EXPECT_EQ(port.Snapshot(nullptr), 0);
  EXPECT_TRUE(fake::Pictures().empty()) << "the window road never calls the host";
}

TEST_F(PortPlayback, WindowThatCannotBeDrawnIntoPlaysWithoutPictures) {
  setup_.outputInitOk = false;
  PlayerPort port(1, fake::MakeParts(setup_));
  const std::string path = Recording(4, 5);
  ASSERT_TRUE(port.Open(path.c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() == 4; }));
  port.SetFileEndMsg(window_.Window(), kEndMessage);
  port.Play(window_.Window());
  ASSERT_TRUE(EndMessage());
  EXPECT_EQ(setup_.log->With([](fake::Log& l) { return l.draws.size(); }), 0u);
  EXPECT_EQ(port.Refresh(), 0);
  EXPECT_EQ(port.Snapshot(dir_.File("x.bmp").c_str()), 0);
  // All four frames are still decoded although nothing can be drawn.
  EXPECT_EQ(setup_.log->With([](fake::Log& l) { return l.decodes.size(); }), 4u);
}

TEST_F(PortPlayback, CloseWhilePlaying) {
  // Paced window road: 40 ms a frame, far from the end.
  PlayerPort port(0, fake::MakeParts(setup_));
  // One thousand frames at 40 ms take about 40 s, so Close comes long before the end.
  const std::string paced = Recording(1000);
  ASSERT_TRUE(port.Open(paced.c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() == 1000; }));
  port.Play(window_.Window());
  ASSERT_TRUE(fake::Eventually([&] { return setup_.log->With([](fake::Log& l) { return l.draws.size(); }) >= 2; }));
  EXPECT_EQ(port.Close(), 1);
  EXPECT_FALSE(port.Running());
  // Close forgets the index as well: the frame count drops to 0.
  EXPECT_EQ(port.TotalFrames(), 0);

  // Callback road, frames back to back.
  const std::string fast = Recording(20000);
  ASSERT_TRUE(port.Open(fast.c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() >= 100; }));
  port.SetDecCallBack(&fake::RecordPicture);
  port.Play(window_.Window());
  ASSERT_TRUE(fake::Eventually([] { return fake::Pictures().size() >= 10; }));
  EXPECT_EQ(port.Close(), 1);
  // The count is read right after Close returns and again later; any delivery in between would
  // show as a difference.
  const size_t delivered = fake::Pictures().size();
  EXPECT_FALSE(port.Running());
  EXPECT_EQ(fake::Pictures().size(), delivered) << "nothing after Close";
}

TEST_F(PortPlayback, CloseClearsTheRegistrations) {
  PlayerPort port(0, fake::MakeParts(setup_));
  const std::string path = Recording(8);
  OpenForCallback(port, path, 8);
  EXPECT_EQ(port.Close(), 1);
  // Opening again after Close: neither the decode callback nor the end window from before is still
  // registered.
  ASSERT_TRUE(port.Open(path.c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() == 8; }));
  platform::MessageLoop other;
  port.SetFileEndMsg(other.Window(), kEndMessage);
  port.Play(window_.Window());
  ASSERT_TRUE(other.GetMessage(10s));
  EXPECT_TRUE(fake::Pictures().empty()) << "the decode callback went with the close";
  EXPECT_FALSE(window_.GetMessage(20ms)) << "so did the end-of-file window";
  // With no callback registered the port builds a window output, its first in this test.
  EXPECT_EQ(setup_.log->With([](fake::Log& l) { return l.outputsMade; }), 1) << "window road this time";
}

namespace {
// The callback is a plain function with no user data, so the port and the result travel through
// globals.
PlayerPort* gSelfPort = nullptr;
// -1 until the callback runs; the test expects 0, the sum when each of the four refused requests
// answers 0.
std::atomic<int> gSelfResults{-1};
void CallbackThatStopsItsOwnPort(int32_t, const uint8_t*, int32_t, const DecFrameInfo*) {
  // Each would wait for this very callback to return.
  gSelfResults = gSelfPort->Pause(1) + gSelfPort->Stop() + int(gSelfPort->SeekFrame(0)) + gSelfPort->Close();
}
}  // namespace

// Each of Pause, Stop, SeekFrame and Close would wait for the playback thread, which is busy
// inside this very callback; they must answer at once instead, and Close still works afterwards
// from the test thread.
TEST_F(PortPlayback, RequestsFromTheOwnDecodeCallbackAreRefusedNotDeadlocked) {
  PlayerPort port(0, fake::MakeParts(setup_));
  gSelfPort = &port;
  OpenForCallback(port, Recording(3), 3);
  port.SetDecCallBack(&CallbackThatStopsItsOwnPort);
  port.Play(window_.Window());
  ASSERT_TRUE(EndMessage());
  EXPECT_EQ(gSelfResults.load(), 0);
  EXPECT_EQ(port.Close(), 1);
}

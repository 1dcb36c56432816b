// Seeking on a port by frame and by position, stopped and while playing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/MessageLoop.h"
#include "testing/support/TempDir.h"
#include "tests/api/FakeParts.h"

using quorbel::PlayerPort;
using namespace std::chrono_literals;

namespace {

// Message id registered as the end message; AtEnd accepts only this id.
constexpr uint32_t kEndMessage = 1453;

class PortSeek : public ::testing::Test {
 protected:
  // Both records are shared by every port, so each test starts with them empty.
  void SetUp() override {
    fake::ResetPictures();
    fake::ResetIndexNotices();
  }
  std::string Recording(int frames, uint32_t intervalMs = 40) {
    std::string path = dir_.File("rec" + std::to_string(++files_) + ".qfk");
    // Key frames every 5: frames 0, 5, 10, 15 and so on.
    fake::WriteRecording(path, 32, 16, fake::EvenFrames(frames, intervalMs, 5));
    return path;
  }
  bool AtEnd() {
    auto m = window_.GetMessage(10s);
    // False when no message arrives within 10 s, or when one arrives under another id.
    return m && m->id == kEndMessage;
  }
  // Seeks decode on the calling thread, so filtering the log by thread separates a seek's decodes
  // from playback's.
  std::vector<uint32_t> DecodedOn(std::thread::id thread) {
    return setup_.log->With([&](fake::Log& l) {
      std::vector<uint32_t> frames;
      for (const auto& d : l.decodes)
        if (d.thread == thread) frames.push_back(d.frame);
      return frames;
    });
  }

  testsupport::TempDir dir_{"quorbel-api"};
  int files_ = 0;
  platform::MessageLoop window_;
  fake::Setup setup_;
};

}  // namespace

TEST_F(PortSeek, BeforeTheFirstPlayIsRefused) {
  PlayerPort port(0, fake::MakeParts(setup_));
  port.SetFileRefCallBack(&fake::RecordIndexNotice, 0);
  ASSERT_TRUE(port.Open(Recording(20).c_str(), window_.Window()));
  // The index-complete notice proves the index is whole; the seeks are still refused because Play
  // was never called.
  ASSERT_TRUE(fake::Eventually([] { return !fake::IndexNotices().empty(); }));
  EXPECT_FALSE(port.SeekFrame(3));
  EXPECT_FALSE(port.SeekPosition(0.5f));
  EXPECT_EQ(port.CurrentFrame(), -1) << "the reader did not move";
}

TEST_F(PortSeek, FrameSeekDeliversThatPictureOnTheCallerAndPlayContinuesAfterIt) {
  PlayerPort port(9, fake::MakeParts(setup_));
  ASSERT_TRUE(port.Open(Recording(20).c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() == 20; }));
  port.SetDecCallBack(&fake::RecordPicture);
  port.SetFileEndMsg(window_.Window(), kEndMessage);
  port.Play(window_.Window());
  ASSERT_TRUE(AtEnd());
  fake::ResetPictures();

  // Seeking decodes from the key frame before the target, 5, up to the target, 7, but only the
  // picture of 7 reaches the callback.
  ASSERT_TRUE(port.SeekFrame(7));  // key frames every 5: decodes 5, 6, 7
  EXPECT_EQ(DecodedOn(std::this_thread::get_id()), (std::vector<uint32_t>{5, 6, 7}));
  auto pictures = fake::Pictures();
  ASSERT_EQ(pictures.size(), 1u) << "only the picture of the frame itself";
  EXPECT_EQ(pictures[0].frame, 7u);
  EXPECT_EQ(pictures[0].info.stamp, 1000 + 7 * 40);
  EXPECT_EQ(pictures[0].thread, std::this_thread::get_id());
  EXPECT_EQ(port.CurrentFrame(), 7);
  EXPECT_FALSE(port.Running()) << "a finished port stays parked";

  // Resuming plays on from the seek: the seek's picture of 7 plus frames 8 to 19 make 1 + 12 = 13.
  port.Pause(0);  // may already be at the end again when it returns
  ASSERT_TRUE(AtEnd());
  pictures = fake::Pictures();
  ASSERT_EQ(pictures.size(), 13u);
  for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].frame, 7 + i);
}

TEST_F(PortSeek, FramesOutsideTheIndexFail) {
  PlayerPort port(0, fake::MakeParts(setup_));
  ASSERT_TRUE(port.Open(Recording(20).c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() == 20; }));
  port.SetDecCallBack(&fake::RecordPicture);
  port.SetFileEndMsg(window_.Window(), kEndMessage);
  port.Play(window_.Window());
  ASSERT_TRUE(AtEnd());
  // The index holds frames 0 to 19, so 20 lies one past its end.
  EXPECT_FALSE(port.SeekFrame(20));
  EXPECT_FALSE(port.SeekFrame(-1)) << "negative numbers lie beyond the index";
  EXPECT_FALSE(port.SeekFrame(INT32_MIN));
  EXPECT_TRUE(port.SeekFrame(19));
  EXPECT_TRUE(port.SeekFrame(0));
}

TEST_F(PortSeek, PositionSeekNeedsTheIndexReportedComplete) {
  // The index thread stops after 10 frames, so the index stays incomplete and playback parks after
  // frame 9.
  setup_.indexLimit = 10;
  PlayerPort port(0, fake::MakeParts(setup_));
  port.SetFileRefCallBack(&fake::RecordIndexNotice, 0);
  ASSERT_TRUE(port.Open(Recording(40).c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() == 10; }));
  port.SetDecCallBack(&fake::RecordPicture);
  port.Play(window_.Window());
  ASSERT_TRUE(fake::Eventually([] { return fake::Pictures().size() == 10; }));
  EXPECT_FALSE(port.SeekPosition(0.5f)) << "index not complete";
  // Before the index is complete, Position is a fraction of the file's bytes, strictly between 0
  // and 1 here.
  const float bytePosition = port.Position();
  EXPECT_GT(bytePosition, 0.0f);
  EXPECT_LT(bytePosition, 1.0f);

  // Raising the limit lets the index thread finish, which brings the index-complete notice.
  setup_.indexLimit = UINT32_MAX;
  ASSERT_TRUE(fake::Eventually([] { return !fake::IndexNotices().empty(); }));
  port.Play(window_.Window());  // parked where the index ended; read on
  ASSERT_TRUE(fake::Eventually([] { return fake::Pictures().size() == 40; }));
  fake::ResetPictures();
  EXPECT_TRUE(port.SeekPosition(0.5f));
  ASSERT_EQ(fake::Pictures().size(), 1u);
  // Half of 40 frames: 0.5 * 40 = frame 20.
  EXPECT_EQ(fake::Pictures()[0].frame, 20u);
  // After the seek, Position counts frames read: 21 of 40, one past the frame shown.
  EXPECT_FLOAT_EQ(port.Position(), 21.0f / 40.0f);
  // Only positions from 0 up to, but not including, 1 are accepted.
  EXPECT_FALSE(port.SeekPosition(1.0f));
  EXPECT_FALSE(port.SeekPosition(-0.1f));
  EXPECT_FALSE(port.SeekPosition(1.5f));
}

// The index is whole here, but with no index callback registered no notice is ever given, and a
// position seek needs that notice.
TEST_F(PortSeek, PositionSeekNeverWorksWithoutAnIndexCallback) {
  PlayerPort port(0, fake::MakeParts(setup_));
  ASSERT_TRUE(port.Open(Recording(20).c_str(), window_.Window()));
  port.SetDecCallBack(&fake::RecordPicture);
  port.SetFileEndMsg(window_.Window(), kEndMessage);
  port.Play(window_.Window());
  ASSERT_TRUE(AtEnd());
  EXPECT_EQ(port.TotalFrames(), 20);
  EXPECT_FALSE(port.SeekPosition(0.5f));
  EXPECT_TRUE(fake::IndexNotices().empty());
}

TEST_F(PortSeek, SeekOnARunningPortKeepsItRunningFromTheNextFrame) {
  // Window road, paced at 40 ms a frame: still running when the seek comes.
  PlayerPort port(0, fake::MakeParts(setup_));
  ASSERT_TRUE(port.Open(Recording(1000).c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([&] { return port.TotalFrames() == 1000; }));
  port.Play(window_.Window());
  ASSERT_TRUE(fake::Eventually([&] { return setup_.log->With([](fake::Log& l) { return l.draws.size(); }) >= 2; }));
  ASSERT_TRUE(port.Running());

  ASSERT_TRUE(port.SeekFrame(502));
  EXPECT_TRUE(port.Running());
  // Frame 502 lies behind key frame 500, so the seek decodes 500, 501 and 502 on the test thread
  // while playback keeps running.
  EXPECT_EQ(DecodedOn(std::this_thread::get_id()), (std::vector<uint32_t>{500, 501, 502}));
  EXPECT_EQ(setup_.log->With([](fake::Log& l) {
    return std::count_if(l.draws.begin(), l.draws.end(),
                         [](const fake::Log::Draw& d) { return d.thread == std::this_thread::get_id(); });
  }),
            1)
      << "the picture of frame 502 was drawn by the seek";

  // Frames run 0 to 999; 1000 lies past the index.
  ASSERT_FALSE(port.SeekFrame(1000));
  EXPECT_TRUE(port.Running()) << "a failed seek leaves a running port running";

  // The playback thread's next frame is 503.
  ASSERT_TRUE(fake::Eventually([&] {
    return setup_.log->With([](fake::Log& l) { return l.decodes.back().thread != std::this_thread::get_id(); });
  }));
  const auto decodes = setup_.log->With([](fake::Log& l) { return l.decodes; });
  // The last decode made by the test thread belongs to the seek; the entry after it is the
  // playback thread's first decode after the seek.
  size_t lastSeek = 0;
  for (size_t i = 0; i < decodes.size(); ++i)
    if (decodes[i].thread == std::this_thread::get_id()) lastSeek = i;
  ASSERT_LT(lastSeek + 1, decodes.size());
  EXPECT_EQ(decodes[lastSeek + 1].frame, 503u);
  port.Close();
}

// A decoder that gives each picture one frame late (B-frames): the picture it
// still holds at the end comes out before the end message, stamps follow the
// pictures even past a frame that gave none, and a seek shows the frame's own
// picture with only later ones after it.
TEST_F(PortSeek, HeldPicturesKeepTheirStampsAndNeverCrossASeek) {
  // Each picture comes out one decode later, and frame 6 gives none at all.
  setup_.holdsOne = true;
  setup_.noPictureFor = 6;
  PlayerPort port(4, fake::MakeParts(setup_));
  port.SetFileRefCallBack(&fake::RecordIndexNotice, 0);
  ASSERT_TRUE(port.Open(Recording(12).c_str(), window_.Window()));
  ASSERT_TRUE(fake::Eventually([] { return !fake::IndexNotices().empty(); }));
  port.SetDecCallBack(&fake::RecordPicture);
  port.SetFileEndMsg(window_.Window(), kEndMessage);
  // Takes the pictures received so far as frame and stamp pairs, then empties the record for the
  // next step.
  auto shown = [] {
    std::vector<std::pair<uint32_t, int32_t>> frameAndStamp;
    for (const auto& p : fake::Pictures()) frameAndStamp.push_back({p.frame, p.info.stamp});
    fake::ResetPictures();
    return frameAndStamp;
  };
  // A stamp of 1000 + 40 * frame means each stamp belongs to its picture's own frame, not to the
  // frame whose decode released it.
  auto expected = [](std::vector<uint32_t> frames) {
    std::vector<std::pair<uint32_t, int32_t>> frameAndStamp;
    for (uint32_t f : frames) frameAndStamp.push_back({f, int32_t(1000 + 40 * f)});
    return frameAndStamp;
  };

  port.Play(window_.Window());
  ASSERT_TRUE(AtEnd());
  // Frame 6 is missing, and the picture of frame 11, still held at the end, comes out before the
  // end message.
  EXPECT_EQ(shown(), expected({0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11}));

  // Frame 3 lies behind key frame 0; its picture comes out one frame later.
  ASSERT_TRUE(port.SeekFrame(3));
  // Only frame 3's own picture is shown; pictures held from frames before it are never delivered.
  EXPECT_EQ(shown(), expected({3}));
  port.Play(window_.Window());
  ASSERT_TRUE(AtEnd());
  EXPECT_EQ(shown(), expected({4, 5, 7, 8, 9, 10, 11}));

  // The last frame: its picture is the one drained.
  ASSERT_TRUE(port.SeekFrame(11));
  EXPECT_EQ(shown(), expected({11}));
  port.Play(window_.Window());
  ASSERT_TRUE(AtEnd());
  // After seeking to the last frame, playing on delivers nothing more and just reaches the end
  // again.
  EXPECT_EQ(shown(), expected({}));
}

// The DH stream back end: its feeder thread over a stand-in of MP4.dll (full
// buffers, refused input, slow showing, stop and seek while feeding, the end
// after the last shown byte), its counts and speeds, libraries that cannot
// serve, and our own libMP4.so delivering every picture before the end.
#include "converter/streams/Mp4StreamPlayer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/StreamRecordings.h"

namespace trelvix {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

constexpr uint32_t kEndMessage = 1453;
const Bytes kSequenceEnd = {0x00, 0x00, 0x01, 0xB1};

std::atomic<int> gPictures{0};
void CountPicture(int32_t, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t, int32_t) {
  if (buffer && info && size == info->width * info->height * 3 / 2 && info->frameType == 3) ++gPictures;
}

// The stand-in's view of what it was fed, through its test entries.
struct StandInView {
  int64_t (*fed)(int32_t) = nullptr;
  int64_t (*shown)(int32_t) = nullptr;
  int64_t (*segment)(int32_t, int32_t, uint8_t*, int64_t) = nullptr;
  int32_t (*count)(int32_t, int32_t) = nullptr;

  Bytes Segment(int index) const {
    Bytes out(size_t(std::max<int64_t>(0, segment(0, index, nullptr, 0))));
    segment(0, index, out.data(), int64_t(out.size()));
    return out;
  }
  int Segments() const {
    int n = 0;
    while (segment(0, n, nullptr, 0) >= 0) ++n;
    return n;
  }
};

// Records the end messages and what the decoder had been fed and had shown when each came.
class EndWindow {
 public:
  struct End {
    int64_t fed, shown;
    int pictures;
  };
  explicit EndWindow(const StandInView* view) : sink_(std::make_shared<Sink>(view)) {
    handle_ = platform::RegisterWindow(sink_);
  }
  ~EndWindow() { platform::UnregisterWindow(handle_); }
  platform::WindowHandle Handle() const { return handle_; }
  // Waits until `count` ends arrived (at most a minute) and gives them all.
  std::vector<End> AwaitEnds(size_t count) {
    std::unique_lock lock(sink_->mutex);
    sink_->arrived.wait_for(lock, 60s, [&] { return sink_->ends.size() >= count; });
    return sink_->ends;
  }
  std::vector<End> Ends() {
    std::lock_guard lock(sink_->mutex);
    return sink_->ends;
  }

 private:
  struct Sink : platform::MessageSink {
    explicit Sink(const StandInView* v) : view(v) {}
    void Post(const platform::Message& m) override {
      if (m.id != kEndMessage) return;
      End end{view->fed ? view->fed(0) : -1, view->shown ? view->shown(0) : -1, gPictures.load()};
      std::lock_guard lock(mutex);
      ends.push_back(end);
      arrived.notify_all();
    }
    void RemoveQueued(uint32_t) override {}
    intptr_t Send(const platform::Message& m) override {
      Post(m);
      return 0;
    }
    const StandInView* view;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<End> ends;
  };
  std::shared_ptr<Sink> sink_;
  platform::WindowHandle handle_ = nullptr;
};

class Mp4Feeder : public ::testing::Test {
 protected:
  Mp4Feeder() : window(&view) { gPictures = 0; }

  void TearDown() override {
    player.Detach();
    if (standIn) dlclose(standIn);
  }

  // A file of `size` bytes: the DH header (unless `marked` is false), then noise.
  std::string WriteFile(size_t size, bool marked = true) {
    bytes.resize(size);
    std::mt19937 random(7);
    for (auto& b : bytes) b = uint8_t(random());
    if (marked) std::memcpy(bytes.data(), "DAHUA", 6);
    const std::string path = dir.File("rec.dav");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
    return path;
  }
  Bytes FileFrom(size_t offset) const {
    Bytes out(bytes.begin() + std::ptrdiff_t(offset), bytes.end());
    out.insert(out.end(), kSequenceEnd.begin(), kSequenceEnd.end());
    return out;
  }

  bool AttachStandIn(BackendVariant variant = kVariantST) {
    if (!player.Attach(kKindDH, variant, 0, nullptr)) return false;
    standIn = dlopen(MP4_STANDIN_DIR "/libMP4.so", RTLD_NOW | RTLD_NOLOAD);
    if (!standIn) return false;
    view.fed = reinterpret_cast<decltype(view.fed)>(dlsym(standIn, "StandInMp4_Fed"));
    view.shown = reinterpret_cast<decltype(view.shown)>(dlsym(standIn, "StandInMp4_Shown"));
    view.segment = reinterpret_cast<decltype(view.segment)>(dlsym(standIn, "StandInMp4_Segment"));
    view.count = reinterpret_cast<decltype(view.count)>(dlsym(standIn, "StandInMp4_Count"));
    return view.fed && view.shown && view.segment && view.count;
  }

  // Opens `path` and plays it into CountPicture, the end message to `window`.
  void Play(const std::string& path) {
    ASSERT_EQ(player.OpenFile(path), 1);
    player.SetFileEndMsg(window.Handle(), kEndMessage);
    player.SetDecCallBack(&CountPicture);
    ASSERT_EQ(player.Play(nullptr), 1);
  }

  void AwaitFed() {
    for (int i = 0; i < 6000 && view.fed(0) <= 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GT(view.fed(0), 0);
  }

  testsupport::ScopedEnv path{"TRELVIX_LIBRARY_PATH", std::string(MP4_STANDIN_DIR)};
  testsupport::TempDir dir{"trelvix-mp4-feeder"};
  StandInView view;
  EndWindow window;
  Mp4StreamPlayer player;
  void* standIn = nullptr;
  Bytes bytes;
};

struct DecoderCase {
  const char* name;
  const char* capacity;  // bytes the decoder's buffer holds
  const char* refuse;    // calls refused at first
  const char* showMs;    // rest after each shown block
  size_t fileSize;
};
void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }

class Mp4FeederDecoders : public Mp4Feeder, public ::testing::WithParamInterface<DecoderCase> {};

TEST_P(Mp4FeederDecoders, FeedsEveryByteOnceAndEndsOnlyAfterTheLastIsShown) {
  testsupport::ScopedEnv capacity("STANDIN_MP4_CAPACITY", std::string(GetParam().capacity));
  testsupport::ScopedEnv refuse("STANDIN_MP4_REFUSE", std::string(GetParam().refuse));
  testsupport::ScopedEnv show("STANDIN_MP4_SHOW_MS", std::string(GetParam().showMs));
  ASSERT_TRUE(AttachStandIn());
  Play(WriteFile(GetParam().fileSize));
  // A frame at the total is no frame: nothing is reset.
  player.SetCurrentFrameNum(player.GetFileTotalFrames());

  const std::vector<EndWindow::End> ends = window.AwaitEnds(1);
  ASSERT_EQ(ends.size(), 1u);
  const int64_t expected = int64_t(GetParam().fileSize) - 16 + 4;
  EXPECT_EQ(ends[0].fed, expected);
  EXPECT_EQ(ends[0].shown, expected) << "the end came before the decoder had shown everything";
  EXPECT_GT(ends[0].pictures, 0);
  ASSERT_EQ(view.Segments(), 1);
  EXPECT_TRUE(view.Segment(0) == FileFrom(16));
  EXPECT_TRUE(player.Feeding()) << "the feeder waits for a seek after the end";
  player.Stop();
  EXPECT_FALSE(player.Feeding());
  EXPECT_EQ(window.Ends().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Decoders, Mp4FeederDecoders,
    ::testing::Values(DecoderCase{"Roomy", "65536", "0", "1", 100000},
                      DecoderCase{"FullAfterOneBlock", "8192", "0", "2", 60000},
                      DecoderCase{"RefusesForAWhile", "65536", "150", "1", 40000},
                      DecoderCase{"EndWithDataBuffered", "1048576", "0", "8", 120000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mp4Feeder, StopWhileFeedingEndsTheFeederAndPostsNoEnd) {
  testsupport::ScopedEnv capacity("STANDIN_MP4_CAPACITY", std::string("8192"));
  testsupport::ScopedEnv show("STANDIN_MP4_SHOW_MS", std::string("50"));
  ASSERT_TRUE(AttachStandIn());
  Play(WriteFile(400000));
  AwaitFed();
  EXPECT_EQ(player.Stop(), 1);
  EXPECT_FALSE(player.Feeding());
  EXPECT_EQ(player.GetPlayPos(), 0.0f);
  EXPECT_LT(view.fed(0), 400000);
  EXPECT_TRUE(window.Ends().empty());
  // Played again, it feeds from the start.
  ASSERT_EQ(player.Play(nullptr), 1);
  AwaitFed();
  EXPECT_EQ(view.Segment(0).at(0), bytes[16]);
}

TEST_F(Mp4Feeder, SeekWhileFeedingContinuesFromTheTarget) {
  testsupport::ScopedEnv capacity("STANDIN_MP4_CAPACITY", std::string("8192"));
  testsupport::ScopedEnv show("STANDIN_MP4_SHOW_MS", std::string("10"));
  ASSERT_TRUE(AttachStandIn());
  Play(WriteFile(3072 * 60));
  AwaitFed();
  EXPECT_EQ(player.SetCurrentFrameNum(40), 1);
  ASSERT_EQ(window.AwaitEnds(1).size(), 1u);
  const int segments = view.Segments();
  ASSERT_GE(segments, 2);
  EXPECT_TRUE(view.Segment(segments - 1) == FileFrom(40 * 3072)) << "the feed after the reset";
  EXPECT_EQ(view.count(0, 0), segments - 1);  // resets
  EXPECT_EQ(view.count(0, 1), segments - 1);  // key picture searches
}

TEST_F(Mp4Feeder, AfterTheEndASeekFeedsAgainAndEndsAgain) {
  ASSERT_TRUE(AttachStandIn());
  Play(WriteFile(50000));
  ASSERT_EQ(window.AwaitEnds(1).size(), 1u);
  player.SetPlayPos(0.5f);
  ASSERT_EQ(window.AwaitEnds(2).size(), 2u);
  ASSERT_EQ(view.Segments(), 2);
  EXPECT_TRUE(view.Segment(1) == FileFrom(25000));
  // A seek to the header starts the stream afresh, behind the header.
  player.SetPlayPos(0.0f);
  ASSERT_EQ(window.AwaitEnds(3).size(), 3u);
  EXPECT_TRUE(view.Segment(2) == FileFrom(16));
}

TEST_F(Mp4Feeder, VariantAtFeedsASyntheticHeaderInPlaceOfTheFirst24Bytes) {
  ASSERT_TRUE(AttachStandIn(kVariantAT));
  Play(WriteFile(30000, false));
  ASSERT_EQ(window.AwaitEnds(1).size(), 1u);
  Bytes expected = FileFrom(16);
  const uint8_t header[24] = {'D', 'A', 'H', 'U', 'A', 0, 4, 25};
  std::copy(header, header + 24, expected.begin());
  EXPECT_TRUE(view.Segment(0) == expected);
}

TEST_F(Mp4Feeder, OnlyVariantAtOpensAFileWithoutTheHeader) {
  ASSERT_TRUE(AttachStandIn(kVariantST));
  const std::string unmarked = WriteFile(10000, false);
  EXPECT_EQ(player.OpenFile(unmarked), 0);
  EXPECT_EQ(player.OpenProblem(), "the recording does not start with the DAHUA header");
  EXPECT_EQ(player.Play(nullptr), 0);
  // The same kind attached again keeps the library and takes the variant.
  ASSERT_EQ(player.Attach(kKindDH, kVariantAT, 0, nullptr), 1);
  EXPECT_EQ(player.OpenFile(unmarked), 1);
}

TEST_F(Mp4Feeder, FramesDurationAndSpeedSteps) {
  ASSERT_TRUE(AttachStandIn());
  Play(WriteFile(3072 * 100));
  EXPECT_EQ(player.GetFileTotalFrames(), 100);
  EXPECT_EQ(player.GetFileTime(), 4);
  EXPECT_EQ(player.GetFileTimeMs(), 4000);
  EXPECT_EQ(player.Fast(), 1);
  EXPECT_EQ(view.count(0, 2), 40);
  for (int rate : {60, 80, 100}) {
    EXPECT_EQ(player.Fast(), 1);
    EXPECT_EQ(view.count(0, 2), rate);
  }
  EXPECT_EQ(player.Fast(), 0);
  EXPECT_EQ(player.SpeedStep(), 8);
  for (int step = 7; step >= 0; --step) EXPECT_EQ(player.Slow(), 1);
  EXPECT_EQ(view.count(0, 2), 1);
  EXPECT_EQ(player.Slow(), 0);
  EXPECT_EQ(player.Play(nullptr), 1);  // playing already: back to normal speed
  EXPECT_EQ(view.count(0, 2), 25);
}

// (A missing library is the command line's test: here the test program's own
// search path would find ours.)
TEST(Mp4Library, WithoutAnEntryTheFeederNeedsAttachFailsNamingIt) {
  testsupport::ScopedEnv path("TRELVIX_LIBRARY_PATH", std::string(MP4_STANDIN_DIR "/without-add-wait"));
  Mp4StreamPlayer player;
  EXPECT_EQ(player.Attach(kKindDH, kVariantST, 0, nullptr), 0);
  EXPECT_EQ(player.LastAttachError(), "libMP4.so at " MP4_STANDIN_DIR
                                      "/without-add-wait/libMP4.so cannot be used: it has no entry MP4_AddBuffer_Wait");
  EXPECT_EQ(player.OpenFile("/nonexistent"), 0);
  EXPECT_EQ(player.SetDecCallBack(&CountPicture), 0);
}

// Our own library decodes a real recording; every picture comes before the end, also after a seek.
TEST_F(Mp4Feeder, OurLibraryShowsEveryPictureBeforeTheEnd) {
  testsupport::ScopedEnv own("TRELVIX_LIBRARY_PATH", std::string(TRELVIX_BIN_DIR));
  samplegen::DhRecordingOptions o;
  o.frames = 30;
  o.width = 176;
  o.height = 144;
  const std::string source = dir.File("own.dav");
  ASSERT_TRUE(samplegen::WriteDhRecording(o, source).ok());
  ASSERT_EQ(player.Attach(kKindDH, kVariantST, 0, nullptr), 1);
  Play(source);
  player.Fast();  // as the runner does
  ASSERT_EQ(window.AwaitEnds(1).size(), 1u);
  EXPECT_EQ(window.Ends()[0].pictures, 30);
  // From the middle, pictures resume at the next key picture (every 12th).
  player.SetPlayPos(0.5f);
  ASSERT_EQ(window.AwaitEnds(2).size(), 2u);
  const int fromMiddle = window.Ends()[1].pictures - 30;
  EXPECT_GT(fromMiddle, 0);
  EXPECT_LT(fromMiddle, 15);
  // From the start, all of them again.
  player.SetPlayPos(0.0f);
  ASSERT_EQ(window.AwaitEnds(3).size(), 3u);
  EXPECT_EQ(window.Ends()[2].pictures - window.Ends()[1].pictures, 30);
}

}  // namespace
}  // namespace trelvix

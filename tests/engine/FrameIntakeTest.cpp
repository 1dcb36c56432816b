#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/engine/AudioPath.h"
#include "converter/engine/ConversionEngine.h"
#include "converter/engine/PictureFormat.h"
#include "converter/engine/SideAudioReader.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/TempDir.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/SpyIcm.h"

using namespace trelvix;
using namespace enginetest;
using namespace testsupport;

namespace {

struct Job {
  BackendKind kind = kKindQZ;
  BackendVariant variant = 0;
  int32_t outputSize = 0;
  int32_t customWidth = 0, customHeight = 0;
  int32_t width = 176, height = 144;
  int32_t frameType = frametypes::kPlanarI420;
  int32_t frameRate = 25;
  int pictures = 8;
  int32_t totalFrames = 0;
  std::vector<uint32_t> order;  // empty: the engine's default
};

struct JobResult {
  std::string path;
  std::vector<samplegen::Picture> fed;  // the planar 4:2:0 pictures given to the intake
  std::vector<platform::Message> messages;
  int32_t skipped = 0;
  int32_t framesWritten = 0;
  bool stopped = false;
};

class FrameIntakeTest : public ::testing::Test {
 protected:
  ConversionEngine engine;
  RecordingWindow window;
  TempDir dir{"engine-test"};
  SpyIcm spy;

  void SetUp() override {
    engine.config.pauseAfterPictureMs = 0;
    engine.messageWindow = window.Handle();
    engine.writer.SetIcm(spy.Calls());
  }

  void Start(const Job& job, const std::string& path) {
    if (!job.order.empty()) engine.config.compressorOrder = job.order;
    engine.SetJob(job.kind, job.variant, job.outputSize, job.customWidth, job.customHeight);
    engine.ResetIntake(false);
    engine.totalFrames = job.totalFrames;
    ASSERT_TRUE(engine.writer.Open(path));
  }

  void Feed(const samplegen::Picture& p, int32_t frameType, int32_t frameRate) {
    std::vector<uint8_t> buffer = PictureAs(p, frameType);
    FrameInfo info{p.width, p.height, 0, frameType, frameRate};
    engine.OnDecodedFrame(buffer.data(), int32_t(buffer.size()), &info);
  }

  JobResult Run(const Job& job, const std::string& name = "out.avi") {
    JobResult r;
    r.path = dir.File(name);
    Start(job, r.path);
    for (int i = 0; i < job.pictures; ++i) {
      r.fed.push_back(samplegen::TestPicture(job.width, job.height, i));
      Feed(r.fed.back(), job.frameType, job.frameRate);
    }
    EXPECT_TRUE(engine.writer.Close());
    engine.ReleaseJobBuffers();
    r.messages = window.Messages();
    r.skipped = engine.picturesSkipped;
    r.framesWritten = engine.framesWritten;
    r.stopped = engine.stopRequested != 0;
    return r;
  }
};

// Every picture decoded back within 28 dB of the reference (Y planes).
void ExpectPictures(const std::string& path, const std::vector<samplegen::Picture>& reference) {
  ASSERT_FALSE(reference.empty());
  const int w = reference[0].width, h = reference[0].height;
  std::string err;
  const auto decoded = SplitPictures(DecodeVideo(path, err, Timing::kAsStored), w, h);
  ASSERT_EQ(decoded.size(), reference.size()) << path << " " << err;
  for (size_t i = 0; i < decoded.size(); ++i)
    EXPECT_GE(samplegen::PsnrY(decoded[i].data(), reference[i].yuv.data(), w, h), 28.0) << path << " picture " << i;
}

// One video stream as expected, and nothing ffprobe complains about.
void ExpectVideo(const std::string& path, int width, int height, int64_t frames, const std::string& rate = "25/1",
                 const std::string& tag = "MP42") {
  const ProbeResult probe = Probe(path);
  ASSERT_TRUE(probe.ran) << probe.warnings;
  EXPECT_EQ(probe.warnings, "");
  ASSERT_EQ(probe.streams.size(), 1u);
  const ProbedStream& s = probe.streams[0];
  EXPECT_EQ(s.Get("codec_type"), "video");
  EXPECT_STRCASEEQ(s.Get("codec_tag_string").c_str(), tag.c_str());
  EXPECT_EQ(s.Int("width"), width);
  EXPECT_EQ(s.Int("height"), height);
  EXPECT_EQ(s.Int("nb_read_frames"), frames);
  EXPECT_EQ(s.Get("r_frame_rate"), rate);
}

// The pictures as the compressor was given them at another size.
std::vector<samplegen::Picture> Scaled(const std::vector<samplegen::Picture>& fed, int w, int h) {
  PictureScaler scaler;
  EXPECT_TRUE(scaler.Setup(fed[0].width, fed[0].height, w, h));
  std::vector<samplegen::Picture> out;
  for (const auto& p : fed) {
    const uint8_t* s = scaler.Scale(p.yuv.data());
    out.push_back({w, h, std::vector<uint8_t>(s, s + size_t(w) * h * 3 / 2)});
  }
  return out;
}

}  // namespace

TEST_F(FrameIntakeTest, EveryPictureFrameTypeIsWrittenAndDecodesBack) {
  for (int32_t type : {1, 3, 4, 258, 7, 516, 771, 1026, 1282, 1537}) {
    SCOPED_TRACE(type);
    ConversionEngine fresh;  // one engine per job, as the runner resets it
    fresh.config.pauseAfterPictureMs = 0;
    fresh.writer.SetIcm(spy.Calls());
    const std::string path = dir.File("type" + std::to_string(type) + ".avi");
    fresh.SetJob(type == 258 ? kKindHB : kKindQZ, 0, 0, 0, 0);
    fresh.ResetIntake(false);
    fresh.indexFrameRate = 25;
    ASSERT_TRUE(fresh.writer.Open(path));
    std::vector<samplegen::Picture> fed;
    for (int i = 0; i < 6; ++i) {
      fed.push_back(samplegen::TestPicture(176, 144, i));
      std::vector<uint8_t> buffer = PictureAs(fed.back(), type);
      FrameInfo info{176, 144, 0, type, 25};
      fresh.OnDecodedFrame(buffer.data(), int32_t(buffer.size()), &info);
    }
    EXPECT_TRUE(fresh.writer.Close());
    EXPECT_EQ(fresh.picturesSkipped, 0);
    ExpectVideo(path, 176, 144, 6);
    ExpectPictures(path, fed);
  }
}

TEST_F(FrameIntakeTest, TypeThreeIsDescribedByKind) {
  struct Row {
    BackendKind kind;
    int32_t type;
    const char* fourcc;
  };
  for (Row r : {Row{kKindHK, 3, "YV12"}, Row{kKindHS, 3, "YV12"}, Row{kKindQZ, 3, "I420"}, Row{kKindQZ, 4, "YV12"}}) {
    SpyIcm watch;
    ConversionEngine fresh;
    fresh.config.pauseAfterPictureMs = 0;
    fresh.writer.SetIcm(watch.Calls());
    const std::string path = dir.File("kind.avi");
    fresh.SetJob(r.kind, 0, 0, 0, 0);
    fresh.ResetIntake(false);
    ASSERT_TRUE(fresh.writer.Open(path));
    const auto p = samplegen::TestPicture(176, 144, 0);
    std::vector<uint8_t> buffer = PictureAs(p, r.type);
    FrameInfo info{176, 144, 0, r.type, 25};
    fresh.OnDecodedFrame(buffer.data(), int32_t(buffer.size()), &info);
    fresh.writer.Close();
    ASSERT_FALSE(watch.offered.empty());
    const vfw::BITMAPINFOHEADER& h = watch.offered[0];
    EXPECT_EQ(h.biCompression, vfw::mmioFOURCC(r.fourcc[0], r.fourcc[1], r.fourcc[2], r.fourcc[3]));
    EXPECT_EQ(h.biBitCount, 12);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biSizeImage, 176u * 144 * 12 / 8);
    ExpectVideo(path, 176, 144, 1);
  }
}

TEST_F(FrameIntakeTest, EachCompressorWritesItsFourCC) {
  struct Row {
    const char* handler;
    const char* tag;
  };
  for (Row r : {Row{"MP42", "MP42"}, Row{"XVID", "XVID"}, Row{"DIV3", "DIV3"}, Row{"dx50", "DX50"}}) {
    SCOPED_TRACE(r.handler);
    ConversionEngine fresh;
    fresh.config.pauseAfterPictureMs = 0;
    fresh.config.compressorOrder = {vfw::mmioFOURCC(r.handler[0], r.handler[1], r.handler[2], r.handler[3])};
    const std::string path = dir.File(std::string(r.handler) + ".avi");
    fresh.SetJob(kKindQZ, 0, 0, 0, 0);
    fresh.ResetIntake(false);
    ASSERT_TRUE(fresh.writer.Open(path));
    std::vector<samplegen::Picture> fed;
    for (int i = 0; i < 12; ++i) {
      fed.push_back(samplegen::TestPicture(352, 288, i));
      FrameInfo info{352, 288, 0, 3, 25};
      fresh.OnDecodedFrame(fed.back().yuv.data(), int32_t(fed.back().yuv.size()), &info);
    }
    EXPECT_TRUE(fresh.writer.Close());
    ExpectVideo(path, 352, 288, 12, "25/1", r.tag);
    ExpectPictures(path, fed);
  }
}

TEST_F(FrameIntakeTest, CompressorsAreTriedInOrderUntilOneOpens) {
  const vfw::DWORD mp42 = bytes::FourCC("MP42"), xvid = bytes::FourCC("XVID"), div3 = bytes::FourCC("DIV3"),
                   dx50 = bytes::FourCC("dx50");
  struct Row {
    std::set<vfw::DWORD> refused;
    const char* tag;  // null: none opens
  };
  const Row rows[] = {{{}, "MP42"},
                      {{mp42}, "XVID"},
                      {{mp42, xvid}, "DIV3"},
                      {{mp42, xvid, div3}, "DX50"},
                      {{mp42, xvid, div3, dx50}, nullptr}};
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(n);
    SpyIcm registry;
    registry.refused = r.refused;
    RecordingWindow status;
    ConversionEngine fresh;
    fresh.config.pauseAfterPictureMs = 0;
    fresh.messageWindow = status.Handle();
    fresh.writer.SetIcm(registry.Calls());
    const std::string path = dir.File("order" + std::to_string(n++) + ".avi");
    fresh.SetJob(kKindQZ, 0, 0, 0, 0);
    fresh.ResetIntake(false);
    ASSERT_TRUE(fresh.writer.Open(path));
    for (int i = 0; i < 3; ++i) {
      const auto p = samplegen::TestPicture(176, 144, i);
      FrameInfo info{176, 144, 0, 3, 25};
      fresh.OnDecodedFrame(const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &info);
    }
    EXPECT_TRUE(fresh.writer.Close());
    EXPECT_EQ(registry.opened.front(), mp42);
    if (r.tag != nullptr) {
      ExpectVideo(path, 176, 144, 3, "25/1", r.tag);
      EXPECT_TRUE(status.Messages().empty());
    } else {
      EXPECT_EQ(registry.opened, (std::vector<vfw::DWORD>{mp42, xvid, div3, dx50}));
      EXPECT_EQ(fresh.stopRequested, 1);
      EXPECT_EQ(fresh.framesWritten, 0);  // later pictures returned at once
      const auto messages = status.Messages();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].id, WM_CONVERT_STATUS);
      EXPECT_EQ(messages[0].lParam, CONVERT_VIDEO_FAILED);
      const ProbeResult probe = Probe(path);
      EXPECT_TRUE(probe.ran);
      EXPECT_TRUE(probe.streams.empty());
    }
  }
}

TEST_F(FrameIntakeTest, AnUnknownHandlerFallsThroughToTheNext) {
  Job job;
  job.order = {bytes::FourCC("ZZZZ"), bytes::FourCC("DIV3")};
  const JobResult r = Run(job);
  ExpectVideo(r.path, 176, 144, job.pictures, "25/1", "DIV3");
}

TEST_F(FrameIntakeTest, OutputSizes) {
  struct Row {
    int32_t outputSize, customW, customH, w, h, outW, outH;
  };
  const Row rows[] = {
      {0, 0, 0, 352, 288, 352, 288},  // Original
      {1, 0, 0, 704, 288, 704, 576},  // Auto, half height
      {1, 0, 0, 352, 576, 704, 576},  // Auto, half width
      {1, 0, 0, 352, 288, 352, 288},  // Auto, unchanged
      {2, 320, 240, 352, 288, 320, 240},
      {2, 0, 240, 352, 288, 352, 288},  // Custom with a 0 side
      {4, 0, 0, 352, 288, 176, 144},    // preset
      {10, 0, 0, 352, 288, 704, 576},   // preset
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(n);
    ConversionEngine fresh;
    fresh.config.pauseAfterPictureMs = 0;
    Job job;
    job.outputSize = r.outputSize;
    job.customWidth = r.customW;
    job.customHeight = r.customH;
    job.width = r.w;
    job.height = r.h;
    job.pictures = 4;
    const std::string path = dir.File("size" + std::to_string(n++) + ".avi");
    fresh.SetJob(job.kind, 0, job.outputSize, job.customWidth, job.customHeight);
    fresh.ResetIntake(false);
    ASSERT_TRUE(fresh.writer.Open(path));
    std::vector<samplegen::Picture> fed;
    for (int i = 0; i < job.pictures; ++i) {
      fed.push_back(samplegen::TestPicture(r.w, r.h, i));
      FrameInfo info{r.w, r.h, 0, 3, 25};
      fresh.OnDecodedFrame(fed.back().yuv.data(), int32_t(fed.back().yuv.size()), &info);
    }
    EXPECT_TRUE(fresh.writer.Close());
    ExpectVideo(path, r.outW, r.outH, job.pictures);
    ExpectPictures(path, (r.outW == r.w && r.outH == r.h) ? fed : Scaled(fed, r.outW, r.outH));
  }
}

TEST_F(FrameIntakeTest, PicturesThatCannotBeResampledKeepTheirSize) {
  Job job;
  job.outputSize = 1;  // Auto would double the height of 704 x 288
  job.width = 704;
  job.height = 288;
  job.frameType = frametypes::kRgb32;
  job.pictures = 3;
  const JobResult r = Run(job);
  ExpectVideo(r.path, 704, 288, 3);
  ExpectPictures(r.path, r.fed);
}

TEST_F(FrameIntakeTest, FrameRates) {
  struct Row {
    int32_t rate;
    const char* expected;
  };
  int n = 0;
  for (Row r : {Row{0, "25/1"}, Row{25, "25/1"}, Row{30, "30/1"}, Row{31, "25/1"}, Row{12, "12/1"}}) {
    SCOPED_TRACE(r.rate);
    ConversionEngine fresh;
    fresh.config.pauseAfterPictureMs = 0;
    const std::string path = dir.File("rate" + std::to_string(n++) + ".avi");
    fresh.SetJob(kKindQZ, 0, 0, 0, 0);
    fresh.ResetIntake(false);
    ASSERT_TRUE(fresh.writer.Open(path));
    for (int i = 0; i < 3; ++i) {
      const auto p = samplegen::TestPicture(176, 144, i);
      FrameInfo info{176, 144, 0, 3, r.rate};
      fresh.OnDecodedFrame(const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &info);
    }
    EXPECT_TRUE(fresh.writer.Close());
    ExpectVideo(path, 176, 144, 3, r.expected);
  }
}

TEST_F(FrameIntakeTest, KindHBTakesTheIndexFrameRate) {
  engine.indexFrameRate = 15;
  Job job;
  job.kind = kKindHB;
  job.frameRate = 25;
  job.pictures = 3;
  const JobResult r = Run(job);
  ExpectVideo(r.path, 176, 144, 3, "15/1");
}

TEST_F(FrameIntakeTest, ProgressIsPostedOnlyWhenThePositionChanges) {
  Job job;
  job.pictures = 7;
  job.totalFrames = 7;
  JobResult r = Run(job);
  std::vector<intptr_t> params;
  for (const auto& m : r.messages) {
    EXPECT_EQ(m.id, WM_CONVERT_STATUS);
    EXPECT_EQ(m.wParam, 0u);
    params.push_back(m.lParam);
  }
  std::vector<intptr_t> expected;
  for (int i = 1; i <= 7; ++i) expected.push_back(intptr_t(i * 200 / 7) * 65536 + CONVERT_PROGRESS);
  EXPECT_EQ(params, expected);
  EXPECT_EQ(engine.lastProgress, 200);
  ExpectVideo(r.path, 176, 144, 7);
}

TEST_F(FrameIntakeTest, NoProgressWhileThePositionStaysOrTheTotalIsUnknown) {
  Job job;
  job.pictures = 3;
  job.totalFrames = 0;
  EXPECT_TRUE(Run(job, "a.avi").messages.empty());
  engine.lastProgress = 0;
  job.totalFrames = 1000;  // 3 x 200 / 1000 = 0 each time
  EXPECT_TRUE(Run(job, "b.avi").messages.empty());
  ExpectVideo(dir.File("b.avi"), 176, 144, 3);
}

TEST_F(FrameIntakeTest, PicturesUnlikeTheFirstAreSkippedAndCounted) {
  Start(Job{}, dir.File("mixed.avi"));
  std::vector<samplegen::Picture> written;
  auto feed = [&](int w, int h, int32_t type, int32_t sizeCut, bool expectWritten) {
    const auto p = samplegen::TestPicture(w, h, int(written.size()));
    std::vector<uint8_t> buffer = PictureAs(p, type);
    buffer.resize(buffer.size() - size_t(sizeCut));
    buffer.shrink_to_fit();  // AddressSanitizer sees the exact end
    FrameInfo info{w, h, 0, type, 25};
    engine.OnDecodedFrame(buffer.data(), int32_t(buffer.size()), &info);
    if (expectWritten) written.push_back(p);
  };
  feed(176, 144, 3, 0, true);
  feed(352, 288, 3, 0, false);   // larger picture
  feed(88, 72, 3, 0, false);     // smaller picture
  feed(176, 144, 7, 0, false);   // another frame type
  feed(176, 144, 3, 100, false); // buffer shorter than the picture
  feed(176, 144, 3, 0, true);
  EXPECT_TRUE(engine.writer.Close());
  EXPECT_EQ(engine.picturesSkipped, 4);
  EXPECT_EQ(engine.framesWritten, 6);  // progress counts every picture delivered
  ExpectVideo(dir.File("mixed.avi"), 176, 144, 2);
  ExpectPictures(dir.File("mixed.avi"), written);
}

TEST_F(FrameIntakeTest, ShortOrNegativeFirstPicturesAreSkippedAndTheNextSetsUp) {
  Start(Job{}, dir.File("short.avi"));
  const auto p = samplegen::TestPicture(176, 144, 0);
  std::vector<uint8_t> shortBuffer(p.yuv.begin(), p.yuv.begin() + 1000);
  FrameInfo info{176, 144, 0, 3, 25};
  engine.OnDecodedFrame(shortBuffer.data(), int32_t(shortBuffer.size()), &info);
  FrameInfo negative{-176, 144, 0, 3, 25};
  engine.OnDecodedFrame(const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &negative);
  EXPECT_FALSE(engine.writer.VideoOpen());
  engine.OnDecodedFrame(const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &info);
  EXPECT_TRUE(engine.writer.Close());
  EXPECT_EQ(engine.picturesSkipped, 2);
  ExpectVideo(dir.File("short.avi"), 176, 144, 1);
}

TEST_F(FrameIntakeTest, AnUnknownPictureTypeFailsTheJob) {
  Job job;
  job.frameType = 2;
  job.pictures = 2;
  const JobResult r = Run(job);
  EXPECT_TRUE(r.stopped);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].lParam, CONVERT_VIDEO_FAILED);
  EXPECT_TRUE(Probe(r.path).streams.empty());
}

TEST_F(FrameIntakeTest, AfterStopRequestedNothingIsTouched) {
  Start(Job{}, dir.File("stop.avi"));
  engine.stopRequested = 1;
  const auto p = samplegen::TestPicture(176, 144, 0);
  FrameInfo info{176, 144, 0, 3, 25};
  engine.OnDecodedFrame(const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &info);
  EXPECT_FALSE(engine.writer.VideoOpen());
  EXPECT_EQ(engine.framesWritten, 0);
  EXPECT_TRUE(engine.writer.Close());
  const ProbeResult probe = Probe(dir.File("stop.avi"));
  EXPECT_TRUE(probe.ran);
  EXPECT_TRUE(probe.streams.empty());
  EXPECT_EQ(probe.warnings, "");
}

TEST_F(FrameIntakeTest, TheFirstPictureOfKindTMIsDroppedAndCounted) {
  Job job;
  job.kind = kKindTM;
  job.pictures = 4;
  job.totalFrames = 4;
  const JobResult r = Run(job);
  EXPECT_EQ(r.framesWritten, 4);
  ExpectVideo(r.path, 176, 144, 3);
  ASSERT_EQ(r.messages.size(), 3u);  // positions 100, 150, 200
  EXPECT_EQ(r.messages[0].lParam, 100 * 65536 + CONVERT_PROGRESS);
}

namespace {

struct RecordingAudioPath : AudioPath {
  int soundBlocks = 0;
  int sideCalls = 0;
  bool sideResult = true;
  std::vector<FrameInfo> infos;
  bool OnSoundBlock(ConversionEngine&, uint8_t*, int32_t, FrameInfo& info) override {
    ++soundBlocks;
    infos.push_back(info);
    return true;
  }
  bool WriteSideSound(ConversionEngine&) override {
    ++sideCalls;
    return sideResult;
  }
};

struct CountingSideReader : SideAudioReader {
  int skipped = 0;
  bool Open(const std::string&) override { return true; }
  void SkipPicture() override { ++skipped; }
  bool HasSound() override { return false; }
  bool GetFormat(const uint8_t*&, int32_t&) override { return false; }
  bool ReadSound(const uint8_t*&, int32_t&) override { return false; }
  void Close() override {}
};

}  // namespace

TEST_F(FrameIntakeTest, SoundBlocksGoToTheAudioPathOnly) {
  RecordingAudioPath audio;
  engine.audioPath = &audio;
  Start(Job{}, dir.File("sound.avi"));
  std::vector<uint8_t> pcm(640, 0);
  FrameInfo pcmInfo{0, 0, 0, 101, 8000};
  FrameInfo zeroHeight{352, 0, 0, 3, 25};  // a size of 0 makes it sound
  engine.OnDecodedFrame(pcm.data(), int32_t(pcm.size()), &pcmInfo);
  engine.OnDecodedFrame(pcm.data(), int32_t(pcm.size()), &zeroHeight);
  EXPECT_EQ(audio.soundBlocks, 2);
  EXPECT_EQ(audio.sideCalls, 0);  // no side reader for this kind
  EXPECT_FALSE(engine.writer.VideoOpen());
  EXPECT_FALSE(engine.writer.AudioOpen());
  EXPECT_EQ(engine.framesWritten, 0);
  EXPECT_TRUE(engine.writer.Close());
  EXPECT_TRUE(Probe(dir.File("sound.avi")).streams.empty());
}

TEST_F(FrameIntakeTest, SideReaderFollowsEveryPictureAndItsSoundFailureFailsTheJob) {
  RecordingAudioPath audio;
  CountingSideReader reader;
  engine.audioPath = &audio;
  engine.sideReader = &reader;
  Job job;
  job.kind = kKindDH;
  job.pictures = 3;
  JobResult r = Run(job, "side.avi");
  EXPECT_EQ(reader.skipped, 3);
  EXPECT_EQ(audio.sideCalls, 3);
  ExpectVideo(r.path, 176, 144, 3);

  audio.sideResult = false;
  RecordingWindow status;
  engine.messageWindow = status.Handle();
  r = Run(job, "side-failed.avi");
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(audio.sideCalls, 4);  // the first picture failed it, the rest returned at once
  ASSERT_EQ(status.Messages().size(), 1u);
  EXPECT_EQ(status.Messages()[0].lParam, CONVERT_AUDIO_FAILED);
  ExpectVideo(r.path, 176, 144, 1);
}

TEST_F(FrameIntakeTest, ThePlainCallbackServesTheProcessEngine) {
  ConversionEngine& shared = ProcessEngine();
  shared.config.pauseAfterPictureMs = 0;
  shared.SetJob(kKindQZ, 0, 0, 0, 0);
  shared.ResetIntake(false);
  ASSERT_TRUE(shared.writer.Open(dir.File("process.avi")));
  const auto p = samplegen::TestPicture(176, 144, 0);
  FrameInfo info{176, 144, 0, 3, 25};
  DecodeCallback callback = &trelvix::OnDecodedFrame;
  callback(0, const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &info, 0, 0);
  EXPECT_TRUE(shared.writer.Close());
  ExpectVideo(dir.File("process.avi"), 176, 144, 1);
}

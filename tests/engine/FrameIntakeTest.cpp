// The frame intake: first-picture set-up (frame types, compressors, output
// size, odd sizes, frame rate), pictures whose size changes, progress,
// skipped pictures, failures and sound hand-over.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "converter/backends/BackendTable.h"
#include "converter/engine/AudioPath.h"
#include "converter/engine/ConversionEngine.h"
#include "converter/engine/PictureFormat.h"
#include "converter/engine/sound/SideAudioReader.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/TempDir.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/SpyIcm.h"

using namespace trelvix;
using namespace enginetest;
using namespace testsupport;

namespace {

// Holds one run's settings. Start copies them into IntakeSetup and the engine before the output
// opens, and Run feeds pictures TestPicture frames.
struct Job {
  BackendKind kind = kKindQZ;  // its policy comes from the back-end table
  BackendVariant variant = 0;
  int32_t outputSize = outputsize::kOriginal;
  int32_t customWidth = 0, customHeight = 0;
  int32_t width = 176, height = 144;
  int32_t frameType = frametypes::kPlanarI420;
  int32_t frameRate = 25;
  int pictures = 8;
  // A total of 0 leaves the total unknown; the progress tests expect no progress posts then.
  int32_t totalFrames = 0;
  std::vector<uint32_t> order;  // empty: the engine's default
};

// Holds what Run collects after CloseOutput: the path, the reference pictures, the window's
// messages and the engine's counters.
struct JobResult {
  std::string path;
  std::vector<samplegen::Picture> fed;  // the planar 4:2:0 pictures given to the intake
  std::vector<platform::Message> messages;
  int32_t skipped = 0;
  int32_t framesWritten = 0;
  bool stopped = false;
};

// Each test gets a fresh engine, a recording window and a temporary folder. The spy's call table
// is installed before any job, so every compressor open goes through the spy.
class FrameIntakeTest : public ::testing::Test {
 protected:
  ConversionEngine engine;
  RecordingWindow window;
  platform::WindowHandle messageWindow = window.Handle();
  // Start hands these index values to the engine. Tests set them before calling Run.
  int32_t indexFrameRate = 0;
  int32_t indexFrames = 0, indexDurationMs = 0;
  TempDir dir{"engine-test"};
  SpyIcm spy;

  void SetUp() override { engine.Output().SetIcm(spy.Calls()); }

  // BeginJob takes the setup before the frame total and index timing are set, and OpenOutput comes
  // last. Sound conversion is off, so only video is written.
  void Start(const Job& job, const std::string& path) {
    if (!job.order.empty()) engine.Config().compressorOrder = job.order;
    IntakeSetup setup;
    setup.policy = PolicyFor(DefaultBackendTable(), job.kind, job.variant);
    setup.outputSize = job.outputSize;
    setup.customWidth = job.customWidth;
    setup.customHeight = job.customHeight;
    setup.convertAudio = false;
    setup.messageWindow = messageWindow;
    engine.BeginJob(setup);
    engine.SetFrameTotal(job.totalFrames);
    engine.SetIndexFrameRate(indexFrameRate);
    engine.SetIndexTiming(indexFrames, indexDurationMs);
    ASSERT_TRUE(engine.OpenOutput(path));
  }

  // Converts the planar picture to the wanted layout and hands it to the engine with a FrameInfo
  // holding its size, type and rate.
  void Feed(const samplegen::Picture& p, int32_t frameType, int32_t frameRate) {
    std::vector<uint8_t> buffer = PictureAs(p, frameType);
    FrameInfo info{p.width, p.height, 0, frameType, frameRate};
    engine.OnDecodedFrame(buffer.data(), int32_t(buffer.size()), &info);
  }

  // Feeds pictures numbered from 0, closes the output, then gathers the messages and counters. It
  // reuses the fixture's engine, so a second Run in one test starts a new job on the same engine.
  JobResult Run(const Job& job, const std::string& name = "out.avi") {
    JobResult r;
    r.path = dir.File(name);
    Start(job, r.path);
    for (int i = 0; i < job.pictures; ++i) {
      r.fed.push_back(samplegen::TestPicture(job.width, job.height, i));
      Feed(r.fed.back(), job.frameType, job.frameRate);
    }
    EXPECT_TRUE(engine.CloseOutput().completed);
    r.messages = window.Messages();
    r.skipped = engine.PicturesSkipped();
    r.framesWritten = engine.FramesWritten();
    r.stopped = engine.StopRequested();
    return r;
  }
};

// Every picture decoded back within 28 dB of the reference (Y planes).
void ExpectPictures(const std::string& path, const std::vector<samplegen::Picture>& reference) {
  ASSERT_FALSE(reference.empty());
  const int w = reference[0].width, h = reference[0].height;
  std::string err;
  const auto decoded = SplitPictures(DecodeVideo(path, err, Timing::kAsStored), w, h);
  // The file is decoded at its stored timing and split into w x h 4:2:0 pictures. There must be
  // exactly one per reference.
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
  // The tag is compared without regard to case.
  EXPECT_STRCASEEQ(s.Get("codec_tag_string").c_str(), tag.c_str());
  EXPECT_EQ(s.Int("width"), width);
  EXPECT_EQ(s.Int("height"), height);
  EXPECT_EQ(s.Int("nb_read_frames"), frames);
  EXPECT_EQ(s.Get("r_frame_rate"), rate);
}

// The pictures as the compressor was given them at another size.
std::vector<samplegen::Picture> Scaled(const std::vector<samplegen::Picture>& fed, int w, int h) {
  // Runs each fed picture through the same PictureScaler to build the reference the compressor
  // should have seen. Setup is called again per picture because the sizes may differ.
  PictureScaler scaler;
  std::vector<samplegen::Picture> out;
  for (const auto& p : fed) {
    EXPECT_TRUE(scaler.Setup(p.width, p.height, w, h));
    const uint8_t* s = scaler.Scale(p.yuv.data());
    out.push_back({w, h, std::vector<uint8_t>(s, s + size_t(w) * h * 3 / 2)});
  }
  return out;
}

}  // namespace

// Every frame type a picture may have is written and decodes back.
class FrameTypeTest : public FrameIntakeTest, public ::testing::WithParamInterface<int32_t> {};

// The packed YUYV layout runs under kind HB rather than the default kind. Each type must be
// written in full, with no picture skipped.
TEST_P(FrameTypeTest, IsWrittenAndDecodesBack) {
  Job job;
  job.frameType = GetParam();
  if (job.frameType == frametypes::kPackedYUYV) job.kind = kKindHB;
  indexFrameRate = 25;
  job.pictures = 6;
  const JobResult r = Run(job);
  EXPECT_EQ(r.skipped, 0);
  ExpectVideo(r.path, 176, 144, 6);
  ExpectPictures(r.path, r.fed);
}

INSTANTIATE_TEST_SUITE_P(PictureTypes, FrameTypeTest, ::testing::Values(1, 3, 4, 258, 7, 516, 771, 1026, 1282, 1537));

// How type 3 (and 4) is described to the compressor, by kind.
struct DescribedType {
  BackendKind kind;
  int32_t type;
  const char* fourcc;
};

class DescribedTypeTest : public FrameIntakeTest, public ::testing::WithParamInterface<DescribedType> {};

// Only the first header offered is checked. It must describe 12-bit 4:2:0 whatever layout was fed,
// so 176 x 144 needs 176 x 144 x 12 / 8 = 38016 bytes.
TEST_P(DescribedTypeTest, FirstPictureHeader) {
  const DescribedType r = GetParam();
  Job job;
  job.kind = r.kind;
  job.frameType = r.type;
  job.pictures = 1;
  const JobResult result = Run(job, "kind.avi");
  ASSERT_FALSE(spy.offered.empty());
  const vfw::BITMAPINFOHEADER& h = spy.offered[0];
  EXPECT_EQ(h.biCompression, vfw::mmioFOURCC(r.fourcc[0], r.fourcc[1], r.fourcc[2], r.fourcc[3]));
  EXPECT_EQ(h.biBitCount, 12);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biSizeImage, 176u * 144 * 12 / 8);
  ExpectVideo(result.path, 176, 144, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DescribedTypeTest,
                         ::testing::Values(DescribedType{kKindHK, 3, "YV12"}, DescribedType{kKindHS, 3, "YV12"},
                                           DescribedType{kKindQZ, 3, "I420"}, DescribedType{kKindQZ, 4, "YV12"}));

// Each compressor alone writes its own FOURCC, and the pictures decode back.
struct Compressor {
  const char* handler;
  const char* tag;
};

class CompressorTest : public FrameIntakeTest, public ::testing::WithParamInterface<Compressor> {};

// The order holds only this handler, so no fallback can hide its failure.
TEST_P(CompressorTest, WritesItsFourCC) {
  const Compressor c = GetParam();
  Job job;
  job.order = {vfw::mmioFOURCC(c.handler[0], c.handler[1], c.handler[2], c.handler[3])};
  job.width = 352;
  job.height = 288;
  job.pictures = 12;
  const JobResult r = Run(job, std::string(c.handler) + ".avi");
  ExpectVideo(r.path, 352, 288, 12, "25/1", c.tag);
  ExpectPictures(r.path, r.fed);
}

INSTANTIATE_TEST_SUITE_P(Handlers, CompressorTest,
                         ::testing::Values(Compressor{"MP42", "MP42"}, Compressor{"XVID", "XVID"},
                                           Compressor{"DIV3", "DIV3"}, Compressor{"dx50", "DX50"}));

// The compressors are tried in order until one opens; when none does, the
// job fails once and later pictures return at once.
struct Refusal {
  std::vector<std::string> refused;
  const char* tag;  // null: none opens
};

class CompressorOrderTest : public FrameIntakeTest, public ::testing::WithParamInterface<Refusal> {};

// Refused handlers go into the spy before the run. When one opens, nothing is posted. When all
// four are refused, the spy must have seen them in order, one VIDEO_FAILED status is posted, no
// picture counts, and the file closes with no stream.
TEST_P(CompressorOrderTest, TriedInOrderUntilOneOpens) {
  const Refusal r = GetParam();
  for (const std::string& h : r.refused) spy.refused.insert(vfw::mmioFOURCC(h[0], h[1], h[2], h[3]));
  Job job;
  job.pictures = 3;
  const JobResult result = Run(job, "order.avi");
  const vfw::DWORD mp42 = bytes::FourCC("MP42");
  // The default order starts with MP42 whichever handlers are refused.
  EXPECT_EQ(spy.opened.front(), mp42);
  if (r.tag != nullptr) {
    ExpectVideo(result.path, 176, 144, 3, "25/1", r.tag);
    EXPECT_TRUE(result.messages.empty());
  } else {
    EXPECT_EQ(spy.opened, (std::vector<vfw::DWORD>{mp42, bytes::FourCC("XVID"), bytes::FourCC("DIV3"),
                                                   bytes::FourCC("dx50")}));
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.framesWritten, 0);  // later pictures returned at once
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].id, WM_CONVERT_STATUS);
    EXPECT_EQ(result.messages[0].lParam, CONVERT_VIDEO_FAILED);
    const ProbeResult probe = Probe(result.path);
    EXPECT_TRUE(probe.ran);
    EXPECT_TRUE(probe.streams.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, CompressorOrderTest,
                         ::testing::Values(Refusal{{}, "MP42"}, Refusal{{"MP42"}, "XVID"},
                                           Refusal{{"MP42", "XVID"}, "DIV3"},
                                           Refusal{{"MP42", "XVID", "DIV3"}, "DX50"},
                                           Refusal{{"MP42", "XVID", "DIV3", "dx50"}, nullptr}));

// The test expects ZZZZ to be passed over and DIV3 to write the file.
TEST_F(FrameIntakeTest, AnUnknownHandlerFallsThroughToTheNext) {
  Job job;
  job.order = {bytes::FourCC("ZZZZ"), bytes::FourCC("DIV3")};
  const JobResult r = Run(job);
  ExpectVideo(r.path, 176, 144, job.pictures, "25/1", "DIV3");
}

// The output size of each choice for a first picture of w x h.
struct SizeCase {
  // The fields are the size choice, the custom width and height, the fed picture's size, and the
  // output size the file must have.
  int32_t outputSize, customW, customH, w, h, outW, outH;
};

class OutputSizeTest : public FrameIntakeTest, public ::testing::WithParamInterface<SizeCase> {};

// The references are the fed pictures when the size is kept; otherwise they are the fed pictures
// scaled to the output size.
TEST_P(OutputSizeTest, FirstPictureSetsTheSize) {
  const SizeCase c = GetParam();
  Job job;
  job.outputSize = c.outputSize;
  job.customWidth = c.customW;
  job.customHeight = c.customH;
  job.width = c.w;
  job.height = c.h;
  job.pictures = 4;
  const JobResult r = Run(job, "size.avi");
  ExpectVideo(r.path, c.outW, c.outH, job.pictures);
  ExpectPictures(r.path, (c.outW == c.w && c.outH == c.h) ? r.fed : Scaled(r.fed, c.outW, c.outH));
}

// In these cases Auto doubles the short side of 704 x 288 and of 352 x 576 to give 704 x 576, and
// keeps 352 x 288. A custom size with a side of 0 keeps the picture's size. Odd sides grow by 1,
// so 177 x 145 becomes 178 x 146, and Auto on 353 x 145 gives 354 x 290.
INSTANTIATE_TEST_SUITE_P(
    Choices, OutputSizeTest,
    ::testing::Values(SizeCase{outputsize::kOriginal, 0, 0, 352, 288, 352, 288},
                      SizeCase{outputsize::kAuto, 0, 0, 704, 288, 704, 576},  // half height
                      SizeCase{outputsize::kAuto, 0, 0, 352, 576, 704, 576},  // half width
                      SizeCase{outputsize::kAuto, 0, 0, 352, 288, 352, 288},  // unchanged
                      SizeCase{outputsize::kCustom, 320, 240, 352, 288, 320, 240},
                      SizeCase{outputsize::kCustom, 0, 240, 352, 288, 352, 288},  // a side of 0
                      SizeCase{outputsize::k176x144, 0, 0, 352, 288, 176, 144},
                      SizeCase{outputsize::k704x576, 0, 0, 352, 288, 704, 576},
                      // Odd sizes grow to even ones: the compressors take no others.
                      SizeCase{outputsize::kOriginal, 0, 0, 177, 145, 178, 146},
                      SizeCase{outputsize::kAuto, 0, 0, 353, 145, 354, 290},
                      SizeCase{outputsize::kCustom, 177, 145, 352, 288, 178, 146},
                      SizeCase{outputsize::kCustom, 176, 144, 177, 145, 176, 144}));

// Odd pictures of every planar frame type: padded to even, every pixel kept.
class OddSizeTest : public FrameIntakeTest, public ::testing::WithParamInterface<int32_t> {};

// 177 x 145 pictures must be written at 178 x 146, with none skipped.
TEST_P(OddSizeTest, IsPaddedToEvenAndDecodesBack) {
  Job job;
  job.frameType = GetParam();
  if (job.frameType == frametypes::kPackedYUYV) job.kind = kKindHB;
  indexFrameRate = 25;
  job.width = 177;
  job.height = 145;
  job.pictures = 4;
  const JobResult r = Run(job, "odd.avi");
  EXPECT_EQ(r.skipped, 0);
  ExpectVideo(r.path, 178, 146, 4);
  ExpectPictures(r.path, Scaled(r.fed, 178, 146));
  // The chroma planes, which a wrong layout of odd pictures shifts.
  const std::vector<uint8_t> decoded = DecodePicture(r.path, 2, 178, 146);
  ASSERT_EQ(decoded.size(), 178u * 146 * 3 / 2);
  // Both sizes have 89 x 73 chroma planes, since odd sides round up. The U and V planes after the
  // luma are compared together as one area 89 wide and 146 rows high: decoded from byte 178 x 146,
  // fed from byte 177 x 145.
  EXPECT_GE(samplegen::PsnrY(decoded.data() + 178 * 146, r.fed[2].yuv.data() + 177 * 145, 89, 73 * 2), 30.0);
}

INSTANTIATE_TEST_SUITE_P(PlanarTypes, OddSizeTest, ::testing::Values(3, 4, 258, 1537));

// A frame rate outside 1..30 becomes 25, unless a rate of 0 comes with an
// index of pictures more than a second apart (time-lapse), whose rate is kept.
struct RateCase {
  // The expected value is the r_frame_rate text. The index values matter only when the rate is 0.
  int32_t rate;
  const char* expected;
  int32_t indexFrames = 0, indexDurationMs = 0;
};

class FrameRateTest : public FrameIntakeTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRateTest, FirstPictureSetsTheRate) {
  Job job;
  job.frameRate = GetParam().rate;
  job.pictures = 3;
  indexFrames = GetParam().indexFrames;
  indexDurationMs = GetParam().indexDurationMs;
  const JobResult r = Run(job, "rate.avi");
  ExpectVideo(r.path, 176, 144, 3, GetParam().expected);
}

// The index cases fit a spacing of duration / (frames - 1). 145000 / 29 = 5000 ms gives 1/5, and
// 4500 / 3 = 1500 ms gives 2/3. 9960 / 249 = 40 ms is under a second, so 25 is kept, and one frame
// has no spacing at all.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTest,
                         ::testing::Values(RateCase{0, "25/1"}, RateCase{25, "25/1"}, RateCase{30, "30/1"},
                                           RateCase{31, "25/1"}, RateCase{12, "12/1"},
                                           RateCase{0, "1/5", 30, 145000},      // a picture every 5 s
                                           RateCase{0, "2/3", 4, 4500},         // every 1.5 s
                                           RateCase{0, "25/1", 250, 9960},      // 25 a second: the rule's 25
                                           RateCase{0, "25/1", 1, 0},           // one picture, no span
                                           RateCase{12, "12/1", 30, 145000}));  // the picture's own rate

// The file must keep 704 x 288, so these RGB pictures are written at their own size and compared
// unscaled.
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

// Under kind HB the index rate of 15 is expected to win over the picture's own 25.
TEST_F(FrameIntakeTest, KindHBTakesTheIndexFrameRate) {
  indexFrameRate = 15;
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
  // Each position is i x 200 / 7 in integer division: 28, 57, 85, 114, 142, 171, 200. It sits in
  // the high 16 bits above CONVERT_PROGRESS.
  for (int i = 1; i <= 7; ++i) expected.push_back(intptr_t(i * 200 / 7) * 65536 + CONVERT_PROGRESS);
  EXPECT_EQ(params, expected);
  EXPECT_EQ(engine.LastProgress(), 200);
  ExpectVideo(r.path, 176, 144, 7);
}

// With the total at 0 nothing is posted; a total of 1000 keeps the position at 0 throughout.
TEST_F(FrameIntakeTest, NoProgressWhileThePositionStaysOrTheTotalIsUnknown) {
  Job job;
  job.pictures = 3;
  job.totalFrames = 0;
  EXPECT_TRUE(Run(job, "a.avi").messages.empty());
  job.totalFrames = 1000;  // 3 x 200 / 1000 = 0 each time
  EXPECT_TRUE(Run(job, "b.avi").messages.empty());
  ExpectVideo(dir.File("b.avi"), 176, 144, 3);
}

// The first picture fixes 176 x 144 and the type. Later pictures of another size are scaled to it,
// while one too small, one of another type, or one whose buffer is short is skipped. Of 10 fed, 3
// are skipped and 7 written, and FramesWritten still counts all 10.
TEST_F(FrameIntakeTest, SizeChangesAreScaledOtherChangesSkipped) {
  Start(Job{}, dir.File("mixed.avi"));
  std::vector<samplegen::Picture> written;  // as the compressor took them
  auto feed = [&](int w, int h, int32_t type, int32_t sizeCut, bool expectWritten) {
    const auto p = samplegen::TestPicture(w, h, int(written.size()));
    std::vector<uint8_t> buffer = PictureAs(p, type);
    buffer.resize(buffer.size() - size_t(sizeCut));
    buffer.shrink_to_fit();  // AddressSanitizer sees the exact end
    FrameInfo info{w, h, 0, type, 25};
    engine.OnDecodedFrame(buffer.data(), int32_t(buffer.size()), &info);
    // The reference goes through the scaler even when the size already matches.
    if (expectWritten) written.push_back(Scaled({p}, 176, 144)[0]);
  };
  feed(176, 144, 3, 0, true);
  feed(352, 288, 3, 0, true);    // the recorder switched to a larger size
  feed(352, 288, 3, 0, true);
  feed(88, 72, 3, 0, true);      // and to a smaller one
  feed(177, 145, 3, 0, true);    // an odd one
  feed(4, 4, 3, 0, false);       // too small to resample
  feed(176, 144, 3, 0, true);    // the first size again
  feed(176, 144, 7, 0, false);   // another frame type
  feed(352, 288, 3, 100, false); // buffer shorter than the picture
  feed(176, 144, 3, 0, true);
  EXPECT_TRUE(engine.CloseOutput().completed);
  EXPECT_EQ(engine.PicturesSkipped(), 3);
  EXPECT_EQ(engine.FramesWritten(), 10);  // progress counts every picture delivered
  ExpectVideo(dir.File("mixed.avi"), 176, 144, 7);
  ExpectPictures(dir.File("mixed.avi"), written);
}

// The 1000-byte buffer is far short of 38016, and the negative width is refused. Both are skipped
// without opening video, so the third picture sets up the stream and is the one frame written.
TEST_F(FrameIntakeTest, ShortOrNegativeFirstPicturesAreSkippedAndTheNextSetsUp) {
  Start(Job{}, dir.File("short.avi"));
  const auto p = samplegen::TestPicture(176, 144, 0);
  std::vector<uint8_t> shortBuffer(p.yuv.begin(), p.yuv.begin() + 1000);
  FrameInfo info{176, 144, 0, 3, 25};
  engine.OnDecodedFrame(shortBuffer.data(), int32_t(shortBuffer.size()), &info);
  FrameInfo negative{-176, 144, 0, 3, 25};
  engine.OnDecodedFrame(const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &negative);
  EXPECT_FALSE(engine.Output().VideoOpen());
  engine.OnDecodedFrame(const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &info);
  EXPECT_TRUE(engine.CloseOutput().completed);
  EXPECT_EQ(engine.PicturesSkipped(), 2);
  ExpectVideo(dir.File("short.avi"), 176, 144, 1);
}

// The test expects frame type 2 to fail the job with a single VIDEO_FAILED status and to leave the
// file without a stream.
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

// After RequestStop a picture neither opens video nor counts. Closing still leaves a valid empty
// file.
TEST_F(FrameIntakeTest, AfterStopRequestedNothingIsTouched) {
  Start(Job{}, dir.File("stop.avi"));
  engine.RequestStop();
  const auto p = samplegen::TestPicture(176, 144, 0);
  FrameInfo info{176, 144, 0, 3, 25};
  engine.OnDecodedFrame(const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &info);
  EXPECT_FALSE(engine.Output().VideoOpen());
  EXPECT_EQ(engine.FramesWritten(), 0);
  EXPECT_TRUE(engine.CloseOutput().completed);
  const ProbeResult probe = Probe(dir.File("stop.avi"));
  EXPECT_TRUE(probe.ran);
  EXPECT_TRUE(probe.streams.empty());
  EXPECT_EQ(probe.warnings, "");
}

// Under kind TM the first of 4 pictures is dropped but counted, so 3 are written. The dropped
// picture's position of 50 is never posted.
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

// Counts sound blocks and side-sound calls. sideResult sets what WriteSideSound answers, letting a
// test fail the sound.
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

// Counts SkipPicture calls and otherwise reports no sound.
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

// Both the block with sound info and the picture of height 0 must reach OnSoundBlock. Neither
// opens a stream or counts as a picture.
TEST_F(FrameIntakeTest, SoundBlocksGoToTheAudioPathOnly) {
  RecordingAudioPath audio;
  engine.SetAudio(&audio, nullptr);
  Start(Job{}, dir.File("sound.avi"));
  std::vector<uint8_t> pcm(640, 0);
  FrameInfo pcmInfo{0, 0, 0, 101, 8000};
  FrameInfo zeroHeight{352, 0, 0, 3, 25};  // a size of 0 makes it sound
  engine.OnDecodedFrame(pcm.data(), int32_t(pcm.size()), &pcmInfo);
  engine.OnDecodedFrame(pcm.data(), int32_t(pcm.size()), &zeroHeight);
  EXPECT_EQ(audio.soundBlocks, 2);
  EXPECT_EQ(audio.sideCalls, 0);  // no side reader for this kind
  EXPECT_FALSE(engine.Output().VideoOpen());
  EXPECT_FALSE(engine.Output().AudioOpen());
  EXPECT_EQ(engine.FramesWritten(), 0);
  EXPECT_TRUE(engine.CloseOutput().completed);
  EXPECT_TRUE(Probe(dir.File("sound.avi")).streams.empty());
}

// Under kind DH each picture skips one side picture and calls WriteSideSound. In the second run
// the failed side sound stops the job after the first picture, which is still written. The call
// count reaches 3 + 1 = 4, and one AUDIO_FAILED goes to the new window.
TEST_F(FrameIntakeTest, SideReaderFollowsEveryPictureAndItsSoundFailureFailsTheJob) {
  RecordingAudioPath audio;
  CountingSideReader reader;
  engine.SetAudio(&audio, &reader);
  Job job;
  job.kind = kKindDH;
  job.pictures = 3;
  JobResult r = Run(job, "side.avi");
  EXPECT_EQ(reader.skipped, 3);
  EXPECT_EQ(audio.sideCalls, 3);
  ExpectVideo(r.path, 176, 144, 3);

  audio.sideResult = false;
  RecordingWindow status;
  // Start reads messageWindow, so this job's messages go to the new window.
  messageWindow = status.Handle();
  r = Run(job, "side-failed.avi");
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(audio.sideCalls, 4);  // the first picture failed it, the rest returned at once
  ASSERT_EQ(status.Messages().size(), 1u);
  EXPECT_EQ(status.Messages()[0].lParam, CONVERT_AUDIO_FAILED);
  ExpectVideo(r.path, 176, 144, 1);
}

// The plain callback passes its buffer, size and info on to the process engine, with 0 for the
// other arguments here. A default IntakeSetup is enough to write one picture.
TEST_F(FrameIntakeTest, ThePlainCallbackServesTheProcessEngine) {
  ConversionEngine& shared = ProcessEngine();
  shared.BeginJob(IntakeSetup{});
  ASSERT_TRUE(shared.OpenOutput(dir.File("process.avi")));
  const auto p = samplegen::TestPicture(176, 144, 0);
  FrameInfo info{176, 144, 0, 3, 25};
  DecodeCallback callback = &trelvix::OnDecodedFrame;
  callback(0, const_cast<uint8_t*>(p.yuv.data()), int32_t(p.yuv.size()), &info, 0, 0);
  EXPECT_TRUE(shared.CloseOutput().completed);
  ExpectVideo(dir.File("process.avi"), 176, 144, 1);
}

// The registered video compressors: answers to the compression messages, and the AVI files they fill.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ByteOrder.h"
#include "platform/vfw/MsAcm.h"
#include "platform/vfw/Vfw.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/TempDir.h"
#include "tests/vfw/CompressionRun.h"

using namespace vfw;
using vfwtest::Layout;

namespace {

// `handler` is opened and `tag` is what biCompression and ffprobe must report. `otherCase` differs
// only in letter case and checks that the handler lookup ignores case.
struct Family {
  const char* handler;
  const char* tag;        // codec tag ffprobe reports
  const char* codec;      // ffprobe codec name
  const char* otherCase;  // the handler as a host may spell it
};

const Family kFamilies[] = {
    {"MP42", "MP42", "msmpeg4v2", "mp42"},
    {"XVID", "XVID", "mpeg4", "Xvid"},
    {"DIV3", "DIV3", "msmpeg4v3", "div3"},
    {"dx50", "DX50", "mpeg4", "DX50"},
};

// Packs the first four characters of the string, so every name used here must be four characters
// long.
FOURCC Code(const char* s) { return mmioFOURCC(s[0], s[1], s[2], s[3]); }

struct Case {
  Family family;
  Layout layout;
};

// Gives instance names such as "dx50_UYVY" from the handler and the layout.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.family.handler) + "_" + vfwtest::LayoutName(info.param.layout);
}

// Every family with I420, then dx50 with six further layouts, then MP42 with RGB24: 4 + 6 + 1 = 11
// cases.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Family& f : kFamilies) cases.push_back({f, Layout::I420});
  for (Layout l : {Layout::YV12, Layout::UYVY, Layout::RGB24, Layout::RGB32, Layout::RGB555, Layout::RGB565})
    cases.push_back({kFamilies[3], l});
  cases.push_back({kFamilies[0], Layout::RGB24});
  return cases;
}

class CompressorFile : public testing::TestWithParam<Case> {};
class CompressorFamily : public testing::TestWithParam<Family> {};
// GoogleTest prints a failing Family by its handler name through this overload.
void PrintTo(const Family& f, std::ostream* os) { *os << f.handler; }

}  // namespace

// Runs with RunOptions' defaults (352×288, 25 fps) for 30 frames. The first frame must be a key
// and the output tag must match the family. Every decoded picture must reach 28 dB Y-PSNR.
TEST_P(CompressorFile, WritesDecodableAvi) {
  const Case& c = GetParam();
  testsupport::TempDir dir{"vfw-test"};
  std::string path = dir.File("video.avi");
  vfwtest::RunOptions o;
  o.handler = Code(c.family.handler);
  o.layout = c.layout;
  o.frames = 30;
  auto run = vfwtest::CompressToAvi(path, o);
  ASSERT_EQ(run.error, "");
  EXPECT_TRUE(run.keys[0]);
  EXPECT_EQ(run.output.biCompression, Code(c.family.tag));

  auto probe = testsupport::Probe(path);
  ASSERT_TRUE(probe.ran);
  EXPECT_EQ(probe.warnings, "");
  ASSERT_EQ(probe.streams.size(), 1u);
  const auto& s = probe.streams[0];
  EXPECT_EQ(s.Get("codec_name"), c.family.codec);
  EXPECT_EQ(s.Get("codec_tag_string"), c.family.tag);
  EXPECT_EQ(s.Int("width"), 352);
  EXPECT_EQ(s.Int("height"), 288);
  EXPECT_EQ(s.Get("r_frame_rate"), "25/1");
  EXPECT_EQ(s.Int("nb_frames"), 30);
  EXPECT_EQ(s.Int("nb_read_frames"), 30);

  std::string err;
  // Decoded at a constant rate, so each picture lines up with its source in LowestPsnr.
  auto decoded = testsupport::DecodeVideo(path, err, testsupport::Timing::kConstantRate);
  EXPECT_EQ(err, "");
  EXPECT_GE(vfwtest::LowestPsnr(decoded, run.sources), 28.0);
}

INSTANTIATE_TEST_SUITE_P(Families, CompressorFile, testing::ValuesIn(Cases()), CaseName);

TEST_P(CompressorFamily, KeyFramesFollowKeyRateAndForcing) {
  const Family& f = GetParam();
  testsupport::TempDir dir{"vfw-test"};
  std::string path = dir.File("keys.avi");
  vfwtest::RunOptions o;
  o.handler = Code(f.handler);
  o.frames = 45;
  // Every 20th frame is due as a key, and frame 7 is forced as well. With 45 frames the keys must
  // include 0, 7 and 27.
  o.keyRate = 20;
  o.forcedKeys = {7};
  auto run = vfwtest::CompressToAvi(path, o);
  ASSERT_EQ(run.error, "");
  // Frame 7 was forced and restarts the count: 27 is the next one due.
  for (int n : {0, 7, 27}) EXPECT_TRUE(run.keys[size_t(n)]) << n;
  int keys = 0;
  for (bool k : run.keys) keys += k;
  EXPECT_LE(keys, 6);  // a compressor may add a few of its own, not every frame

  const testsupport::PacketList packets = testsupport::ProbePackets(path);
  ASSERT_TRUE(packets.ran) << packets.warnings;
  std::vector<bool> fileKeys;
  for (const testsupport::Packet& p : packets.packets) fileKeys.push_back(p.key);
  // The key flags in the file must equal what the compressor returned, because CompressToAvi
  // passes on only AVIIF_KEYFRAME.
  EXPECT_EQ(fileKeys, run.keys);
}

TEST(Compressor, RefusesUnknownHandlersAndModes) {
  // An unknown handler, a decompress mode or an audio type each make ICOpen return nullptr.
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, Code("XXXX"), ICMODE_COMPRESS), nullptr);
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, Code("MP42"), ICMODE_DECOMPRESS), nullptr);
  EXPECT_EQ(ICOpen(ICTYPE_AUDIO, Code("MP42"), ICMODE_COMPRESS), nullptr);
}

TEST_P(CompressorFamily, AnswersFormatQueriesTruthfully) {
  const char* handler = GetParam().otherCase;
  // The handler is spelt in other case, so a successful open shows that lookup ignores case.
  HIC hic = ICOpen(ICTYPE_VIDEO, Code(handler), ICMODE_COMPRESS);
  ASSERT_NE(hic, nullptr) << handler;
  ICINFO info{};
  EXPECT_EQ(ICGetInfo(hic, &info, sizeof(info)), LRESULT(sizeof(info)));
  EXPECT_EQ(info.dwFlags, VIDCF_QUALITY | VIDCF_CRUNCH | VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC);
  EXPECT_EQ(info.fccType, ICTYPE_VIDEO);

  BITMAPINFOHEADER in = vfwtest::InputHeader(Layout::RGB24, 704, 576);
  ASSERT_EQ(ICCompressGetFormatSize(hic, &in), 40);
  BITMAPINFOHEADER out{};
  ASSERT_EQ(ICCompressGetFormat(hic, &in, &out), ICERR_OK);
  EXPECT_EQ(out.biWidth, 704);
  EXPECT_EQ(out.biHeight, 576);
  EXPECT_EQ(out.biBitCount, 24);
  // The worst case must hold at least 704·576·3/2 = 608256 bytes.
  EXPECT_GE(ICCompressGetSize(hic, &in, &out), 704 * 576 * 3 / 2);
  // A query with no output format asks only whether the input is accepted.
  EXPECT_EQ(ICCompressQuery(hic, &in, nullptr), ICERR_OK);
  EXPECT_EQ(ICCompressQuery(hic, &in, &out), ICERR_OK);
  BITMAPINFOHEADER wrong = out;
  wrong.biWidth = 352;
  // An output whose width differs from the input's is refused.
  EXPECT_EQ(ICCompressQuery(hic, &in, &wrong), ICERR_BADFORMAT);

  // Inputs that are refused, by every message that takes them.
  std::vector<BITMAPINFOHEADER> refused(5, in);
  refused[0].biBitCount = 8;  // palette
  refused[1].biWidth = 353;   // odd
  refused[2].biCompression = Code("MJPG");
  refused[3].biSizeImage = 100;  // smaller than the picture
  refused[4].biWidth = 100000;
  // Each bad input must be refused the same way by all four messages that take an input format.
  for (auto& bad : refused) {
    EXPECT_EQ(ICCompressGetFormatSize(hic, &bad), ICERR_BADFORMAT);
    EXPECT_EQ(ICCompressGetSize(hic, &bad, nullptr), ICERR_BADFORMAT);
    EXPECT_EQ(ICCompressQuery(hic, &bad, nullptr), ICERR_BADFORMAT);
    EXPECT_EQ(ICCompressBegin(hic, &bad, &out), ICERR_BADFORMAT);
  }
  // A compress instance refuses decompression messages.
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, DWORD_PTR(&out), DWORD_PTR(&in)), ICERR_UNSUPPORTED);
  EXPECT_EQ(ICClose(hic), ICERR_OK);
}

TEST(Compressor, StateRecordRoundTrips) {
  HIC hic = ICOpen(ICTYPE_VIDEO, Code("MP42"), ICMODE_COMPRESS);
  ASSERT_NE(hic, nullptr);
  LRESULT size = ICGetStateSize(hic);
  ASSERT_GE(size, 104);
  std::vector<uint8_t> state(static_cast<size_t>(size));
  ASSERT_EQ(ICGetState(hic, state.data(), state.size()), ICERR_OK);
  // 4730.88 is the rate target CompressToAvi computes for 352×288. The other fields use the same
  // values CompressToAvi writes.
  bytes::PutF64LE(state.data() + 8, 4730.88);
  bytes::PutU32LE(state.data() + 20, 100);
  bytes::PutU32LE(state.data() + 28, 20480);
  bytes::PutU32LE(state.data() + 100, 600);
  // On success ICSetState returns the full record size it took.
  EXPECT_EQ(ICSetState(hic, state.data(), state.size()), size);

  std::vector<uint8_t> again(state.size());
  ASSERT_EQ(ICGetState(hic, again.data(), again.size()), ICERR_OK);
  EXPECT_EQ(again, state);

  // A record of foreign bytes, a negative rate target and a 50-byte record each return 0.
  // Afterwards the stored rate target is still 4730.88.
  std::vector<uint8_t> foreign(state.size(), 0x55);  // not our record
  EXPECT_EQ(ICSetState(hic, foreign.data(), foreign.size()), 0);
  bytes::PutF64LE(state.data() + 8, -1.0);
  EXPECT_EQ(ICSetState(hic, state.data(), state.size()), 0);
  EXPECT_EQ(ICSetState(hic, state.data(), 50), 0);
  ASSERT_EQ(ICGetState(hic, again.data(), again.size()), ICERR_OK);
  EXPECT_DOUBLE_EQ(bytes::F64LE(again.data() + 8), 4730.88);
  ICClose(hic);
}

TEST_P(CompressorFamily, QualityAndRateTargetShapeFrameSizes) {
  const Family& f = GetParam();
  // Averages only the non-key frames, because key frames are far larger and would hide the effect
  // of quality.
  auto averageDelta = [](const vfwtest::RunResult& r) {
    size_t total = 0, count = 0;
    for (size_t i = 0; i < r.sizes.size(); ++i)
      if (!r.keys[i]) total += r.sizes[i], ++count;
    return count ? double(total) / double(count) : 0.0;
  };
  testsupport::TempDir dir{"vfw-test"};
  vfwtest::RunOptions o;
  o.handler = Code(f.handler);
  o.frames = 20;
  // A data rate of 0 makes CompressToAvi pass 0 bytes a frame, and rateTargetKbps 0 writes 0 as
  // the rate target. This leaves quality as the only setting that differs between the two runs.
  o.dataRate = 0;
  o.rateTargetKbps = 0;
  o.quality = 10000;
  auto fine = vfwtest::CompressToAvi(dir.File("fine.avi"), o);
  o.quality = 2000;
  auto coarse = vfwtest::CompressToAvi(dir.File("coarse.avi"), o);
  ASSERT_EQ(fine.error, "");
  ASSERT_EQ(coarse.error, "");
  EXPECT_GT(averageDelta(fine), 2.0 * averageDelta(coarse));

  // The same fine quality under a 100 kbit/s target (500 bytes a frame at 25 fps).
  o.quality = 10000;
  o.rateTargetKbps = 100;
  auto limited = vfwtest::CompressToAvi(dir.File("limited.avi"), o);
  ASSERT_EQ(limited.error, "");
  EXPECT_LT(averageDelta(limited), 0.75 * averageDelta(fine));
  double lastFive = 0;
  // Only the last five frames are held to 1.6 × 500 = 800 bytes on average.
  for (size_t i = limited.sizes.size() - 5; i < limited.sizes.size(); ++i) lastFive += double(limited.sizes[i]);
  EXPECT_LT(lastFive / 5, 500 * 1.6);
  EXPECT_EQ(testsupport::Probe(dir.File("limited.avi")).warnings, "");
}

TEST(Compressor, SoundStreamOpensAfterFiftyPictures) {
  testsupport::TempDir dir{"vfw-test"};
  std::string path = dir.File("late-sound.avi");
  std::vector<int16_t> block(320);
  for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t((i % 32) * 500 - 8000);
  PAVISTREAM audio = nullptr;
  vfwtest::RunOptions o;
  o.handler = Code("XVID");
  o.frames = 100;
  o.afterFrame = [&](PAVIFILE file, int n) {
    if (n == 50) {
      // Fields in WAVEFORMATEX order: PCM tag, 1 channel, 8000 Hz, 16000 bytes/s, block 2, 16
      // bits, no extra bytes.
      WAVEFORMATEX wf{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
      AVISTREAMINFOA si{};
      si.fccType = streamtypeAUDIO;
      si.dwScale = 2;
      si.dwRate = 16000;
      si.dwSampleSize = 2;
      ASSERT_EQ(AVIFileCreateStream(file, &audio, &si), AVIERR_OK);
      ASSERT_EQ(AVIStreamSetFormat(audio, 0, &wf, sizeof(wf)), AVIERR_OK);
    }
    // One 320-sample (640-byte) block on each of frames 50 to 99 gives 50 × 320 = 16000 decoded
    // samples.
    if (audio) {
      ASSERT_EQ(AVIStreamWrite(audio, n - 50, 1, block.data(), 640, 0, nullptr, nullptr), AVIERR_OK);
    }
    if (audio && n == 99) {
      EXPECT_EQ(AVIStreamRelease(audio), 2u);  // the file and its video stream remain
    }
  };
  auto run = vfwtest::CompressToAvi(path, o);
  ASSERT_EQ(run.error, "");

  auto probe = testsupport::Probe(path);
  ASSERT_TRUE(probe.ran);
  EXPECT_EQ(probe.warnings, "");
  ASSERT_EQ(probe.streams.size(), 2u);
  EXPECT_EQ(probe.streams[0].Int("nb_read_frames"), 100);
  EXPECT_EQ(probe.streams[1].Get("codec_name"), "pcm_s16le");
  std::string err;
  EXPECT_EQ(testsupport::DecodeAudio(path, err).size(), 50u * 320u);
  EXPECT_EQ(err, "");
  auto decoded = testsupport::DecodeVideo(path, err, testsupport::Timing::kConstantRate);
  EXPECT_EQ(err, "");
  EXPECT_GE(vfwtest::LowestPsnr(decoded, run.sources), 28.0);
}

// Instances are named by the tag, such as "DX50", which stays distinct even though the dx50
// handler is spelt in lower case.
INSTANTIATE_TEST_SUITE_P(Families, CompressorFamily, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<Family>& i) { return std::string(i.param.tag); });

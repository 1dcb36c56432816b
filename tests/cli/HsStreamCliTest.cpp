// trelvix over HS recordings (layouts OH and TH) through the PlayCtrl stream
// back end and our own libPlayCtrl.so in stream mode: program streams with
// embedded stream headers and sound packets, elementary streams, and damaged
// packet indexes that fail the job with one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/HsRecordings.h"

using clitest::Contains;
using clitest::Lines;
using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;
// Recordings are written at this size, and the decoded AVI is split into pictures of this size, so
// the two uses must agree.
constexpr int kWidth = 176, kHeight = 144;

// Write copies each flag into HsRecordingOptions; name is used only for printing and for test
// names.
struct HsCase {
  const char* name;
  samplegen::HsLayout layout;
  samplegen::Codec codec;
  bool sound, embeddedHeaders, elementary;
};

void PrintTo(const HsCase& c, std::ostream* os) { *os << c.name; }

class HsStreamCli : public clitest::TrelvixCli {
 protected:
  HsStreamCli() : TrelvixCli("trelvix-hs") {}

  // Creates the parent folder first because the path points under rec/. keepSources makes the
  // returned recording carry the source pictures that the AVI is compared with. A failed write
  // counts as a test failure, but the recording is still returned, so the test goes on and fails
  // on its checks.
  samplegen::MakerRecording Write(const std::string& path, const HsCase& c, int frames = 40) {
    fs::create_directories(fs::path(path).parent_path());
    samplegen::HsRecordingOptions o;
    o.layout = c.layout;
    o.codec = c.codec;
    o.frames = frames;
    o.width = kWidth;
    o.height = kHeight;
    o.sound = c.sound;
    o.embeddedHeaders = c.embeddedHeaders;
    o.elementary = c.elementary;
    o.keepSources = true;
    samplegen::MakerRecording r = samplegen::WriteHsRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
  }
};

class HsLayouts : public HsStreamCli, public ::testing::WithParamInterface<HsCase> {};

TEST_P(HsLayouts, ConvertThroughTheStreamBackEnd) {
  const std::string source = dir.File("rec/cam.hs");
  const samplegen::MakerRecording recording = Write(source, GetParam());
  // Our own library, beside trelvix, serves.
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.width, kWidth);
  EXPECT_EQ(avi.height, kHeight);
  // The frame count must equal what was written, so no picture is dropped or repeated on the way
  // through the stream back end.
  EXPECT_EQ(avi.frames, recording.frames);
  std::string err;
  const auto pictures = testsupport::SplitPictures(
      testsupport::DecodeVideo(source + ".avi", err, testsupport::Timing::kAsStored), kWidth, kHeight);
  // Pictures are paired with sources by position, so the two lists must have the same length
  // before the loop indexes both.
  ASSERT_EQ(pictures.size(), recording.sources.size()) << err;
  // Each picture is compared only on luma, with 30 dB as the bar for a lossy re-encode of its
  // source.
  for (size_t n = 0; n < pictures.size(); ++n)
    EXPECT_GE(samplegen::PsnrY(pictures[n].data(), recording.sources[n].yuv.data(), kWidth, kHeight), 30.0)
        << "picture " << n;
}

using samplegen::Codec;
using samplegen::HsLayout;
// Covers both layouts with H.264, MPEG-4 and H.265, in program-stream and elementary form; every
// elementary row has sound off.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HsLayouts,
    ::testing::Values(HsCase{"OhSoundAndHeaders", HsLayout::OH, Codec::H264, true, true, false},
                      HsCase{"ThSoundAndHeaders", HsLayout::TH, Codec::H264, true, true, false},
                      HsCase{"OhMpeg4", HsLayout::OH, Codec::MPEG4, false, false, false},
                      HsCase{"ThMpeg4Sound", HsLayout::TH, Codec::MPEG4, true, false, false},
                      HsCase{"ThH265", HsLayout::TH, Codec::H265, true, false, false},
                      HsCase{"OhElementary", HsLayout::OH, Codec::H264, false, true, true},
                      HsCase{"OhElementaryH265", HsLayout::OH, Codec::H265, false, false, true},
                      HsCase{"ThElementaryMpeg4", HsLayout::TH, Codec::MPEG4, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged packet index: the job fails with one line saying what is wrong
// with the recording, and nothing is left behind.
struct Damage {
  // apply edits the whole file in memory between writing and converting; line is the expected
  // start of the message and is matched with Contains, so anything after it goes unchecked.
  const char* name;
  samplegen::HsLayout layout;
  void (*apply)(std::vector<uint8_t>& file);
  const char* line;
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class HsDamage : public HsStreamCli, public ::testing::WithParamInterface<Damage> {};

TEST_P(HsDamage, FailsTheJobWithOneLine) {
  const std::string source = dir.File("rec/cam.hs");
  // An empty name is enough because this HsCase only feeds Write and is never printed; eight
  // frames keep the file small.
  Write(source, {"", GetParam().layout, Codec::H264, true, false, false}, 8);
  std::vector<uint8_t> file = testsupport::ReadBytes(source);
  GetParam().apply(file);
  testsupport::WriteBytes(source, file);
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=");
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(Contains(lines[0], "trelvix: " + source + ": " + GetParam().line)) << lines[0];
  // Only the source may remain under rec, so a failed job leaves no AVI or partial output.
  for (const auto& entry : fs::directory_iterator(dir.File("rec"))) EXPECT_EQ(entry.path().string(), source);
}

// OhTableOneByteOver appends one zero byte, and its line stops at "is " so any length wording
// passes; OhTableGone cuts the file to 48 plus the little-endian value at byte 36;
// ThFirstSubBlockTooLong writes 0xFFFFFFF0 at byte 104, which is 40 + 48 + 16.
INSTANTIATE_TEST_SUITE_P(
    Damages, HsDamage,
    ::testing::Values(
        Damage{"OhTableOneByteOver", HsLayout::OH, [](std::vector<uint8_t>& f) { f.push_back(0); },
               "cannot open the recording: its packet table is "},
        Damage{"OhTableGone", HsLayout::OH,
               [](std::vector<uint8_t>& f) { f.resize(48 + bytes::U32LE(f.data() + 36)); },
               "cannot open the recording: its packet table is 0 bytes long"},
        Damage{"ThFirstSubBlockTooLong", HsLayout::TH,
               [](std::vector<uint8_t>& f) { bytes::PutU32LE(f.data() + 40 + 48 + 16, 0xFFFFFFF0u); },
               "cannot open the recording: it holds no complete packet"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

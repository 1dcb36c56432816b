// The playback stand-ins' layouts: samplegen's recording of every maker's layout (with sound records where the layout has them) is found, indexed and decoded by the open libraries' core, picture for picture; a recording cut short gives what it holds; another maker's recording is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

extern "C" {
#include <libavformat/avformat.h>
}

#include "openlibs/core/FrameDecoder.h"
#include "openlibs/core/MediaSource.h"
#include "testing/standins/players/support/MakerPayloads.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

namespace {

// One test case: the layout samplegen writes and the library flavour the core opens that recording
// with.
struct PayloadCase {
  // Becomes the test name's suffix and the text PrintTo shows, so it must be unique among the
  // cases and hold only letters and digits.
  const char* name;
  samplegen::MakerLayout layout;
  // Points at a flavour object that outlives the tests; each Open dereferences it.
  const openlibs::LibraryFlavour* flavour;
  bool soundRecords = false;  // sound records between the pictures, which must stay out of the stream
};

// Sound payloads that would break the picture stream if they were taken for it: start codes of
// MPEG-4 pictures and H.264 slices followed by junk.
std::vector<std::vector<uint8_t>> JunkSound(int pictures) {
  std::vector<uint8_t> junk = {0, 0, 1, 0xB6, 0xFF, 0x13, 0, 0, 0, 1, 0x65, 0x88, 0x84};
  // Pads the 13 marker bytes with filler up to a 160-byte payload.
  junk.resize(160, 0x5A);
  // One identical payload per picture, as soundAfterPicture takes one entry for each picture
  // written.
  return std::vector<std::vector<uint8_t>>(size_t(pictures), junk);
}

// Makes gtest show the case by its name in failure messages instead of dumping its bytes.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

// Every picture the source's video stream gives, to `deliver`.
void DecodeAll(openlibs::MediaSource& source, const std::function<void(const openlibs::DecodedPicture&)>& deliver) {
  openlibs::FrameDecoder decoder;
  // A failed ASSERT here returns only from DecodeAll; the caller then goes on and fails on its
  // picture count.
  ASSERT_TRUE(decoder.OpenVideo(source.Video(), false));
  // One packet is reused for every read; the unref after each decode releases its data before the
  // next Next fills it.
  AVPacket* packet = av_packet_alloc();
  while (source.Next(packet)) {
    decoder.DecodeVideo(packet, deliver);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // A null packet after the last read asks the decoder for pictures it still holds, so the last
  // ones are counted too.
  decoder.DecodeVideo(nullptr, deliver);
}

class MakerPayloads : public ::testing::TestWithParam<PayloadCase> {
 protected:
  // Each test gets its own directory, so every test writes rec.bin afresh.
  testsupport::TempDir dir{"payloads"};
};

TEST_P(MakerPayloads, DecodeEveryPictureOfTheRecording) {
  samplegen::MakerRecordingOptions o;
  o.layout = GetParam().layout;
  // With 14 pictures and a gop of 5, the last group holds only 4 pictures, so the stream does not
  // end on a whole group.
  o.frames = 14;
  o.width = 176;
  o.height = 144;
  o.gop = 5;
  // Keeps the source pictures in r.sources, which the PSNR check compares against.
  o.keepSources = true;
  if (GetParam().soundRecords) o.soundAfterPicture = JunkSound(o.frames);
  const samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, dir.File("rec.bin"));
  ASSERT_TRUE(r.ok()) << r.error;

  openlibs::MediaSource source;
  ASSERT_EQ(source.Open(dir.File("rec.bin"), *GetParam().flavour), openlibs::kNoError);
  // The index must count exactly the pictures written, with no sound record taken for a picture.
  EXPECT_EQ(source.Index().frames, r.frames);

  // Index() read to the end: open again to decode.
  ASSERT_EQ(source.Open(dir.File("rec.bin"), *GetParam().flavour), openlibs::kNoError);
  size_t pictures = 0;
  auto check = [&](const openlibs::DecodedPicture& p) {
    // An ASSERT inside the lambda returns only from that call; here it keeps an extra picture from
    // reading past r.sources.
    ASSERT_LT(pictures, r.sources.size());
    ASSERT_EQ(p.width, 176);
    ASSERT_EQ(p.height, 144);
    // Pictures are matched to sources by arrival order, so this checks both decode quality and
    // order.
    EXPECT_GE(samplegen::PsnrY(p.data, r.sources[pictures].yuv.data(), 176, 144), 30.0) << "picture " << pictures;
    ++pictures;
  };
  DecodeAll(source, check);
  EXPECT_EQ(pictures, size_t(r.frames));
}

TEST_P(MakerPayloads, ACutRecordingGivesThePicturesItHolds) {
  samplegen::MakerRecordingOptions o;
  o.layout = GetParam().layout;
  o.frames = 10;
  o.width = 176;
  o.height = 144;
  if (GetParam().soundRecords) o.soundAfterPicture = JunkSound(o.frames);
  const samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, dir.File("rec.bin"));
  ASSERT_TRUE(r.ok()) << r.error;
  // Keeps three fifths of the file, rounded down, so the cut falls inside the recording.
  std::filesystem::resize_file(dir.File("rec.bin"), std::filesystem::file_size(dir.File("rec.bin")) * 3 / 5);

  openlibs::MediaSource source;
  ASSERT_EQ(source.Open(dir.File("rec.bin"), *GetParam().flavour), openlibs::kNoError);
  const int32_t frames = source.Index().frames;
  EXPECT_GT(frames, 0);
  // Some pictures must survive the cut, but not all of them.
  EXPECT_LT(frames, r.frames);
  ASSERT_EQ(source.Open(dir.File("rec.bin"), *GetParam().flavour), openlibs::kNoError);
  int pictures = 0;
  DecodeAll(source, [&](const openlibs::DecodedPicture&) { ++pictures; });
  EXPECT_GT(pictures, 0);
  // Decoding may give fewer pictures than the index counts, because the last indexed picture can
  // be cut short.
  EXPECT_LE(pictures, frames);
}

TEST_P(MakerPayloads, RefuseAnotherMakersRecording) {
  samplegen::MakerRecordingOptions o;
  // Picks a layout other than the case's own; none of the cases below use DhavPackets, so this
  // always writes DhavPackets.
  o.layout = GetParam().layout == samplegen::MakerLayout::DhavPackets ? samplegen::MakerLayout::ImkhProgramStream
                                                                      : samplegen::MakerLayout::DhavPackets;
  // Size options are left at their defaults; any few pictures are enough for a refusal.
  o.frames = 3;
  ASSERT_TRUE(samplegen::WriteMakerRecording(o, dir.File("other.bin")).ok());
  openlibs::MediaSource source;
  EXPECT_NE(source.Open(dir.File("other.bin"), *GetParam().flavour), openlibs::kNoError);
}

// 26 cases: every layout plain, then the layouts with sound records, each paired with the flavour
// that opens it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MakerPayloads,
    ::testing::Values(PayloadCase{"HeMpg4", samplegen::MakerLayout::HeMpg4, &players::kHeMpg4},
                      PayloadCase{"HeCf", samplegen::MakerLayout::HeCf, &players::kHeCf},
                      PayloadCase{"GvGx", samplegen::MakerLayout::GvGx, &players::kGv},
                      PayloadCase{"GvG6", samplegen::MakerLayout::GvG6, &players::kGv},
                      PayloadCase{"Hb", samplegen::MakerLayout::HbHeader, &players::kHb},
                      PayloadCase{"JpJ7", samplegen::MakerLayout::JpJ7, &players::kJp},
                      PayloadCase{"JpJ4", samplegen::MakerLayout::JpJ4, &players::kJp},
                      PayloadCase{"TkT6", samplegen::MakerLayout::TkT6, &players::kTk},
                      PayloadCase{"TkT7", samplegen::MakerLayout::TkT7, &players::kTkT7},
                      PayloadCase{"TkT9", samplegen::MakerLayout::TkT9, &players::kTk},
                      PayloadCase{"Te", samplegen::MakerLayout::TeBlocks, &players::kTe},
                      PayloadCase{"Yh", samplegen::MakerLayout::YhProgramStream, &players::kYh},
                      PayloadCase{"Tm", samplegen::MakerLayout::Tm4k, &players::kTm},
                      PayloadCase{"Lm", samplegen::MakerLayout::LmChunks, &players::kLm},
                      PayloadCase{"Jv", samplegen::MakerLayout::JvsHeader, &players::kJv},
                      PayloadCase{"HeMpg4Sound", samplegen::MakerLayout::HeMpg4, &players::kHeMpg4, true},
                      PayloadCase{"HeCfSound", samplegen::MakerLayout::HeCf, &players::kHeCf, true},
                      PayloadCase{"JpJ7Sound", samplegen::MakerLayout::JpJ7, &players::kJp, true},
                      PayloadCase{"TkT6Sound", samplegen::MakerLayout::TkT6, &players::kTk, true},
                      PayloadCase{"TeSound", samplegen::MakerLayout::TeBlocks, &players::kTe, true},
                      PayloadCase{"TmSound", samplegen::MakerLayout::Tm4k, &players::kTm, true},
                      PayloadCase{"HbSound", samplegen::MakerLayout::HbHeader, &players::kHb, true},
                      PayloadCase{"GvGxSound", samplegen::MakerLayout::GvGx, &players::kGv, true},
                      PayloadCase{"GvG6Sound", samplegen::MakerLayout::GvG6, &players::kGv, true},
                      PayloadCase{"TkT9Sound", samplegen::MakerLayout::TkT9, &players::kTkT9, true},
                      PayloadCase{"LmSound", samplegen::MakerLayout::LmChunks, &players::kLm, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

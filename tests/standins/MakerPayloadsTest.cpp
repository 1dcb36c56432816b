// The playback stand-ins' layouts: samplegen's recording of every maker's layout is found, indexed and decoded by the open libraries' core, picture for picture.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "openlibs/core/FrameDecoder.h"
#include "openlibs/core/MediaSource.h"
#include "testing/standins/players/support/MakerPayloads.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

namespace {

struct PayloadCase {
  const char* name;
  samplegen::MakerLayout layout;
  const openlibs::LibraryFlavour* flavour;
};

void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

class MakerPayloads : public ::testing::TestWithParam<PayloadCase> {
 protected:
  testsupport::TempDir dir{"payloads"};
};

TEST_P(MakerPayloads, DecodeEveryPictureOfTheRecording) {
  samplegen::MakerRecordingOptions o;
  o.layout = GetParam().layout;
  o.frames = 14;
  o.width = 176;
  o.height = 144;
  o.gop = 5;
  o.keepSources = true;
  const samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, dir.File("rec.bin"));
  ASSERT_TRUE(r.ok()) << r.error;

  openlibs::MediaSource source;
  ASSERT_EQ(source.Open(dir.File("rec.bin"), *GetParam().flavour), openlibs::kNoError);
  EXPECT_EQ(source.Index().frames, r.frames);

  // Index() read to the end: open again to decode.
  ASSERT_EQ(source.Open(dir.File("rec.bin"), *GetParam().flavour), openlibs::kNoError);
  openlibs::FrameDecoder decoder;
  ASSERT_TRUE(decoder.OpenVideo(source.Video(), false));
  size_t pictures = 0;
  auto check = [&](const openlibs::DecodedPicture& p) {
    ASSERT_LT(pictures, r.sources.size());
    ASSERT_EQ(p.width, 176);
    ASSERT_EQ(p.height, 144);
    EXPECT_GE(samplegen::PsnrY(p.data, r.sources[pictures].yuv.data(), 176, 144), 30.0) << "picture " << pictures;
    ++pictures;
  };
  AVPacket* packet = av_packet_alloc();
  while (source.Next(packet)) {
    decoder.DecodeVideo(packet, check);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  decoder.DecodeVideo(nullptr, check);
  EXPECT_EQ(pictures, size_t(r.frames));
}

TEST_P(MakerPayloads, RefuseAnotherMakersRecording) {
  samplegen::MakerRecordingOptions o;
  o.layout = GetParam().layout == samplegen::MakerLayout::DhavPackets ? samplegen::MakerLayout::ImkhProgramStream
                                                                      : samplegen::MakerLayout::DhavPackets;
  o.frames = 3;
  ASSERT_TRUE(samplegen::WriteMakerRecording(o, dir.File("other.bin")).ok());
  openlibs::MediaSource source;
  EXPECT_NE(source.Open(dir.File("other.bin"), *GetParam().flavour), openlibs::kNoError);
}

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
                      PayloadCase{"Jv", samplegen::MakerLayout::JvsHeader, &players::kJv}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

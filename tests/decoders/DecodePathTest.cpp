// Every decoder on its own: samplegen streams decoded frame by frame and compared with their sources.
#include <gtest/gtest.h>

#include <random>

extern "C" {
#include <libavutil/log.h>
}

#include "player/decoders/FFmpegDecoder.h"
#include "player/decoders/XvidDecoder.h"
#include "tests/decoders/DecoderTestSupport.h"

namespace quorbel {
namespace {

using decodertest::Compare;
using decodertest::Decode;
using decodertest::Drain;
using decodertest::DecodedPicture;
using decodertest::ExpectedPlanes;
using samplegen::Codec;

// The encoders' statistics would bury the test output.
const bool kQuietLibav = [] {
  // Runs during static initialisation, before any test, because the lambda is called to initialise
  // a namespace-scope constant.
  av_log_set_level(AV_LOG_ERROR);
  return true;
}();

// kind is the decoder number given to CreateDecoder and OpenDecoder; kinds 4 and 6 both decode
// MPEG-4 from the same samplegen codec. mjpeg422 and fullRange select the MJPEG variants.
struct PathCase {
  const char* name;
  int32_t kind;
  Codec codec;
  bool mjpeg422 = false;
  bool fullRange = false;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// Later tests pick cases by index, so their order matters: 2 and 3 are MPEG-4, 4 is H.264, and 5
// to 8 are the MJPEG variants.
const PathCase kPaths[] = {
    {"H263", 0, Codec::H263},
    {"MsMpeg4v2", 2, Codec::MSMPEG4V2},
    {"XvidMpeg4", 4, Codec::MPEG4},
    {"FFmpegMpeg4", 6, Codec::MPEG4},
    {"H264", 7, Codec::H264},
    {"Mjpeg420", 8, Codec::MJPEG},
    {"Mjpeg422", 8, Codec::MJPEG, true},
    {"Mjpeg420FullRange", 8, Codec::MJPEG, false, true},
    {"Mjpeg422FullRange", 8, Codec::MJPEG, true, true},
};

// Encodes with a key frame every 12 frames and no B-frames by default, so frames decode in order,
// one picture per frame.
samplegen::EncodedVideo Encode(const PathCase& c, int width, int height, int frames, int gop = 12,
                               int bFrames = 0) {
  samplegen::EncodeOptions o;
  o.codec = c.codec;
  o.width = width;
  o.height = height;
  o.frames = frames;
  o.gop = gop;
  o.bFrames = bFrames;
  o.mjpeg422 = c.mjpeg422;
  o.fullRange = c.fullRange;
  return samplegen::EncodeVideo(o);
}

// Returns null both when the kind has no decoder and when it fails to open, so a single
// ASSERT_TRUE catches both.
std::unique_ptr<VideoDecoder> OpenFor(const PathCase& c, int width, int height) {
  auto decoder = CreateDecoder(c.kind);
  if (decoder && !decoder->OpenDecoder(c.kind, width, height, nullptr, 0)) decoder.reset();
  return decoder;
}

void ExpectMatches(const DecodedPicture& picture, const samplegen::Picture& source, bool fullRange,
                   const std::string& where) {
  ASSERT_EQ(picture.width, source.width) << where;
  ASSERT_EQ(picture.height, source.height) << where;
  ASSERT_EQ(picture.layout, kLayoutYUV420) << where;
  // Chroma planes of (w+1)/2 x (h+1)/2.
  ASSERT_EQ(picture.size, source.width * source.height + 2 * ((source.width + 1) / 2) * ((source.height + 1) / 2))
      << where;
  // ExpectedPlanes builds the reference from the source for the given range. Each plane must
  // exceed 30 dB PSNR, which allows lossy coding but not a wrong picture.
  const auto psnr = Compare(picture, ExpectedPlanes(source, fullRange), source.width, source.height);
  EXPECT_GT(psnr.y, 30.0) << where;
  EXPECT_GT(psnr.u, 30.0) << where;
  EXPECT_GT(psnr.v, 30.0) << where;
}

class DecodePath : public ::testing::TestWithParam<PathCase> {};
// A picture size that changes within one stream. Not for Microsoft MPEG-4
// version 2: its bitstream does not carry the picture size, so a change
// cannot be seen by any decoder.
class SizeChange : public ::testing::TestWithParam<PathCase> {};

// Leaves out MSMPEG4V2; every other case is kept.
std::vector<PathCase> PathsCarryingTheSize() {
  std::vector<PathCase> paths;
  for (const PathCase& c : kPaths)
    if (c.codec != Codec::MSMPEG4V2) paths.push_back(c);
  return paths;
}

TEST_P(DecodePath, EveryFrameGivesItsOwnPicture) {
  const PathCase& c = GetParam();
  const auto video = Encode(c, 352, 288, 30);
  ASSERT_TRUE(video.error.empty()) << video.error;
  auto decoder = OpenFor(c, 352, 288);
  ASSERT_TRUE(decoder);
  int pictures = 0;
  for (size_t i = 0; i < video.frames.size(); ++i) {
    DecodedPicture picture;
    if (!Decode(*decoder, video.frames[i].data, picture)) continue;
    ++pictures;
    // Compared with the source of the same frame: a decoder that holds
    // pictures back fails here, not only in the count.
    ExpectMatches(picture, video.sources[i], c.fullRange, "frame " + std::to_string(i));
  }
  // Without B-frames every frame must give a picture at once, so the count equals the number of
  // frames.
  EXPECT_EQ(pictures, int(video.frames.size()));
  decoder->CloseDecoder();
}

TEST_P(DecodePath, BrokenFramesBetweenGoodOnes) {
  const PathCase& c = GetParam();
  const int gop = 8;
  const auto video = Encode(c, 352, 288, 20, gop);
  ASSERT_TRUE(video.error.empty()) << video.error;
  auto decoder = OpenFor(c, 352, 288);
  ASSERT_TRUE(decoder);

  // A fixed seed makes the noise the same in every run.
  std::mt19937 random(1234);
  std::vector<uint8_t> noise(3000);
  for (auto& b : noise) b = uint8_t(random());
  // Random bytes behind a start code, so the decoder really tries to parse them.
  std::vector<uint8_t> startCodeNoise = {0, 0, 1};
  startCodeNoise.insert(startCodeNoise.end(), noise.begin(), noise.begin() + 500);
  // Frame gop, here 8, is the second key frame; the first gop frames form one complete group
  // before it.
  const auto& key = video.frames[gop].data;
  const std::vector<uint8_t> truncated(key.begin(), key.begin() + key.size() / 2);

  DecodedPicture picture;
  for (int i = 0; i < gop; ++i) Decode(*decoder, video.frames[i].data, picture);
  Decode(*decoder, noise, picture);
  Decode(*decoder, startCodeNoise, picture);
  Decode(*decoder, truncated, picture);
  // Zero length and null data must both return null without writing the outputs, which keep -7.
  int32_t untouched = -7;
  EXPECT_EQ(decoder->DecodeFrame(key.data(), 0, untouched, untouched, untouched, untouched), nullptr);
  EXPECT_EQ(decoder->DecodeFrame(nullptr, 100, untouched, untouched, untouched, untouched), nullptr);
  EXPECT_EQ(untouched, -7);
  Decode(*decoder, key.data(), 3, picture);  // a few bytes only

  // From the next key frame on every good frame decodes as before.
  for (size_t i = gop; i < video.frames.size(); ++i) {
    DecodedPicture good;
    ASSERT_TRUE(Decode(*decoder, video.frames[i].data, good)) << "frame " << i;
    ExpectMatches(good, video.sources[i], c.fullRange, "frame " + std::to_string(i));
  }
}

// Each segment is a separate encode, so each starts with a key frame at its new size; the decoder,
// opened for 352x288, must follow every change.
TEST_P(SizeChange, EveryPictureAtItsOwnSize) {
  const PathCase& c = GetParam();
  struct Segment {
    int width, height, frames;
  };
  const Segment segments[] = {{352, 288, 4}, {176, 144, 4}, {704, 576, 3}, {352, 288, 2}};
  auto decoder = OpenFor(c, 352, 288);
  ASSERT_TRUE(decoder);
  for (const auto& s : segments) {
    const auto video = Encode(c, s.width, s.height, s.frames);
    ASSERT_TRUE(video.error.empty()) << video.error;
    for (size_t i = 0; i < video.frames.size(); ++i) {
      DecodedPicture picture;
      const std::string where = std::to_string(s.width) + "x" + std::to_string(s.height) + " frame " +
                                std::to_string(i);
      ASSERT_TRUE(Decode(*decoder, video.frames[i].data, picture)) << where;
      ExpectMatches(picture, video.sources[i], c.fullRange, where);
    }
  }
}

// Names each test after PathCase::name.
INSTANTIATE_TEST_SUITE_P(Codecs, DecodePath, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Codecs, SizeChange, ::testing::ValuesIn(PathsCarryingTheSize()),
                         [](const auto& info) { return std::string(info.param.name); });

// Streams with B-frames: the decoder holds pictures back and hands them out
// in display order; the last ones only when drained.
class Reordering : public ::testing::TestWithParam<PathCase> {};

// Two B-frames make the decoder hold pictures back, so fewer pictures than frames come out before
// the drain. Matching picture i against source i checks display order.
TEST_P(Reordering, DrainGivesTheHeldPicturesInDisplayOrder) {
  const PathCase& c = GetParam();
  const auto video = Encode(c, 176, 144, 25, 12, 2);
  ASSERT_TRUE(video.error.empty()) << video.error;
  auto decoder = OpenFor(c, 176, 144);
  ASSERT_TRUE(decoder);
  std::vector<DecodedPicture> pictures;
  for (const auto& f : video.frames)
    if (DecodedPicture p; Decode(*decoder, f.data, p)) pictures.push_back(std::move(p));
  EXPECT_GT(decoder->ReorderDepth(), 0);
  EXPECT_LT(pictures.size(), video.frames.size()) << "nothing was held back";
  for (DecodedPicture p; Drain(*decoder, p);) pictures.push_back(std::move(p));
  ASSERT_EQ(pictures.size(), video.frames.size());
  for (size_t i = 0; i < pictures.size(); ++i)
    ExpectMatches(pictures[i], video.sources[i], false, "picture " + std::to_string(i));

  // Drained, the decoder takes a stream again from its first key frame.
  pictures.clear();
  for (const auto& f : video.frames)
    if (DecodedPicture p; Decode(*decoder, f.data, p)) pictures.push_back(std::move(p));
  for (DecodedPicture p; Drain(*decoder, p);) pictures.push_back(std::move(p));
  ASSERT_EQ(pictures.size(), video.frames.size());
  ExpectMatches(pictures.back(), video.sources.back(), false, "again, last picture");
}

TEST_P(Reordering, FlushForgetsWhatWasHeld) {
  const PathCase& c = GetParam();
  // Thirteen frames with a GOP of 12: all but the last are fed, and then frame 0 is fed again
  // after the flush.
  const auto video = Encode(c, 176, 144, 13, 12, 2);
  ASSERT_TRUE(video.error.empty()) << video.error;
  auto decoder = OpenFor(c, 176, 144);
  ASSERT_TRUE(decoder);
  DecodedPicture p;
  for (size_t i = 0; i + 1 < video.frames.size(); ++i) Decode(*decoder, video.frames[i].data, p);
  decoder->Flush();
  // After the flush the first picture out is the key frame's, then nothing.
  std::vector<DecodedPicture> after;
  if (Decode(*decoder, video.frames[0].data, p)) after.push_back(p);
  while (Drain(*decoder, p)) after.push_back(p);
  // Exactly one picture, decode and drain together: anything held before the flush would appear as
  // extra.
  ASSERT_EQ(after.size(), 1u);
  ExpectMatches(after[0], video.sources[0], false, "key frame after the flush");
}

// Cases 2, 3 and 4 are the two MPEG-4 kinds and H.264, all encoded with B-frames.
INSTANTIATE_TEST_SUITE_P(Codecs, Reordering, ::testing::Values(kPaths[2], kPaths[3], kPaths[4]),
                         [](const auto& info) { return std::string(info.param.name); });

// Odd sizes: whole chroma planes of (w+1)/2 x (h+1)/2, the last column and
// row included. (libx264 encodes no odd 4:2:0 sizes.)
class OddSize : public ::testing::TestWithParam<PathCase> {};

TEST_P(OddSize, ChromaPlanesRoundUp) {
  const PathCase& c = GetParam();
  const auto video = Encode(c, 177, 145, 3);
  ASSERT_TRUE(video.error.empty()) << video.error;
  auto decoder = OpenFor(c, 177, 145);
  ASSERT_TRUE(decoder);
  for (size_t i = 0; i < video.frames.size(); ++i) {
    DecodedPicture picture;
    ASSERT_TRUE(Decode(*decoder, video.frames[i].data, picture)) << i;
    EXPECT_EQ(picture.size, 38659);  // 177 x 145 + 2 x 89 x 73
    ExpectMatches(picture, video.sources[i], false, "frame " + std::to_string(i));
  }
}

// Only the MPEG-4 cases, 2 and 3.
INSTANTIATE_TEST_SUITE_P(Codecs, OddSize, ::testing::Values(kPaths[2], kPaths[3]),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FFmpegDecoderStream, PixelFormatAndRangeChangeWithinStream) {
  // Motion JPEG pictures may switch between 4:2:2 and 4:2:0, full and limited
  // range from one frame to the next: the scaler follows. (Full range comes
  // first: libavcodec's MJPEG decoder keeps a limited-range mark once seen.)
  const PathCase segments[] = {kPaths[8], kPaths[7], kPaths[5], kPaths[6]};
  FFmpegDecoder decoder;
  ASSERT_TRUE(decoder.OpenDecoder(8, 352, 288, nullptr, 0));
  for (const auto& c : segments) {
    const auto video = Encode(c, 352, 288, 2);
    ASSERT_TRUE(video.error.empty()) << video.error;
    for (size_t i = 0; i < video.frames.size(); ++i) {
      DecodedPicture picture;
      ASSERT_TRUE(Decode(decoder, video.frames[i].data, picture)) << c.name;
      ExpectMatches(picture, video.sources[i], c.fullRange, c.name);
    }
  }
}

// Parameterised by decoder kind; the instantiation below covers 4, 6 and 7.
class DecoderState : public ::testing::TestWithParam<int32_t> {};

TEST_P(DecoderState, DecodeBeforeOpenAndAfterCloseGivesNothing) {
  const int32_t kind = GetParam();
  // One MPEG-4 frame for every kind: before open and after close the content is never decoded, so
  // the codec does not matter.
  const auto video = Encode(kPaths[3], 176, 144, 1);
  ASSERT_TRUE(video.error.empty());
  const auto& frame = video.frames[0].data;
  auto decoder = CreateDecoder(kind);
  int32_t untouched = -7;
  EXPECT_EQ(decoder->DecodeFrame(frame.data(), int32_t(frame.size()), untouched, untouched, untouched, untouched),
            nullptr);
  // Width and height 0 are accepted at open; the size comes from the stream.
  ASSERT_TRUE(decoder->OpenDecoder(kind, 0, 0, nullptr, 0));
  decoder->CloseDecoder();
  EXPECT_EQ(decoder->DecodeFrame(frame.data(), int32_t(frame.size()), untouched, untouched, untouched, untouched),
            nullptr);
  EXPECT_EQ(untouched, -7);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecoderState, ::testing::Values(4, 6, 7));

TEST(XvidDecoderState, ReopenedXvidDecodesAgain) {
  const auto video = Encode(kPaths[2], 176, 144, 3);
  XvidDecoder decoder;
  // CloseDecoder returns -1 on a decoder that was never opened and 0 on an open one.
  EXPECT_EQ(decoder.CloseDecoder(), -1);  // never opened
  for (int round = 0; round < 2; ++round) {
    // The second round opens again without a close in between and must still decode.
    ASSERT_TRUE(decoder.OpenDecoder(4, 0, 0, nullptr, 0));
    DecodedPicture picture;
    EXPECT_TRUE(Decode(decoder, video.frames[0].data, picture)) << round;
  }
  EXPECT_EQ(decoder.CloseDecoder(), 0);
}

TEST(XvidDecoderStream, HeaderAndPictureInOneCall) {
  const auto video = Encode(kPaths[2], 704, 576, 1);
  ASSERT_TRUE(video.error.empty());
  XvidDecoder decoder;
  ASSERT_TRUE(decoder.OpenDecoder(4, 0, 0, nullptr, 0));
  DecodedPicture picture;
  ASSERT_TRUE(Decode(decoder, video.frames[0].data, picture));
  // 704 x 576 x 1.5 = 608256 bytes: 405504 of luma and two 352 x 288 chroma planes.
  EXPECT_EQ(picture.size, 608256);
  EXPECT_EQ(picture.width, 704);
  EXPECT_EQ(picture.height, 576);
}

TEST(XvidDecoderStream, SmallerHeaderReusesBufferLargerReallocates) {
  XvidDecoder decoder;
  ASSERT_TRUE(decoder.OpenDecoder(4, 0, 0, nullptr, 0));
  const std::pair<int, int> sizes[] = {{352, 288}, {176, 144}, {352, 288}, {704, 576}};
  // The capacity is width x height x 4 bytes. It stays at 405504 for 176x144 and the repeated
  // 352x288, and grows to 1622016 only for 704x576.
  const size_t expectedCapacity[] = {352 * 288 * 4, 352 * 288 * 4, 352 * 288 * 4, 704 * 576 * 4};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const auto video = Encode(kPaths[2], sizes[i].first, sizes[i].second, 1);
    DecodedPicture picture;
    ASSERT_TRUE(Decode(decoder, video.frames[0].data, picture));
    EXPECT_EQ(picture.width, sizes[i].first);
    EXPECT_EQ(decoder.OutputCapacity(), expectedCapacity[i]) << i;
  }
}

TEST(XvidDecoderStream, PictureWithoutStreamHeaderGivesNothing) {
  const auto video = Encode(kPaths[2], 176, 144, 3, 12);
  XvidDecoder decoder;
  ASSERT_TRUE(decoder.OpenDecoder(4, 0, 0, nullptr, 0));
  DecodedPicture picture;
  // Frames 1 and 2 are pictures that rely on the header of frame 0.
  EXPECT_FALSE(Decode(decoder, video.frames[1].data, picture));
  EXPECT_FALSE(Decode(decoder, video.frames[2].data, picture));
  // The failed decodes leave the decoder usable: the header frame still decodes afterwards.
  EXPECT_TRUE(Decode(decoder, video.frames[0].data, picture));
}

TEST(FFmpegDecoderStream, WrongCodecGivesNothingAndCloses) {
  // An MJPEG decoder fed with H.264 finds no picture and still closes cleanly.
  const auto video = Encode(kPaths[4], 176, 144, 2);
  FFmpegDecoder decoder;
  ASSERT_TRUE(decoder.OpenDecoder(8, 176, 144, nullptr, 0));
  DecodedPicture picture;
  for (const auto& f : video.frames) EXPECT_FALSE(Decode(decoder, f.data, picture));
  // CloseDecoder returns 0 even though no picture was ever produced.
  EXPECT_EQ(decoder.CloseDecoder(), 0);
}

}  // namespace
}  // namespace quorbel

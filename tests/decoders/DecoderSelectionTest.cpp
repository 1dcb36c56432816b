// Which decoder class serves each codec kind, and the codec FFmpeg opens for it.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "player/decoders/FFmpegDecoder.h"
#include "player/decoders/XvidDecoder.h"

namespace quorbel {
namespace {

// The parameter is a codec kind number, and each value in the instantiation below must both select
// FFmpegDecoder and open at 352 x 288 with no extra data.
class FFmpegKind : public ::testing::TestWithParam<int32_t> {};

TEST_P(FFmpegKind, SelectsTheFFmpegDecoder) {
  auto decoder = CreateDecoder(GetParam());
  EXPECT_NE(dynamic_cast<FFmpegDecoder*>(decoder.get()), nullptr);
}

TEST_P(FFmpegKind, Opens) {
  FFmpegDecoder decoder;
  EXPECT_TRUE(decoder.OpenDecoder(GetParam(), 352, 288, nullptr, 0));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FFmpegKind, ::testing::Values(0, 1, 2, 3, 6, 7, 8));

TEST(DecoderSelection, XvidKind) {
  auto decoder = CreateDecoder(4);
  EXPECT_NE(dynamic_cast<XvidDecoder*>(decoder.get()), nullptr);
}

TEST(DecoderSelection, KindsWithoutDecoderGiveNone) {
  // Kinds 5 and 9 get no decoder here, yet the codec table below still maps them to MPEG4, so
  // CodecIdForKind covers more kinds than CreateDecoder serves.
  for (int32_t kind : {5, 9, -1, 100, 108, 1000}) EXPECT_EQ(CreateDecoder(kind), nullptr) << kind;
}

TEST(FFmpegDecoderCodec, KindTable) {
  const std::pair<int32_t, int> table[] = {
      {0, AV_CODEC_ID_H263},      {1, AV_CODEC_ID_MSMPEG4V1}, {2, AV_CODEC_ID_MSMPEG4V2},
      {3, AV_CODEC_ID_MSMPEG4V3}, {6, AV_CODEC_ID_MPEG4},     {7, AV_CODEC_ID_H264},
      {8, AV_CODEC_ID_MJPEG},     {5, AV_CODEC_ID_MPEG4},     {9, AV_CODEC_ID_MPEG4},
  };
  // The kind is streamed into each failure message, so a mismatch names the row it came from.
  for (const auto& [kind, id] : table) EXPECT_EQ(FFmpegDecoder::CodecIdForKind(kind), id) << kind;
}

}  // namespace
}  // namespace quorbel

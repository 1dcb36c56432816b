// The MPEG-4 video object layer size scan and its sound rule.
#include <gtest/gtest.h>

#include "converter/backends/Mpeg4SizeScan.h"
#include "tests/recognition/ByteLayout.h"

using namespace trelvix;

// Each case builds a header with VolHeader, and the header must parse. Rectangular shapes must
// also give back the width and height that were written. Binary and grayscale shapes parse but
// report non-rectangular, so their size is not compared.
TEST(VideoObjectLayer, EveryBranchUpToTheSize) {
  struct Case {
    const char* name;
    VolOptions options;
    bool rectangular;
  };
  // Starts from the default VolOptions (352x288, rectangular) and applies one lambda's changes to
  // it.
  auto with = [](auto change) {
    VolOptions o;
    change(o);
    return o;
  };
  // In the fixed-rate cases, incrementBits is the bit count of resolution - 1: 24 and 31 need 5
  // bits, 32 needs 6, 29999 needs 15, and resolution 1 still takes one bit. A parser that gets
  // this width wrong misreads the marker and size that follow.
  const Case cases[] = {
      {"plain", VolOptions{}, true},
      {"layer identifier", with([](VolOptions& o) { o.identifier = true, o.verid = 2; }), true},
      {"extended aspect ratio", with([](VolOptions& o) { o.aspect = 15; }), true},
      {"control parameters", with([](VolOptions& o) { o.controlParameters = true; }), true},
      {"VBV parameters", with([](VolOptions& o) { o.controlParameters = true, o.vbv = true; }), true},
      {"fixed rate 25", with([](VolOptions& o) { o.fixedRate = true, o.resolution = 25, o.incrementBits = 5; }), true},
      {"fixed rate 32", with([](VolOptions& o) { o.fixedRate = true, o.resolution = 32, o.incrementBits = 5; }), true},
      {"fixed rate 33", with([](VolOptions& o) { o.fixedRate = true, o.resolution = 33, o.incrementBits = 6; }), true},
      {"fixed rate 30000",
       with([](VolOptions& o) { o.fixedRate = true, o.resolution = 30000, o.incrementBits = 15; }), true},
      {"fixed rate 1: one bit", with([](VolOptions& o) { o.fixedRate = true, o.resolution = 1, o.incrementBits = 1; }),
       true},
      {"everything", with([](VolOptions& o) {
         o.identifier = true, o.verid = 2, o.aspect = 15, o.controlParameters = true, o.vbv = true;
         o.fixedRate = true, o.resolution = 30000, o.incrementBits = 15, o.width = 704, o.height = 576;
       }),
       true},
      {"binary shape", with([](VolOptions& o) { o.shape = 1; }), false},
      {"grayscale shape with extension", with([](VolOptions& o) { o.identifier = true, o.verid = 2, o.shape = 3; }),
       false},
  };
  for (const Case& c : cases) {
    const auto vol = VolHeader(c.options);
    VolSize size;
    ASSERT_TRUE(ParseVideoObjectLayer(vol.data(), vol.size(), size)) << c.name;
    EXPECT_EQ(size.rectangular, c.rectangular) << c.name;
    if (c.rectangular) {
      EXPECT_EQ(size.width, int32_t(c.options.width)) << c.name;
      EXPECT_EQ(size.height, int32_t(c.options.height)) << c.name;
    }
  }
}

// VBV parameters make the longest header. Each length from 0 up to two bytes short of the full
// header must be refused.
TEST(VideoObjectLayer, CutShortOrBrokenHeadersGiveNoSize) {
  VolOptions o;
  o.controlParameters = o.vbv = true;
  const auto vol = VolHeader(o);
  VolSize size;
  for (size_t n = 0; n + 1 < vol.size(); ++n) EXPECT_FALSE(ParseVideoObjectLayer(vol.data(), n, size)) << n;
  // The marker bit before the width is written as 0, and that alone must make the parse fail.
  o.badMarker = true;
  const auto broken = VolHeader(o);
  EXPECT_FALSE(ParseVideoObjectLayer(broken.data(), broken.size(), size));
  // A 00 00 01 B6 start code instead of 00 00 01 20 is refused, even with plenty of bytes after
  // it.
  const uint8_t notLayer[] = {0, 0, 1, 0xB6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(ParseVideoObjectLayer(notLayer, sizeof notLayer, size));
}

// The 00 00 01 00 object start sits at offset 37 amid 0x11 filler, so the scan has to search for
// it rather than expect it at the start.
TEST(Mpeg4SizeScan, FindsTheLayerBehindAVideoObjectStart) {
  VolOptions o;
  o.width = 720, o.height = 576;
  ByteLayout b(100);
  b.Bytes(37, VideoObject(o));
  Mpeg4ScanResult r;
  ScanMpeg4Size(b.Data().data(), b.Size(), false, r);
  EXPECT_EQ(r.width, 720);
  EXPECT_EQ(r.height, 576);
  EXPECT_FALSE(r.hasAudio);

  // A layer header without the object start before it, or a header running
  // off the end of the buffer, gives nothing.
  ByteLayout bare(100);
  // The layer header's 00 00 01 20 appears with no 00 00 01 00 object start before it, so no size
  // may be taken.
  bare.Bytes(10, VolHeader(o));
  Mpeg4ScanResult none;
  ScanMpeg4Size(bare.Data().data(), bare.Size(), false, none);
  EXPECT_EQ(none.width, 0);
  const auto vo = VideoObject(o);
  // Dropping the last 3 bytes cuts the layer header short, and the width stays 0.
  ScanMpeg4Size(vo.data(), vo.size() - 3, false, none);
  EXPECT_EQ(none.width, 0);
}

// A sound marker of each packet type: sound, and the variant it names.
struct SoundMarker {
  // The packet-type byte written 4 bytes after the 00 00 01 F0 marker.
  uint8_t type;
  // The variant that the scan must report once it meets a marker of that type.
  BackendVariant variant;
};

class SoundMarkerTest : public ::testing::TestWithParam<SoundMarker> {};

TEST_P(SoundMarkerTest, GivesSoundAndItsVariant) {
  ByteLayout b(200);
  // Marker 00 00 01 F0 at 10, type byte at 14, little-endian length 20 at 16. The layer at 100
  // lies well past the packet, so it is still read.
  b.StartCode(10, 0xF0).U8(14, GetParam().type).U16(16, 20);
  b.Bytes(100, VideoObject());
  // The result starts at NH, so the type 3 case passes whether the marker sets NH or leaves it
  // unchanged.
  Mpeg4ScanResult r{0, 0, false, kVariantNH};
  ScanMpeg4Size(b.Data().data(), b.Size(), true, r);
  EXPECT_TRUE(r.hasAudio);
  EXPECT_EQ(r.variant, GetParam().variant);
  // 352 is VolOptions' default width, found in the layer after the marker.
  EXPECT_EQ(r.width, 352);
}

INSTANTIATE_TEST_SUITE_P(PacketTypes, SoundMarkerTest,
                         ::testing::Values(SoundMarker{7, kVariantST}, SoundMarker{9, kVariantSH},
                                           SoundMarker{3, kVariantNH}));

TEST(Mpeg4SizeScan, SoundRule) {
  // The sound packet's bytes are stepped over: a layer inside it is not read.
  ByteLayout inside(200);
  // A length of 60 reaches past the layer written at 20, so the scan steps over it: width stays 0
  // while sound is found.
  inside.StartCode(10, 0xF0).U8(14, 7).U16(16, 60).Bytes(20, VideoObject());
  Mpeg4ScanResult r;
  ScanMpeg4Size(inside.Data().data(), inside.Size(), true, r);
  EXPECT_EQ(r.width, 0);
  EXPECT_TRUE(r.hasAudio);
  // A length above 4095 only skips three bytes.
  ByteLayout longPacket(200);
  // With 5000 the scan moves only three bytes on from the marker, so it still meets the layer at
  // 20.
  longPacket.StartCode(10, 0xF0).U8(14, 7).U16(16, 5000).Bytes(20, VideoObject());
  Mpeg4ScanResult l;
  ScanMpeg4Size(longPacket.Data().data(), longPacket.Size(), true, l);
  EXPECT_EQ(l.width, 352);
  // Without the sound rule the marker means nothing.
  Mpeg4ScanResult quiet;
  // A fresh result with the sound rule off: the same marker gives no audio.
  ScanMpeg4Size(longPacket.Data().data(), longPacket.Size(), false, quiet);
  EXPECT_FALSE(quiet.hasAudio);
  // A marker at the very end of the buffer is safe.
  ByteLayout tail(20);
  // With the marker at 16 in 20 bytes, its type byte at 20 lies outside the buffer.
  tail.StartCode(16, 0xF0);
  Mpeg4ScanResult t;
  ScanMpeg4Size(tail.Data().data(), tail.Size(), true, t);
  EXPECT_FALSE(t.hasAudio);
  // After growing to 22 bytes, the type byte at 20 (filler 0x11) exists but the length at 22 does
  // not, and sound is now reported.
  tail.Resize(22);
  ScanMpeg4Size(tail.Data().data(), tail.Size(), true, t);
  EXPECT_TRUE(t.hasAudio);
}

// The marker at 60 sits between a 352-wide layer at 10 and a 704-wide layer at 120.
TEST(Mpeg4SizeScan, WithTheSoundRuleItStopsOnceSizeAndSoundAreKnown) {
  VolOptions first, second;
  second.width = 704, second.height = 576;
  ByteLayout b(300);
  b.Bytes(10, VideoObject(first)).StartCode(60, 0xF0).U8(64, 7).U16(66, 4).Bytes(120, VideoObject(second));
  Mpeg4ScanResult withSound;
  ScanMpeg4Size(b.Data().data(), b.Size(), true, withSound);
  // With the sound rule on, the scan stops once it has the first layer's size and the marker, so
  // 704 is never reached.
  EXPECT_EQ(withSound.width, 352);
  Mpeg4ScanResult withoutSound;
  ScanMpeg4Size(b.Data().data(), b.Size(), false, withoutSound);
  EXPECT_EQ(withoutSound.width, 704);  // the whole buffer is scanned
}

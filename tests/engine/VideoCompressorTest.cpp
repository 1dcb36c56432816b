// The video compressor over a fake compressor registry: key frames, size targets, quality and driver state.
#include <gtest/gtest.h>

#include <vector>

#include "converter/engine/VideoCompressor.h"
#include "platform/ByteOrder.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/FakeIcm.h"

using namespace trelvix;
using enginetest::FakeIcm;
using enginetest::I420Header;

namespace {

// Compresses n pictures; returns the calls that were forced key frames.
std::vector<int> ForcedKeys(const FakeIcm& fake) {
  // Each recorded flag word with the ICCOMPRESS_KEYFRAME bit set adds its call index, so the
  // result counts calls, not written frames; a call whose output came back empty still holds its
  // index here.
  std::vector<int> keys;
  for (size_t i = 0; i < fake.compressFlags.size(); ++i)
    if (fake.compressFlags[i] & vfw::ICCOMPRESS_KEYFRAME) keys.push_back(int(i));
  return keys;
}

// Tally of one compress run: written counts only calls whose Compress succeeded, and keysReported
// holds the written index, not the call index, of each picture reported as a key frame.
struct Compressed {
  int written = 0;
  std::vector<int> keysReported;
};

Compressed CompressMany(VideoCompressor& c, int n) {
  // One mid-grey 352 x 288 I420 picture, reused for every call: 101376 luma bytes plus two
  // 25344-byte chroma planes, 152064 in all.
  static const std::vector<uint8_t> picture(352 * 288 * 3 / 2, 128);
  Compressed result;
  for (int i = 0; i < n; ++i) {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    bool key = false;
    // A false Compress, as for an empty frame, is skipped without counting, so each later written
    // index is one lower than its call index.
    if (!c.Compress(picture.data(), data, size, key)) continue;
    if (key) result.keysReported.push_back(result.written);
    ++result.written;
  }
  return result;
}

}  // namespace

TEST(VideoCompressor, ForcesKeyFramesAtTheKeyFrameRate) {
  FakeIcm fake;
  VideoCompressor c(fake.Calls());
  const vfw::BITMAPINFOHEADER in = I420Header();
  ASSERT_TRUE(c.Open(fake.handler, &in));
  // Arguments in order: quality 9000, data rate 64000, 40000 microseconds per frame and a
  // key-frame rate of 100, so calls 0, 100 and 200 of 250 are forced.
  c.SetParams(9000, 64000, 40000, 100);
  ASSERT_TRUE(c.Begin());
  const Compressed out = CompressMany(c, 250);
  EXPECT_EQ(ForcedKeys(fake), (std::vector<int>{0, 100, 200}));
  EXPECT_EQ(out.keysReported, (std::vector<int>{0, 100, 200}));
}

TEST(VideoCompressor, AKeyFrameOfTheCompressorRestartsTheCount) {
  FakeIcm fake;
  // The compressor marks call 30 a key frame by itself; counting from there, the forced keys fall
  // 100 later, at 130 and 230, instead of at 100 and 200.
  fake.extraKeyAt = {30};
  VideoCompressor c(fake.Calls());
  const vfw::BITMAPINFOHEADER in = I420Header();
  ASSERT_TRUE(c.Open(fake.handler, &in));
  c.SetParams(9000, 64000, 40000, 100);
  ASSERT_TRUE(c.Begin());
  CompressMany(c, 250);
  EXPECT_EQ(ForcedKeys(fake), (std::vector<int>{0, 130, 230}));
}

TEST(VideoCompressor, EmptyDivX5FrameGivesNoDataAndTheNextPictureKeepsItsKeyDecision) {
  FakeIcm fake;
  fake.handler = bytes::FourCC("DX50");
  fake.emptyAt = {100, 150};  // the first one is a forced key frame
  VideoCompressor c(fake.Calls());
  const vfw::BITMAPINFOHEADER in = I420Header();
  ASSERT_TRUE(c.Open(fake.handler, &in));
  c.SetParams(9000, 64000, 40000, 100);
  ASSERT_TRUE(c.Begin());
  // 203 calls minus the empty ones at 100 and 150 leave 201 written frames; counting on from call
  // 101, the next forced key lands at call 202, which is written frame 200.
  const Compressed out = CompressMany(c, 203);
  EXPECT_EQ(out.written, 201);
  // Call 101 repeats the key decision of the empty call 100, with the same
  // frame number; the count goes on from there, the empty call 150 not
  // counting either.
  EXPECT_EQ(ForcedKeys(fake), (std::vector<int>{0, 100, 101, 202}));
  EXPECT_EQ(fake.frameNumbers[100], 100);
  EXPECT_EQ(fake.frameNumbers[101], 100);
  // Call 151 gets frame 149 because neither empty call advanced the frame number.
  EXPECT_EQ(fake.frameNumbers[151], 149);
  EXPECT_EQ(out.keysReported, (std::vector<int>{0, 100, 200}));
}

TEST(VideoCompressor, MotionJpegHandlerGetsItsQualityScaleAndNoTargets) {
  struct Row {
    int32_t requested, expected;
  };
  // Each requested quality must come back as the expected value, both from Quality() and in the
  // frames info; the data rate still goes through, while the key rate and byte target stay zero.
  for (Row r : {Row{9000, 8000}, Row{8000, 7000}, Row{6000, 5000}, Row{5000, 3000}, Row{7000, 6000}}) {
    FakeIcm fake;
    fake.handler = bytes::FourCC("MJPG");
    VideoCompressor c(fake.Calls());
    const vfw::BITMAPINFOHEADER in = I420Header();
    ASSERT_TRUE(c.Open(fake.handler, &in));
    c.SetParams(r.requested, 64000, 40000, 100);
    EXPECT_EQ(c.Quality(), r.expected);
    EXPECT_EQ(c.BytesPerFrame(), 0);
    EXPECT_EQ(c.KeyFrameRate(), 0);
    EXPECT_EQ(fake.framesInfo.lQuality, r.expected);
    EXPECT_EQ(fake.framesInfo.lKeyRate, 0);
    EXPECT_EQ(fake.framesInfo.lDataRate, 64000);
  }
}

TEST(VideoCompressor, FrameSizeTargetAndQualityFollowTheDriverFlags) {
  {
    FakeIcm fake;
    // Both flags set: the compressor keeps a byte target and a quality, and the fake makes every
    // frame 3000 bytes, 440 over the target.
    fake.flags = vfw::VIDCF_QUALITY | vfw::VIDCF_CRUNCH;
    fake.outputSize = 3000;
    VideoCompressor c(fake.Calls());
    const vfw::BITMAPINFOHEADER in = I420Header();
    ASSERT_TRUE(c.Open(fake.handler, &in));
    c.SetParams(9000, 64000, 40000, 100);
    // 64000 bytes per second at 25 frames per second (1000000 / 40000) is 2560 bytes per frame.
    EXPECT_EQ(c.BytesPerFrame(), 2560);
    ASSERT_TRUE(c.Begin());
    // Traced: after frame 0 the slack is -440 and the target 2560 - 110 = 2450; after frame 1 the
    // slack is -880 and the target 2340.
    CompressMany(c, 4);
    // Frame 0 is unbounded; then the target follows the slack (2560 - 3000
    // per frame, a quarter of it taken).
    EXPECT_EQ(fake.frameSizes, (std::vector<vfw::DWORD>{0xFFFFFF, 2450, 2340, 2230}));
    EXPECT_EQ(fake.qualities[0], 9000u);
    EXPECT_EQ(fake.framesInfo.dwScale, 40000u);
    EXPECT_EQ(fake.framesInfo.dwRate, 1000000u);
    EXPECT_EQ(fake.framesInfo.lFrameCount, 0x0FFFFFFF);
  }
  {
    FakeIcm fake;
    // No flags: the driver takes neither target nor quality, so both getters read zero and every
    // frame after the first is sent with size 0.
    fake.flags = 0;
    VideoCompressor c(fake.Calls());
    const vfw::BITMAPINFOHEADER in = I420Header();
    ASSERT_TRUE(c.Open(fake.handler, &in));
    c.SetParams(9000, 64000, 40000, 100);
    EXPECT_EQ(c.BytesPerFrame(), 0);
    EXPECT_EQ(c.Quality(), 0);
    ASSERT_TRUE(c.Begin());
    CompressMany(c, 2);
    EXPECT_EQ(fake.frameSizes, (std::vector<vfw::DWORD>{0xFFFFFF, 0}));
    EXPECT_EQ(fake.qualities[1], 0u);
  }
}

TEST(VideoCompressor, TheTargetStaysBoundedOverALongRecording) {
  FakeIcm fake;
  fake.outputSize = 60000;  // far above the 2560-byte target, every frame
  VideoCompressor c(fake.Calls());
  const vfw::BITMAPINFOHEADER in = I420Header();
  ASSERT_TRUE(c.Open(fake.handler, &in));
  c.SetParams(9000, 64000, 40000, 100);
  ASSERT_TRUE(c.Begin());
  CompressMany(c, 40000);  // the slack passes -2^31 here
  // Each frame adds 2560 - 60000 = -57440 to the slack, which crosses -2^31 near frame 37387; the
  // target is expected to rest at 1280, half of 2560, rather than wrap.
  EXPECT_EQ(fake.frameSizes.back(), 1280u);
}

TEST(VideoCompressor, StateOfMpeg4CompressorsIsAdjusted) {
  struct Row {
    const char* handler;
    int32_t keyRate;
    bool adjusted;
    double rate;
  };
  // The rate is width x height / 120000 x 5600 at quality 9000; a key rate of 0 expects the fixed
  // 12000.0 instead, and the last handler gets no adjustment.
  const Row rows[] = {
      {"MP42", 100, true, 352 * 288 * 8.333333333333334e-6 * 5600},
      {"DIV3", 100, true, 352 * 288 * 8.333333333333334e-6 * 5600},
      {"MP42", 0, true, 12000.0},
      {"XVID", 100, false, 0},
  };
  for (const Row& r : rows) {
    FakeIcm fake;
    fake.handler = vfw::mmioFOURCC(r.handler[0], r.handler[1], r.handler[2], r.handler[3]);
    VideoCompressor c(fake.Calls());
    const vfw::BITMAPINFOHEADER in = I420Header();
    ASSERT_TRUE(c.Open(fake.handler, &in));
    // Counting from after Open isolates the one state write SetParams makes for every handler,
    // adjusted or not.
    const int before = fake.setStateCalls;
    c.SetParams(9000, 64000, 40000, r.keyRate);
    EXPECT_EQ(fake.setStateCalls, before + 1) << r.handler;
    // Offsets into the 128-byte state are little-endian: a double at 8 and 32-bit words at 20, 28
    // and 100.
    ASSERT_EQ(fake.lastState.size(), 128u);
    const uint8_t* s = fake.lastState.data();
    if (r.adjusted) {
      EXPECT_DOUBLE_EQ(bytes::F64LE(s + 8), r.rate) << r.handler;
      EXPECT_EQ(bytes::U32LE(s + 20), uint32_t(r.keyRate));
      EXPECT_EQ(bytes::U32LE(s + 28), 20480u);
      EXPECT_EQ(bytes::U32LE(s + 100), 600u);
      EXPECT_EQ(s[16], 0x5A);  // untouched words keep the compressor's values
    } else {
      EXPECT_EQ(bytes::U32LE(s + 20), 0x5A5A5A5Au) << r.handler;
    }
  }
  // 352 x 288 at quality 9000: 0.8448 x 5600.
  EXPECT_NEAR(rows[0].rate, 4730.88, 1e-9);
}

TEST(VideoCompressor, SmallPicturesGetTheRaisedRateFactor) {
  FakeIcm fake;
  VideoCompressor c(fake.Calls());
  const vfw::BITMAPINFOHEADER in = I420Header(176, 144);  // x = 0.2112 < 0.3
  ASSERT_TRUE(c.Open(fake.handler, &in));
  c.SetParams(6000, 64000, 40000, 100);
  // 176 x 144 / 120000 = 0.2112, under 0.3, so 0.2 is added: 0.4112 x 3300 at quality 6000.
  EXPECT_DOUBLE_EQ(bytes::F64LE(fake.lastState.data() + 8), (176 * 144 * 8.333333333333334e-6 + 0.2) * 3300);
}

TEST(VideoCompressor, StateGoesBackAtOpenAndEndForMpeg4Outputs) {
  FakeIcm fake;
  {
    VideoCompressor c(fake.Calls());
    const vfw::BITMAPINFOHEADER in = I420Header();
    ASSERT_TRUE(c.Open(fake.handler, &in));
    EXPECT_EQ(fake.setStateCalls, 1);  // straight back at open for "MP42"
    c.SetParams(9000, 64000, 40000, 100);
    ASSERT_TRUE(c.Begin());
    EXPECT_TRUE(fake.began);
  }
  // Leaving the scope destroyed the compressor, which ended the compression and closed the
  // handler.
  EXPECT_TRUE(fake.ended);
  EXPECT_EQ(fake.setStateCalls, 3);  // open, SetParams, End
  EXPECT_TRUE(fake.closed);
}

TEST(VideoCompressor, GetFormatAsksTheSizeFirst) {
  FakeIcm fake;
  VideoCompressor c(fake.Calls());
  const vfw::BITMAPINFOHEADER in = I420Header();
  ASSERT_TRUE(c.Open(fake.handler, &in));
  int32_t size = 0;
  // A null buffer only reports the size needed, 40 bytes for a bare BITMAPINFOHEADER, and returns
  // false.
  EXPECT_FALSE(c.GetFormat(nullptr, size));
  EXPECT_EQ(size, 40);
  vfw::BITMAPINFOHEADER out{};
  int32_t small = 20;
  // A 20-byte buffer is too small: the call fails and corrects the size to 40.
  EXPECT_FALSE(c.GetFormat(&out, small));
  EXPECT_EQ(small, 40);
  EXPECT_TRUE(c.GetFormat(&out, size));
  EXPECT_EQ(out.biCompression, fake.handler);
  EXPECT_EQ(out.biWidth, 352);
}

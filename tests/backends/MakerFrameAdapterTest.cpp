// The TK, T9, YH and LM frame adapters: each library's own record -> the uniform DecodeCallback call.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "converter/backends/FrameAdapters.h"

using namespace trelvix;

namespace {

// A DecodeCallback call as the adapter made it; buffer contents are snapshotted because adapters
// may reuse or free them once the call returns.
struct Delivery {
  int32_t port;
  uint8_t* buffer;
  int32_t size;
  FrameInfo info;
  std::vector<uint8_t> bytes;  // what the buffer held during the call
  int32_t reserved1, reserved2;
};
std::vector<Delivery> deliveries;

void Collect(int32_t port, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t r1, int32_t r2) {
  std::vector<uint8_t> bytes;
  // Copies only a non-null buffer whose size lies in 1 to 4 MiB (1 << 22 = 4194304), so a negative
  // or huge size is recorded without being read.
  if (buffer && size > 0 && size <= 1 << 22) bytes.assign(buffer, buffer + size);
  deliveries.push_back({port, buffer, size, *info, std::move(bytes), r1, r2});
}
// The T9 and TK second adapters call a callback carried as an opaque user pointer rather than the
// registered one; this passes Collect in that form.
void* CollectAsUser() { return reinterpret_cast<void*>(&Collect); }

// Brace-built FrameInfo values list fields as width, height, stamp, frameType, frameRate.
void ExpectInfo(const FrameInfo& got, const FrameInfo& want) {
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.stamp, want.stamp);
  EXPECT_EQ(got.frameType, want.frameType);
  EXPECT_EQ(got.frameRate, want.frameRate);
}

// The adapters keep process-wide state (registered callback, index-complete flag, last TK frame
// number); TearDown resets all three so one test cannot change another's result.
class MakerAdapters : public ::testing::Test {
 protected:
  void SetUp() override {
    deliveries.clear();
    SetRegisteredDecodeCallback(&Collect);
  }
  void TearDown() override {
    SetRegisteredDecodeCallback(nullptr);
    SetIndexCompleteForAdapters(false);
    ResetLastTkFrameNumber();
  }
};

// A picture of `rows` rows of `width` bytes whose rows are `pitch` apart,
// each byte telling its plane, row and column apart from the padding (0xEE).
std::vector<uint8_t> PaddedPlane(int32_t width, int32_t rows, int32_t pitch, uint8_t plane) {
  // Byte values are plane * 64 + row * 7 + column; for example plane 1, row 2, column 3 holds 81,
  // and the padding holds 0xEE.
  std::vector<uint8_t> bytes(size_t(pitch) * rows, 0xEE);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < width; ++c) bytes[size_t(r) * pitch + c] = uint8_t(plane * 64 + r * 7 + c);
  return bytes;
}
// Keeps the first width bytes of each pitch-long row, giving the layout an adapter should produce.
std::vector<uint8_t> Unpadded(const std::vector<uint8_t>& padded, int32_t width, int32_t rows, int32_t pitch) {
  std::vector<uint8_t> bytes;
  for (int32_t r = 0; r < rows; ++r)
    bytes.insert(bytes.end(), padded.begin() + r * pitch, padded.begin() + r * pitch + width);
  return bytes;
}

}  // namespace

// Frame numbers 0, 1, 2, 3, 3, 2, -1, -1 yield 1, 2, 3, -1, -1: after the reset, 0 counts as
// already seen, a repeated 3 and a lower 2 are dropped, and -1 is never held back.
TEST_F(MakerAdapters, TkVideoDeliversEachFrameNumberOnce) {
  uint8_t picture[12] = {};
  ResetLastTkFrameNumber();
  // 0 right after registration is a repeat; -1 (no number) always passes.
  const int32_t numbers[] = {0, 1, 2, 3, 3, 2, -1, -1};
  for (int32_t n : numbers) {
    // Fields in order: record type, width, height, rate, frame number.
    const TkFrameRecord record{kTkVideoFrame, 352, 288, 25, n};
    TkVideoAdapter(4, picture, sizeof picture, &record, nullptr);
  }
  const int32_t delivered[] = {1, 2, 3, -1, -1};
  ASSERT_EQ(deliveries.size(), std::size(delivered));
  for (size_t i = 0; i < deliveries.size(); ++i) {
    EXPECT_EQ(deliveries[i].port, 4);
    EXPECT_EQ(deliveries[i].buffer, picture);
    EXPECT_EQ(deliveries[i].size, int32_t(sizeof picture));
    // The frame number becomes the stamp, the type becomes 3 and the rate passes through.
    ExpectInfo(deliveries[i].info, {352, 288, delivered[i], 3, 25});
    EXPECT_EQ(deliveries[i].reserved1 | deliveries[i].reserved2, 0);
  }
}

// TkSecondAdapter delivers only through its fifth argument; a type-2 record is sound, so width and
// height become 0, the type becomes 101 and its 8000 passes on as the rate.
TEST_F(MakerAdapters, TkSecondGoesToTheUserCallbackWithPicturesAndSound) {
  SetRegisteredDecodeCallback(nullptr);  // not used by this adapter
  uint8_t data[8] = {};
  const TkFrameRecord picture{kTkVideoFrame, 704, 576, 12, 40};
  const TkFrameRecord sound{2, 704, 576, 8000, 41};
  TkSecondAdapter(1, data, 8, &picture, CollectAsUser());
  TkSecondAdapter(1, data, 6, &sound, CollectAsUser());
  TkSecondAdapter(1, data, 6, &sound, nullptr);  // no user callback: nothing
  ASSERT_EQ(deliveries.size(), 2u);
  ExpectInfo(deliveries[0].info, {704, 576, 40, 3, 12});
  ExpectInfo(deliveries[1].info, {0, 0, 41, 101, 8000});
  EXPECT_EQ(deliveries[1].size, 6);
}

// The packed format is delivered from the record's own pointer with frame type 1 and size width *
// height * 2, here 256.
TEST_F(MakerAdapters, T9PackedPictureIsPassedAsItIs) {
  std::vector<uint8_t> packed(16 * 8 * 2, 0x80);
  T9VideoRecord record{};
  record.format = kT9PackedFormat;
  record.width = 16;
  record.height = 8;
  record.frameRate = 25;
  record.stamp = 120;
  record.data = packed.data();
  record.user = CollectAsUser();
  T9VideoAdapter(2, &record);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].port, 2);
  EXPECT_EQ(deliveries[0].buffer, packed.data());
  EXPECT_EQ(deliveries[0].size, 16 * 8 * 2);
  ExpectInfo(deliveries[0].info, {16, 8, 120, 1, 25});
}

// The record stores each pitch doubled (48, 24, 20); the adapter must halve them and copy only the
// plane's width of each row, giving 16 * 6 * 3 / 2 = 144 bytes of type 3.
TEST_F(MakerAdapters, T9PlanesAreJoinedWithoutPadding) {
  const int32_t w = 16, h = 6;
  const int32_t pitches[3] = {24, 12, 10};  // each wider than its plane
  const int32_t widths[3] = {w, w / 2, w / 2}, rows[3] = {h, h / 2, h / 2};
  std::vector<uint8_t> planes[3];
  T9VideoRecord record{};
  record.format = 0;
  record.width = w;
  record.height = h;
  record.frameRate = 30;
  record.stamp = 77;
  record.user = CollectAsUser();
  std::vector<uint8_t> expected;
  for (int p = 0; p < 3; ++p) {
    planes[p] = PaddedPlane(widths[p], rows[p], pitches[p], uint8_t(p));
    record.planes[p] = planes[p].data();
    record.doublePitches[p] = pitches[p] * 2;
    const std::vector<uint8_t> plane = Unpadded(planes[p], widths[p], rows[p], pitches[p]);
    expected.insert(expected.end(), plane.begin(), plane.end());
  }
  T9VideoAdapter(3, &record);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].size, w * h * 3 / 2);
  EXPECT_EQ(deliveries[0].bytes, expected);
  ExpectInfo(deliveries[0].info, {w, h, 77, 3, 30});
}

// 2048 x 1024 as I420 is 3,145,728 bytes, more than the adapter's buffer holds; in the second case
// the halved pitch of 8 is narrower than the 16-byte row. Both are dropped.
TEST_F(MakerAdapters, T9PicturesTheBufferCannotHoldAreDropped) {
  std::vector<uint8_t> plane(4096, 0);
  T9VideoRecord record{};
  record.width = 2048;
  record.height = 1024;  // 3 MB as I420
  record.user = CollectAsUser();
  for (int p = 0; p < 3; ++p) {
    record.planes[p] = plane.data();
    record.doublePitches[p] = 4096;
  }
  T9VideoAdapter(0, &record);
  record.width = 16;
  record.height = 16;
  record.doublePitches[0] = 16;  // rows of 8 bytes under a 16-byte plane
  T9VideoAdapter(0, &record);
  EXPECT_TRUE(deliveries.empty());
}

// Sound goes to the record's user callback as type 101 with rate 0; with a null user pointer
// nothing is delivered.
TEST_F(MakerAdapters, T9SoundGoesToTheRecordsCallback) {
  uint8_t pcm[320] = {};
  T9SoundRecord record{};
  record.stamp = 960;
  record.data = pcm;
  record.size = sizeof pcm;
  record.user = CollectAsUser();
  T9SoundAdapter(6, &record);
  record.user = nullptr;
  T9SoundAdapter(6, &record);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].buffer, pcm);
  EXPECT_EQ(deliveries[0].size, int32_t(sizeof pcm));
  ExpectInfo(deliveries[0].info, {0, 0, 960, 101, 0});
}

// Arguments in order are port, size, buffer, width, height, stamp, an argument the checks ignore,
// and rate; the result is type 3.
TEST_F(MakerAdapters, YhTakesItsThirdArgumentAsTheBufferAndItsSecondAsTheSize) {
  uint8_t picture[6] = {9, 8, 7, 6, 5, 4};
  YhAdapter(1, 6, picture, 2, 2, 480, 99, 15);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].port, 1);
  EXPECT_EQ(deliveries[0].buffer, picture);
  EXPECT_EQ(deliveries[0].size, 6);
  ExpectInfo(deliveries[0].info, {2, 2, 480, 3, 15});
  // Without a registered callback YhAdapter delivers nothing.
  SetRegisteredDecodeCallback(nullptr);
  YhAdapter(1, 6, picture, 2, 2, 480, 99, 15);
  EXPECT_EQ(deliveries.size(), 1u);
}

// LM's planar source has h rows of chroma at half width, w / 2 * h = 32 bytes, which equals the
// two I420 chroma planes together.
TEST_F(MakerAdapters, LmPlanarPictureIsLaidOutInTheFrameBuffer) {
  const int32_t w = 16, h = 4, pitch = 20;
  // Luma rows `pitch` apart, then h rows of chroma `pitch / 2` apart.
  std::vector<uint8_t> source = PaddedPlane(w, h, pitch, 0);
  const std::vector<uint8_t> chroma = PaddedPlane(w / 2, h, pitch / 2, 1);
  source.insert(source.end(), chroma.begin(), chroma.end());
  std::vector<uint8_t> expected = Unpadded(source, w, h, pitch);
  const std::vector<uint8_t> chromaRows = Unpadded(chroma, w / 2, h, pitch / 2);
  expected.insert(expected.end(), chromaRows.begin(), chromaRows.end());

  std::vector<uint8_t> frameBuffer(kLmFrameBufferSize, 0);
  // Fields in order: format, 0, rate numerator, rate denominator, width, height, pitch, size.
  const LmFrameRecord record{kLmPlanarFormat, 0, 30000, 1001, w, h, pitch, w * h * 3 / 2};
  // A planar picture is written into the caller's frame buffer and delivered from there; while the
  // index is incomplete the adapter returns 40.
  EXPECT_EQ(LmAdapter(source.data(), &record, frameBuffer.data(), 0), 40);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].port, 0);
  EXPECT_EQ(deliveries[0].buffer, frameBuffer.data());
  EXPECT_EQ(deliveries[0].bytes, expected);
  // 30000 / 1001 = 29.97, cut to 29; planar pictures get type 4.
  ExpectInfo(deliveries[0].info, {w, h, 0, 4, 29});  // 30000 / 1001, rounded toward zero
}

// RGB32 (type 7) and sound (type 101) go straight from the source; format 9 is dropped, and a zero
// denominator gives rate 0 instead of a division.
TEST_F(MakerAdapters, LmRgbAndSoundAreDeliveredFromTheSource) {
  std::vector<uint8_t> source(64, 1), frameBuffer(kLmFrameBufferSize);
  const LmFrameRecord rgb{kLmRgb32Format, 0, 25, 1, 4, 4, 16, 64};
  const LmFrameRecord sound{kLmSoundFormat, 0, 8000, 1, 0, 0, 0, 32};
  const LmFrameRecord unknown{9, 0, 25, 1, 4, 4, 16, 64};
  const LmFrameRecord noRate{kLmRgb32Format, 0, 25, 0, 4, 4, 16, 64};
  for (const LmFrameRecord* r : {&rgb, &sound, &unknown, &noRate})
    LmAdapter(source.data(), r, frameBuffer.data(), 0);
  ASSERT_EQ(deliveries.size(), 3u);  // a format we do not know is not passed on
  EXPECT_EQ(deliveries[0].buffer, source.data());
  EXPECT_EQ(deliveries[0].size, 64);
  ExpectInfo(deliveries[0].info, {4, 4, 0, 7, 25});
  EXPECT_EQ(deliveries[1].size, 32);
  ExpectInfo(deliveries[1].info, {0, 0, 0, 101, 25});
  ExpectInfo(deliveries[2].info, {4, 4, 0, 7, 0});
}

// Dropped cases: 1920 x 1080 as I420 is 3,110,400 bytes, more than the frame buffer holds; a pitch
// of 8 under 16-byte rows; a reported size one past the buffer; a negative width.
TEST_F(MakerAdapters, LmPicturesTheFrameBufferCannotHoldAreDropped) {
  std::vector<uint8_t> source(4096), frameBuffer(kLmFrameBufferSize);
  const LmFrameRecord cases[] = {
      {kLmPlanarFormat, 0, 25, 1, 1920, 1080, 1920, 1920 * 1080 * 3 / 2},  // larger than the buffer
      {kLmPlanarFormat, 0, 25, 1, 16, 16, 8, 384},                          // rows overlap
      {kLmPlanarFormat, 0, 25, 1, 16, 16, 16, kLmFrameBufferSize + 1},      // size past the buffer
      {kLmPlanarFormat, 0, 25, 1, -16, 16, 16, 384},
  };
  for (const LmFrameRecord& r : cases) LmAdapter(source.data(), &r, frameBuffer.data(), 0);
  EXPECT_TRUE(deliveries.empty());
}

// The return value is 40 until SetIndexCompleteForAdapters(true), then 1; with no callback
// registered it is still 1 and nothing is delivered.
TEST_F(MakerAdapters, LmPacesTheLibraryUntilTheIndexIsComplete) {
  std::vector<uint8_t> source(64), frameBuffer(kLmFrameBufferSize);
  const LmFrameRecord rgb{kLmRgb32Format, 0, 25, 1, 4, 4, 16, 64};
  EXPECT_EQ(LmAdapter(source.data(), &rgb, frameBuffer.data(), 0), 40);
  SetIndexCompleteForAdapters(true);
  EXPECT_EQ(LmAdapter(source.data(), &rgb, frameBuffer.data(), 0), 1);
  SetRegisteredDecodeCallback(nullptr);
  EXPECT_EQ(LmAdapter(source.data(), &rgb, frameBuffer.data(), 0), 1);
  EXPECT_EQ(deliveries.size(), 2u);
}

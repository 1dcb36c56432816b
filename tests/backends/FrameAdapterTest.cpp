// The frame adapters: the library's frame record forwarded as FrameInfo, and the frame rate rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "converter/backends/FrameAdapters.h"

using namespace trelvix;

namespace {

// One DecodeCallback call as the adapter made it; info is copied out of the pointer so it can
// still be checked after the adapter has returned.
struct Delivery {
  int32_t port;
  uint8_t* buffer;
  int32_t size;
  FrameInfo info;
  int32_t reserved1, reserved2;
};
// Global because Collect is a plain function pointer with no context of its own; each test clears
// it before it calls an adapter.
std::vector<Delivery> deliveries;

// Has the DecodeCallback signature, so it can be registered in place of the converter's callback.
void Collect(int32_t port, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t r1, int32_t r2) {
  deliveries.push_back({port, buffer, size, *info, r1, r2});
}

// The destructor unregisters the callback when the test scope ends, even after a failed ASSERT
// returns early, so later tests never reach Collect.
struct RegisteredCallbackReset {
  ~RegisteredCallbackReset() { SetRegisteredDecodeCallback(nullptr); }
};

}  // namespace

TEST(FrameRate, RoundsHalfUpFromTheFloat) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float rate;
    int32_t expected;
  } cases[] = {
      {25.0f, 25}, {29.97f, 30}, {12.5f, 13}, {0.0f, 0},     {24.5f, 25},  {24.4f, 24},
      {0.5f, 1},   {1.4999f, 1}, {6.25f, 6},  {30.0f, 30},   {0.49999f, 0},  // the float lies just below 0.49999
      // Not a rate: never an undefined float-to-int conversion.
      {-1.0f, 0},  {std::nanf(""), 0},  {inf, 0},  {-inf, 0},  {1e10f, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundFrameRate(c.rate), c.expected) << "rate " << c.rate;
}

TEST(FrameRecordAdapter, ForwardsTheRecordAsFrameInfo) {
  RegisteredCallbackReset reset;
  deliveries.clear();
  SetRegisteredDecodeCallback(&Collect);
  uint8_t picture[24] = {};
  // Fields in order: width, height, stamp, float rate, frame type.
  const DecFrameInfo records[] = {
      {352, 288, 0, 25.0f, 3},
      {704, 576, 1040, 29.97f, 4},
      {176, 144, 80, 12.5f, 3},
      {320, 240, 120, 0.0f, 3},
  };
  // The same port and buffer go with every record; the checks below show the buffer pointer is
  // passed on, not copied.
  for (const DecFrameInfo& r : records) FrameRecordAdapter(7, picture, sizeof picture, &r);

  ASSERT_EQ(deliveries.size(), 4u);
  // The rounded float rates: 29.97 gives 30, 12.5 gives 13.
  const int32_t rates[] = {25, 30, 13, 0};
  for (size_t i = 0; i < deliveries.size(); ++i) {
    const Delivery& d = deliveries[i];
    EXPECT_EQ(d.port, 7);
    EXPECT_EQ(d.buffer, picture);
    EXPECT_EQ(d.size, int32_t(sizeof picture));
    EXPECT_EQ(d.info.width, records[i].width);
    EXPECT_EQ(d.info.height, records[i].height);
    EXPECT_EQ(d.info.stamp, records[i].stamp);
    EXPECT_EQ(d.info.frameType, records[i].frameType);  // passed through: 4 stays 4
    EXPECT_EQ(d.info.frameRate, rates[i]);
    EXPECT_EQ(d.reserved1, 0);
    EXPECT_EQ(d.reserved2, 0);
  }
}

// Two cases that must deliver nothing: no callback registered, and a null record while Collect is
// registered.
TEST(FrameRecordAdapter, DeliversNothingWithoutCallbackOrRecord) {
  RegisteredCallbackReset reset;
  deliveries.clear();
  uint8_t picture[4] = {};
  const DecFrameInfo record{16, 16, 0, 25.0f, 3};
  SetRegisteredDecodeCallback(nullptr);
  FrameRecordAdapter(0, picture, sizeof picture, &record);
  SetRegisteredDecodeCallback(&Collect);
  FrameRecordAdapter(0, picture, sizeof picture, nullptr);
  EXPECT_TRUE(deliveries.empty());
}

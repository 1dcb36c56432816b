// The playback thread's waits between frames: stamps scaled by speed, limits and restarts.
#include <gtest/gtest.h>

#include <vector>

#include "player/api/Pacing.h"

using quorbel::Pacer;

namespace {

// The waits the playback thread makes before each read of a run of frames.
std::vector<uint32_t> Schedule(const std::vector<uint32_t>& stamps, float factor) {
  Pacer pacer;
  std::vector<uint32_t> waits;
  for (uint32_t stamp : stamps) {
    waits.push_back(pacer.NextWait());
    pacer.AfterFrame(stamp, factor);
  }
  waits.push_back(pacer.NextWait());
  return waits;
}

struct PacingCase {
  const char* name;
  std::vector<uint32_t> stamps;
  float factor;
  std::vector<uint32_t> waits;  // before each read, and after the last frame
};

}  // namespace

TEST(Pacing, WaitsFollowStampsScaledBySpeed) {
  const std::vector<PacingCase> cases = {
      {"normal speed", {0, 40, 80, 120}, 1.0f, {0, 40, 40, 40, 40}},
      {"first frame waits 40", {1000, 1100, 1200}, 1.0f, {0, 40, 100, 100}},
      {"fast twice", {1000, 1040, 1080}, 0.25f, {0, 10, 10, 10}},
      {"fast four times truncates 2.5", {1000, 1040, 1080}, 0.0625f, {0, 2, 2, 2}},
      {"slow three times", {1000, 1040, 1080}, 8.0f, {0, 320, 320, 320}},
      {"slow four times is always a discontinuity", {1000, 1040, 1080}, 16.0f, {0, 0, 0, 0}},
      {"a 1 s gap is not waited, the next frame waits 40", {1000, 1040, 2040, 2080, 2120}, 1.0f,
       {0, 40, 40, 0, 40, 40}},
      {"a stamp going backwards is a discontinuity", {1000, 1040, 500, 540}, 1.0f, {0, 40, 40, 0, 40}},
      {"600 ms is still waited", {1000, 1600, 2200}, 1.0f, {0, 40, 600, 600}},
  };
  for (const auto& c : cases) EXPECT_EQ(Schedule(c.stamps, c.factor), c.waits) << c.name;
}

TEST(Pacing, ExtremeIntervalsSaturateInsteadOfOverflowing) {
  EXPECT_EQ(quorbel::PacingWait(1000, 999, 16.0f), UINT32_MAX);
  EXPECT_EQ(quorbel::PacingWait(0, 5, 1.0f), quorbel::kFirstFrameWaitMs);
  EXPECT_EQ(quorbel::PacingWait(40, 80, 0.0f), 0u);
}

TEST(Pacing, RestartAndNoFrameForgetTheLastStep) {
  Pacer pacer;
  pacer.AfterFrame(1000, 1.0f);
  pacer.AfterFrame(1100, 1.0f);
  EXPECT_EQ(pacer.NextWait(), 100u);
  pacer.Restart();  // resumed after a pause: the next frame counts as the first
  pacer.AfterFrame(1200, 1.0f);
  EXPECT_EQ(pacer.NextWait(), 40u);
  pacer.NoFrame();
  EXPECT_EQ(pacer.NextWait(), 0u);
}

// The reader's DrawTimestamp slot: it draws the date of the frame just read, and nothing before a read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/overlay/DateOverlay.h"
#include "player/readers/FileReader.h"
#include "testing/support/TempDir.h"

using namespace quorbel;

namespace {

// A reader of two frames with a recording date each.
class DatedReader : public FileReader {
 public:
  DatedReader() : FileReader(0) {}
  ~DatedReader() override { Close(); }

 protected:
  bool ParseHeader(platform::File&) override { return true; }
  // Each SetPendingDateTime call comes just before the AddIndexEntry it belongs to, so the first
  // frame is expected to carry the 2024 date and the second the 2031 date.
  void ScanFrames(platform::File&, uint64_t) override {
    SetPendingDateTime(FrameDateTime{2024, 5, 17, 9, 8, 30, 0});
    AddIndexEntry(0, 1, 0, false);
    SetPendingDateTime(FrameDateTime{2031, 12, 1, 23, 59, 7, 0});
    AddIndexEntry(1, 1, 0, true);
  }
};

class DateSlot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file "xy" holds two bytes. TotalFrames is checked only after WaitForIndex, so both
    // scanned entries are counted.
    ASSERT_TRUE(reader_.Open(dir_.Write("frames.bin", "xy"), nullptr, 0));
    reader_.WaitForIndex();
    ASSERT_EQ(reader_.TotalFrames(), 2u);
  }
  // The grey value 100 fills the whole 352x288 plane, so any pixel the slot draws changes a byte.
  std::vector<uint8_t> DrawnBySlot() {
    std::vector<uint8_t> picture(352 * 288, 100);
    reader_.DrawTimestamp(picture.data(), 352, 288, 0);
    return picture;
  }
  // This draws the same grey plane through the overlay directly. An equal result means the slot
  // drew exactly this date and nothing else.
  static std::vector<uint8_t> DrawnByOverlay(const overlay::DateTime& when) {
    std::vector<uint8_t> picture(352 * 288, 100);
    overlay::DrawDateTime(picture.data(), 352, 288, 0, when);
    return picture;
  }

  testsupport::TempDir dir_{"date-slot"};
  DatedReader reader_;
};

TEST_F(DateSlot, NothingDrawnBeforeAFrameIsRead) {
  const std::vector<uint8_t> picture = DrawnBySlot();
  // Every byte still being 100 shows that nothing was drawn.
  EXPECT_EQ(std::count(picture.begin(), picture.end(), uint8_t(100)), ptrdiff_t(picture.size()));
}

TEST_F(DateSlot, DrawsTheDateOfTheFrameJustRead) {
  uint32_t size, time;
  bool key;
  // Each read moves the slot to the date of the frame just returned.
  ASSERT_NE(reader_.ReadNextFrame(size, key, time), nullptr);
  EXPECT_EQ(DrawnBySlot(), DrawnByOverlay({2024, 5, 17, 9, 8, 30}));
  ASSERT_NE(reader_.ReadNextFrame(size, key, time), nullptr);
  EXPECT_EQ(DrawnBySlot(), DrawnByOverlay({2031, 12, 1, 23, 59, 7}));
}

}  // namespace

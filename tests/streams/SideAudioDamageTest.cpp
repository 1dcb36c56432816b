// Side audio readers on cut and damaged recordings and across the DH reader's 64 KB scan-buffer boundaries.
#include <gtest/gtest.h>

#include <algorithm>

#include "converter/streams/SideAudioReaders.h"
#include "testing/support/TempDir.h"
#include "tests/streams/SideAudioCases.h"
#include "tools/samplegen/SideSoundLayouts.h"

namespace trelvix::sidetest {
namespace {

namespace ss = samplegen::sidesound;

// Parameterised over every SideCases entry; each case reads its own cached recording after damage.
class SideDamageTest : public testing::TestWithParam<SideCase> {
 protected:
  // Opens and reads a damaged copy; the reader must stop by itself and
  // never give more than the whole recording holds.
  void ReadDamaged(const Bytes& file, size_t wholeSamples) {
    // An Open that refuses the damaged copy passes. Otherwise Drive reads two pictures past the
    // 25, and the total may exceed the undamaged read by at most two pictures' worth (640
    // samples).
    auto reader = NewSideAudioReader(GetParam().kind, GetParam().variant);
    if (!reader->Open(WriteTemp(dir_.Path(), "damaged", file))) return;
    const ReadBack back = Drive(*reader, GetParam().kind, kPictures + 2);
    EXPECT_LE(back.all.size(), wholeSamples + 2 * kSamplesPerPicture);
    reader->Close();
  }
  testsupport::TempDir dir_{"side-damage"};
};

// Sample count from reading the undamaged recording, used as the baseline for the damage bound.
size_t WholeSamples(const SideCase& c, const std::string& folder) {
  auto reader = NewSideAudioReader(c.kind, c.variant);
  EXPECT_TRUE(reader->Open(WriteTemp(folder, "whole", RecordingOf(c).file)));
  return Drive(*reader, c.kind, kPictures).all.size();
}

TEST_P(SideDamageTest, CutAnywhereStopsCleanly) {
  const Bytes& file = RecordingOf(GetParam()).file;
  const size_t whole = WholeSamples(GetParam(), dir_.Path());
  std::vector<size_t> cuts;
  // Cuts every 5 bytes through the first 200, where headers lie. Further on, steps of size/29 + 1
  // give about 30 more cuts.
  for (size_t at = 0; at < std::min<size_t>(file.size(), 200); at += 5) cuts.push_back(at);
  for (size_t at = 200; at < file.size(); at += file.size() / 29 + 1) cuts.push_back(at);
  for (size_t at : cuts) {
    SCOPED_TRACE(at);
    ReadDamaged(Bytes(file.begin(), file.begin() + long(at)), whole);
  }
}

TEST_P(SideDamageTest, OverwrittenMarkersAndLengthsStopCleanly) {
  const Bytes& file = RecordingOf(GetParam()).file;
  const size_t whole = WholeSamples(GetParam(), dir_.Path());
  for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x00)}) {
    // Four bytes at a time are overwritten with FF, then with 00: every 3 bytes below offset 200,
    // then in steps of size/23 + 1. Each position is tried on a fresh copy.
    for (size_t at = 0; at + 4 <= file.size(); at += (at < 200 ? 3 : file.size() / 23 + 1)) {
      SCOPED_TRACE(testing::Message() << "fill " << int(fill) << " at " << at);
      Bytes damaged = file;
      std::fill(damaged.begin() + long(at), damaged.begin() + long(at) + 4, fill);
      ReadDamaged(damaged, whole);
    }
  }
}

// Tests are named after each case's name.
INSTANTIATE_TEST_SUITE_P(Layouts, SideDamageTest, testing::ValuesIn(SideCases()),
                         [](const testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

// DH sound: one 164-byte ADPCM block after each picture.
ss::Interleave DhContent(size_t firstPictureSize, size_t secondPictureSize = 700) {
  ss::Interleave content;
  for (size_t i = 0; i < 6; ++i) {
    // Six pictures, 700 bytes each unless overridden. The first two sizes move the sound records
    // around in the file.
    content.pictures.push_back(Picture(i, i == 0 ? firstPictureSize : i == 1 ? secondPictureSize : 700));
    Bytes block(164);
    for (size_t b = 0; b < block.size(); ++b) block[b] = uint8_t(0x81 + 13 * (b + i));
    // Bytes 2 and 3 are the same in every block, while the rest vary with the block's index.
    block[2] = 20;
    block[3] = 0;
    content.soundAfter.push_back({block});
  }
  return content;
}

class DhScanBufferTest : public testing::Test {
 protected:
  Samples Read(const Bytes& file, size_t pictures) {
    auto reader = NewSideAudioReader(kKindDH, kVariantST);
    EXPECT_TRUE(reader->Open(WriteTemp(dir_.Path(), "dh", file)));
    return Drive(*reader, kKindDH, pictures).all;
  }
  testsupport::TempDir dir_{"dh-scan"};
};

TEST_F(DhScanBufferTest, RecordsAcrossTheBufferBoundaryReadAsAnywhereElse) {
  const Samples reference = Read(ss::DhFile(DhContent(700), ss::kDhAdpcm), 6);
  // Six 164-byte blocks decode to 6 × 320 = 1920 samples.
  ASSERT_EQ(reference.size(), 6 * 320u);
  // The second sound record starts at 16 + 18 + (4 + 700 + 172) + 4 +
  // size: slide it over the end of the first 64 KB window, marker and
  // header included.
  const size_t secondRecordAtSizeZero = 16 + 18 + 4 + 700 + 172 + 4;
  // Offsets 65540 to 65556 slide the record across the 64 KB window boundary at 65536 + 16, so
  // each part in turn is cut by it. Every placement must read the same as the reference.
  for (size_t at = 65536 + 16 - 12; at <= 65536 + 16 + 4; ++at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(Read(ss::DhFile(DhContent(700, at - secondRecordAtSizeZero), ss::kDhAdpcm), 6), reference);
  }
  // Pictures larger than the window.
  EXPECT_EQ(Read(ss::DhFile(DhContent(700, 3 * 65536 + 5), ss::kDhAdpcm), 6), reference);
}

TEST_F(DhScanBufferTest, SoundLongerThanTheOutputIsSkippedAndTheNextIsRead) {
  ss::Interleave content = DhContent(700);
  // A 65535-byte sound record after picture 1 is dropped. The other five blocks still give 5 × 320
  // = 1600 samples.
  content.soundAfter[1] = {Bytes(0xFFFF, 0x77)};
  const Samples got = Read(ss::DhFile(content, ss::kDhAdpcm), 6);
  EXPECT_EQ(got.size(), 5 * 320u);
}

TEST_F(DhScanBufferTest, FirstSoundBeyondTheFirst64KBMeansNoSound) {
  // With a 70000-byte first picture and no sound after it, the first sound lies beyond the first
  // 64 KB, so the reader reports none.
  ss::Interleave content = DhContent(70000);
  content.soundAfter[0].clear();
  EXPECT_TRUE(Read(ss::DhFile(content, ss::kDhAdpcm), 6).empty());
  // With a 64000-byte first picture the second record falls within the first 64 KB, so the five
  // remaining blocks are read.
  content = DhContent(64000);
  content.soundAfter[0].clear();
  EXPECT_EQ(Read(ss::DhFile(content, ss::kDhAdpcm), 6).size(), 5 * 320u);
}

TEST_F(DhScanBufferTest, LengthPastTheEndReadsNothingOfIt) {
  Bytes file = ss::DhFile(DhContent(700), ss::kDhAdpcm);
  const Bytes record = ss::DhSoundRecord(ss::kDhAdpcm, Bytes(164, 0x12));
  // Only the first 100 bytes of a full record are appended, so its length field promises more than
  // the file holds.
  file.insert(file.end(), record.begin(), record.begin() + 100);  // says 164, holds 92
  // Reading eight pictures gives just the six complete blocks: the truncated record contributes no
  // samples.
  EXPECT_EQ(Read(file, 8).size(), 6 * 320u);
}

}  // namespace
}  // namespace trelvix::sidetest

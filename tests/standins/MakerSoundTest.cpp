// The sound records of the layouts whose playback libraries decode their own sound (HB, GV, TK:T9, LM): the core finds and decodes samplegen's tone record by record after the pictures before it, and a recording cut inside a sound record stops cleanly with the records it holds whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "openlibs/core/RecordSoundReader.h"
#include "testing/standins/players/support/MakerPayloads.h"
#include "testing/support/SoundCheck.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

namespace {

struct SoundCase {
  const char* name;
  samplegen::MakerLayout layout;
  const openlibs::LibraryFlavour* flavour;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

constexpr int kPictures = 10;

class MakerSound : public ::testing::TestWithParam<SoundCase> {
 protected:
  // Writes the recording with sound; returns its sound's rate.
  int Write() {
    samplegen::MakerRecordingOptions o;
    o.layout = GetParam().layout;
    o.frames = kPictures;
    o.width = 176;
    o.height = 144;
    o.sound = true;
    const samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.soundSampleRate;
  }

  // Every block the reader gives, each after the pictures before it: (pictures passed, samples).
  std::vector<std::pair<int32_t, std::vector<int16_t>>> ReadAll(int32_t firstWanted = 0) {
    openlibs::RecordSoundReader reader;
    EXPECT_TRUE(reader.Open(path, GetParam().flavour->recordSound));
    std::vector<std::pair<int32_t, std::vector<int16_t>>> blocks;
    for (int32_t pictures = 0; pictures <= kPictures + 1; ++pictures)
      reader.DeliverBefore(pictures, firstWanted, [&](const openlibs::DecodedSound& s) {
        EXPECT_EQ(s.sampleRate, GetParam().flavour->recordSound.sampleRate);
        const auto* samples = reinterpret_cast<const int16_t*>(s.data);
        blocks.emplace_back(pictures, std::vector<int16_t>(samples, samples + s.size / 2));
      });
    return blocks;
  }

  static std::vector<int16_t> Joined(const std::vector<std::pair<int32_t, std::vector<int16_t>>>& blocks) {
    std::vector<int16_t> all;
    for (const auto& b : blocks) all.insert(all.end(), b.second.begin(), b.second.end());
    return all;
  }

  testsupport::TempDir dir{"maker-sound"};
  std::string path = dir.File("rec.bin");
};

TEST_P(MakerSound, EachPicturesToneFollowsIt) {
  const int rate = Write();
  ASSERT_EQ(rate, GetParam().flavour->recordSound.sampleRate);
  const auto blocks = ReadAll();
  ASSERT_EQ(blocks.size(), size_t(kPictures));
  for (size_t n = 0; n < blocks.size(); ++n) {
    EXPECT_EQ(blocks[n].first, int32_t(n + 1)) << "block " << n;  // after its picture, before the next
    EXPECT_EQ(blocks[n].second.size(), size_t(rate / 25)) << "block " << n;
  }
  const std::vector<int16_t> all = Joined(blocks);
  EXPECT_NEAR(testsupport::ToneFrequency(all, rate), 440.0, 5.0);
  EXPECT_GT(testsupport::Rms(all), 4000.0);
}

TEST_P(MakerSound, SoundOfPicturesBeforeTheFirstWantedIsPassedOver) {
  const int rate = Write();
  const auto blocks = ReadAll(4);
  ASSERT_EQ(blocks.size(), size_t(kPictures - 3));
  EXPECT_EQ(blocks.front().first, 4);
  EXPECT_EQ(Joined(blocks).size(), size_t(kPictures - 3) * size_t(rate / 25));
}

TEST_P(MakerSound, ACutSoundRecordIsLeftOut) {
  const int rate = Write();
  // Cut the file in the middle of its last sound record, which is the file's end.
  const auto size = std::filesystem::file_size(path);
  std::filesystem::resize_file(path, size - size_t(rate / 25));
  const auto blocks = ReadAll();
  EXPECT_EQ(blocks.size(), size_t(kPictures - 1));
  for (const auto& b : blocks) EXPECT_EQ(b.second.size(), size_t(rate / 25));
  // Within a record's header: no record, nothing read past the end.
  std::filesystem::resize_file(path, 2051);
  EXPECT_TRUE(ReadAll().empty());
}

TEST_P(MakerSound, ARecordingWithoutSoundHasNoRecords) {
  samplegen::MakerRecordingOptions o;
  o.layout = GetParam().layout;
  o.frames = 3;
  ASSERT_TRUE(samplegen::WriteMakerRecording(o, path).ok());
  EXPECT_TRUE(ReadAll().empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, MakerSound,
                         ::testing::Values(SoundCase{"Hb", samplegen::MakerLayout::HbHeader, &players::kHb},
                                           SoundCase{"GvGx", samplegen::MakerLayout::GvGx, &players::kGv},
                                           SoundCase{"GvG6", samplegen::MakerLayout::GvG6, &players::kGv},
                                           SoundCase{"TkT9", samplegen::MakerLayout::TkT9, &players::kTkT9},
                                           SoundCase{"Lm", samplegen::MakerLayout::LmChunks, &players::kLm}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

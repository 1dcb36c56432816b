// Side audio readers of DH, HE, JP, TE, TK (T6) and TM: sound coded by the oracles comes back in step with the pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "converter/streams/SideAudioReaders.h"
#include "platform/ByteOrder.h"
#include "platform/vfw/MsAcm.h"
#include "testing/support/TempDir.h"
#include "tests/streams/SideAudioCases.h"
#include "tools/samplegen/SideSoundLayouts.h"

namespace trelvix::sidetest {
namespace {

namespace ss = samplegen::sidesound;

// One TempDir per test, so every parameterised case writes its file in its own folder.
class SideSoundTest : public testing::TestWithParam<SideCase> {
 protected:
  testsupport::TempDir dir_{"side-sound"};
};

TEST_P(SideSoundTest, ReadsTheSoundAfterEachPicture) {
  const SideCase& c = GetParam();
  const SideRecording& recording = RecordingOf(c);
  auto reader = NewSideAudioReader(c.kind, c.variant);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->Open(WriteTemp(dir_.Path(), "rec", recording.file)));

  const uint8_t* format = nullptr;
  int32_t formatSize = 0;
  // The format is read as WAVEFORMATEX: tag at 0, one channel at 2, rate at 4, bits per sample at
  // 14. At least 16 bytes are required.
  ASSERT_TRUE(reader->GetFormat(format, formatSize));
  ASSERT_GE(formatSize, 16);
  EXPECT_EQ(bytes::U16LE(format), recording.tag);
  EXPECT_EQ(bytes::U16LE(format + 2), 1);
  EXPECT_EQ(bytes::U32LE(format + 4), recording.rate);
  EXPECT_EQ(bytes::U16LE(format + 14), recording.bits);

  // Two extra pictures beyond the 25 must read nothing, showing the reader stops at the end.
  const ReadBack back = Drive(*reader, c.kind, kPictures + 2);
  for (size_t i = 0; i < kPictures; ++i) {
    // Each picture's count must be within countTolerance of samplesPerPicture; codes held back by
    // one call show up in the next.
    EXPECT_NEAR(double(back.perPicture[i].size()), double(recording.samplesPerPicture),
                double(recording.countTolerance))
        << "picture " << i;
  }
  EXPECT_TRUE(back.perPicture[kPictures].empty());
  EXPECT_TRUE(back.perPicture[kPictures + 1].empty());

  // SNR compares the concatenated output with the expected signal. Bit-exact cases require 100.
  const double snr = testsound::SnrDb(recording.expected, back.all, recording.samplesPerPicture);
  std::printf("%s: %zu samples, SNR %.2f dB\n", c.name, back.all.size(), snr);
  EXPECT_GE(snr, recording.minSnrDb);
  reader->Close();
}

INSTANTIATE_TEST_SUITE_P(Layouts, SideSoundTest, testing::ValuesIn(SideCases()),
                         [](const testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

class SideEdgeTest : public testing::Test {
 protected:
  std::string Write(const Bytes& bytes) { return WriteTemp(dir_.Path(), "edge", bytes); }
  testsupport::TempDir dir_{"side-edge"};
};

TEST(SideAudioReadersTable, KnowsTheSixKindsAndOnlyTheT6VariantOfTk) {
  // Variant 0 is enough for these five kinds. For TK only T6 gets a reader; T7, T9 and the five
  // kinds on the next line get null.
  for (BackendKind kind : {kKindDH, kKindHE, kKindJP, kKindTE, kKindTM})
    EXPECT_NE(NewSideAudioReader(kind, 0), nullptr) << kind;
  EXPECT_NE(NewSideAudioReader(kKindTK, kVariantT6), nullptr);
  EXPECT_EQ(NewSideAudioReader(kKindTK, kVariantT7), nullptr);
  EXPECT_EQ(NewSideAudioReader(kKindTK, kVariantT9), nullptr);
  for (BackendKind kind : {kKindHK, kKindNH, kKindGV, kKindQZ, kKindHS}) EXPECT_EQ(NewSideAudioReader(kind, 0), nullptr);
}

TEST_F(SideEdgeTest, DahuaFollowedByOtherCharactersIsNotADhFile) {
  ss::Interleave content{{Picture(0, 100)}, {{Bytes(164, 0x11)}}};
  Bytes file = ss::DhFile(content, ss::kDhAdpcm);
  auto reader = NewSideAudioReader(kKindDH, kVariantST);
  EXPECT_TRUE(reader->Open(Write(file)));
  // Changing byte 5 of the start makes Open fail. The same reader, after its earlier successful
  // Open, then reports no sound.
  file[5] = 'X';
  EXPECT_FALSE(reader->Open(Write(file)));
  EXPECT_FALSE(reader->HasSound());
}

TEST_F(SideEdgeTest, HeVersion1RecordOfType4StandsForThreePictures) {
  const Bytes sound(60, 0x5A);
  Bytes file = ss::HeStart(1, true);
  // A type-4 picture record, then sound, then a type-1 picture record, then sound.
  for (uint8_t type : {4, 1}) {
    const Bytes picture = ss::HeRecord(1, type, Picture(type, 300));
    file.insert(file.end(), picture.begin(), picture.end());
    const Bytes record = ss::HeRecord(1, ss::kHeSound, sound);
    file.insert(file.end(), record.begin(), record.end());
  }
  auto reader = NewSideAudioReader(kKindHE, kVariantH4);
  ASSERT_TRUE(reader->Open(Write(file)));
  // The next two pictures read nothing: the sound after the type-4 record
  // comes after the third. 60 bytes at 24 kbit/s are 160 codes; each call
  // keeps two codes for the next.
  const ReadBack back = Drive(*reader, kKindHE, 5);
  // The type-4 record counts as three pictures, so its sound arrives with the third SkipPicture.
  // 60 bytes at 3 bits per code are 160 codes; 158 come out and 2 are held. The second sound then
  // yields the 2 held codes plus 158, totalling 160.
  EXPECT_TRUE(back.perPicture[0].empty());
  EXPECT_TRUE(back.perPicture[1].empty());
  EXPECT_EQ(back.perPicture[2].size(), 158u);
  EXPECT_EQ(back.perPicture[3].size(), 160u);
  EXPECT_TRUE(back.perPicture[4].empty());
}

TEST_F(SideEdgeTest, HeStartsAfterTheLongerStartAndVersion2WithoutRecordsHasNoSound) {
  // Entry 2 must be HeVersion1G726; the next line stops the test if the table's order changes.
  const Bytes file = RecordingOf(SideCases()[2]).file;  // version 1
  ASSERT_EQ(std::string(SideCases()[2].name), "HeVersion1G726");
  Bytes longer = file;
  // Twelve extra bytes at offset 19 lengthen the start. The reader must skip it and give the very
  // same samples.
  longer.insert(longer.begin() + 19, 12, 0x44);
  auto reader = NewSideAudioReader(kKindHE, kVariantH4);
  ASSERT_TRUE(reader->Open(Write(file)));
  const Samples expected = Drive(*reader, kKindHE, kPictures).all;
  ASSERT_TRUE(reader->Open(Write(longer)));
  EXPECT_EQ(Drive(*reader, kKindHE, kPictures).all, expected);

  Bytes version2 = ss::HeStart(2, true);
  const Bytes junk(400, 0x21);
  version2.insert(version2.end(), junk.begin(), junk.end());
  // A version-2 start followed only by junk, with no records, must open but report no sound.
  ASSERT_TRUE(reader->Open(Write(version2)));
  EXPECT_FALSE(reader->HasSound());
}

TEST_F(SideEdgeTest, JpFileWithTenPicturesFirstHasNoSound) {
  ss::Interleave content;
  for (size_t i = 0; i < 12; ++i) content.pictures.push_back(Picture(i, 200));
  content.soundAfter.resize(12);
  content.soundAfter[10] = {Bytes(40, 0x33)};
  auto reader = NewSideAudioReader(kKindJP, kVariantJ4);
  ASSERT_TRUE(reader->Open(Write(ss::JpFile(0, content))));
  // Sound only after picture 10 yields nothing at all.
  EXPECT_TRUE(Drive(*reader, kKindJP, 12).all.empty());
  content.soundAfter[8] = {Bytes(40, 0x33)};  // the tenth record
  ASSERT_TRUE(reader->Open(Write(ss::JpFile(0, content))));
  // With sound also after picture 8, both 40-byte records are read: 2 × 320 samples.
  EXPECT_EQ(Drive(*reader, kKindJP, 12).all.size(), 2 * kSamplesPerPicture);
}

TEST_F(SideEdgeTest, TkHeaderFlagBit14MeansNoSoundWhateverTheRecordsSay) {
  ss::Interleave content{{Picture(0, 100), Picture(1, 100)}, {{Bytes(80, 0x12)}, {Bytes(80, 0x34)}}};
  auto reader = NewSideAudioReader(kKindTK, kVariantT6);
  ASSERT_TRUE(reader->Open(Write(ss::TkFile(content, ss::kTkCodecG726))));
  // Two 80-byte G.726 records at 32 kbit/s give 160 samples each.
  EXPECT_EQ(Drive(*reader, kKindTK, 2).all.size(), 2 * 160u);
  ASSERT_TRUE(reader->Open(Write(ss::TkFile(content, ss::kTkCodecG726, ss::kTkNoSoundFlag))));
  // With the no-sound flag set in the header, the same records yield nothing.
  EXPECT_TRUE(Drive(*reader, kKindTK, 2).all.empty());
}

TEST_F(SideEdgeTest, TmGivesTheHeadersWholeFormatRecord) {
  const Bytes format = ss::TmFormat(vfw::WAVE_FORMAT_MULAW, 8000, 8);
  auto reader = NewSideAudioReader(kKindTM, kVariantM4);
  ASSERT_TRUE(reader->Open(Write(ss::TmFile(format, {{Picture(0, 50)}, {{Bytes(320, 0xFF)}}}))));
  const uint8_t* got = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(reader->GetFormat(got, size));
  // The whole 28-byte format record from the header comes back byte for byte, not a 16-byte
  // reduction of it.
  ASSERT_EQ(size, 28);
  EXPECT_EQ(std::memcmp(got, format.data(), 28), 0);
}

TEST_F(SideEdgeTest, FilesOfAnotherLayoutAreRefused) {
  const std::string other = Write(Bytes(4096, 0x42));
  for (const SideCase& c : SideCases()) {
    auto reader = NewSideAudioReader(c.kind, c.variant);
    // A file of 4096 0x42 bytes must be refused by every layout, as must a missing file. No reader
    // may report sound afterwards.
    EXPECT_FALSE(reader->Open(other)) << c.name;
    EXPECT_FALSE(reader->HasSound()) << c.name;
    EXPECT_FALSE(reader->Open(dir_.File("missing"))) << c.name;
  }
}

}  // namespace
}  // namespace trelvix::sidetest

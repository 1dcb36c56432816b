// samplegen's makers' recordings (every layout; HK and NH also with a tone, the layouts with sound records also with them) are recognised as their kind and variant.
#include <gtest/gtest.h>

#include "converter/backends/SourceRecognition.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

using namespace trelvix;

namespace {

// One instantiation: the layout to write, whether to add sound records, and every SourceInfo field
// that recognition must report for the written file.
struct MakerCase {
  const char* name;
  samplegen::MakerLayout layout;
  bool sound;  // written with a tone (HK, NH); for the others, what recognition says of sound
  bool records;  // written with sound records
  BackendKind kind;
  BackendVariant variant;
  int32_t width, height;  // what the header gives (DHAV: none)
  // Every case in the table expects stream type 1 or 2.
  int32_t streamType;
};

void PrintTo(const MakerCase& c, std::ostream* os) { *os << c.name; }

class MakerRecordings : public ::testing::TestWithParam<MakerCase> {};

TEST_P(MakerRecordings, AreRecognisedAsTheKindOfTheirLibrary) {
  const MakerCase& c = GetParam();
  testsupport::TempDir dir{"recognition"};
  samplegen::MakerRecordingOptions o;
  o.layout = c.layout;
  // Only ImkhProgramStream and DhavPackets are written with a tone. For every other layout o.sound
  // stays false, and c.sound is only the expected hasAudio.
  const bool tone = c.layout == samplegen::MakerLayout::ImkhProgramStream ||
                    c.layout == samplegen::MakerLayout::DhavPackets;
  o.sound = tone && c.sound;
  // Five sound records of 64 bytes of 0xD5, one for each of the five frames written below.
  if (c.records) o.soundAfterPicture.assign(5, std::vector<uint8_t>(64, 0xD5));
  o.frames = 5;
  ASSERT_TRUE(samplegen::WriteMakerRecording(o, dir.File("rec.bin")).ok());
  SourceInfo info;
  ASSERT_EQ(RecogniseSource(dir.File("rec.bin"), info), kRecognised);
  EXPECT_EQ(BackendCodeText(info.kind), BackendCodeText(c.kind));
  EXPECT_EQ(BackendCodeText(info.variant), BackendCodeText(c.variant));
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  EXPECT_EQ(info.streamType, c.streamType);
  // hasAudio is not checked for DHAV, so Dhav and DhavSound differ only in what is written, not in
  // what is checked.
  if (c.layout != samplegen::MakerLayout::DhavPackets) {
    EXPECT_EQ(info.hasAudio, c.sound);
  }
}

// Every layout's name must map back to that same layout. The checks after the loop try the shorter
// and the wrong forms of a name.
TEST(MakerLayoutNames, NameEveryLayoutByKindAndVariant) {
  for (samplegen::MakerLayout layout : samplegen::AllMakerLayouts()) {
    const std::string name = samplegen::MakerLayoutName(layout);
    EXPECT_EQ(samplegen::FindMakerLayout(name), layout) << name;
  }
  // A kind given without a variant resolves to one layout of that kind: HE to HeMpg4, TK to TkT6.
  EXPECT_EQ(samplegen::FindMakerLayout("HE"), samplegen::MakerLayout::HeMpg4);
  EXPECT_EQ(samplegen::FindMakerLayout("TK"), samplegen::MakerLayout::TkT6);
  // A known kind with a variant that has no layout gives nullopt, as does a kind that has no
  // layout at all.
  EXPECT_EQ(samplegen::FindMakerLayout("TK:T8"), std::nullopt);
  EXPECT_EQ(samplegen::FindMakerLayout("QZ"), std::nullopt);
}

// Several rows expect sound without any tone or records (GvGx, GvG6, Hb). LmSound has records but
// expects no sound. DHAV and GvGx expect a 0x0 size because their headers give none.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MakerRecordings,
    ::testing::Values(MakerCase{"Imkh", samplegen::MakerLayout::ImkhProgramStream, false, false, kKindHK, kVariantHN, 352, 288, 2},
                      MakerCase{"ImkhSound", samplegen::MakerLayout::ImkhProgramStream, true, false, kKindHK, kVariantHN, 352, 288, 2},
                      MakerCase{"Dhav", samplegen::MakerLayout::DhavPackets, false, false, kKindNH, kVariantNH, 0, 0, 1},
                      MakerCase{"DhavSound", samplegen::MakerLayout::DhavPackets, true, false, kKindNH, kVariantNH, 0, 0, 1},
                      MakerCase{"HeMpg4", samplegen::MakerLayout::HeMpg4, false, false, kKindHE, kVariantH4, 352, 288, 1},
                      MakerCase{"HeCf", samplegen::MakerLayout::HeCf, false, false, kKindHE, kVariantCF, 352, 288, 2},
                      MakerCase{"GvGx", samplegen::MakerLayout::GvGx, true, false, kKindGV, kVariantGX, 0, 0, 1},
                      MakerCase{"GvG6", samplegen::MakerLayout::GvG6, true, false, kKindGV, kVariantG6, 352, 288, 1},
                      MakerCase{"Hb", samplegen::MakerLayout::HbHeader, true, false, kKindHB, kVariantHB, 352, 288, 2},
                      MakerCase{"JpJ7", samplegen::MakerLayout::JpJ7, false, false, kKindJP, kVariantJ7, 352, 288, 2},
                      MakerCase{"JpJ4", samplegen::MakerLayout::JpJ4, false, false, kKindJP, kVariantJ4, 352, 288, 2},
                      MakerCase{"TkT6", samplegen::MakerLayout::TkT6, false, false, kKindTK, kVariantT6, 352, 288, 1},
                      MakerCase{"TkT7", samplegen::MakerLayout::TkT7, true, false, kKindTK, kVariantT7, 352, 288, 1},
                      MakerCase{"TkT9", samplegen::MakerLayout::TkT9, false, false, kKindTK, kVariantT9, 352, 288, 1},
                      MakerCase{"Te", samplegen::MakerLayout::TeBlocks, false, false, kKindTE, kVariantTE, 352, 288, 1},
                      MakerCase{"Yh", samplegen::MakerLayout::YhProgramStream, false, false, kKindYH, kVariant81, 352, 288, 1},
                      MakerCase{"Tm", samplegen::MakerLayout::Tm4k, false, false, kKindTM, kVariantM4, 352, 288, 1},
                      MakerCase{"Lm", samplegen::MakerLayout::LmChunks, false, false, kKindLM, kVariantLM, 352, 288, 1},
                      MakerCase{"Jv", samplegen::MakerLayout::JvsHeader, false, false, kKindJV, kVariantV8, 352, 288, 2},
                      MakerCase{"HeMpg4Sound", samplegen::MakerLayout::HeMpg4, true, true, kKindHE, kVariantH4, 352, 288, 1},
                      MakerCase{"HeCfSound", samplegen::MakerLayout::HeCf, true, true, kKindHE, kVariantCF, 352, 288, 2},
                      MakerCase{"JpJ4Sound", samplegen::MakerLayout::JpJ4, true, true, kKindJP, kVariantJ4, 352, 288, 2},
                      MakerCase{"TkT9Sound", samplegen::MakerLayout::TkT9, true, true, kKindTK, kVariantT9, 352, 288, 1},
                      MakerCase{"TeSound", samplegen::MakerLayout::TeBlocks, true, true, kKindTE, kVariantTE, 352, 288, 1},
                      MakerCase{"TmSound", samplegen::MakerLayout::Tm4k, true, true, kKindTM, kVariantM4, 352, 288, 1},
                      MakerCase{"GvGxSound", samplegen::MakerLayout::GvGx, true, true, kKindGV, kVariantGX, 0, 0, 1},
                      MakerCase{"GvG6Sound", samplegen::MakerLayout::GvG6, true, true, kKindGV, kVariantG6, 352, 288, 1},
                      MakerCase{"HbSound", samplegen::MakerLayout::HbHeader, true, true, kKindHB, kVariantHB, 352, 288, 2},
                      MakerCase{"LmSound", samplegen::MakerLayout::LmChunks, false, true, kKindLM, kVariantLM, 352, 288, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Each reader's qzdump lines for a fixed generated recording, compared with the reference table beside this test.
//
// The tables live in tests/readers/reference/<case>.txt. When a layout, the
// sample writer or a reader changes on purpose, regenerate them with
//
//   TRELVIX_REGENERATE_REFERENCES=1 ctest --test-dir build/asan -R ReferenceTable
//
// and review the change with git diff before committing it. The same lines
// come from the tools: samplegen OPTIONS rec.bin && qzdump N rec.bin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>

#include "tests/readers/ReaderTestSupport.h"
#include "tools/indexdump/IndexDump.h"
#include "tools/samplegen/Damage.h"

using namespace readertest;

namespace {

struct ReferenceCase {
  std::string name;  // the table's file name without .txt
  int formatId;
  std::function<void(samplegen::RecordingOptions&)> tweak;
  // Done to the written file: the table shows the frames left and the skip.
  enum class Damage { kNone, kFrameHeader7, kJunk1K } damage = Damage::kNone;
};

// One recording per FormatId with a reader, plus the variants of the
// layouts that have them.
std::vector<ReferenceCase> Cases() {
  std::vector<ReferenceCase> cases;
  for (int formatId : samplegen::WrittenFormats())
    cases.push_back({"FormatId" + std::to_string(formatId), formatId, {}});
  cases.push_back({"FormatId15Long", 15, [](auto& o) { o.longVariant = true; }});
  cases.push_back({"FormatId15Headerless", 15, [](auto& o) { o.headerless = true; }});
  cases.push_back({"FormatId16At416", 16, [](auto& o) { o.defaultPacketOffset = true; }});
  cases.push_back({"FormatId16Junk", 16, [](auto& o) { o.garbage = true; }});
  cases.push_back({"FormatId7Junk", 7, [](auto& o) { o.garbage = true; }});
  cases.push_back({"FormatId22DvrLow", 22, [](auto& o) { o.recorderName = 1; }});
  cases.push_back({"FormatId22X11Filler", 22, [](auto& o) {
                     o.recorderName = 2;
                     o.videoChunkFiller = 12;
                   }});
  cases.push_back({"FormatId17Aligned", 17, [](auto& o) { o.alignedFrames = true; }});
  cases.push_back({"FormatId10H264", 10, [](auto& o) { o.h264Subtype = true; }});
  for (int layout : {0x20, 0x30, 0x40, 0x80, 0x90})
    cases.push_back({"FormatId2Layout" + std::to_string(layout), 2, [layout](auto& o) { o.frameHeaderLayout = layout; }});
  cases.push_back({"FormatId2ProgramFile", 2, [](auto& o) { o.programFile = true; }});
  cases.push_back({"FormatId21H264", 21, [](auto& o) { o.h264 = true; }});
  cases.push_back({"FormatId27H264", 27, [](auto& o) { o.h264 = true; }});
  cases.push_back({"FormatId53Long", 53, [](auto& o) { o.frameHeaderLayout = 0x10; }});
  cases.push_back({"FormatId53Short", 53, [](auto& o) { o.frameHeaderLayout = 0x30; }});
  cases.push_back({"FormatId20DycHik", 20, [](auto& o) { o.dycHikHeader = true; }});
  cases.push_back({"FormatId25Short", 25, [](auto& o) {
                     o.makerFrameHeaders = true;
                     o.width = 352, o.height = 288;
                   }});
  // Damage in the middle of the chunk, dated and maker-decoder layouts: a
  // broken frame header, or 1 KiB of junk from the first header at or after
  // a third of the file.
  using Damage = ReferenceCase::Damage;
  for (int formatId : {22, 29, 44, 55, 10, 12, 30, 40, 56, 20, 25, 35, 49, 50, 51}) {
    const std::string name = "FormatId" + std::to_string(formatId);
    cases.push_back({name + "DamagedHeader", formatId, {}, Damage::kFrameHeader7});
    cases.push_back({name + "Junk", formatId, {}, Damage::kJunk1K});
  }
  return cases;
}

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

bool Regenerating() {
  const char* v = std::getenv("TRELVIX_REGENERATE_REFERENCES");
  return v && *v && std::string(v) != "0";
}

class ReferenceTable : public ::testing::TestWithParam<ReferenceCase> {
 protected:
  TempDir dir_;
};

TEST_P(ReferenceTable, QzdumpLinesMatchTheReference) {
  const ReferenceCase& c = GetParam();
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o = Options(c.formatId, 14);
  if (c.tweak) c.tweak(o);
  const samplegen::WrittenRecording written = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(written.ok()) << written.error;
  if (c.damage != ReferenceCase::Damage::kNone) {
    const samplegen::DamagedRecording damaged =
        c.damage == ReferenceCase::Damage::kJunk1K ? samplegen::OverwriteWithJunk(written, o, path, written.fileSize / 3, 1024)
                                                   : samplegen::DamageFrameHeader(written, o, path, 7);
    ASSERT_TRUE(damaged.ok()) << damaged.error;
  }
  auto reader = OpenIndexed(c.formatId, path);
  ASSERT_TRUE(reader);

  bool ok = true;
  std::string dump = indexdump::SummaryLine(*reader, c.formatId) + "\n";
  for (const std::string& line : indexdump::FrameLines(*reader, ok)) dump += line + "\n";
  EXPECT_TRUE(ok);

  const std::string referencePath = std::string(READER_REFERENCE_DIR) + "/" + c.name + ".txt";
  if (Regenerating()) {
    std::ofstream(referencePath, std::ios::binary) << dump;
    std::printf("rewrote %s\n", referencePath.c_str());
    return;
  }
  ASSERT_TRUE(testsupport::Exists(referencePath)) << referencePath << " is missing; the top of this file says how to write it";
  EXPECT_EQ(dump, testsupport::ReadText(referencePath)) << "differs from " << referencePath;
}

INSTANTIATE_TEST_SUITE_P(Readers, ReferenceTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

}  // namespace

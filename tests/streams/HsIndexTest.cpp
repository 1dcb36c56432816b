// HsIndex: the OH and TH packet indexes, the key table, frame totals,
// durations, TH's stream-header rewrite, and damaged indexes.
#include "converter/streams/HsIndex.h"

#include <gtest/gtest.h>

#include "testing/support/Files.h"
#include "testing/support/TempDir.h"
#include "tests/streams/HsFiles.h"

using namespace trelvix;
using namespace hsfiles;

namespace {

class HsIndexFiles : public ::testing::Test {
 protected:
  // Writes `file` to disk and indexes it; false (with `why`) when the index cannot be built.
  bool Build(BackendVariant variant, const Bytes& file) {
    const std::string path = dir / "rec.hs";
    testsupport::WriteBytes(path, file);
    platform::File f;
    EXPECT_TRUE(f.OpenRead(path));
    return BuildHsIndex(variant, f, index, why);
  }
  std::vector<uint8_t> Types() const {
    std::vector<uint8_t> types;
    for (const HsPacket& p : index.packets) types.push_back(p.type);
    return types;
  }

  testsupport::TempDir dir{"hs-index"};
  HsIndex index;
  std::string why;
};

TEST_F(HsIndexFiles, OhPacketsKeysTotalAndDuration) {
  const Bytes file = OhFile({{'I', Packet(1, 10)}, {'B', Packet(2, 11)}, {'A', Packet(3, 12)}, {'I', Packet(4, 13)},
                             {'H', Packet(5, 14)}, {'X', Packet(6, 15)}, {'B', Packet(7, 16)}},
                            2000, 9500);
  ASSERT_TRUE(Build(kVariantOH, file)) << why;
  EXPECT_EQ(Types(), (std::vector<uint8_t>{'I', 'B', 'A', 'I', 'H', 0, 'B'}));
  ASSERT_EQ(index.packets.size(), 7u);
  EXPECT_EQ(index.packets[0].offset, 48u + 40u);  // the stream header is at data offset 0
  EXPECT_EQ(index.packets[0].size, 10u);
  for (const HsPacket& p : index.packets) EXPECT_EQ(file[p.offset], file[p.offset + p.size - 1]);
  EXPECT_EQ(file[index.packets[3].offset], 4);
  // I: 1 frame, B: 3; A, H and others none.
  EXPECT_EQ(index.totalFrames, 1 + 3 + 1 + 3);
  ASSERT_EQ(index.keys.size(), 2u);
  EXPECT_EQ(index.keys[0].entry, 0);
  EXPECT_EQ(index.keys[0].frame, 0);
  EXPECT_EQ(index.keys[1].entry, 3);
  EXPECT_EQ(index.keys[1].frame, 4);
  EXPECT_EQ(index.durationMs, 7500);
  EXPECT_EQ(std::string(index.streamHeader.begin(), index.streamHeader.begin() + 4), "4HKH");
}

// A packet table whose length is not a positive multiple of 24 fails the open.
struct OhTableCase {
  const char* name;
  int tableLength;  // bytes of table kept (from one entry of 24), or -1: a data length beyond the file
};
class OhDamagedTable : public HsIndexFiles, public ::testing::WithParamInterface<OhTableCase> {};

TEST_P(OhDamagedTable, FailsTheOpen) {
  Bytes file = OhFile({{'I', Packet(1, 30)}});
  const size_t table = OhTableStart(file);
  if (GetParam().tableLength < 0) {
    bytes::PutU32LE(file.data() + 36, 0xFFFFFF00u);
  } else {
    file.resize(table + size_t(GetParam().tableLength), 0);
  }
  EXPECT_FALSE(Build(kVariantOH, file));
  EXPECT_NE(why, "");
  EXPECT_TRUE(index.packets.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OhDamagedTable,
                         ::testing::Values(OhTableCase{"Empty", 0}, OhTableCase{"OneByteOver", 25},
                                           OhTableCase{"OneByteShort", 23}, OhTableCase{"DataBeyondFile", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HsIndexFiles, OhEntriesBeyondTheFileAreDropped) {
  Bytes file = OhFile({{'I', Packet(1, 10)}, {'I', Packet(2, 10)}, {'B', Packet(3, 10)}, {'I', Packet(4, 10)}});
  const size_t table = OhTableStart(file);
  bytes::PutU32LE(file.data() + table + 24 + 20, 0xFFFFFFF0u);  // entry 1: offset beyond the file
  bytes::PutU32LE(file.data() + table + 48 + 16, 0xFFFFFFF0u);  // entry 2: size beyond the file
  bytes::PutU32LE(file.data() + table + 72 + 16, uint32_t(file.size()));  // entry 3: runs past the end
  ASSERT_TRUE(Build(kVariantOH, file)) << why;
  ASSERT_EQ(index.packets.size(), 1u);
  EXPECT_EQ(file[index.packets[0].offset], 1);
  EXPECT_EQ(index.totalFrames, 1);
}

TEST_F(HsIndexFiles, ThRecordsEmbeddedHeadersAndTheRewrittenStreamHeader) {
  const Bytes file = ThFile({
      {.stamp = 640, .frame = 4097, .blocks = {Packet(1, 5), Packet(1, 7)}},
      {.stamp = 650, .media = 0x1001, .blocks = {Packet(2, 9)}},
      {.blocks = {}, .embeddedHeader = true},
      {.stamp = 700, .frame = 4099, .blocks = {Packet(3, 4)}},
      {.stamp = 710, .frame = 4101, .blocks = {}},
      {.stamp = 900, .frame = 4097, .blocks = {Packet(5, 3)}},
      {.stamp = 1301, .frame = 7, .blocks = {Packet(6, 3)}},
  });
  ASSERT_TRUE(Build(kVariantTH, file)) << why;
  EXPECT_EQ(Types(), (std::vector<uint8_t>{'I', 'A', 'P', 'B', 'I', 0}));
  EXPECT_EQ(index.packets[0].offset, 40u);
  EXPECT_EQ(index.packets[0].size, 48u + 20 + 5 + 20 + 7);
  EXPECT_EQ(index.packets[2].offset, index.packets[1].offset + index.packets[1].size + 40);
  EXPECT_EQ(index.totalFrames, 1 + 3 + 1);
  ASSERT_EQ(index.keys.size(), 2u);
  EXPECT_EQ(index.keys[1].entry, 4);
  EXPECT_EQ(index.keys[1].frame, 4);
  EXPECT_EQ(index.durationMs, (1301 - 640) / 64 * 1000);  // whole seconds
  const uint8_t* h = index.streamHeader.data();
  EXPECT_EQ(std::string(h, h + 4), "4HKH");
  EXPECT_EQ(bytes::U32LE(h + 4), 0x08D6D0B3u);
  EXPECT_EQ(bytes::U16LE(h + 8), 0x0308);
  EXPECT_EQ(bytes::U16LE(h + 10), 0x2004);
  EXPECT_EQ(bytes::U32LE(h + 12), 0u);
  EXPECT_EQ(bytes::U32LE(h + 24), 16000u);  // the rest is the file's
}

// A sub-block longer than what is left drops its packet and ends the walk;
// a record of another kind ends it too.
struct ThCutCase {
  const char* name;
  size_t cutFromEnd;       // bytes taken off the end of the file
  uint32_t blockLength;    // written as the last record's sub-block length, 0: unchanged
  size_t packetsKept;
};
class ThDamaged : public HsIndexFiles, public ::testing::WithParamInterface<ThCutCase> {};

TEST_P(ThDamaged, KeepsOnlyWholePackets) {
  Bytes file = ThFile({{.stamp = 0, .blocks = {Packet(1, 30)}},
                       {.stamp = 64, .frame = 4099, .blocks = {Packet(2, 30)}},
                       {.stamp = 128, .frame = 4099, .blocks = {Packet(3, 30), Packet(3, 30)}}});
  const size_t last = file.size() - (48 + 2 * (20 + 30));
  if (GetParam().blockLength) bytes::PutU32LE(file.data() + last + 48 + 16, GetParam().blockLength);
  file.resize(file.size() - GetParam().cutFromEnd);
  ASSERT_TRUE(Build(kVariantTH, file)) << why;
  EXPECT_EQ(index.packets.size(), GetParam().packetsKept);
  for (const HsPacket& p : index.packets) EXPECT_LE(p.offset + p.size, file.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThDamaged,
    ::testing::Values(ThCutCase{"Whole", 0, 0, 3}, ThCutCase{"LastBlockCut", 1, 0, 2},
                      ThCutCase{"SecondSubHeaderCut", 30 + 5, 0, 2}, ThCutCase{"RecordHeaderCut", 48 + 100 - 47, 0, 2},
                      ThCutCase{"BlockLongerThanTheFile", 0, 0xFFFFFFFFu, 2},
                      ThCutCase{"BlockReachingOneByteTooFar", 0, 30 + 20 + 30 + 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HsIndexFiles, ThWithoutAWholePacketFailsTheOpen) {
  Bytes file = ThFile({{.blocks = {Packet(1, 30)}}});
  file.resize(file.size() - 1);
  EXPECT_FALSE(Build(kVariantTH, file));
  EXPECT_FALSE(Build(kVariantTH, Bytes(39, 1)));
}

TEST_F(HsIndexFiles, OtherVariantsFail) {
  EXPECT_FALSE(Build(kVariantHM, OhFile({{'I', Packet(1, 10)}})));
  EXPECT_NE(why.find("HM"), std::string::npos);
}

}  // namespace

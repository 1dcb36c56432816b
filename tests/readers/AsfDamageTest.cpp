// ASF files (FormatId 52) cut or overwritten at every header object, data object and packet field and every payload header open or are refused cleanly.
#include <gtest/gtest.h>

#include <random>

#include "platform/ByteOrder.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

// Format id that Options and OpenIndexed take to pick the ASF writer and reader.
constexpr int kAsf = 52;
// Bytes of the data object in front of its first packet, so packets start at headerSize_ plus 50.
constexpr size_t kDataObjectHeader = 50;

// One muxed layout the damage tests run against; SetUp writes a 13-frame recording from it.
struct DamageCase {
  const char* name;
  bool h264;
  int audioStreams;
  uint32_t packetSize;  // 0: the muxer's
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class AsfDamage : public ::testing::TestWithParam<DamageCase> {
 protected:
  // Writes the undamaged file, takes its header size and packet stride, and reads every frame once
  // so the damage tests have checksums to compare against.
  void SetUp() override {
    const DamageCase c = GetParam();
    samplegen::RecordingOptions o = Options(kAsf, 13);
    o.asfH264 = c.h264;
    o.asfAudioStreams = c.audioStreams;
    o.asfPacketSize = c.packetSize;
    written_ = samplegen::WriteRecording(o, dir_.File("whole.asf"));
    ASSERT_TRUE(written_.ok()) << written_.error;
    bytes_ = ReadBytes(dir_.File("whole.asf"));
    // The fixed-size packets are laid out at this stride, and Boundaries and PacketStart both rely
    // on it matching the file.
    packetSize_ = c.packetSize != 0 ? c.packetSize : 3200;
    // The header object's 64-bit little-endian size follows its 16-byte identifier and covers the
    // whole header object, so the data object starts right at headerSize_.
    headerSize_ = bytes::U64LE(&bytes_[16]);
    packetsStart_ = headerSize_ + kDataObjectHeader;
    auto reader = OpenIndexed(kAsf, dir_.File("whole.asf"));
    ASSERT_TRUE(reader);
    whole_ = ReadAll(*reader);
    // Reading the whole file must find every written frame, or the per-frame comparisons in the
    // tests would be off.
    ASSERT_EQ(whole_.size(), written_.index.size());
  }

  // Every place where a field begins: the header's objects and their fields
  // (and the bytes either side), the data object's fields, each packet's
  // flags and each frame's first payload header.
  std::vector<size_t> Boundaries() const {
    // Header object: identifier, size, 4-byte object count, two reserved bytes, and the first
    // child at 30.
    std::vector<size_t> at;
    for (size_t field : {0, 16, 24, 28, 30}) at.push_back(field);
    // Steps from child to child by each child's own size field while a full 24-byte object header
    // still fits inside the header object; the fixed offsets land inside each child's body.
    for (size_t pos = 30; pos + 24 <= headerSize_;) {
      for (size_t field : {0, 16, 24, 40, 64, 72, 78, 89, 105}) at.push_back(pos + field);
      pos += size_t(bytes::U64LE(&bytes_[pos + 16]));
    }
    std::vector<size_t> inside;
    // For a = 0, a - 1 wraps to the largest size_t, and the b < headerSize_ test drops it along
    // with every point past the header.
    for (size_t a : at)
      for (size_t b : {a - 1, a, a + 1})
        if (b < headerSize_) inside.push_back(b);
    // Data object fields: identifier, size, the bytes up to 40, the packet count at 40, the two
    // bytes at 48, and the first packet at 50.
    for (size_t field : {0, 16, 24, 40, 48, 50}) inside.push_back(headerSize_ + field);
    for (size_t p = packetsStart_; p < bytes_.size(); p += packetSize_)
      for (size_t field : {0, 3, 5}) inside.push_back(p + field);
    for (const samplegen::WrittenFrame& f : written_.index)
      for (size_t field : {0, 1, 6, 15}) inside.push_back(f.offset + field);
    // One past the last frame's data.
    inside.push_back(written_.index.back().offset + written_.index.back().size);
    // Points can repeat, and a repeat only runs the same damage again.
    return inside;
  }

  // The start of the packet holding offset (offset at or past the first packet).
  uint64_t PacketStart(uint64_t offset) const {
    // Rounds down to the packet stride: with packetsStart_ 1000 and 200-byte packets, offset 1450
    // gives 1000 + 400 = 1400.
    return packetsStart_ + (offset - packetsStart_) / packetSize_ * packetSize_;
  }

  TempDir dir_;
  samplegen::WrittenRecording written_;
  std::vector<uint8_t> bytes_;
  std::vector<ReadFrame> whole_;
  uint64_t packetSize_ = 0, headerSize_ = 0, packetsStart_ = 0;
};

TEST_P(AsfDamage, CutAtEveryBoundaryKeepsTheFramesOfTheWholePacketsBefore) {
  for (size_t cut : Boundaries()) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string path = dir_.File("cut.asf");
    WriteBytes(path, bytes_.data(), cut);
    int32_t error = 0;
    auto reader = OpenIndexed(kAsf, path, &error);
    // Any cut inside the header object must refuse the file with the header error.
    if (cut < headerSize_) {
      EXPECT_FALSE(reader);
      EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
      continue;
    }
    ASSERT_TRUE(reader);
    // Only whole packets are read; a frame is kept when all its payloads are.
    const uint64_t wholePackets = cut < packetsStart_ ? 0 : PacketStart(cut);
    size_t expected = 0;
    // Counting stops at the first frame whose data ends past the whole packets: with whole packets
    // ending at 1400, a frame ending at 1401 and every frame after it are dropped.
    while (expected < written_.index.size() &&
           written_.index[expected].offset + written_.index[expected].size <= wholePackets)
      ++expected;
    // The index must hold exactly those frames, at the offsets and sizes the writer recorded.
    ASSERT_EQ(reader->TotalFrames(), expected);
    for (uint32_t i = 0; i < expected; ++i) {
      EXPECT_EQ(reader->Entry(i).offset, written_.index[i].offset) << i;
      EXPECT_EQ(reader->Entry(i).size, written_.index[i].size) << i;
    }
    const std::vector<ReadFrame> read = ReadAll(*reader);
    ASSERT_EQ(read.size(), expected);
    for (size_t i = 0; i < expected; ++i) EXPECT_EQ(read[i].adler32, whole_[i].adler32) << i;
  }
}

TEST_P(AsfDamage, GarbageAtEveryBoundaryStaysInsideTheFile) {
  // Fixed seed, so the random pattern and any failure repeat from run to run.
  std::mt19937 random(52);
  for (size_t at : Boundaries()) {
    for (int pattern = 0; pattern < 2; ++pattern) {
      SCOPED_TRACE("8 bytes of pattern " + std::to_string(pattern) + " at " + std::to_string(at));
      std::vector<uint8_t> bad = bytes_;
      // Pattern 0 writes 0xFF bytes and pattern 1 random bytes; the run is clipped where the file
      // ends.
      for (size_t i = at; i < std::min(at + 8, bad.size()); ++i)
        bad[i] = pattern == 0 ? 0xFF : uint8_t(random());
      const std::string path = dir_.File("bad.asf");
      WriteBytes(path, bad);
      int32_t error = 0;
      auto reader = OpenIndexed(kAsf, path, &error);
      if (!reader) {
        EXPECT_LT(at, headerSize_) << "only a damaged header object refuses the file";
        EXPECT_EQ(error, quorbel::kReaderHeaderRejected);
        continue;
      }
      const uint32_t total = reader->TotalFrames();
      for (uint32_t i = 0; i < total; ++i) {
        const quorbel::IndexEntry e = reader->Entry(i);
        // Widened to 64 bits so offset plus size cannot wrap before the comparison; every entry
        // must lie within the damaged file.
        ASSERT_LE(uint64_t(e.offset) + e.size, bad.size()) << "entry " << i;
      }
      const std::vector<ReadFrame> read = ReadAll(*reader);
      EXPECT_EQ(read.size(), total);
      // Frames that end before the damaged packet are untouched.
      if (at >= packetsStart_) {
        const uint64_t damagedPacket = PacketStart(at);
        for (size_t i = 0; i < written_.index.size(); ++i) {
          if (written_.index[i].offset + written_.index[i].size > damagedPacket) break;
          ASSERT_LT(i, total);
          EXPECT_EQ(reader->Entry(uint32_t(i)).offset, written_.index[i].offset) << i;
          EXPECT_EQ(reader->Entry(uint32_t(i)).size, written_.index[i].size) << i;
          // read may be shorter than the index, so only frames actually read are compared.
          if (i < read.size()) {
            EXPECT_EQ(read[i].adler32, whole_[i].adler32) << i;
          }
        }
      }
    }
  }
}

// One MPEG-4 layout with an audio stream and 200-byte packets, and one H.264 layout with the
// muxer's packet size.
INSTANTIATE_TEST_SUITE_P(Layouts, AsfDamage,
                         ::testing::Values(DamageCase{"Mpeg4AudioSmallPackets", false, 1, 200},
                                           DamageCase{"H264", true, 0, 0}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace

// The probe order: every signature with its number, near misses, overlaps, the open-only rows, hostile bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "player/readers/ProbeOrder.h"
#include "tests/readers/ProbeFiles.h"
#include "tools/samplegen/RecordingWriter.h"

using namespace probetest;
using namespace quorbel;
using namespace std::literals;

namespace {

int32_t Probe(const Bytes& b) {
  MemoryProbeSource s = b.Source();
  return ProbeFormat(s);
}

CreatedReader Create(const Bytes& b) {
  MemoryProbeSource s = b.Source();
  return CreateReader(s, 3);
}

TEST(ProbeOrder, TableCoversEveryFormatIdOnce) {
  std::vector<int32_t> ids;
  for (const SignatureCase& c : SignatureCases()) ids.push_back(c.formatId);
  std::vector<int32_t> expected;
  for (int32_t id = 1; id <= 56; ++id)
    if (id != 33 && id != 42) expected.push_back(id);
  EXPECT_EQ(ids, expected);
}

TEST(ProbeOrder, TableRowsAreInOrderWithNamesAndTheFallbackLast) {
  const auto table = ProbeTable();
  ASSERT_FALSE(table.empty());
  std::set<std::string> names;
  for (size_t i = 0; i < table.size(); ++i) {
    const FormatRow& row = table[i];
    SCOPED_TRACE("FormatId " + std::to_string(row.formatId));
    ASSERT_NE(row.probe, nullptr);
    const std::string name = FormatName(row.formatId);
    EXPECT_NE(name, "unknown format");
    EXPECT_TRUE(names.insert(name).second) << "name used twice: " << name;
    EXPECT_EQ(FindFormat(row.formatId), &row);
    if (i + 1 < table.size()) {
      EXPECT_LT(row.formatId, table[i + 1].formatId == kFallbackFormatId ? 57 : table[i + 1].formatId);
      EXPECT_EQ(row.openOnly, row.formatId == 23);
    }
  }
  EXPECT_EQ(table.back().formatId, kFallbackFormatId);
  EXPECT_TRUE(table.back().openOnly);
  EXPECT_EQ(table.back().factory, nullptr);
  EXPECT_STREQ(FormatName(33), "unknown format");
}

// No recording the probe order recognises is refused for want of a reader,
// and the sample writer has a layout for every one of them.
TEST(ProbeOrder, EveryFormatButTheFallbackHasAReaderAndASampleLayout) {
  std::vector<int> withReader;
  for (const FormatRow& row : ProbeTable()) {
    if (row.formatId == kFallbackFormatId) continue;
    EXPECT_NE(row.factory, nullptr) << "FormatId " << row.formatId;
    withReader.push_back(row.formatId);
  }
  EXPECT_EQ(samplegen::WrittenFormats(), withReader);
}

TEST(ProbeOrder, EachSignatureIsRecognisedWithItsNumber) {
  for (const SignatureCase& c : SignatureCases()) {
    SCOPED_TRACE("FormatId " + std::to_string(c.formatId));
    const Bytes b = c.make();
    MemoryProbeSource s = b.Source();
    EXPECT_TRUE(RunProbe(c.formatId, s));
    // FormatId 23 is left to the open: the Probe export does not know it.
    EXPECT_EQ(Probe(b), c.formatId == 23 ? 0 : c.formatId);
    EXPECT_EQ(Create(b).formatId, c.formatId);
  }
}

TEST(ProbeOrder, NearMissesAreNotRecognised) {
  for (const SignatureCase& c : SignatureCases()) {
    SCOPED_TRACE("FormatId " + std::to_string(c.formatId));
    Bytes b = c.make();
    c.nearMiss(b);
    MemoryProbeSource s = b.Source();
    EXPECT_FALSE(RunProbe(c.formatId, s));
    EXPECT_EQ(Probe(b), 0);
    EXPECT_EQ(Create(b).formatId, 0);
  }
}

TEST(ProbeOrder, EachFileGetsTheReaderOfItsRow) {
  for (const SignatureCase& c : SignatureCases()) {
    SCOPED_TRACE("FormatId " + std::to_string(c.formatId));
    const CreatedReader created = Create(c.make());
    EXPECT_EQ(created.reader != nullptr, FindFormat(c.formatId)->factory != nullptr);
  }
}

TEST(ProbeOrder, FallbackIsOnlyTriedWhenOpening) {
  const Bytes fallback = Bytes(16).U32(0, 0x8765FEDC).U32(12, 7);
  MemoryProbeSource s = fallback.Source();
  EXPECT_TRUE(RunProbe(kFallbackFormatId, s));
  EXPECT_EQ(Probe(fallback), 0);
  const CreatedReader created = Create(fallback);
  EXPECT_EQ(created.formatId, -1);
  EXPECT_EQ(created.reader, nullptr);

  // Both words zero: even the fallback declines.
  const Bytes neither = Bytes(16).U32(0, 0x8765FEDC);
  EXPECT_EQ(Create(neither).formatId, 0);
  EXPECT_EQ(Create(Bytes(0)).formatId, 0);
}

TEST(ProbeOrder, Format23IsTriedBetween22And24WhenOpening) {
  // The signature begins with 'G', the transport stream sync byte: followed
  // by a programme association and map, the file satisfies 24 as well.
  // Opening tries 23 first; the Probe export, which never tries 23, finds 24.
  Bytes genetecAndTs(188);
  for (size_t i = 0; i < 188; ++i) genetecAndTs.U8(i, 0xFF);
  genetecAndTs.Put(0, "Genetec Omnicast Archive v4.10"sv).Append(TransportStream(0x1B).Vec());
  MemoryProbeSource s = genetecAndTs.Source();
  ASSERT_TRUE(RunProbe(23, s));
  ASSERT_TRUE(RunProbe(24, s));
  EXPECT_EQ(Create(genetecAndTs).formatId, 23);
  EXPECT_EQ(Probe(genetecAndTs), 24);

  // 22 comes before 23.
  const Bytes with22 = Bytes(156).Put(0, "Genetec Omnicast Archive v4.10"sv).Put(84, "MDVRX11_2_RM"sv);
  EXPECT_EQ(Create(with22).formatId, 22);
}

TEST(ProbeOrder, EarlierProbeWinsWhereSignaturesOverlap) {
  // 1 has no magic: a 13 file whose fields also satisfy 1 is taken as 1.
  const Bytes oneAnd13 =
      Bytes(64).U32(0, 0x189).U32(4, 1000).U16(8, 352).U16(10, 288).U16(16, 352).U16(18, 288).U32(20, 1000);
  MemoryProbeSource s13 = oneAnd13.Source();
  ASSERT_TRUE(RunProbe(13, s13));
  EXPECT_EQ(Probe(oneAnd13), 1);

  // 17 scans the first 1 MiB for maker frame headers: an "HHDV" (25) or a
  // 36-byte-header (51) file whose frames carry MPEG-4 is taken as 17.
  const Bytes hhdv = Bytes(256)
                         .Put(0, "HHDV"sv)
                         .Put(16, "\x00\x00\x01\x0E"sv)
                         .Put(28, "\x00\x00\x01\x00"sv)
                         .Put(100, "\x00\x00\x01\x0B"sv)
                         .Put(112, "\x00\x00\x01\xB6"sv);
  MemoryProbeSource s25 = hhdv.Source();
  ASSERT_TRUE(RunProbe(25, s25));
  EXPECT_EQ(Probe(hhdv), 17);
  const Bytes maker51 = Bytes(400)
                            .Put(123, "\x00\x00\x01\x0E"sv)
                            .Put(135, "\x00\x00\x01\x00"sv)
                            .Put(300, "\x00\x00\x01\x0B"sv)
                            .Put(312, "\x00\x00\x01\xB6"sv);
  MemoryProbeSource s51 = maker51.Source();
  ASSERT_TRUE(RunProbe(51, s51));
  EXPECT_EQ(Probe(maker51), 17);

  // 11 and 14 both start 00 00 01 C6; 14's first packet puts C7 at byte 15,
  // which fails 11's size test, so each keeps its own files.
  const auto& cases = SignatureCases();
  auto caseOf = [&](int32_t id) {
    return *std::find_if(cases.begin(), cases.end(), [id](const SignatureCase& c) { return c.formatId == id; });
  };
  const Bytes f11 = caseOf(11).make(), f14 = caseOf(14).make();
  MemoryProbeSource a = f14.Source(), b = f11.Source();
  EXPECT_FALSE(RunProbe(11, a));
  EXPECT_FALSE(RunProbe(14, b));
  EXPECT_EQ(Probe(f11), 11);
  EXPECT_EQ(Probe(f14), 14);
  // Clearing the low bits of byte 15 turns the 14 file into an 11 one and
  // breaks its first packet marker: the two signatures never hold at once.
  Bytes changed = f14;
  changed.U8(15, 0xC0);
  MemoryProbeSource sChanged = changed.Source();
  EXPECT_TRUE(RunProbe(11, sChanged));
  EXPECT_FALSE(RunProbe(14, sChanged));
  EXPECT_EQ(Probe(changed), 11);
}

TEST(ProbeOrder, ProgramStreamsAreToldApartByTheirVideo) {
  const Bytes mpeg4 = ProgramStream({0, 0, 1, 0xB6, 0x10});
  const Bytes h264 = ProgramStream({0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x65});
  EXPECT_EQ(Probe(mpeg4), 37);
  EXPECT_EQ(Probe(h264), 48);
  MemoryProbeSource s = h264.Source();
  EXPECT_FALSE(RunProbe(37, s));
  // MPEG-2 video is for neither reader.
  EXPECT_EQ(Probe(ProgramStream({0, 0, 1, 0xB3, 0x16, 0, 0xF0, 0, 0, 1, 0x01, 0x22})), 0);
}

TEST(ProbeOrder, Format2InsideAProgramFile) {
  const Bytes wrapped = ProgramFileWithRecording();
  EXPECT_EQ(Probe(wrapped), 2);
  // Without the section name the recording is not found.
  Bytes renamed = wrapped;
  renamed.Put(64 + 24 + 224 + 40, "vidoe"sv);
  EXPECT_EQ(Probe(renamed), 0);
}

TEST(ProbeOrder, OffsetsReadFromTheFileAreChecked) {
  // Offsets pointing past the end, or far beyond 4 GiB after adding a
  // header size, simply fail to read.
  const std::vector<Bytes> hostile = {
      Bytes(64).Put(0, "RT4\0"sv).U32(28, 0xFFFFFFFF),
      Bytes(100).Put(0, "IVGT"sv).U32(80, 5).U32(84, 0xFFFFFFFC),
      Bytes(64).Put(0, "F0HG"sv).U32(16, 0xFFFFFFFF),
      Bytes(64).Put(0, "FHDR"sv).U32(40, 0xFFFFFFF0),
      Bytes(64).U32(4, 0xFFFFFFFF).U32(0, 0x19730614),
      Bytes(64).Put(0, "HVXI"sv).U32(4, 0xFFFFFFF0),
      Bytes(64).Put(0, ">>>>"sv).U16(14, 0xFFFF),
      Bytes(64).Put(0, ">>>>"sv).U16(14, 0),  // would point back at itself
      Bytes(64).U32(0, 0xA0A46801).U32(20, 0xFFFFFFFF),
      Bytes(64).U32(0, 0x0FFFFFFF & 0x10000).U32(4, 0x8FFFFFFF),
      Bytes(200).Put(0, "MZ"sv).U32(60, 0xFFFFFFF0),
      Bytes(40).Put(0, "MZ"sv).U32(60, 4).Put(4, "PE\0\0"sv).U16(10, 0xFFFF).U16(24, 0xFFFF),
  };
  for (const Bytes& b : hostile) {
    EXPECT_EQ(Probe(b), 0);
    EXPECT_EQ(Create(b).formatId, 0);
  }
}

TEST(ProbeOrder, TruncatedFilesNeverReadPastTheirBytes) {
  // Every prefix of every signature (sampled for the large ones) goes through
  // every probe; the address sanitizer reports any read past the buffer.
  for (const SignatureCase& c : SignatureCases()) {
    const Bytes made = c.make();
    const std::vector<uint8_t>& full = made.Vec();
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= std::min<size_t>(full.size(), 300); ++n) lengths.push_back(n);
    for (size_t n = 301; n < full.size(); n += n < 1000 ? 7 : 4099) lengths.push_back(n);
    for (size_t back = 1; back <= 8 && back <= full.size(); ++back) lengths.push_back(full.size() - back);
    for (size_t n : lengths) {
      MemoryProbeSource s(std::vector<uint8_t>(full.begin(), full.begin() + ptrdiff_t(n)));
      ProbeFormat(s);
      CreateReader(s, 0);
    }
  }
}

TEST(ProbeOrder, RandomBytesAreHandledSafely) {
  std::mt19937 random(20240517);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(size_t(random() % 3000));
    for (uint8_t& v : bytes) v = uint8_t(random());
    // Seed some with a real signature start so the deeper checks run.
    const auto& cases = SignatureCases();
    const SignatureCase& c = cases[size_t(round) % cases.size()];
    const std::vector<uint8_t> head = c.make().Vec();
    std::copy_n(head.begin(), std::min<size_t>({head.size(), bytes.size(), size_t(random() % 200)}), bytes.begin());
    MemoryProbeSource s(bytes);
    ProbeFormat(s);
    CreateReader(s, 0);
  }
}

// Counts the bytes each probe asks for.
class CountingSource : public ProbeSource {
 public:
  explicit CountingSource(ProbeSource& inner) : inner_(inner) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) override {
    requested += length;
    return inner_.ReadAt(offset, buffer, length);
  }
  uint64_t Size() override { return inner_.Size(); }
  uint64_t requested = 0;

 private:
  ProbeSource& inner_;
};

TEST(ProbeOrder, ProbesReadOnlyWhatTheyAreAllowed) {
  // A 2 MiB file that baits the chain walkers: tiny packets everywhere.
  Bytes bait(2 << 20);
  for (size_t at = 0; at + 28 <= bait.Size(); at += 28) bait.U8(at, 2);
  std::vector<Bytes> files = {bait, Bytes(2 << 20)};
  for (const SignatureCase& c : SignatureCases()) files.push_back(c.make());

  const std::map<int32_t, uint64_t> windows = {{17, 1 << 20},   {54, 1 << 20},   {24, 128 << 10}, {37, 128 << 10},
                                               {48, 128 << 10}, {38, 192 << 10}, {52, 64 << 10}};
  constexpr uint64_t kFewKilobytes = 8 << 10;
  for (const SignatureCase& c : SignatureCases()) {
    const auto w = windows.find(c.formatId);
    const uint64_t limit = (w == windows.end() ? 0 : w->second) + kFewKilobytes;
    for (const Bytes& f : files) {
      MemoryProbeSource inner = f.Source();
      CountingSource counting(inner);
      RunProbe(c.formatId, counting);
      EXPECT_LE(counting.requested, limit) << "FormatId " << c.formatId;
    }
  }
}

}  // namespace

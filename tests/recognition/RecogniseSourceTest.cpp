// Source recognition: makers' layouts, file size and time, unreadable paths, the in-house probe, damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <functional>

#include "converter/backends/SourceRecognition.h"
#include "platform/Module.h"
#include "testing/support/TempDir.h"
#include "tests/recognition/ByteLayout.h"

using testsupport::TempDir;
using namespace trelvix;

namespace {

// Writes the layout's bytes to a file called `name` in `dir` and returns its path.
std::string WriteLayout(const TempDir& dir, const std::string& name, const ByteLayout& layout) {
  return dir.Write(name, std::string(layout.Data().begin(), layout.Data().end()));
}

// The defaults are a recognised result with every field zero, so Expect{kUnreadable} and similar
// set only the result.
struct Expect {
  int result = kRecognised;
  BackendKind kind = 0;
  BackendVariant variant = 0;
  int32_t width = 0, height = 0;
  bool hasAudio = false;
  int32_t streamType = 0;
};

// `build` makes the bytes anew each time the case runs.
struct Case {
  const char* name;
  std::function<ByteLayout()> build;
  Expect expect;
};

// Cases that must be recognised as a given kind, with every field checked.
Expect Is(BackendKind kind, BackendVariant variant, int32_t w, int32_t h, bool audio, int32_t stream) {
  // Every field is given, so each one is compared.
  return Expect{kRecognised, kind, variant, w, h, audio, stream};
}

// A file that fails one maker's test; what comes later (the in-house
// library's probe, once it recognises that layout) may still take it.
Expect IsNot(BackendKind kind) { return Expect{-100, kind}; }

// --- layouts ---------------------------------------------------------------

ByteLayout Hik(const char* magic, uint8_t byte16, uint32_t le12) {
  // Magic at 0, a le32 at 12, a byte at 16, and 704x576 as le16s at 28 and 30. IMKH with sound
  // sets byte 16 to 1 and the le32 to 2. 4HKH with byte 16 set but a 0 at 12 still expects no
  // sound.
  ByteLayout b(1024);
  return b.Text(0, magic).U32(12, le12).U8(16, byte16).U16(28, 704).U16(30, 576);
}

ByteLayout HeMpg4() {
  ByteLayout b(1024);
  return b.StartCode(0, 0xC6).Text(4, "MPG4").U8(8, 1).U16(15, 352).U16(17, 288);
}

// 12-byte file header, then 40-byte packets: video (byte 8 = 1) with a layer
// header in its first 128 bytes, then sound (byte 8 = 8).
ByteLayout HeCf(bool withLayer) {
  // Worked layout: the first packet at 12 has type 1 at 20 and length 300 at 31, and its layer at
  // 12 + 40 + 5 = 57 gives 704x576. The sound packet follows at 12 + 340 = 352 with type 8, and a
  // type 3 packet at 352 + 140 = 492.
  ByteLayout b(2048);
  b.StartCode(0, 0xC6).Text(4, "XXXX");
  size_t at = 12;
  b.StartCode(at, 0xC7).U8(at + 8, 1).U32(at + 19, 300);
  if (withLayer) b.Bytes(at + 40 + 5, VideoObject(VolOptions{.width = 704, .height = 576}));
  at += 40 + 300;
  b.StartCode(at, 0xC7).U8(at + 8, 8).U32(at + 19, 100);
  at += 40 + 100;
  b.StartCode(at, 0xC7).U8(at + 8, 3).U32(at + 19, 100);
  return b;
}

// A 16-byte 00 00 01 89 header at 0 followed by `code16`; `code24` after a
// 24-byte header at 0.
ByteLayout Gv(uint8_t code16, uint8_t code24) {
  // 00 00 01 89 at 0 with le16 200 at 4. In the table, B3 at 16 gives G6 at 352x288 and B6 gives
  // GX with no size, but a B3 with B6 also at 24 is refused.
  ByteLayout b(1024);
  b.StartCode(0, 0x89).U16(4, 200).StartCode(16, code16).StartCode(24, code24);
  return b;
}

// Headers that walk on: the code behind the first is not a video start, the
// second packet's is.
ByteLayout GvWalk() {
  // The second header at 116 = 16 + 100: the 16-byte header plus its le16 length 100. Its B6 code
  // is the one that makes GX.
  ByteLayout b(1024);
  b.StartCode(0, 0x89).U16(4, 100).StartCode(16, 0xC0);
  b.StartCode(116, 0x89).U16(120, 100).StartCode(132, 0xB6);
  return b;
}

ByteLayout HbHeader(const char* magic, bool h264, uint32_t w, uint32_t h) {
  // Width and height are le32s at 24 and 28. "264" plus a NUL at 12 gives stream type 2, and
  // without it 1. The odd-size row writes 805x677 yet expects 704x576.
  ByteLayout b(1024);
  b.Text(0, magic).U32(24, w).U32(28, h);
  if (h264) b.Text(12, std::string("264\0", 4));
  return b;
}

ByteLayout Hb7K(size_t size, uint32_t y) {
  // The mark y is the le32 at 32768. With 32772 bytes it ends exactly at the file's end and is
  // refused; with 40000 bytes it is accepted, unless y is 0.
  ByteLayout b(size);
  return b.Text(0, "HBGK").U32(32764, 0).U32(32768, y).Resize(size);
}

ByteLayout HsWrapped(const char* magic) {
  // A le32 1 at 0, then a header at 48 with the same offsets as Hik's (byte 16, size at 28 and
  // 30). 4HKH gives stream type 2 and 4MKH gives 1.
  ByteLayout b(1024);
  return b.U32(0, 1).Text(48, magic).U8(48 + 16, 1).U16(48 + 28, 352).U16(48 + 30, 288);
}

ByteLayout HsNumbered() {
  // Eight counting bytes at 0, 0 at 16, 16000 at 24 and 720x480 at 28 and 30. This is accepted as
  // TH with sound.
  ByteLayout b(1024);
  return b.Bytes(0, {1, 2, 3, 4, 5, 6, 7, 8}).U8(16, 0).U32(24, 16000).U16(28, 720).U16(30, 480);
}

ByteLayout DahuaDhav() {
  // DAHUA at 0 and DHAV at 6 in 20000 bytes, with a 704x576 layer at 1000. Other cases patch this
  // base to reach DH.
  ByteLayout b(20000);
  return b.Text(0, "DAHUA").Text(6, "DHAV").Bytes(1000, VideoObject(VolOptions{.width = 704, .height = 576}));
}

ByteLayout NhGroup(const std::string& group, size_t at) {
  ByteLayout b(4096);
  // Group tag at `at`, a default 352x288 layer at 2000, and a type 7 sound marker at 3000. The
  // table accepts the tag at 64 or 128 and refuses it at 66.
  b.Text(at, group).Bytes(2000, VideoObject()).StartCode(3000, 0xF0).U8(3004, 7).U16(3006, 16);
  return b;
}

ByteLayout DhGroup(const char* group, const char* next) {
  ByteLayout b(4096);
  // Group tag at 1024 and the next four bytes at 1028. 51dc, 31dc and ?1dc give heights of 288,
  // 576 and 480, while a next tag of H264 is refused.
  return b.Text(0, "ABCD").Text(1024, group).Text(1028, next);
}

ByteLayout TkB2(uint16_t version, bool audioBit) {
  ByteLayout b(1024);
  // Bit 14 of the le32 at 12 lies in byte 13, so writing the width at 14 leaves it in place. The
  // table expects T6 with the bit to have no sound, and T9 without it to have sound.
  return b.StartCode(0, 0xB2).U16(6, version).U32(12, audioBit ? 1u << 14 : 0).U16(14, 704).U16(16, 576);
}

ByteLayout TkTrks() {
  ByteLayout b(1024);
  // One big-endian word at 83 holds 1280 in its top 16 bits and 720 shifted left by 2, expected
  // back as 1280x720.
  return b.Text(0, "TRKS").U32BE(83, (uint32_t(1280) << 16) | (uint32_t(720) << 2));
}

// `blocks` blocks of a 16-byte header and 100 bytes; `broken` spoils the
// magic of that block (-1: none).
ByteLayout Te(int blocks, uint8_t sizeCode, int broken, int soundBlock) {
  // Each block is 116 bytes: the 0x12345678 magic, a size code at 5, and le32s at 8 and 12 of 0
  // and 100, or 40 and 60 for the sound block. Eleven blocks make 1276 bytes. Size code 1 gives
  // 352x288, 0 gives 704x576 and 7 gives no size.
  ByteLayout b(0);
  size_t at = 0;
  for (int i = 0; i < blocks; ++i) {
    b.U32(at, i == broken ? 0x12345679 : 0x12345678).U8(at + 5, sizeCode);
    b.U32(at + 8, i == soundBlock ? 40 : 0).U32(at + 12, i == soundBlock ? 60 : 100);
    at += 116;
  }
  return b.Resize(at);
}

ByteLayout Yh(uint32_t width) {
  ByteLayout b(1024);
  // Pack start BA at 0, BB at 14 and BE at 32, then le32s 25, 2, width and 576 at 48. A width of
  // 704 is accepted and 720 is refused.
  return b.StartCode(0, 0xBA).StartCode(14, 0xBB).StartCode(32, 0xBE).U32(48, 25).U32(52, 2).U32(56, width).U32(60, 576);
}

ByteLayout Tm(uint32_t streams) {
  ByteLayout b(1024);
  // A stream count of 3 gives sound, 2 gives none and 4 is refused.
  return b.Text(0, "TM4K").U32(12, streams).U32(68, 704).U32(72, 576);
}

// 32-byte headers with 00 00 01 68 at 12, chained by le16(4) + le32(28).
ByteLayout Jp(bool leading, bool j7, int spoil) {
  // Each header holds 640x480, le16 150 at 4, byte 7 = 7 (0 in every third header), 00 00 01 68 at
  // 12, and le32 20 at 28. The next header starts 32 + 150 + 20 = 202 bytes on: at 0, 202, 404,
  // and so on, or at 21, 223 and onward after the leading le16 at 18. `spoil` drops one header's
  // start code.
  ByteLayout b(4096);
  size_t at = 0;
  if (leading) {
    b.U16(18, 0x3456);
    at = 21;
  }
  for (int i = 0; i < 12 && at + 32 <= 4096; ++i) {
    b.U16(at, 640).U16(at + 2, 480).U16(at + 4, 150).U8(at + 7, i % 3 == 2 ? 0 : 7);
    if (i != spoil) b.StartCode(at + 12, 0x68);
    b.U16(at + 16, j7 && i == 1 ? 0x201 : 0x102).U32(at + 28, 20);
    at += 32 + 150 + 20;
  }
  return b;
}

ByteLayout Lm(bool marked, bool layer, size_t size) {
  // LEMAX.SH marks the file. Unmarked files need 28, 00 00 01 B0 and 1 after 00dc. The
  // default-option layer is 17 bytes, so it ends at 2078, yet 2088 bytes is the fewest accepted.
  ByteLayout b(size);
  if (marked) b.Text(0, "LEMAX.SH");
  b.Text(2048, "00dc");
  if (!marked) b.U32(2052, 28).StartCode(2056, 0xB0).U8(2060, 1);
  if (layer) b.Bytes(2061, VideoObject(VolOptions{.width = 640, .height = 360}));
  return b.Resize(size);
}

ByteLayout Jv(uint8_t version) {
  // JVS, a version byte at 3, and 1280 and 720 as le32s. Versions 3 and 4 are accepted and 5 is
  // refused.
  ByteLayout b(1024);
  return b.Text(0, "JVS").U8(3, version).U32(4, 1280).U32(8, 720);
}

// FormatId 1 of the in-house library: a 12-byte file header (start time at 4,
// size at 8 and 10) and the first 16-byte frame header whose time repeats it.
ByteLayout InHouseFormat1(const char* magic = nullptr) {
  // Filled with 0x55 rather than ByteLayout's 0x11. Given a magic, it also writes the fields Hik
  // writes at 16, 28 and 30, so an HK test can take the file.
  ByteLayout b(4096, 0x55);
  b.U32(0, 0x00000100).U32(4, 40).U16(8, 352).U16(10, 288);
  b.U32(12, 1000).U32(16, 0).U32(20, 40).Bytes(24, {0, 0, 1, 0});
  if (magic) b.Text(0, magic).U8(16, 0).U16(28, 352).U16(30, 288);
  return b;
}

// Grouped by maker number in the order the comments give. The Hik-based 512 and 513 rows mark
// where a file becomes long enough to test.
const Case kCases[] = {
    // 1: HK
    {"HK 4MKH", [] { return Hik("4MKH", 0, 0); }, Is(kKindHK, kVariantHM, 704, 576, 1, 1)},
    {"HK IMKH without sound", [] { return Hik("IMKH", 0, 0); }, Is(kKindHK, kVariantHN, 704, 576, 0, 2)},
    {"HK IMKH with sound", [] { return Hik("IMKH", 1, 2); }, Is(kKindHK, kVariantHN, 704, 576, 1, 2)},
    {"HK 4HKH without sound", [] { return Hik("4HKH", 1, 0); }, Is(kKindHK, kVariantHC, 704, 576, 0, 2)},
    // 2: HE
    {"HE MPG4", HeMpg4, Is(kKindHE, kVariantH4, 352, 288, 1, 1)},
    {"HE packets", [] { return HeCf(true); }, Is(kKindHE, kVariantCF, 704, 576, 1, 2)},
    {"HE packets without a size", [] { return HeCf(false); }, IsNot(kKindHE)},
    // 3: GV
    {"GV B3", [] { return Gv(0xB3, 0xC0); }, Is(kKindGV, kVariantG6, 352, 288, 1, 1)},
    {"GV B6", [] { return Gv(0xB6, 0xC0); }, Is(kKindGV, kVariantGX, 0, 0, 1, 1)},
    {"GV walks its packets", GvWalk, Is(kKindGV, kVariantGX, 0, 0, 1, 1)},
    {"GV B3 but video behind a 24-byte header", [] { return Gv(0xB3, 0xB6); }, IsNot(kKindGV)},
    // 4: HB
    {"HB odd size", [] { return HbHeader("YINHEBMW", false, 805, 677); }, Is(kKindHB, kVariantHB, 704, 576, 1, 1)},
    {"HB H.264", [] { return HbHeader("HBGKBMW", true, 704, 576); }, Is(kKindHB, kVariantHB, 704, 576, 1, 2)},
    {"HB 7K", [] { return Hb7K(40000, 3); }, Is(kKindHB, kVariant7K, 0, 0, 1, 2)},
    {"HB 7K too short", [] { return Hb7K(32772, 3); }, IsNot(kKindHB)},
    {"HB 7K without a mark", [] { return Hb7K(40000, 0); }, IsNot(kKindHB)},
    // 5, 6: HS
    {"HS wrapped 4HKH", [] { return HsWrapped("4HKH"); }, Is(kKindHS, kVariantOH, 352, 288, 0, 2)},
    {"HS wrapped 4MKH", [] { return HsWrapped("4MKH"); }, Is(kKindHS, kVariantOH, 352, 288, 0, 1)},
    {"HS numbered", HsNumbered, Is(kKindHS, kVariantTH, 720, 480, 1, 2)},
    // 7: NH
    {"NH DAHUA DHAV", DahuaDhav, Is(kKindNH, kVariantNH, 704, 576, 0, 2)},
    {"NH DHAV group", [] { return NhGroup("DHAV", 64); }, Is(kKindNH, kVariantNH, 352, 288, 1, 1)},
    {"NH FA group", [] { return NhGroup(std::string("\0\0\1\xFA", 4), 128); }, Is(kKindNH, kVariantNH, 352, 288, 1, 1)},
    {"NH group off the 4-byte grid", [] { return NhGroup("DHAV", 66); }, IsNot(kKindNH)},
    {"NH FC group of H.264",
     [] {
       // An H.264 start code 00 00 00 01 67 inside the FC group must keep NH from taking it.
       ByteLayout b = NhGroup(std::string("\0\0\1\xFC", 4), 64);
       return b.Bytes(80, {0, 0, 0, 1, 0x67});
     },
     IsNot(kKindNH)},
    {"NH FD group of another stream",
     [] {
       // Here an FD group carries a 0x61 unit after its start code, and NH must refuse that too.
       ByteLayout b = NhGroup(std::string("\0\0\1\xFD", 4), 64);
       return b.Bytes(72, {0, 0, 0, 1, 0x61});
     },
     IsNot(kKindNH)},
    {"NH never for 264DV", [] { return NhGroup("DHAV", 64).Text(0, "264DV"); }, IsNot(kKindNH)},
    {"NH candidate with the 0x19730614 mark falls through to DH",
     [] { return DahuaDhav().U32(8192, 0x19730614); }, Is(kKindDH, kVariantST, 704, 576, 0, 1)},
    // 8: DH
    {"DH DAHUA without DHAV", [] { return DahuaDhav().Text(6, "XXXX"); }, Is(kKindDH, kVariantST, 704, 576, 0, 1)},
    {"DH sound type 9",
     [] { return DahuaDhav().Text(6, "XXXX").StartCode(3000, 0xF0).U8(3004, 9).U16(3006, 8); },
     Is(kKindDH, kVariantSH, 704, 576, 1, 1)},
    {"DH 51dc", [] { return DhGroup("51dc", "XXXX"); }, Is(kKindDH, kVariantAT, 720, 288, 0, 1)},
    {"DH 31dc", [] { return DhGroup("31dc", "MPG4"); }, Is(kKindDH, kVariantAT, 720, 576, 0, 1)},
    {"DH ?1dc", [] { return DhGroup("?1dc", "XXXX"); }, Is(kKindDH, kVariantAT, 720, 480, 0, 1)},
    {"DH group of H.264", [] { return DhGroup("31dc", "H264"); }, IsNot(kKindDH)},
    {"DH group off the 8-byte grid", [] { return DhGroup("", "").Text(1028, "31dc"); }, IsNot(kKindDH)},
    // 9: TK
    {"TK T9", [] { return TkB2(9, false); }, Is(kKindTK, kVariantT9, 704, 576, 1, 1)},
    {"TK T6 without sound", [] { return TkB2(6, true); }, Is(kKindTK, kVariantT6, 704, 576, 0, 1)},
    {"TK T7", TkTrks, Is(kKindTK, kVariantT7, 1280, 720, 1, 1)},
    // 10: TE
    {"TE 11 blocks", [] { return Te(11, 1, -1, 4); }, Is(kKindTE, kVariantTE, 352, 288, 1, 1)},
    {"TE D1 without sound", [] { return Te(12, 0, -1, -1); }, Is(kKindTE, kVariantTE, 704, 576, 0, 1)},
    {"TE other size code", [] { return Te(12, 7, -1, -1); }, Is(kKindTE, kVariantTE, 0, 0, 0, 1)},
    {"TE 10 blocks are too few", [] { return Te(10, 1, -1, -1); }, IsNot(kKindTE)},
    {"TE broken block", [] { return Te(12, 1, 6, -1); }, IsNot(kKindTE)},
    // 11: YH
    {"YH", [] { return Yh(704); }, Is(kKindYH, kVariant81, 704, 576, 1, 1)},
    {"YH too wide", [] { return Yh(720); }, IsNot(kKindYH)},
    // 12: TM
    {"TM with sound", [] { return Tm(3); }, Is(kKindTM, kVariantM4, 704, 576, 1, 1)},
    {"TM without sound", [] { return Tm(2); }, Is(kKindTM, kVariantM4, 704, 576, 0, 1)},
    {"TM unknown streams", [] { return Tm(4); }, IsNot(kKindTM)},
    // 13: JP
    {"JP", [] { return Jp(false, false, -1); }, Is(kKindJP, kVariantJ4, 640, 480, 1, 2)},
    {"JP leading header, J7", [] { return Jp(true, true, -1); }, Is(kKindJP, kVariantJ7, 640, 480, 1, 2)},
    {"JP header at 40", [] { return ByteLayout(4096).U16(40, 640).U16(42, 480).U8(47, 7).StartCode(52, 0x68); },
     Is(kKindJP, kVariantJ4, 640, 480, 0, 2)},
    {"JP broken header in the walk", [] { return Jp(false, false, 4); }, IsNot(kKindJP)},
    // 14: LM
    {"LM marked", [] { return Lm(true, true, 4096); }, Is(kKindLM, kVariantLM, 640, 360, 0, 1)},
    {"LM unmarked", [] { return Lm(false, true, 4096); }, Is(kKindLM, kVariantLM, 640, 360, 0, 1)},
    {"LM without a size", [] { return Lm(true, false, 4096); }, IsNot(kKindLM)},
    {"LM shortest", [] { return Lm(true, true, 2088); }, Is(kKindLM, kVariantLM, 640, 360, 0, 1)},
    {"LM one byte short", [] { return Lm(true, true, 2087); }, IsNot(kKindLM)},
    // 15: JV
    {"JV 4", [] { return Jv(4); }, Is(kKindJV, kVariantV8, 1280, 720, 0, 2)},
    {"JV 3", [] { return Jv(3); }, Is(kKindJV, kVariantV8, 1280, 720, 0, 2)},
    {"JV 5", [] { return Jv(5); }, IsNot(kKindJV)},
    // Results other than 1.
    {"512 bytes are too short", [] { return Hik("4MKH", 0, 0).Resize(512); }, Expect{kUnreadable}},
    {"513 bytes are tested", [] { return Hik("4MKH", 0, 0).Resize(513); }, Is(kKindHK, kVariantHM, 704, 576, 1, 1)},
    {"IBDK", [] { return ByteLayout(1024).Text(0, "IBDK"); }, Expect{kUnsupportedLayout}},
    {"DBDK", [] { return ByteLayout(1024).Text(0, "DBDK"); }, Expect{kUnsupportedLayout}},
    {"unknown", [] { return ByteLayout(1024); }, Expect{kUnknownFormat}},
};

}  // namespace

// One case of the table: recognised as its kind, or (IsNot) passed over by
// that kind's test.
class MakerLayoutTest : public ::testing::TestWithParam<Case> {};

TEST_P(MakerLayoutTest, RecognisedAsExpected) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string path = WriteLayout(dir, "case", c.build());
  SourceInfo info;
  const int result = RecogniseSource(path, info);
  // -100 comes only from IsNot and is never a RecogniseSource result. The case passes unless the
  // file is recognised as exactly that kind, so any other kind or outcome is fine.
  if (c.expect.result == -100) {
    EXPECT_FALSE(result == kRecognised && info.kind == c.expect.kind)
        << BackendCodeText(info.kind) << " " << BackendCodeText(info.variant);
    return;
  }
  ASSERT_EQ(result, c.expect.result);
  // The three other results fill no fields worth comparing.
  if (result != kRecognised) return;
  EXPECT_EQ(BackendCodeText(info.kind), BackendCodeText(c.expect.kind));
  EXPECT_EQ(BackendCodeText(info.variant), BackendCodeText(c.expect.variant));
  EXPECT_EQ(info.width, c.expect.width);
  EXPECT_EQ(info.height, c.expect.height);
  EXPECT_EQ(info.hasAudio, c.expect.hasAudio);
  EXPECT_EQ(info.streamType, c.expect.streamType);
}

// "HK 4MKH" -> "HK_4MKH": the case's name as a test name.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // The index prefix keeps names unique and in table order, so "DH ?1dc" at index 33 becomes
  // "33_DH__1dc".
  std::string name = std::to_string(info.index) + "_";
  // The char is cast to unsigned char because isalnum is undefined for negative values, such as
  // bytes above 0x7F.
  for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(MakersLayoutsInOrder, MakerLayoutTest, ::testing::ValuesIn(kCases), CaseName);

TEST(RecogniseSource, FileSizeAndTime) {
  TempDir dir;
  // 5000 bytes, to check that fileSize reports the whole file and not just the part that was read.
  const std::string path = WriteLayout(dir, "rec", Hik("4HKH", 0, 0).Resize(5000));
  const int64_t now = time(nullptr);
  SourceInfo info;
  ASSERT_EQ(RecogniseSource(path, info), kRecognised);
  EXPECT_EQ(info.fileSize, 5000u);
  // The file was written moments earlier, so its time must be within two minutes of `now`.
  EXPECT_LE(std::llabs(info.fileTime - now), 120);
}

TEST(RecogniseSource, UnreadablePaths) {
  TempDir dir;
  SourceInfo info;
  // A missing file, a directory, an empty path and a zero-byte file must all give kUnreadable.
  EXPECT_EQ(RecogniseSource(dir / "missing.dav", info), kUnreadable);
  EXPECT_EQ(RecogniseSource(dir.Path(), info), kUnreadable);
  EXPECT_EQ(RecogniseSource("", info), kUnreadable);
  EXPECT_EQ(RecogniseSource(WriteLayout(dir, "empty", ByteLayout(0)), info), kUnreadable);
}

namespace {

// The in-house library's probe as the recognition calls it; -1 when the
// library is not there. The library stays loaded, as recognition keeps it.
int32_t InHouseProbe(const std::string& path) {
  // Returns -1 as soon as the module fails to load.
  platform::ModuleHandle module = platform::LoadModule("Quorbel.dll");
  if (!module) return -1;
  // The entry takes an open file descriptor and a second argument of 0, and returns a format
  // number: 0 means refused and a positive value means the format it found.
  auto probe = reinterpret_cast<int32_t (*)(int32_t, int32_t)>(platform::ResolveEntry(module, "Quorbel_Probe"));
  int32_t format = -1;
  if (probe) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    format = probe(fd, 0);
    close(fd);
  }
  return format;
}

}  // namespace

TEST(RecogniseSource, InHouseLibraryProbesLast) {
  TempDir dir;
  const std::string own = WriteLayout(dir, "own.qz4", InHouseFormat1());
  const int32_t format = InHouseProbe(own);
  // The test cannot run without the module, and the message spells out what -1 and 0 mean.
  ASSERT_GT(format, 0) << "-1: libQuorbel.so not loaded; 0: its probes refuse the layout";

  SourceInfo info;
  ASSERT_EQ(RecogniseSource(own, info), kRecognised);
  EXPECT_EQ(BackendCodeText(info.kind), "QZ");
  // A probe result of 50 must show as variant J4, and any other positive result as TY.
  EXPECT_EQ(BackendCodeText(info.variant), format == 50 ? "J4" : "TY");
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.height, 0);
  EXPECT_FALSE(info.hasAudio);
  EXPECT_EQ(info.streamType, 1);

  // A file both a maker's test and the library's probe accept is the maker's.
  const std::string both = WriteLayout(dir, "both", InHouseFormat1("4HKH"));
  // The probe must still accept this file, so HK winning shows that maker tests run first, not
  // that the probe refused it.
  ASSERT_GT(InHouseProbe(both), 0);
  ASSERT_EQ(RecogniseSource(both, info), kRecognised);
  EXPECT_EQ(BackendCodeText(info.kind), "HK");
}

TEST(RecogniseSource, DamagedFilesNeverReadOutOfBounds) {
  // Every maker's mark at the start of short, truncated or random files: the
  // tests' walks meet lengths pointing anywhere. Run under AddressSanitizer.
  const std::string marks[] = {"4HKH", "IMKH", std::string("\0\0\1\xC6", 4), "YINHEBMW", "HBGK", "DAHUA",
                               "DAHU", "TRKS", "TM4K", "LEMAX.SH", "JVS\4", "IBDK"};
  TempDir dir;
  // A fixed seed makes every run build the same files, so a failing index, printed with each
  // check, can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 120; ++i) {
    // Every size is over 512, so each file is long enough to test. Every third file ranges up to
    // 70512 bytes and the rest up to 3512.
    const size_t size = 513 + next() % (i % 3 == 0 ? 70000 : 3000);
    ByteLayout b(size, 0);
    // The last le32 can reach up to 3 bytes past `size`, since Grow extends the buffer; the Resize
    // below trims it back.
    for (size_t at = 0; at < size; at += 4) b.U32(at, next());
    b.Resize(size);
    // Kinds 0 to 11 write a text mark. The other four write the GV start code, the TE magic, the
    // TK B2 code and the JP 00 00 01 68 at 12.
    const int kind = i % 16;
    if (kind < 12) b.Text(0, marks[kind]);
    if (kind == 12) b.StartCode(0, 0x89);
    if (kind == 13) b.U32(0, 0x12345678);
    if (kind == 14) b.StartCode(0, 0xB2);
    if (kind == 15) b.StartCode(12, 0x68);
    SourceInfo info;
    const int result = RecogniseSource(WriteLayout(dir, "damaged", b), info);
    // Any result but kUnreadable passes, because a readable file over 512 bytes must never be
    // reported unreadable.
    EXPECT_TRUE(result == kRecognised || result == kUnknownFormat || result == kUnsupportedLayout) << i;
  }
}

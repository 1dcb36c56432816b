/*
 * Holds the fifteen makers' byte-pattern tests of source recognition and the bounded reader they
 * share. Each test reads headers through RecognitionSource, which clamps every read to the
 * recorded size and keeps one scan buffer that each ReadPrefix reuses, so a second ReadPrefix
 * overwrites what the first returned. Tests fill SourceInfo's kind, variant, stream type, picture
 * size and sound flag, some by walking a chain of block headers and some by handing a prefix to
 * the MPEG-4 size scan through ScanInto. A test that returns false may still have written fields.
 */
#include "converter/backends/MakerLayouts.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "converter/backends/Mpeg4SizeScan.h"
#include "platform/ByteOrder.h"

namespace trelvix {

// An offset at or past the end reads nothing; otherwise the length is cut to what remains, e.g.
// size 100, offset 90, length 40 asks the file for 10 bytes.
size_t RecognitionSource::Read(uint64_t offset, uint8_t* buffer, size_t length) const {
  if (offset >= size_) return 0;
  return file_.ReadAt(offset, buffer, size_t(std::min<uint64_t>(length, size_ - offset)));
}

// A short read, including one cut at the file's end, counts as failure, so header checks never
// look at bytes that were not read.
bool RecognitionSource::ReadExact(uint64_t offset, uint8_t* buffer, size_t length) const {
  return Read(offset, buffer, length) == length;
}

// The buffer only grows, so a later, smaller prefix reuses it; the returned pointer stays valid
// until the next ReadPrefix. length can be below wanted when the file read comes up short.
const uint8_t* RecognitionSource::ReadPrefix(size_t limit, size_t& length) {
  const size_t wanted = size_t(std::min<uint64_t>(size_, limit));
  if (scan_.size() < wanted) scan_.resize(wanted);
  length = Read(0, scan_.data(), wanted);
  return scan_.data();
}

namespace {

using bytes::IsTag;
using bytes::U16LE;
using bytes::U32BE;
using bytes::U32LE;

// Compares four bytes at p; the caller must have at least four readable bytes there.
bool IsStartCode(const uint8_t* p, uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

// A 32-bit size field of a header as a picture size: values that do not fit
// a non-negative int become 0 ("not given").
int32_t SizeField(uint32_t value) { return value > uint32_t(INT32_MAX) ? 0 : int32_t(value); }

// Seeds the scan with the current values, so whatever the scan does not find is kept and the copy
// back changes only what it found.
void ScanInto(const uint8_t* data, size_t length, bool soundRule, SourceInfo& info) {
  Mpeg4ScanResult r{info.width, info.height, info.hasAudio, info.variant};
  ScanMpeg4Size(data, length, soundRule, r);
  info.width = r.width;
  info.height = r.height;
  info.hasAudio = r.hasAudio;
  info.variant = r.variant;
}

// --- 1: HK --------------------------------------------------------------
bool TestHK(RecognitionSource& s, SourceInfo& info) {
  uint8_t h[40];
  if (!s.ReadExact(0, h, sizeof h)) return false;
  // Three four-byte tags pick the variant: 4MKH gives stream type 1, the other two stream type 2;
  // h[16] equal to 1 means no sound except under IMKH, which uses the word at 12 instead.
  const bool hkh4 = IsTag(h, "4HKH"), mkh4 = IsTag(h, "4MKH"), imkh = IsTag(h, "IMKH");
  if (!hkh4 && !mkh4 && !imkh) return false;
  info.kind = kKindHK;
  info.width = U16LE(h + 28);
  info.height = U16LE(h + 30);
  info.hasAudio = h[16] != 1;
  if (mkh4) {
    info.streamType = 1;
    info.variant = kVariantHM;
  } else if (imkh) {
    info.streamType = 2;
    info.variant = kVariantHN;
    info.hasAudio = U32LE(h + 12) != 0;
  } else {
    info.streamType = 2;
    info.variant = kVariantHC;
  }
  return true;
}

// --- 2: HE --------------------------------------------------------------
bool TestHE(RecognitionSource& s, SourceInfo& info) {
  uint8_t h[19];
  // The 0xC6 start code opens every HE file; the tag at 4 then separates the MPG4 header, which
  // carries size and sound directly, from the packet layout walked below.
  if (!s.ReadExact(0, h, sizeof h) || !IsStartCode(h, 0xC6)) return false;
  info.kind = kKindHE;
  if (IsTag(h + 4, "MPG4")) {
    info.hasAudio = h[8] != 0;
    info.width = U16LE(h + 15);
    info.height = U16LE(h + 17);
    info.streamType = 1;
    info.variant = kVariantH4;
    return true;
  }
  info.streamType = 2;
  info.width = info.height = 0;
  info.hasAudio = false;
  info.variant = kVariantCF;
  constexpr size_t kPacketHeader = 40, kVideoProbe = 128;
  constexpr uint8_t kSoundPacket = 8, kVideoPacket = 1;
  uint8_t packet[kPacketHeader], video[kVideoProbe];
  // The walk starts after a 12-byte lead; each packet is a 40-byte header with a 0xC7 start code,
  // its type at byte 8 and its payload length at 19.
  uint64_t position = 12;
  for (int n = 0; n < 100; ++n) {
    // A missing first packet rejects the file; a failure later just ends the walk with what was
    // found.
    if (!s.ReadExact(position, packet, kPacketHeader) || !IsStartCode(packet, 0xC7)) {
      if (n == 0) return false;
      break;
    }
    const uint32_t payload = U32LE(packet + 19);
    if (packet[8] == kSoundPacket) {
      info.hasAudio = true;
    } else if (packet[8] == kVideoPacket) {
      // Only up to 128 bytes of a video payload are scanned, with the sound rule off; a short read
      // passes its real length.
      ScanInto(video, s.Read(position + kPacketHeader, video, kVideoProbe), false, info);
    }
    // The walk stops once both sound and a width are known, otherwise after at most 100 packets.
    if (info.hasAudio && info.width) break;
    position += kPacketHeader + payload;
  }
  // A packet layout in which no rectangular video object layer was parsed is not HE.
  return info.width != 0 && info.height != 0;
}

// --- 3: GV --------------------------------------------------------------
bool IsGvVideoStart(const uint8_t* c) { return IsStartCode(c, 0xB0) || IsStartCode(c, 0xB6); }

bool TestGV(RecognitionSource& s, SourceInfo& info) {
  uint8_t h[24], code[4];
  uint64_t position = 0;
  bool matched = false;
  for (int n = 0; n < 50; ++n) {
    // Headers are 16 bytes with a 0x89 start code and a 16-bit length at 4; the first such header
    // claims the file and sets the G6 defaults, once only.
    if (!s.ReadExact(position, h, 16) || !IsStartCode(h, 0x89)) break;
    if (!matched) {
      info.width = info.height = 0;
      info.streamType = 1;
      info.hasAudio = true;
      info.variant = kVariantG6;
      matched = true;
    }
    // The four bytes after a header decide: a 0xB0 or 0xB6 start code means GX, a 0xB3 one means
    // G6 at 352 by 288.
    const bool haveCode = s.ReadExact(position + 16, code, 4);
    if (haveCode && IsGvVideoStart(code)) {
      info.variant = kVariantGX;
      break;
    }
    if (haveCode && IsStartCode(code, 0xB3)) {
      info.width = 352;
      info.height = 288;
      info.variant = kVariantG6;
      break;
    }
    // Otherwise the next header lies 16 bytes plus the length field further on; at most 50 headers
    // are looked at.
    position += 16 + U16LE(h + 4);
  }
  if (!matched) return false;
  info.kind = kKindGV;
  if (info.variant == kVariantG6) {
    // The same recorder family also writes 24-byte headers; video found
    // behind those means the file is not of this layout after all.
    position = 0;
    // On a match this returns false with kind already set to GV and the variant GX, so the caller
    // sees a failed test with fields written.
    for (int n = 0; n < 50; ++n) {
      if (!s.ReadExact(position, h, 24) || !IsStartCode(h, 0x89)) break;
      if (s.ReadExact(position + 24, code, 4) && IsGvVideoStart(code)) {
        info.variant = kVariantGX;
        return false;
      }
      position += 16 + U16LE(h + 4);  // header, code, then length - 12
    }
  }
  return true;
}

// --- 4: HB --------------------------------------------------------------
int32_t HbSize(uint32_t field) {
  // An odd size has 101 taken off, never going below 0: 353 gives 252 and 101 gives 0, while an
  // even 704 passes unchanged.
  int32_t v = SizeField(field);
  if (v & 1) v = std::max(0, v - 101);
  return v;
}

bool TestHB(RecognitionSource& s, SourceInfo& info) {
  uint8_t h[64];
  if (!s.ReadExact(0, h, sizeof h)) return false;
  if (std::memcmp(h, "YINHEBMW", 8) == 0 || std::memcmp(h, "HBGKBMW", 7) == 0) {
    info.kind = kKindHB;
    // The bytes "264" and a zero at 12 give stream type 2, anything else 1.
    info.streamType = std::memcmp(h + 12, "264\0", 4) == 0 ? 2 : 1;
    info.hasAudio = true;
    info.width = HbSize(U32LE(h + 24));
    info.height = HbSize(U32LE(h + 28));
    info.variant = kVariantHB;
    return true;
  }
  // Files of 32772 bytes or fewer are rejected before the eight bytes at 32764 are read.
  if (s.Size() <= 32772) return false;
  // Candidates start with the HBGK tag, repeat their first 16 bytes at 32, or have a first word
  // whose low 28 bits equal 0x8000.
  const bool candidate =
      IsTag(h, "HBGK") || std::memcmp(h, h + 32, 16) == 0 || (U32LE(h) & 0x0FFFFFFFu) == 0x8000;
  if (!candidate) return false;
  uint8_t xy[8];
  if (!s.ReadExact(32764, xy, sizeof xy)) return false;
  // The word at 32764 must be zero and the word after it non-zero.
  if (U32LE(xy) != 0 || U32LE(xy + 4) == 0) return false;
  info.kind = kKindHB;
  info.streamType = 2;
  info.hasAudio = true;
  info.width = info.height = 0;
  info.variant = kVariant7K;
  return true;
}

// --- 5, 6: HS -----------------------------------------------------------
bool TestHSWrapped(RecognitionSource& s, SourceInfo& info) {
  uint8_t lead[48], h[40];
  // The wrapped layout starts with a 32-bit 1 and carries a 40-byte header at 48 whose size and
  // sound bytes sit where TestHK reads them.
  if (!s.ReadExact(0, lead, sizeof lead) || U32LE(lead) != 1) return false;
  if (!s.ReadExact(48, h, sizeof h)) return false;
  if (IsTag(h, "4MKH")) {
    info.streamType = 1;
  } else if (IsTag(h, "4HKH")) {
    info.streamType = 2;
  } else {
    return false;
  }
  info.kind = kKindHS;
  info.width = U16LE(h + 28);
  info.height = U16LE(h + 30);
  info.hasAudio = h[16] != 1;
  info.variant = kVariantOH;
  return true;
}

bool TestHSNumbered(RecognitionSource& s, SourceInfo& info) {
  static const uint8_t kMagic[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t h[40];
  // The numbered layout needs the eight-byte sequence at the start and 16000 in the word at 24.
  if (!s.ReadExact(0, h, sizeof h) || std::memcmp(h, kMagic, 8) != 0 || U32LE(h + 24) != 16000) return false;
  info.kind = kKindHS;
  info.width = U16LE(h + 28);
  info.height = U16LE(h + 30);
  info.hasAudio = h[16] != 1;
  info.streamType = 2;
  info.variant = kVariantTH;
  return true;
}

// --- 7: NH --------------------------------------------------------------
bool IsNhGroup(const uint8_t* p) {
  if (IsTag(p, "DHAV")) return true;
  if (p[0] != 0 || p[1] != 0 || p[2] != 1) return false;
  return p[3] == 0xF5 || p[3] == 0xFA || p[3] == 0xFB || p[3] == 0xFC || p[3] == 0xFD;
}

bool IsStreamStart(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1; }

bool TestNH(RecognitionSource& s, SourceInfo& info) {
  size_t n = 0;
  const uint8_t* buf = s.ReadPrefix(69632, n);
  // Fewer than 10 bytes, or a "264DV" lead, reject the file at once.
  if (n < 10 || std::memcmp(buf, "264DV", 5) == 0) return false;
  if (std::memcmp(buf, "DAHUA", 5) == 0 && IsTag(buf + 6, "DHAV")) {
    info.streamType = 2;
  } else {
    size_t p = 0;
    bool found = false;
    // Group markers are looked for on 4-byte boundaries only, and only where 32 bytes remain, so
    // the checks at p + 20 stay inside the read data.
    for (; p + 32 <= n; p += 4) {
      if (IsNhGroup(buf + p)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    // Streams of these two layouts belong to another library.
    if (IsStartCode(buf + p, 0xFC) && IsStreamStart(buf + p + 16) && buf[p + 20] == 0x67) return false;
    if (IsStartCode(buf + p, 0xFD) && IsStreamStart(buf + p + 8) && buf[p + 12] == 0x61) return false;
    info.streamType = 1;
  }
  info.width = info.height = 0;
  // Sizes are cleared first so only a video object layer in the prefix gives one; the sound rule
  // may set hasAudio and an ST or SH variant, which the next lines replace with NH.
  ScanInto(buf, n, true, info);
  info.kind = kKindNH;
  info.variant = kVariantNH;
  // The n >= 8196 test makes sure the word at 8192 was read.
  if (n >= 8196 && U32LE(buf + 8192) == 0x19730614) return false;  // a layout the in-house library reads
  return true;
}

// --- 8: DH --------------------------------------------------------------
bool TestDH(RecognitionSource& s, SourceInfo& info) {
  uint8_t h[40];
  // variant is cleared so that the check after the branches passes only when this test set ST or
  // AT; the 0x12345678 lead is turned down here and handled by TestTE.
  info.variant = 0;
  if (!s.ReadExact(0, h, sizeof h)) return false;
  if (IsTag(h, "DAHU")) {
    info.hasAudio = false;
    info.width = info.height = 0;
    info.variant = kVariantST;
  } else if (U32LE(h) == 0x12345678) {
    return false;
  } else {
    size_t n = 0;
    const uint8_t* buf = s.ReadPrefix(131072, n);
    // Steps 8 bytes at a time through up to 131072 bytes for a 51dc, 31dc or ?1dc tag not followed
    // by H264; the tag picks the height, 288, 576 or 480, at a width of 720.
    for (size_t p = 0; p + 32 <= n; p += 8) {
      const uint8_t* g = buf + p;
      const bool c51 = IsTag(g, "51dc"), c31 = IsTag(g, "31dc"), cq1 = IsTag(g, "?1dc");
      if (!(c51 || c31 || cq1) || IsTag(g + 4, "H264")) continue;
      info.hasAudio = false;
      info.variant = kVariantAT;
      info.width = 720;
      info.height = c51 ? 288 : c31 ? 576 : 480;
      break;
    }
  }
  if (info.variant != kVariantST && info.variant != kVariantAT) return false;
  // Kept because ScanInto's sound rule can change variant to ST or SH.
  const BackendVariant layout = info.variant;
  size_t n = 0;
  // A video object layer found in the 262144-byte prefix replaces the fixed AT size.
  const uint8_t* buf = s.ReadPrefix(262144, n);
  ScanInto(buf, n, true, info);
  // The sound markers name the sound of a DAHUA-headed recording; a recording
  // without that header stays AT, or its open (which needs the header for
  // every other variant) would refuse it.
  if (layout == kVariantAT) info.variant = kVariantAT;
  info.kind = kKindDH;
  info.streamType = 1;
  return true;
}

// --- 9: TK --------------------------------------------------------------
bool TestTK(RecognitionSource& s, SourceInfo& info) {
  uint8_t h[22];
  if (!s.ReadExact(0, h, sizeof h)) return false;
  if (IsStartCode(h, 0xB2)) {
    info.kind = kKindTK;
    // Sound is present when bit 14 of the word at 12 is clear; a 16-bit 9 at offset 6 gives T9,
    // anything else T6.
    info.hasAudio = ((U32LE(h + 12) >> 14) & 1) == 0;
    info.width = U16LE(h + 14);
    info.height = U16LE(h + 16);
    info.streamType = 1;
    info.variant = U16LE(h + 6) == 9 ? kVariantT9 : kVariantT6;
    return true;
  }
  if (!IsTag(h, "TRKS")) return false;
  uint8_t t[92];
  if (!s.ReadExact(0, t, sizeof t)) return false;
  // Both sizes share one big-endian word at 83: bits 16 to 28 give the width, bits 2 to 14 the
  // height, e.g. 0x01600480 gives 352 by 288.
  const uint32_t v = U32BE(t + 83);
  info.kind = kKindTK;
  info.width = int32_t((v >> 16) & 0x1FFF);
  info.height = int32_t((v >> 2) & 0x1FFF);
  info.streamType = 1;
  info.hasAudio = true;
  info.variant = kVariantT7;
  return true;
}

// --- 10: TE -------------------------------------------------------------
bool TestTE(RecognitionSource& s, SourceInfo& info) {
  constexpr uint32_t kMagic = 0x12345678;
  constexpr size_t kHeader = 16;
  uint8_t h[kHeader];
  if (!s.ReadExact(0, h, kHeader) || U32LE(h) != kMagic) return false;
  info.streamType = 1;
  info.hasAudio = false;
  // Byte 5 picks the size: 1 gives 352 by 288, 0 gives 704 by 576, anything else 0 by 0.
  info.width = h[5] == 1 ? 352 : h[5] == 0 ? 704 : 0;
  info.height = h[5] == 1 ? 288 : h[5] == 0 ? 576 : 0;
  uint64_t position = 0;
  // Ten chained blocks must all be present, the first reusing the header just read; each has the
  // magic and two lengths at 8 and 12, and a non-zero first length sets hasAudio.
  for (int block = 0; block < 10; ++block) {
    if (block > 0 && (!s.ReadExact(position, h, kHeader) || U32LE(h) != kMagic)) return false;
    if (U32LE(h + 8) != 0) info.hasAudio = true;
    const uint64_t next = position + kHeader + uint64_t(U32LE(h + 8)) + U32LE(h + 12);
    // The check also runs after the tenth block, so a file must hold room for an eleventh header.
    if (next + kHeader > s.Size()) return false;  // the next block would reach the end of the file
    position = next;
  }
  info.kind = kKindTE;
  info.variant = kVariantTE;
  return true;
}

// --- 11: YH -------------------------------------------------------------
bool TestYH(RecognitionSource& s, SourceInfo& info) {
  uint8_t h[64];
  if (!s.ReadExact(0, h, sizeof h)) return false;
  // Start codes at 0, 14 and 32 are required, with the words at 48 and 56 no larger than 30 and
  // 704.
  if (!IsStartCode(h, 0xBA) || !IsStartCode(h + 14, 0xBB) || !IsStartCode(h + 32, 0xBE)) return false;
  if (U32LE(h + 48) > 30 || U32LE(h + 56) > 704) return false;
  info.kind = kKindYH;
  info.width = int32_t(U32LE(h + 56));
  info.height = SizeField(U32LE(h + 60));
  // Sound only when the word at 52 is exactly 2.
  info.hasAudio = U32LE(h + 52) == 2;
  info.streamType = 1;
  info.variant = kVariant81;
  return true;
}

// --- 12: TM -------------------------------------------------------------
bool TestTM(RecognitionSource& s, SourceInfo& info) {
  uint8_t h[160];
  if (!s.ReadExact(0, h, sizeof h) || !IsTag(h, "TM4K")) return false;
  // The word at 12 decides sound: 1 or 3 with sound, 2 without, any other value rejects the file.
  const uint32_t streams = U32LE(h + 12);
  if (streams == 1 || streams == 3) {
    info.hasAudio = true;
  } else if (streams == 2) {
    info.hasAudio = false;
  } else {
    return false;
  }
  info.kind = kKindTM;
  info.width = SizeField(U32LE(h + 68));
  info.height = SizeField(U32LE(h + 72));
  info.streamType = 1;
  info.variant = kVariantM4;
  return true;
}

// --- 13: JP -------------------------------------------------------------
bool TestJP(RecognitionSource& s, SourceInfo& info) {
  constexpr size_t kLead = 21, kHeader = 32;
  uint8_t lead[kLead], h[kHeader];
  if (!s.ReadExact(0, lead, kLead)) return false;
  // A 16-bit 0x3456 at 18 means a 21-byte lead before the first header; when no header is found
  // there, offset 40 is tried.
  uint64_t position = U16LE(lead + 18) == 0x3456 ? kLead : 0;
  if (!s.ReadExact(position, h, kHeader) || !IsStartCode(h + 12, 0x68)) {
    position = 40;
    if (!s.ReadExact(position, h, kHeader) || !IsStartCode(h + 12, 0x68)) return false;
  }
  info.variant = kVariantJ4;
  info.width = info.height = 0;
  info.hasAudio = false;
  // Walks up to ten 32-byte headers with a 0x68 start code at 12; byte 7 equal to 7 or 0x17 marks
  // a header carrying width and height, any other value sets sound.
  for (int n = 0; n < 10; ++n) {
    if (n > 0 && (!s.ReadExact(position, h, kHeader) || !IsStartCode(h + 12, 0x68))) return false;
    if (h[7] == 7 || h[7] == 0x17) {
      info.width = U16LE(h);
      info.height = U16LE(h + 2);
    } else {
      info.hasAudio = true;
    }
    // A 0x201 at 16 in any header makes the variant J7 for the rest of the walk.
    if (U16LE(h + 16) == 0x201) info.variant = kVariantJ7;
    // The next header follows this one's two lengths, the 16-bit one at 4 and the 32-bit one at
    // 28; unlike TestTE, reaching the end only ends the walk.
    const uint64_t next = position + kHeader + U16LE(h + 4) + uint64_t(U32LE(h + 28));
    if (next + kHeader > s.Size()) break;  // the next header would reach the end: the walk is done
    position = next;
  }
  info.kind = kKindJP;
  info.streamType = 2;
  return true;
}

// --- 14: LM -------------------------------------------------------------
bool TestLM(RecognitionSource& s, SourceInfo& info) {
  // The file must reach 2088 bytes so the 40-byte chunk at 2048 can be read.
  if (s.Size() < 2088) return false;
  uint8_t h[40], chunk[40];
  if (!s.ReadExact(0, h, sizeof h) || !s.ReadExact(2048, chunk, sizeof chunk)) return false;
  const bool marked = std::memcmp(h, "LEMAX.SH", 8) == 0;
  if (!IsTag(chunk, "00dc")) return false;
  // Without the LEMAX.SH lead the chunk needs a length word of 28 and a 0xB0 start code behind it.
  if (!marked && (U32LE(chunk + 4) != 28 || !IsStartCode(chunk + 8, 0xB0))) return false;
  info.width = info.height = 0;
  ScanInto(chunk, sizeof chunk, false, info);
  info.kind = kKindLM;
  info.variant = kVariantLM;
  info.hasAudio = false;
  info.streamType = 1;
  // Recognised only when the 40-byte chunk yields a rectangular video object layer with a non-zero
  // width.
  return info.width != 0;
}

// --- 15: JV -------------------------------------------------------------
bool TestJV(RecognitionSource& s, SourceInfo& info) {
  uint8_t h[16];
  // Needs "JVS" and a fourth byte of 3 or 4.
  if (!s.ReadExact(0, h, sizeof h) || std::memcmp(h, "JVS", 3) != 0 || (h[3] != 4 && h[3] != 3)) return false;
  info.kind = kKindJV;
  info.width = SizeField(U32LE(h + 4));
  info.height = SizeField(U32LE(h + 8));
  info.hasAudio = false;
  info.streamType = 2;
  info.variant = kVariantV8;
  return true;
}

}  // namespace

// The two HS entries share a name, so a diagnostic name alone does not tell which HS layout
// matched.
const NamedLayoutTest kMakerLayoutTests[15] = {
    {"HK", TestHK}, {"HE", TestHE}, {"GV", TestGV}, {"HB", TestHB}, {"HS", TestHSWrapped},
    {"HS", TestHSNumbered}, {"NH", TestNH}, {"DH", TestDH}, {"TK", TestTK}, {"TE", TestTE},
    {"YH", TestYH}, {"TM", TestTM}, {"JP", TestJP}, {"LM", TestLM}, {"JV", TestJV},
};

}  // namespace trelvix

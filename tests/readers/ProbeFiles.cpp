// Minimal files for the probe-order tests: each FormatId's signature and its near miss.
#include "tests/readers/ProbeFiles.h"

#include "player/readers/ProbeOrder.h"

namespace probetest {

// An id with no row gives a null row and false, and no probe runs. Otherwise the row's own probe
// reads from source and its answer comes back unchanged, so a test can check a single format
// without the probe order.
bool RunProbe(int32_t formatId, quorbel::ProbeSource& source) {
  const quorbel::FormatRow* row = quorbel::FindFormat(formatId);
  return row && row->probe(source);
}

using namespace std::literals;
using namespace quorbel;

namespace {

// These 16-byte identifiers are only written into buffers. AsfFile places the first three at its
// header start and at its stream object, and case 21 places kFormat21Id at offset 0.
constexpr std::string_view kAsfHeader = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv;
constexpr std::string_view kAsfStreamProperties = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv;
constexpr std::string_view kAsfVideoMedia = "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
constexpr std::string_view kFormat21Id = "\x11\xD2\xD3\xAB\xBA\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv;

// These are video payloads for ProgramStream. Case 37 wraps Mpeg4Video and its near miss swaps in
// Mpeg2Video, so the container stays byte-for-byte the same apart from the payload and length
// field. Case 48 wraps H264Video.
std::vector<uint8_t> Mpeg4Video() {
  return {0, 0, 1, 0xB0, 1, 0, 0, 1, 0xB5, 0x09, 0, 0, 1, 0, 0, 0, 1, 0x20, 0x08, 0, 0, 1, 0xB6, 0x10, 0x20};
}
std::vector<uint8_t> H264Video() {
  return {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0x32, 0, 0, 0, 1, 0x65, 0x88, 0x84};
}
std::vector<uint8_t> Mpeg2Video() { return {0, 0, 1, 0xB3, 0x16, 0, 0xF0, 0, 0, 1, 0, 0, 0x0F, 0, 0, 1, 0x01, 0x22}; }

// 28-byte packets of FormatId 26: kind at 0, payload length at 8.
Bytes Format26(std::string_view thirdPayload) {
  // Each packet is a 28-byte header plus the 4-byte payload its length field declares, so packets
  // start at 0, 32 and 64. Their kinds are 0, 1 and 1. Only the third payload comes from the
  // caller, and the near miss changes just that.
  Bytes b;
  b.U8(0, 0).U32(8, 4).Put(28, "\x00\x00\x01\x00"sv);
  b.U8(32, 1).U32(40, 4).Put(60, "\x00\x00\x01\xB6"sv);
  b.U8(64, 1).U32(72, 4).Put(92, thirdPayload);
  return b;
}

// 96-byte packets of FormatId 30: payload length at 4, kind at 6.
Bytes Format30(std::string_view thirdPayload) {
  // Packets sit every 100 bytes: a 96-byte header followed by its 4-byte payload. Only the second
  // packet (i == 1) gets kind 0x20, and the third carries the caller's payload.
  Bytes b;
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = i * 100;
    b.U16(at + 4, 4).U8(at + 6, i == 1 ? 0x20 : 0).Put(at + 96, i == 2 ? thirdPayload : "\x00\x00\x01\xB6"sv);
  }
  return b;
}

// Eleven 12-byte packets of FormatId 32; the sixth may close a frame.
Bytes Format32(bool withFrameEnd) {
  // 132 bytes is eleven 12-byte packets, all zero apart from the first packet's opening bytes.
  // Offset 60 is the start of the sixth packet (5 × 12).
  Bytes b(132);
  b.Put(0, "\xFF\xFF\x00\x00"sv);
  if (withFrameEnd) b.Put(60, "\x00\x00\x01\x00"sv);
  return b;
}

// H.264 in 32-byte blocks: a parameter set, then `slices` slice blocks.
Bytes Format54(int slices) {
  // The parameter set is at block 0, and slice i starts at 32 × i. The case passes with 11 slices
  // and its near miss uses 10, so the slice count alone separates the two.
  Bytes b;
  b.Put(0, "\x00\x00\x00\x01\x67"sv);
  for (int i = 1; i <= slices; ++i) b.Put(size_t(i) * 32, "\x00\x00\x00\x01\x41"sv);
  // Put only grows the buffer to the end of the last marker. With 11 slices that is 11 × 32 + 5 =
  // 357 bytes, so the buffer is padded to 12 × 32 = 384 to make the last block a full 32 bytes.
  return b.Resize(size_t(slices + 1) * 32);
}

// FormatId 56: FF FF at 10, then eight 30-byte chunk headers.
Bytes Format56(uint32_t lastMarker) {
  // The markers go at 12 + 30 × i for i = 0..7, so the eighth is at 222. The resize to 252 gives
  // that last chunk its full 30 bytes. Only the eighth marker comes from the caller.
  Bytes b;
  b.Put(10, "\xFF\xFF"sv);
  for (size_t i = 0; i < 8; ++i) b.U32(12 + 30 * i, i == 7 ? lastMarker : 0xE00001B3);
  return b.Resize(12 + 240);
}

}  // namespace

// The buffer is three 188-byte packets. Each body is filled with 0xFF first and each packet gets
// its 0x47 start byte. The table writes that follow must come after this fill, because they
// overwrite the start of packets 0, 1 and 2.
Bytes TransportStream(uint8_t firstStreamType) {
  Bytes b(3 * 188);
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 4; j < 188; ++j) b.U8(i * 188 + j, 0xFF);
    b.U8(i * 188, 0x47);
  }
  // Programme association: programme 1 is mapped on PID 0x100.
  b.Put(0, "\x47\x40\x00\x10\x00\x00\xB0\x0D\x00\x01\xC1\x00\x00\x00\x01\xE1\x00\x00\x00\x00\x00"sv);
  // Programme map on PID 0x100: two streams, the first of firstStreamType.
  b.Put(188, "\x47\x41\x00\x10\x00\x02\xB0\x17\x00\x01\xC1\x00\x00\xE1\x01\xF0\x00"sv);
  // The Put above ends at byte 16 of the second packet, so byte 17 holds the first stream's type.
  // Case 24's near miss rewrites only this byte.
  b.U8(188 + 17, firstStreamType).Put(188 + 18, "\xE1\x01\xF0\x00"sv);
  // This writes the second stream entry right after the first, then pads with zero bytes to the
  // end of the table.
  b.Put(188 + 22, "\x0F\xE1\x02\xF0\x00\x00\x00\x00\x00"sv);
  // A null packet.
  b.Put(376, "\x47\x1F\xFF\x10"sv);
  return b;
}

// A 14-byte pack header is followed by a 12-byte system header, then the video packet at 26. The
// payload starts at 40. Example: the 25-byte Mpeg4Video gives a length field of 33, ends at 65,
// and the end code brings the total to 69 bytes.
Bytes ProgramStream(const std::vector<uint8_t>& videoPayload) {
  Bytes b;
  b.Put(0, "\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8"sv);
  // A system header, then the video packet with a 5-byte PES header.
  b.Put(14, "\x00\x00\x01\xBB\x00\x06\x80\x00\x01\x04\xE1\xFF"sv);
  // The length counts the 8 bytes written at 32 plus the payload.
  b.Put(26, "\x00\x00\x01\xE0"sv).U16BE(30, uint16_t(8 + videoPayload.size()));
  b.Put(32, "\x80\x80\x05\x21\x00\x01\x00\x01"sv).Append(videoPayload);
  // The end code is placed at whatever size Append left, so it always follows the payload
  // directly.
  b.Put(b.Size(), "\x00\x00\x01\xB9"sv);
  return b;
}

// Only the four bytes at 108 depend on the caller. Case 36 passes "vids" and its near miss passes
// "auds".
Bytes AviFile(std::string_view streamType) {
  Bytes b;
  b.Put(0, "RIFF"sv).Put(8, "AVI "sv).Put(12, "LIST"sv).U32(16, 192).Put(20, "hdrl"sv);
  b.Put(24, "avih"sv).U32(28, 56);
  b.Put(88, "LIST"sv).U32(92, 116).Put(96, "strl"sv);
  b.Put(100, "strh"sv).U32(104, 56).Put(108, streamType).Put(112, "XVID"sv);
  b.Put(164, "strf"sv).U32(168, 40).U32(172, 40).U32(176, 352).U32(180, 288).Put(188, "XVID"sv);
  b.Put(212, "LIST"sv).U32(216, 4).Put(220, "movi"sv).Put(224, "idx1"sv).U32(228, 0);
  // The RIFF size is patched after every other write so that it covers the final 232-byte buffer:
  // 232 − 8 = 224.
  b.U32(4, uint32_t(b.Size() - 8));
  return b;
}

// The stream properties object starts at 30 and spans 78 bytes plus 51 type-specific bytes, 129 in
// all. The header size written at 16 is therefore 159. The type-specific data starts at 108 and
// the bitmap block at 119, which puts the codec code at 135. The file is padded to 223 bytes.
Bytes AsfFile(std::string_view codec) {
  constexpr size_t kStream = 30, kStreamSize = 78 + 51;
  Bytes b;
  b.Put(0, kAsfHeader).U64(16, kStream + kStreamSize).U32(24, 1).U8(28, 1).U8(29, 2);
  b.Put(kStream, kAsfStreamProperties).U64(kStream + 16, kStreamSize).Put(kStream + 24, kAsfVideoMedia);
  b.U32(kStream + 64, 51).U16(kStream + 72, 1);
  const size_t typeSpecific = kStream + 78;
  b.U32(typeSpecific, 352).U32(typeSpecific + 4, 288).U8(typeSpecific + 8, 2).U16(typeSpecific + 9, 40);
  const size_t bitmap = typeSpecific + 11;
  b.U32(bitmap, 40).U32(bitmap + 4, 352).U32(bitmap + 8, 288).U16(bitmap + 12, 1).U16(bitmap + 14, 24);
  b.Put(bitmap + 16, codec);
  return b.Resize(kStream + kStreamSize + 64);
}

Bytes ProgramFileWithRecording() {
  // The PE header offset 64 is stored at 60. The section table starts after the 4-byte signature,
  // the 24-byte file header and the 224-byte optional header declared at kPe + 20, which gives
  // 312. The second section header is at 352, and the test renames it there.
  constexpr size_t kPe = 64, kSections = kPe + 24 + 224, kRaw = 1024;
  Bytes b;
  b.Put(0, "MZ"sv).U32(60, kPe).Put(kPe, "PE\0\0"sv).U16(kPe + 6, 2).U16(kPe + 20, 224);
  b.Put(kSections, ".text"sv).U32(kSections + 16, 16).U32(kSections + 20, 512);
  // The section's raw data starts at 1024 and is 204 bytes long: 4 leading bytes, then the
  // 200-byte recording at 1028.
  b.Put(kSections + 40, "video"sv).U32(kSections + 56, 4 + 200).U32(kSections + 60, kRaw);
  // The recording: type 1, first frame at 100, a 14-byte '!' header.
  const size_t rec = kRaw + 4;
  b.U32(rec, 1).U32(rec + 8, 352).U32(rec + 12, 288).U32(rec + 44, 100);
  b.U8(rec + 100, '!').Put(rec + 114, "\x00\x00\x01\xB0"sv);
  return b.Resize(rec + 200);
}

const std::vector<SignatureCase>& SignatureCases() {
  // The table is built once, on the first call. Each make returns a fresh buffer, and nearMiss
  // either edits that buffer in place or replaces it wholesale. TableCoversEveryFormatIdOnce
  // expects ids 1..56 in ascending order without 33 and 42, so a new row must keep that order.
  static const std::vector<SignatureCase> cases = {
      {1, [] { return Bytes(64).U32(0, 1).U32(4, 1000).U16(8, 352).U16(10, 288).U32(20, 1000); },
       [](Bytes& b) { b.U32(20, 999); }},
      {2, [] { return Bytes(128).U32(0, 0x100).U32(28, 100).U8(100, 16).Put(107, "\x00\x00\x01\xB0"sv); },
       [](Bytes& b) { b.U8(110, 0xB5); }},
      {3, [] { return Bytes(24).Put(0, "NDPT"sv).U16BE(12, 352).U16BE(14, 288); },
       [](Bytes& b) { b.U16BE(14, 289); }},
      {4, [] { return Bytes(40).Put(0, "RT4\0"sv).U32(28, 32); }, [](Bytes& b) { b.U8(35, 1); }},
      {5, [] { return Bytes(64).U32(0, 0xCAD3B6A6).U16(16, 352).U16(18, 288).U32(24, 0xCAD3B6A6); },
       [](Bytes& b) { b.U16(18, 290); }},
      {6, [] { return Bytes(64).Put(0, "HZQZ"sv).U16(16, 352).U16(18, 288).Put(24, "HZQZ"sv); },
       [](Bytes& b) { b.U32(24, 0); }},
      {7, [] { return Bytes(40).Put(0, "BVT2"sv).Put(12, "E1.0"sv).U32(16, 0x09D709D7); },
       [](Bytes& b) { b.Put(12, "E1.1"sv); }},
      {8, [] { return Bytes(72).U32(4, 6).U32(56, 352).U32(60, 288); }, [](Bytes& b) { b.U32(60, 289); }},
      {9, [] { return Bytes(100).Put(0, "IVGT"sv).U32(80, 5).U32(84, 88).Put(88, "PFTB"sv).U32(92, 88); },
       [](Bytes& b) { b.U32(92, 89); }},
      {10, [] { return Bytes(256).Put(0, "DALI"sv).Put(4, "264D"sv); },
       [](Bytes& b) { b.Put(4, "265D"sv); }},
      {11, [] { return Bytes(40).Put(0, "\x00\x00\x01\xC6"sv).U16(15, 352).U16(17, 288); },
       [](Bytes& b) { b.U16(17, 289); }},
      {12, [] { return Bytes(256).Put(0, "BLUESKY\0"sv); }, [](Bytes& b) { b.Put(7, "!"sv); }},
      {13, [] { return Bytes(40).U32(0, 0x189).U16(16, 352).U16(18, 288); },
       [](Bytes& b) { b.U16(16, 0); }},
      {14,
       [] {
         // Markers go at 0 and at 12 + 24 × i, that is 12, 36, 60, 84 and 108. The near miss edits
         // byte 111, the last byte of the fifth packet marker.
         Bytes b(132);
         b.Put(0, "\x00\x00\x01\xC6"sv);
         for (size_t i = 0; i < 5; ++i) b.Put(12 + 24 * i, "\x00\x00\x01\xC7"sv);
         return b;
       },
       [](Bytes& b) { b.U8(111, 0xC8); }},
      {15,
       [] { return Bytes(64).Put(0, "HVXI"sv).U32(4, 32).Put(32, "\x00\x00\x01\x89"sv).Put(48, "\x00\x00\x01\xB6"sv); },
       [](Bytes& b) { b.U8(51, 0xB3); }},
      {16, [] { return Bytes(432).Put(416, "\x55\xAA\xAA\x55"sv); }, [](Bytes& b) { b.U8(419, 0x56); }},
      {17,
       [] {
         // The near miss edits byte 215, the last byte of the marker at 212, and leaves the other
         // three markers intact.
         return Bytes(256)
             .Put(100, "\x00\x00\x01\x0E"sv)
             .Put(112, "\x00\x00\x01\x00"sv)
             .Put(200, "\x00\x00\x01\x0B"sv)
             .Put(212, "\x00\x00\x01\xB6"sv);
       },
       [](Bytes& b) { b.U8(215, 0xB5); }},
      {18, [] { return Bytes(65536).Put(0, "mpxh"sv).U32(4, 0x12345678).U32(65532, 0xAA550000); },
       [](Bytes& b) { b.U32(65532, 0xAA550001); }},
      {19, [] { return Bytes(160).Put(0, "F0HG"sv).U32(16, 128).U32(128, 0x12346587); },
       [](Bytes& b) { b.U32(16, 132); }},
      {20, [] { return Bytes(640).Put(0, "\x00\x00\x01\xF0"sv).Put(4, "TCFF"sv).Put(35, "4HKH"sv); },
       [](Bytes& b) { b.Put(35, "4HKI"sv); }},
      {21, [] { return Bytes(200).Put(0, kFormat21Id).Put(104, "XVID"sv); },
       [](Bytes& b) { b.Put(104, "DIVX"sv); }},
      {22, [] { return Bytes(96).Put(84, "DVRLOW8204_2"sv); },
       [](Bytes& b) { b.Put(84, "DVRLOW8204_3"sv); }},
      {23, [] { return Bytes(156).Put(0, "Genetec Omnicast Archive v4.10"sv); },
       [](Bytes& b) { b.Put(29, "1"sv); }},
      {24, [] { return TransportStream(0x1B); }, [](Bytes& b) { b.U8(188 + 17, 0x0F); }},
      {25, [] { return Bytes(64).Put(0, "HHDV"sv).Put(16, "\x00\x00\x01\x0E"sv); },
       [](Bytes& b) { b.U8(19, 0x0C); }},
      {26, [] { return Format26("\x00\x00\x01\xB6"sv); },
       [](Bytes& b) { b = Format26("\x00\x00\x01\xB5"sv); }},
      {27, [] { return Bytes(64).Put(0, "iVS8000@huawei-3com"sv); }, [](Bytes& b) { b.Put(18, "n"sv); }},
      {28, [] { return Bytes(64).Put(0, "AVDE"sv); }, [](Bytes& b) { b.Put(3, "F"sv); }},
      {29, [] { return Bytes(160).Put(0, "FHDR"sv).U32(40, 104).Put(120, "H264"sv); },
       [](Bytes& b) { b.Put(120, "H265"sv); }},
      {30, [] { return Format30("\x00\x00\x01\xB6"sv); },
       [](Bytes& b) { b = Format30("\x00\x00\x01\xB5"sv); }},
      {31, [] { return Bytes(128).Put(0, "UNIONSOFT"sv); }, [](Bytes& b) { b.Put(8, "U"sv); }},
      {32, [] { return Format32(true); }, [](Bytes& b) { b = Format32(false); }},
      {34,
       [] {
         // The near miss changes only the value at 124, from 116 to 124.
         return Bytes(220)
             .Put(36, "HikDec"sv)
             .U32(112, 1)
             .U32(116, 1)
             .U32(120, 100)
             .U32(124, 116)
             .Put(168, "00hc"sv)
             .U32(172, 40)
             .Put(180, "4HKH"sv);
       },
       [](Bytes& b) { b.U32(124, 124); }},
      {35, [] { return Bytes(310).Put(189, "XFHK"sv).Put(214, "4HKH"sv); },
       [](Bytes& b) { b.Put(192, "L"sv); }},
      {36, [] { return AviFile("vids"); }, [](Bytes& b) { b = AviFile("auds"); }},
      {37, [] { return ProgramStream(Mpeg4Video()); },
       [](Bytes& b) { b = ProgramStream(Mpeg2Video()); }},
      {38,
       [] { return Bytes(600).U32(0, 0x12345678).Put(512, "00dcH264"sv).U32(520, 13).Put(560, "01wb"sv); },
       [](Bytes& b) { b.Put(562, "xx"sv); }},
      {39, [] { return Bytes(0x10000 + 68).U32(0, 0xC0010000); },
       [](Bytes& b) { b.Resize(0x10000 + 67); }},
      {40, [] { return Bytes(2100).Put(2048, "00db"sv).Put(2056, "\xFF\xD8\xFF\xDB"sv); },
       [](Bytes& b) { b.U8(2059, 0xE0); }},
      {41, [] { return Bytes(16).U32(0, 0xFFAAFFBB); }, [](Bytes& b) { b.U32(0, 0xFFAAFFBC); }},
      {43, [] { return Bytes(32).Put(0, "KAERH.264"sv); }, [](Bytes& b) { b.Put(8, "5"sv); }},
      {44,
       [] { return Bytes(1452).Put(14, "\xAA\xBB\xCC\xDD\xEE\xFF"sv).Put(24, "DVR\0"sv).U32(1428, 1); },
       [](Bytes& b) { b.U32(1428, 2); }},
      {45, [] { return Bytes(32).Put(4, "6x4Orx4O"sv); }, [](Bytes& b) { b.Put(11, "0"sv); }},
      {46,
       [] { return Bytes(88).Put(0, "LAUNCHDIGITAL"sv).Put(20, "H264"sv).Put(60, "\x00\x00\x01\xB3"sv); },
       [](Bytes& b) { b.U8(63, 0xB4); }},
      {47, [] { return Bytes(128).Put(0, "LVFF"sv).Put(80, "lvf video stream"sv); },
       [](Bytes& b) { b.Put(84, "audio"sv); }},
      {48, [] { return ProgramStream(H264Video()); },
       [](Bytes& b) {
         // The container and its length field stay valid; only the 7-byte video payload differs
         // from H264Video.
         b = ProgramStream({0, 0, 0, 1, 0x06, 0x05, 0x10});
       }},
      {49,
       [] { return Bytes(64).U32(0, 0xA0A46801).U32(20, 8).U32(32, 0xA0A46801).U16(36, 352).U16(38, 288); },
       [](Bytes& b) { b.U16(38, 0); }},
      {50,
       [] {
         // Both copies of the marker stay in place, and only the 16-bit value at 56 separates the
         // case from its near miss (0x0102 against 0x0103).
         return Bytes(80)
             .Put(12, "\x00\x00\x01\x68"sv)
             .U16(4, 8)
             .U16(40, 352)
             .U16(42, 288)
             .Put(52, "\x00\x00\x01\x68"sv)
             .U16(56, 0x0102);
       },
       [](Bytes& b) { b.U16(56, 0x0103); }},
      {51, [] { return Bytes(160).Put(123, "\x00\x00\x01\x0B"sv); }, [](Bytes& b) { b.U8(126, 0x0D); }},
      {52, [] { return AsfFile("M4S2"); }, [](Bytes& b) { b = AsfFile("MP43"); }},
      {53,
       [] {
         // The second marker sits at 8192 + 64 + 100 = 8356, where 100 is the value written at
         // 8192 + 12. The near miss changes that second marker by one.
         return Bytes(8192 + 64 + 100 + 64)
             .U32(8192, 0x19730614)
             .U32(8192 + 12, 100)
             .U32(8192 + 20, 2)
             .U32(8356, 0x19730614);
       },
       [](Bytes& b) { b.U32(8356, 0x19730615); }},
      {54, [] { return Format54(11); }, [](Bytes& b) { b = Format54(10); }},
      {55, [] { return Bytes(160).Put(0, ">>>>"sv).U16(14, 100).Put(100, ">>>>"sv); },
       [](Bytes& b) { b.Put(103, "="sv); }},
      {56, [] { return Format56(0xE00005BF); }, [](Bytes& b) { b = Format56(0xE00005BE); }},
  };
  // The reference points at a function-local static, so it stays valid for the rest of the run.
  return cases;
}

}  // namespace probetest

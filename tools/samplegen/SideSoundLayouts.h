#pragma once
// The record layouts of the recordings whose sound the converter reads
// itself (kinds DH, HE, JP, TE, TK with variant T6, TM): file headers,
// picture records and sound records, and whole files that interleave given
// pictures with given sound payloads (already coded: G.726, IMA ADPCM,
// G.729, mu-law or PCM as the layout carries them).
#include <cstdint>
#include <string>
#include <vector>

namespace samplegen::sidesound {

using Bytes = std::vector<uint8_t>;

// Pictures in order, and the sound payloads that follow each picture.
struct Interleave {
  std::vector<Bytes> pictures;
  std::vector<std::vector<Bytes>> soundAfter;  // empty, or one list per picture
  const std::vector<Bytes>& SoundAfter(size_t picture) const;
};

// DH: "DAHUA" header, then 00 00 01 00, 00 00 01 20 and a 10-byte stand-in
// of the object layer, pictures as 00 00 01 B6 + bytes, sound records as
// 00 00 01 F0, coding byte (9 for IMA ADPCM), 0, le16 length, data.
inline constexpr uint8_t kDhAdpcm = 9;
inline constexpr uint8_t kDhRaw = 1;
Bytes DhFileStart();
Bytes DhPicture(const Bytes& picture);
Bytes DhSoundRecord(uint8_t coding, const Bytes& data);
Bytes DhFile(const Interleave& content, uint8_t coding);

// HE version 1 ("MPG4"): 19-byte start, 18-byte records (type 8 sound; a
// picture of type 4 stands for 3 pictures, of type 32 for 2). Version 2:
// 12-byte start, 40-byte records. HeFile writes pictures of type 1.
inline constexpr uint8_t kHeSound = 8;
Bytes HeStart(int version, bool sound);
Bytes HeRecord(int version, uint8_t type, const Bytes& payload);
Bytes HeFile(int version, const Interleave& content);

// JP: optional 21- or 40-byte file header, 32-byte records (A at 4, type at
// 7, marker 00 00 01 68 at 12, B at 28). Pictures are type 7 with A + B
// bytes; sound records are type 2 with A bytes.
Bytes JpFileHeader(size_t size);  // 0, 21 or 40
Bytes JpRecord(uint8_t type, const Bytes& payload, bool picture);
Bytes JpFile(size_t fileHeader, const Interleave& content);
// The sound payloads of JP: a block of the 8-byte form (4 bytes of their
// own, then predictor, step index, 0), or the 168-byte form that keeps
// predictor and step index in bytes 0, 1, 4 and 5. `block` is a 4-byte
// header (le16 predictor, step index, 0) and codes, high nibble first.
Bytes JpAdpcmPayload(const Bytes& block);
Bytes JpAdpcm168Payload(const Bytes& block);  // block of 164 bytes

// TE: 16-byte records (magic 0x12345678, sound length at 8, picture length
// at 12), the picture, then the sound.
Bytes TeRecord(const Bytes& picture, const Bytes& sound);
Bytes TeFile(const Interleave& content);

// TK (T6): 22-byte header padded to headerLength (marker 00 00 01 B2, header
// length at 8, flags at 12, codec at 18), 20-byte records (marker
// 00 00 01 B7, le16 record length, le32 flags with bit 15 for sound).
inline constexpr uint32_t kTkCodecG726 = 0x8000;
inline constexpr uint32_t kTkCodecMulaw = 0x7;
inline constexpr uint32_t kTkNoSoundFlag = 1u << 14;
Bytes TkFileHeader(uint32_t flags, uint32_t codec, uint32_t headerLength = 64);
Bytes TkRecord(bool sound, const Bytes& payload);
Bytes TkFile(const Interleave& content, uint32_t codec, uint32_t flags = 0);

// TM: 160-byte "TM4K" header with a 28-byte sound format at 36, 16-byte
// records (magic 0x06060178, picture length at 4, le16 sound length at 12),
// the picture, then its sound.
Bytes TmFileHeader(const Bytes& format28);
Bytes TmRecord(const Bytes& picture, const Bytes& sound);
Bytes TmFile(const Bytes& format28, const Interleave& content);
// A 28-byte format record: WAVEFORMATEX of a mono format and 10 bytes more.
Bytes TmFormat(uint16_t tag, uint32_t rate, uint16_t bits);

bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace samplegen::sidesound

/*
 * Assembles the byte images of several recording layouts in memory. Each kind has a start or
 * header builder and record builders, and a File function walks the Interleave pictures in order,
 * appending each picture's sound payloads after it. Multi-byte fields are little-endian, and
 * lengths are cut to the field's width. WriteFile puts a finished image on disk.
 */
#include "tools/samplegen/SideSoundLayouts.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"

namespace samplegen::sidesound {

namespace {

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A four-byte start code: 00 00 01 and the given code.
void AppendMarker(Bytes& out, uint8_t code) { Append(out, {0, 0, 1, code}); }

}  // namespace

const std::vector<Bytes>& Interleave::SoundAfter(size_t picture) const {
  static const std::vector<Bytes> kNone;
  // soundAfter may be empty or shorter than pictures, and such pictures get no sound. The static
  // empty list keeps the returned reference valid.
  return picture < soundAfter.size() ? soundAfter[picture] : kNone;
}

Bytes DhFileStart() {
  Bytes out = {'D', 'A', 'H', 'U', 'A', 0};
  // The six-byte tag, including its zero, is padded with zeros to 16 bytes before the two start
  // codes.
  out.resize(16, 0);
  AppendMarker(out, 0x00);
  AppendMarker(out, 0x20);
  // A stand-in of the object layer's 10 bytes: no start code inside.
  Append(out, {0x08, 0xC8, 0x0D, 0x88, 0x50, 0x0B, 0x04, 0x24, 0x1C, 0x43});
  return out;
}

Bytes DhPicture(const Bytes& picture) {
  Bytes out;
  AppendMarker(out, 0xB6);
  Append(out, picture);
  return out;
}

Bytes DhSoundRecord(uint8_t coding, const Bytes& data) {
  Bytes out;
  AppendMarker(out, 0xF0);
  out.push_back(coding);
  out.push_back(0);
  out.resize(out.size() + 2);
  // The le16 length sits at bytes 6 and 7, after marker, coding byte and zero, so data over 65535
  // bytes wraps.
  bytes::PutU16LE(out.data() + 6, uint16_t(data.size()));
  Append(out, data);
  return out;
}

Bytes DhFile(const Interleave& content, uint8_t coding) {
  Bytes out = DhFileStart();
  for (size_t i = 0; i < content.pictures.size(); ++i) {
    Append(out, DhPicture(content.pictures[i]));
    for (const Bytes& sound : content.SoundAfter(i)) Append(out, DhSoundRecord(coding, sound));
  }
  return out;
}

Bytes HeStart(int version, bool sound) {
  Bytes out;
  AppendMarker(out, 0xC6);
  if (version == 1) {
    // Byte 8 flags sound, and the start is padded with zeros to 19 bytes.
    Append(out, {'M', 'P', 'G', '4', uint8_t(sound ? 1 : 0)});
    out.resize(19, 0);
  } else {
    Append(out, {'H', 'E', '0', '2'});
    out.resize(12, 0);
  }
  return out;
}

Bytes HeRecord(int version, uint8_t type, const Bytes& payload) {
  Bytes out;
  AppendMarker(out, 0xC7);
  if (version == 1) {
    // Version 1 records are 18 bytes with the type at 4 and le16 length at 14. Version 2 records
    // are 40 bytes with the type at 8 and an le32 length at 19.
    out.resize(18, 0);
    out[4] = type;
    bytes::PutU16LE(out.data() + 14, uint16_t(payload.size()));
  } else {
    out.resize(40, 0);
    out[8] = type;
    bytes::PutU32LE(out.data() + 19, uint32_t(payload.size()));
  }
  Append(out, payload);
  return out;
}

Bytes HeFile(int version, const Interleave& content) {
  bool sound = false;
  // The start flags sound when any picture has at least one payload.
  for (const auto& list : content.soundAfter) sound = sound || !list.empty();
  Bytes out = HeStart(version, sound);
  for (size_t i = 0; i < content.pictures.size(); ++i) {
    Append(out, HeRecord(version, 1, content.pictures[i]));
    for (const Bytes& payload : content.SoundAfter(i)) Append(out, HeRecord(version, kHeSound, payload));
  }
  return out;
}

Bytes JpFileHeader(size_t size) {
  // A size of 0 gives no header. Every byte is 0x11, and only the 21-byte form has 0x3456 at 18.
  Bytes out(size, 0x11);
  if (size == 21) bytes::PutU16LE(out.data() + 18, 0x3456);
  return out;
}

Bytes JpRecord(uint8_t type, const Bytes& payload, bool picture) {
  Bytes out(32, 0);
  // Pictures split their length between A and B.
  const size_t a = picture ? payload.size() / 2 : payload.size();
  bytes::PutU16LE(out.data() + 4, uint16_t(a));
  out[7] = type;
  std::memcpy(out.data() + 12, "\x00\x00\x01\x68", 4);
  bytes::PutU32LE(out.data() + 28, uint32_t(payload.size() - a));
  Append(out, payload);
  return out;
}

Bytes JpFile(size_t fileHeader, const Interleave& content) {
  Bytes out = JpFileHeader(fileHeader);
  for (size_t i = 0; i < content.pictures.size(); ++i) {
    Append(out, JpRecord(7, content.pictures[i], true));
    for (const Bytes& payload : content.SoundAfter(i)) Append(out, JpRecord(2, payload, false));
  }
  return out;
}

Bytes JpAdpcmPayload(const Bytes& block) {
  // Byte 2 is half the block size less 2. For example, a 164-byte block gives 80.
  Bytes out = {0x00, 0x01, uint8_t(block.size() / 2 - 2), 0x00};
  Append(out, block);
  return out;
}

Bytes JpAdpcm168Payload(const Bytes& block) {
  Bytes out = block;
  // Later bytes are copied from block because out has shifted. Predictor and step index are copied
  // from block, and the four filled bytes at 2, 3, 6 and 7 are constant.
  out.insert(out.begin(), 4, 0);  // 168 bytes: codes from byte 8
  out[0] = block[0];
  out[1] = block[1];
  out[2] = 0xA5;
  out[3] = 0x5A;
  out[4] = block[2];
  out[5] = block[3];
  out[6] = 0xFF;
  out[7] = 0xEE;
  return out;
}

Bytes TeRecord(const Bytes& picture, const Bytes& sound) {
  Bytes out(16, 0);
  bytes::PutU32LE(out.data(), 0x12345678);
  // Bytes 4 to 7 stay zero, and sound length comes before picture length although the picture is
  // written first.
  bytes::PutU32LE(out.data() + 8, uint32_t(sound.size()));
  bytes::PutU32LE(out.data() + 12, uint32_t(picture.size()));
  Append(out, picture);
  Append(out, sound);
  return out;
}

Bytes TeFile(const Interleave& content) {
  Bytes out;
  for (size_t i = 0; i < content.pictures.size(); ++i) {
    Bytes sound;
    // All payloads after one picture go into that picture's single record.
    for (const Bytes& payload : content.SoundAfter(i)) Append(sound, payload);
    Append(out, TeRecord(content.pictures[i], sound));
  }
  return out;
}

Bytes TkFileHeader(uint32_t flags, uint32_t codec, uint32_t headerLength) {
  // At least 22 bytes, so the codec at 18 fits, but the length field keeps the headerLength asked
  // for.
  Bytes out(headerLength < 22 ? 22 : headerLength, 0);
  std::memcpy(out.data(), "\x00\x00\x01\xB2", 4);
  bytes::PutU32LE(out.data() + 8, headerLength);
  bytes::PutU32LE(out.data() + 12, flags);
  bytes::PutU32LE(out.data() + 18, codec);
  return out;
}

Bytes TkRecord(bool sound, const Bytes& payload) {
  Bytes out(20, 0);
  std::memcpy(out.data(), "\x00\x00\x01\xB7", 4);
  // The record length counts the 20-byte header, so payloads over 65515 bytes wrap.
  bytes::PutU16LE(out.data() + 4, uint16_t(20 + payload.size()));
  bytes::PutU32LE(out.data() + 6, sound ? 1u << 15 : 0x1u);
  Append(out, payload);
  return out;
}

Bytes TkFile(const Interleave& content, uint32_t codec, uint32_t flags) {
  Bytes out = TkFileHeader(flags, codec);
  for (size_t i = 0; i < content.pictures.size(); ++i) {
    Append(out, TkRecord(false, content.pictures[i]));
    for (const Bytes& payload : content.SoundAfter(i)) Append(out, TkRecord(true, payload));
  }
  return out;
}

Bytes TmFormat(uint16_t tag, uint32_t rate, uint16_t bits) {
  Bytes out(28, 0);
  bytes::PutU16LE(out.data(), tag);
  bytes::PutU16LE(out.data() + 2, 1);
  bytes::PutU32LE(out.data() + 4, rate);
  // Mono, so byte rate is rate * bits / 8 and block align is bits / 8. For example, 8000 Hz and 16
  // bits give 16000 and 2. The 10 at 16 counts the bytes after the first 18.
  bytes::PutU32LE(out.data() + 8, rate * (bits / 8));
  bytes::PutU16LE(out.data() + 12, uint16_t(bits / 8));
  bytes::PutU16LE(out.data() + 14, bits);
  bytes::PutU16LE(out.data() + 16, 10);
  return out;
}

Bytes TmFileHeader(const Bytes& format28) {
  Bytes out(160, 0);
  std::memcpy(out.data(), "TM4K", 4);
  bytes::PutU32LE(out.data() + 12, 1);
  // At most 28 bytes are copied, and a shorter format leaves zeros.
  std::memcpy(out.data() + 36, format28.data(), std::min<size_t>(format28.size(), 28));
  return out;
}

Bytes TmRecord(const Bytes& picture, const Bytes& sound) {
  Bytes out(16, 0);
  bytes::PutU32LE(out.data(), 0x06060178);
  bytes::PutU32LE(out.data() + 4, uint32_t(picture.size()));
  bytes::PutU16LE(out.data() + 12, uint16_t(sound.size()));
  Append(out, picture);
  Append(out, sound);
  return out;
}

Bytes TmFile(const Bytes& format28, const Interleave& content) {
  Bytes out = TmFileHeader(format28);
  for (size_t i = 0; i < content.pictures.size(); ++i) {
    Bytes sound;
    for (const Bytes& payload : content.SoundAfter(i)) Append(sound, payload);
    Append(out, TmRecord(content.pictures[i], sound));
  }
  return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty image counts as written. The fclose result is checked too, since buffered data is
  // written there.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace samplegen::sidesound

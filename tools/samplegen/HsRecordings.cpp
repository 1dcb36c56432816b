/*
 * Builds a sample HS recording. WriteHsRecording encodes the video, and optionally an MP2 tone,
 * then hands both to Units. Units turns every picture and sound packet into stream bytes through
 * StreamBytes: bare bytes for an elementary stream, or a pack header plus PES packets for a
 * program stream. It then groups them into typed units, which OhFile or ThFile lay out as one byte
 * buffer. That buffer is written in a single call, and a failed write removes the file.
 */
#include "tools/samplegen/HsRecordings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "platform/ByteOrder.h"
#include "tools/samplegen/ToneEncoder.h"

namespace samplegen {
namespace {

using Bytes = std::vector<uint8_t>;
// Pictures per second. This fixes 40 ms per picture in the unit times and 3600 ticks of kClock per
// picture stamp.
constexpr int kFps = 25;
// TonePacket::pts counts samples at this rate, so sound times are divided by it.
constexpr int kSoundRate = 16000;
constexpr int64_t kClock = 90000;  // program stream time stamps
// Least sub-block size in a TH record; it grows only when a unit would otherwise need more than
// 255 sub-blocks.
constexpr size_t kSubBlock = 8192;

// One packet of the HS file.
struct Unit {
  // One of 'H' (stream header copy), 'I', 'P', 'B' (pictures) or 'A' (sound).
  char type;
  Bytes data;
  // Milliseconds; a group's time is that of its first picture.
  int64_t ms;
};

// MPEG-2 program stream pack header with the clock reference `scr` (90 kHz).
void PutPackHeader(Bytes& out, int64_t scr) {
  constexpr uint32_t kMuxRate = 25000;  // x 50 bytes/s
  // The 33-bit SCR is split 3/15/15 bits with marker bits between them. The SCR extension is zero
  // and the final 0xF8 gives no pack stuffing.
  const uint8_t h[14] = {0, 0, 1, 0xBA,
                         uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
                         uint8_t(scr >> 20),
                         uint8_t(0x04 | ((scr >> 12) & 0xF8) | ((scr >> 13) & 0x03)),
                         uint8_t(scr >> 5),
                         uint8_t(0x04 | ((scr << 3) & 0xF8)),
                         0x01,
                         uint8_t(kMuxRate >> 14),
                         uint8_t(kMuxRate >> 6),
                         uint8_t(((kMuxRate << 2) & 0xFC) | 0x03),
                         0xF8};
  out.insert(out.end(), h, h + sizeof h);
}

// `data` as PES packets of `streamId`, the first with the time stamp `pts`.
void PutPes(Bytes& out, uint8_t streamId, const Bytes& data, int64_t pts) {
  size_t at = 0;
  bool first = true;
  // A do-while loop, so empty data still yields one PES packet.
  do {
    const size_t headerData = first ? 5 : 0;
    // The 16-bit PES length counts the 3 flag bytes, the header data and the payload. For example,
    // 100000 bytes split into 65527 bytes (first packet, with PTS) and 34473 bytes.
    const size_t chunk = std::min(data.size() - at, size_t(65535 - 3 - headerData));
    const size_t length = 3 + headerData + chunk;
    const uint8_t h[9] = {0, 0, 1, streamId, uint8_t(length >> 8), uint8_t(length), 0x80,
                          uint8_t(first ? 0x80 : 0x00), uint8_t(headerData)};
    out.insert(out.end(), h, h + sizeof h);
    if (first) {
      // The 33-bit PTS goes in 5 bytes behind the '0010' prefix, with a marker bit after each
      // part.
      const uint8_t stamp[5] = {uint8_t(0x21 | ((pts >> 29) & 0x0E)), uint8_t(pts >> 22),
                                uint8_t(0x01 | ((pts >> 14) & 0xFE)), uint8_t(pts >> 7),
                                uint8_t(0x01 | ((pts << 1) & 0xFE))};
      out.insert(out.end(), stamp, stamp + sizeof stamp);
    }
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + chunk));
    at += chunk;
    first = false;
  } while (at < data.size());
}

// The bytes a picture or a sound packet takes in the stream.
Bytes StreamBytes(const HsRecordingOptions& o, uint8_t streamId, const Bytes& data, int64_t pts) {
  if (o.elementary) return data;
  Bytes out;
  // Each packet gets its own pack, with an SCR equal to its PTS.
  PutPackHeader(out, pts);
  PutPes(out, streamId, data, pts);
  return out;
}

Bytes StreamHeader(const HsRecordingOptions& o) {
  Bytes h(40, 0);
  // H.265 shares the H.264 tag.
  std::copy_n(o.codec == Codec::MPEG4 ? "4MKH" : "4HKH", 4, h.begin());
  bytes::PutU16LE(h.data() + 8, o.elementary ? 1 : 2);  // system format: elementary or program stream
  h[16] = o.sound ? 0 : 1;                              // 1: no sound
  bytes::PutU16LE(h.data() + 28, uint16_t(o.width));
  bytes::PutU16LE(h.data() + 30, uint16_t(o.height));
  return h;
}

// The pictures grouped into packets. Sound due while a group of pictures
// is being filled follows that group, so that sound never splits a group.
std::vector<Unit> Units(const HsRecordingOptions& o, const EncodedVideo& video, const std::vector<TonePacket>& sound) {
  std::vector<Unit> units, heldSound;
  Unit group{0, {}, 0};
  int grouped = 0;
  size_t nextSound = 0;
  auto flush = [&] {
    // A full group of three pictures is a 'B' unit; one or two leftover pictures make a 'P' unit.
    if (grouped > 0) units.push_back({grouped == 3 ? 'B' : 'P', std::move(group.data), group.ms});
    group = Unit{0, {}, 0};
    grouped = 0;
    for (Unit& s : heldSound) units.push_back(std::move(s));
    heldSound.clear();
  };
  for (size_t n = 0; n < video.frames.size(); ++n) {
    const EncodedFrame& f = video.frames[n];
    const int64_t ms = int64_t(n) * 1000 / kFps;
    // A key picture first closes any open group, so an 'I' unit never lands inside a group.
    if (f.key) flush();
    // Sound is due once pts/16000 <= n/25, compared by cross-multiplying to stay in integers. For
    // example, picture 1 (40 ms) takes every packet with pts <= 640.
    while (nextSound < sound.size() && sound[nextSound].pts * kFps <= int64_t(n) * kSoundRate) {
      const TonePacket& s = sound[nextSound++];
      (grouped > 0 ? heldSound : units)
          .push_back({'A', StreamBytes(o, 0xC0, s.data, kClock / 2 + s.pts * kClock / kSoundRate),
                      s.pts * 1000 / kSoundRate});
    }
    // Sound and picture stamps both start half a second (45000 ticks) in.
    const Bytes picture = StreamBytes(o, 0xE0, f.data, kClock / 2 + int64_t(n) * kClock / kFps);
    if (f.key) {
      if (o.embeddedHeaders) units.push_back({'H', StreamHeader(o), ms});
      units.push_back({'I', picture, ms});
      continue;
    }
    if (grouped == 0) group.ms = ms;
    group.data.insert(group.data.end(), picture.begin(), picture.end());
    if (++grouped == 3) flush();
  }
  // Emits a trailing partial group and any held sound.
  flush();
  return units;
}

Bytes OhFile(const HsRecordingOptions& o, const std::vector<Unit>& units) {
  // The data region opens with the stream header, so the first unit's offset is 40.
  Bytes data = StreamHeader(o);
  Bytes table;
  for (const Unit& u : units) {
    // Entry layout: type at byte 0, size at 16, offset within the data region at 20; the rest is
    // zero.
    uint8_t entry[24] = {uint8_t(u.type)};
    bytes::PutU32LE(entry + 16, uint32_t(u.data.size()));
    bytes::PutU32LE(entry + 20, uint32_t(data.size()));
    table.insert(table.end(), entry, entry + sizeof entry);
    data.insert(data.end(), u.data.begin(), u.data.end());
  }
  // File header: 1 at byte 0, start and end times in ms at 16 and 24, data region length at 36.
  // The table therefore starts at 48 plus that length.
  Bytes file(48, 0);
  bytes::PutU32LE(file.data(), 1);
  constexpr uint32_t kStartMs = 1000;
  bytes::PutU32LE(file.data() + 16, kStartMs);
  // For example, 25 frames end at 1000 + 25*40 = 2000 ms.
  bytes::PutU32LE(file.data() + 24, kStartMs + uint32_t(o.frames) * 1000 / kFps);
  bytes::PutU32LE(file.data() + 36, uint32_t(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), table.begin(), table.end());
  return file;
}

Bytes ThFile(const HsRecordingOptions& o, const std::vector<Unit>& units) {
  // The TH file header is the stream header with bytes 0..7 set to 1..8 and 16000 at byte 24.
  Bytes file = StreamHeader(o);
  for (uint8_t i = 0; i < 8; ++i) file[i] = uint8_t(i + 1);
  bytes::PutU32LE(file.data() + 24, 16000);
  for (const Unit& u : units) {
    if (u.type == 'H') {  // the stream header again, as a mark between the records
      file.insert(file.end(), u.data.begin(), u.data.end());
      continue;
    }
    // The block count must fit the single byte at record offset 16. For example, a 3000000-byte
    // unit gets blocks of 11765 bytes, which makes 255 blocks.
    const size_t block = std::max(kSubBlock, (u.data.size() + 254) / 255);
    const size_t blocks = (u.data.size() + block - 1) / block;
    uint8_t record[48] = {};
    bytes::PutU32LE(record, 1);
    // Time in 1/64 s, truncated; for example, 40 ms gives 2.
    bytes::PutU32LE(record + 8, uint32_t(u.ms * 64 / 1000));
    bytes::PutU32LE(record + 12, u.type == 'A' ? 0x1001 : 0x1000);
    record[16] = uint8_t(blocks);
    // Picture kind code; 0 for sound.
    bytes::PutU32LE(record + 24, u.type == 'I' ? 4097 : u.type == 'B' ? 4101 : u.type == 'P' ? 4099 : 0);
    file.insert(file.end(), record, record + sizeof record);
    for (size_t at = 0; at < u.data.size(); at += block) {
      const size_t length = std::min(block, u.data.size() - at);
      uint8_t sub[20] = {};
      // Each sub-block header is zero apart from the chunk length at byte 16.
      bytes::PutU32LE(sub + 16, uint32_t(length));
      file.insert(file.end(), sub, sub + sizeof sub);
      file.insert(file.end(), u.data.begin() + long(at), u.data.begin() + long(at + length));
    }
  }
  return file;
}

}  // namespace

MakerRecording WriteHsRecording(const HsRecordingOptions& o, const std::string& path) {
  MakerRecording r;
  // Any other codec is refused before anything is encoded.
  if (o.codec != Codec::H264 && o.codec != Codec::H265 && o.codec != Codec::MPEG4) {
    r.error = "HS recordings are written around H.264, H.265 or MPEG-4 Part 2 only";
    return r;
  }
  // Sound travels only as PES packets, so it needs the program stream.
  if (o.sound && o.elementary) {
    r.error = "an elementary stream has no room for sound";
    return r;
  }
  EncodeOptions e;
  e.codec = o.codec;
  e.width = o.width;
  e.height = o.height;
  e.frames = o.frames;
  e.fps = kFps;
  e.gop = o.gop;
  e.keepSources = o.keepSources;
  EncodedVideo video = EncodeVideo(e);
  if (!video.error.empty()) {
    r.error = video.error;
    return r;
  }
  EncodedTone tone;
  // Stays empty without sound, so Units makes no 'A' units.
  const std::vector<TonePacket>& sound = tone.packets;
  // The tone lasts exactly as long as the video: frames/25 seconds.
  if (o.sound && !EncodeTone("mp2", kSoundRate, double(o.frames) / kFps, tone)) {
    r.error = "cannot encode the sound";
    return r;
  }
  const std::vector<Unit> units = Units(o, video, sound);
  const Bytes out = o.layout == HsLayout::OH ? OhFile(o, units) : ThFile(o, units);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file && std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // fclose is checked too, since a failed close can lose buffered bytes; a partial file is
  // removed.
  if ((file && std::fclose(file) != 0) || !written) {
    r.error = "cannot write " + path;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return r;
  }
  // Reports the encoded picture count rather than o.frames.
  r.frames = int(video.frames.size());
  r.soundSampleRate = o.sound ? kSoundRate : 0;
  r.sources = std::move(video.sources);
  return r;
}

}  // namespace samplegen

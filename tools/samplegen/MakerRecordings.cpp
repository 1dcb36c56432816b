#include "tools/samplegen/MakerRecordings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "platform/ByteOrder.h"
#include "tools/samplegen/SideSoundCoding.h"
#include "tools/samplegen/SideSoundLayouts.h"
#include "tools/samplegen/SideSoundRecordings.h"
#include "tools/samplegen/ToneEncoder.h"

namespace samplegen {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFps = 25;

int AppendToBytes(void* opaque, uint8_t* data, int size) {
  auto* out = static_cast<Bytes*>(opaque);
  out->insert(out->end(), data, data + size);
  return size;
}

// The video (and sound) as an MPEG-2 program stream from the "vob" muxer.
std::string ProgramStream(const MakerRecordingOptions& o, const EncodedVideo& video, const EncodedTone* sound, Bytes& out) {
  AVFormatContext* muxer = nullptr;
  if (avformat_alloc_output_context2(&muxer, nullptr, "vob", nullptr) < 0) return "no vob muxer";
  constexpr int kBufferSize = 4096;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  muxer->pb = avio_alloc_context(buffer, kBufferSize, 1, &out, nullptr, &AppendToBytes, nullptr);
  AVStream* v = avformat_new_stream(muxer, nullptr);
  v->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  v->codecpar->codec_id = o.codec == Codec::H265 ? AV_CODEC_ID_HEVC
                          : o.codec == Codec::MPEG4 ? AV_CODEC_ID_MPEG4
                                                    : AV_CODEC_ID_H264;
  v->codecpar->width = o.width;
  v->codecpar->height = o.height;
  v->time_base = AVRational{1, kFps};
  AVStream* a = nullptr;
  if (sound) {
    a = avformat_new_stream(muxer, nullptr);
    avcodec_parameters_copy(a->codecpar, sound->parameters);
    a->time_base = AVRational{1, sound->sampleRate};
  }
  std::string error;
  if (avformat_write_header(muxer, nullptr) < 0) error = "the vob muxer refused the streams";
  AVPacket* packet = av_packet_alloc();
  size_t nextSound = 0;
  for (size_t n = 0; error.empty() && n < video.frames.size(); ++n) {
    // Sound up to the picture's time goes first.
    while (sound && nextSound < sound->packets.size() &&
           sound->packets[nextSound].pts * kFps <= int64_t(n) * sound->sampleRate) {
      const TonePacket& s = sound->packets[nextSound++];
      av_new_packet(packet, int(s.data.size()));
      std::copy(s.data.begin(), s.data.end(), packet->data);
      packet->stream_index = a->index;
      packet->pts = packet->dts = av_rescale_q(s.pts, AVRational{1, sound->sampleRate}, a->time_base);
      if (av_interleaved_write_frame(muxer, packet) < 0) error = "the vob muxer refused a sound packet";
    }
    const EncodedFrame& f = video.frames[n];
    av_new_packet(packet, int(f.data.size()));
    std::copy(f.data.begin(), f.data.end(), packet->data);
    packet->stream_index = v->index;
    packet->pts = packet->dts = av_rescale_q(int64_t(n), AVRational{1, kFps}, v->time_base);
    if (f.key) packet->flags |= AV_PKT_FLAG_KEY;
    if (error.empty() && av_interleaved_write_frame(muxer, packet) < 0) error = "the vob muxer refused a picture";
  }
  av_packet_free(&packet);
  if (error.empty() && av_write_trailer(muxer) < 0) error = "the vob muxer could not finish";
  avio_flush(muxer->pb);
  av_freep(&muxer->pb->buffer);
  avio_context_free(&muxer->pb);
  avformat_free_context(muxer);
  return error;
}

// Seconds packed as the packets' date word, from 2024-01-02 03:04:05.
uint32_t DhavDate(int64_t seconds) {
  const int64_t s = 5 + 4 * 60 + 3 * 3600 + seconds;
  const uint32_t sec = uint32_t(s % 60), min = uint32_t(s / 60 % 60), hour = uint32_t(s / 3600 % 24);
  const uint32_t day = uint32_t(2 + s / 86400);  // short recordings stay within the month
  return sec | (min << 6) | (hour << 12) | (day << 17) | (1u << 22) | (24u << 26);
}

void PutDhav(Bytes& out, uint8_t type, uint32_t number, int64_t ms, const Bytes& extension, const Bytes& payload) {
  const uint32_t length = uint32_t(24 + extension.size() + payload.size() + 8);
  uint8_t h[24] = {'D', 'H', 'A', 'V', type, 0, 0, 0};
  bytes::PutU32LE(h + 8, number);
  bytes::PutU32LE(h + 12, length);
  bytes::PutU32LE(h + 16, DhavDate(ms / 1000));
  bytes::PutU16LE(h + 20, uint16_t(ms));
  h[22] = uint8_t(extension.size());
  uint8_t sum = 0;
  for (int i = 0; i < 23; ++i) sum = uint8_t(sum + h[i]);
  h[23] = sum;
  out.insert(out.end(), h, h + 24);
  out.insert(out.end(), extension.begin(), extension.end());
  out.insert(out.end(), payload.begin(), payload.end());
  uint8_t trailer[8] = {'d', 'h', 'a', 'v'};
  bytes::PutU32LE(trailer + 4, length);
  out.insert(out.end(), trailer, trailer + 8);
}

void DhavPackets(const MakerRecordingOptions& o, const EncodedVideo& video, const EncodedTone* sound, Bytes& out) {
  constexpr uint8_t kKeyPicture = 0xFD, kPicture = 0xFC, kSound = 0xF0;
  // Extension records: 0x82 picture size, 0x81 codec (2 H.264, 0x0C H.265, 1 MPEG-4) and
  // rate, 0x83 sound channels, codec (0x0E A-law) and rate index (0: 8000 Hz).
  Bytes keyExtension(12, 0);
  keyExtension[0] = 0x82;
  bytes::PutU16LE(keyExtension.data() + 4, uint16_t(o.width));
  bytes::PutU16LE(keyExtension.data() + 6, uint16_t(o.height));
  keyExtension[8] = 0x81;
  keyExtension[10] = o.codec == Codec::H265 ? 0x0C : o.codec == Codec::MPEG4 ? 1 : 2;
  keyExtension[11] = kFps;
  const Bytes soundExtension = {0x83, 1, 0x0E, 0};
  size_t nextSound = 0;
  for (size_t n = 0; n < video.frames.size(); ++n) {
    const EncodedFrame& f = video.frames[n];
    const int64_t ms = int64_t(n) * 1000 / kFps;
    PutDhav(out, f.key ? kKeyPicture : kPicture, uint32_t(n + 1), ms, f.key ? keyExtension : Bytes{}, f.data);
    while (sound && nextSound < sound->packets.size() &&
           sound->packets[nextSound].pts * kFps <= int64_t(n) * sound->sampleRate) {
      const TonePacket& s = sound->packets[nextSound++];
      PutDhav(out, kSound, uint32_t(n + 1), s.pts * 1000 / sound->sampleRate, soundExtension, s.data);
    }
  }
}

// --- The other makers' layouts ---------------------------------------------
// Each writes the maker's header around the encoded frames, as much of it as
// source recognition reads (and a player needs); the rest stays zero.

Bytes Zeros(size_t n) { return Bytes(n, 0); }
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void PutStartCode(uint8_t* p, uint8_t code) {
  p[0] = p[1] = 0;
  p[2] = 1;
  p[3] = code;
}

// The sound record payload after picture n; empty when there is none.
const Bytes& SoundAfter(const MakerRecordingOptions& o, size_t n) {
  static const Bytes kNone;
  return n < o.soundAfterPicture.size() ? o.soundAfterPicture[n] : kNone;
}
bool HasSoundRecords(const MakerRecordingOptions& o) {
  return std::any_of(o.soundAfterPicture.begin(), o.soundAfterPicture.end(), [](const Bytes& b) { return !b.empty(); });
}

// The header, then the frames joined: an elementary stream.
Bytes HeaderThenStream(Bytes header, const EncodedVideo& video) {
  for (const EncodedFrame& f : video.frames) Append(header, f.data);
  return header;
}

// A payload as records of at most `longest` bytes, each after the header `put` writes.
template <typename PutRecord>
void PutSplit(Bytes& out, const Bytes& frame, size_t longest, PutRecord put) {
  for (size_t at = 0; at < frame.size(); at += longest) {
    const size_t length = std::min(longest, frame.size() - at);
    put(out, length);
    out.insert(out.end(), frame.begin() + ptrdiff_t(at), frame.begin() + ptrdiff_t(at + length));
  }
}

constexpr uint8_t kHeSound = 8;                // HE record type of sound
constexpr uint32_t kTkSoundRecord = 1u << 15;  // TK record flag of sound

// HE, variant H4: a 19-byte start (00 00 01 C6 "MPG4", the sound flag at 8,
// the picture size at 15 and 17), then 18-byte records (00 00 01 C7, type at
// 4: 1 picture, 8 sound; payload length le16 at 14) and their payloads.
Bytes HeMpg4(const MakerRecordingOptions& o, const EncodedVideo& video) {
  Bytes out = Zeros(19);
  PutStartCode(out.data(), 0xC6);
  std::copy_n("MPG4", 4, out.begin() + 4);
  out[8] = HasSoundRecords(o) ? 1 : 0;
  bytes::PutU16LE(out.data() + 15, uint16_t(o.width));
  bytes::PutU16LE(out.data() + 17, uint16_t(o.height));
  const auto record = [](uint8_t type) {
    return [type](Bytes& to, size_t length) {
      Bytes h = Zeros(18);
      PutStartCode(h.data(), 0xC7);
      h[4] = type;
      bytes::PutU16LE(h.data() + 14, uint16_t(length));
      Append(to, h);
    };
  };
  for (size_t n = 0; n < video.frames.size(); ++n) {
    PutSplit(out, video.frames[n].data, 65535, record(1));
    PutSplit(out, SoundAfter(o, n), 65535, record(kHeSound));
  }
  return out;
}

// HE, variant CF: a 12-byte file header (00 00 01 C6, no "MPG4"), then a
// record per frame (and per sound payload): a 40-byte header (00 00 01 C7,
// type at 8: 1 picture, 8 sound; frame number at 12; payload length at 19)
// and the payload.
Bytes HeCf(const MakerRecordingOptions& o, const EncodedVideo& video) {
  Bytes out = Zeros(12);
  PutStartCode(out.data(), 0xC6);
  const auto put = [&out](uint8_t type, uint32_t number, const Bytes& payload) {
    Bytes h = Zeros(40);
    PutStartCode(h.data(), 0xC7);
    h[8] = type;
    bytes::PutU32LE(h.data() + 12, number);
    bytes::PutU32LE(h.data() + 19, uint32_t(payload.size()));
    Append(out, h);
    Append(out, payload);
  };
  for (size_t n = 0; n < video.frames.size(); ++n) {
    put(1, uint32_t(n), video.frames[n].data);
    if (!SoundAfter(o, n).empty()) put(kHeSound, uint32_t(n), SoundAfter(o, n));
  }
  return out;
}

// GV: packets of a 16-byte header (00 00 01 89, payload length le16 at 4,
// 1 at 6 for sound) and up to 65535 bytes of the stream, a frame per packet
// (split where it is longer), each picture's sound in a packet after it.
// Variant G6 opens with a packet of user data and the stream's headers, so
// that the first video packet starts at the group of pictures.
void PutGvPacket(Bytes& out, size_t length) {
  Bytes h = Zeros(16);
  PutStartCode(h.data(), 0x89);
  bytes::PutU16LE(h.data() + 4, uint16_t(length));
  Append(out, h);
}
void PutGvSoundPacket(Bytes& out, size_t length) {
  PutGvPacket(out, length);
  out[out.size() - 10] = 1;
}

size_t FindStartCode(const Bytes& data, uint8_t code) {
  for (size_t i = 0; i + 4 <= data.size(); ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == code) return i;
  return data.size();
}

Bytes GvPackets(const MakerRecordingOptions& o, const EncodedVideo& video, bool g6) {
  Bytes out;
  for (size_t n = 0; n < video.frames.size(); ++n) {
    const Bytes& f = video.frames[n].data;
    if (g6 && n == 0) {
      const auto groupOfPictures = f.begin() + ptrdiff_t(FindStartCode(f, 0xB3));
      Bytes lead = {0, 0, 1, 0xB2, 'G', 'V', ' ', 'G', '6', ' ', 'r', 'e', 'c', 'o', 'r', 'd'};
      lead.insert(lead.end(), f.begin(), groupOfPictures);
      PutSplit(out, lead, 65535, &PutGvPacket);
      PutSplit(out, Bytes(groupOfPictures, f.end()), 65535, &PutGvPacket);
    } else {
      PutSplit(out, f, 65535, &PutGvPacket);
    }
    PutSplit(out, SoundAfter(o, n), 65535, &PutGvSoundPacket);
  }
  return out;
}
Bytes GvGx(const MakerRecordingOptions& o, const EncodedVideo& video) { return GvPackets(o, video, false); }
Bytes GvG6(const MakerRecordingOptions& o, const EncodedVideo& video) { return GvPackets(o, video, true); }

// HB: 64 bytes, "YINHEBMW", "264" at 12 (H.264), the picture size at 24 and
// 28, then the stream. With sound, le32 1 at 32 and the stream in records: an
// 8-byte header (le32 type: 1 picture, 2 sound; le32 length), then the data.
Bytes HbHeader(const MakerRecordingOptions& o, const EncodedVideo& video) {
  Bytes h = Zeros(64);
  std::copy_n("YINHEBMW", 8, h.begin());
  std::copy_n("264", 3, h.begin() + 12);
  bytes::PutU32LE(h.data() + 24, uint32_t(o.width));
  bytes::PutU32LE(h.data() + 28, uint32_t(o.height));
  if (!HasSoundRecords(o)) return HeaderThenStream(std::move(h), video);
  bytes::PutU32LE(h.data() + 32, 1);
  const auto put = [&h](uint32_t type, const Bytes& data) {
    uint8_t record[8];
    bytes::PutU32LE(record, type);
    bytes::PutU32LE(record + 4, uint32_t(data.size()));
    h.insert(h.end(), record, record + 8);
    Append(h, data);
  };
  for (size_t n = 0; n < video.frames.size(); ++n) {
    put(1, video.frames[n].data);
    if (!SoundAfter(o, n).empty()) put(2, SoundAfter(o, n));
  }
  return h;
}

// JP: a 32-byte header before each frame: picture size le16 at 0 and 2, the
// frame's length in two parts (le16 at 4, here 0, and le32 at 28), frame type
// at 7 (7 key picture, 0x17 other picture, 2 sound), stamp in ms at 8,
// 00 00 01 68 at 12, le16 0x201 at 16 for variant J7.
Bytes JpFrames(const MakerRecordingOptions& o, const EncodedVideo& video, bool j7) {
  Bytes out;
  const auto header = [&](uint8_t type, uint32_t stamp, uint16_t lengthA, uint32_t lengthB) {
    Bytes h = Zeros(32);
    bytes::PutU16LE(h.data(), uint16_t(o.width));
    bytes::PutU16LE(h.data() + 2, uint16_t(o.height));
    bytes::PutU16LE(h.data() + 4, lengthA);
    h[7] = type;
    bytes::PutU32LE(h.data() + 8, stamp);
    PutStartCode(h.data() + 12, 0x68);
    if (j7) bytes::PutU16LE(h.data() + 16, 0x201);
    bytes::PutU32LE(h.data() + 28, lengthB);
    Append(out, h);
  };
  for (size_t n = 0; n < video.frames.size(); ++n) {
    const uint32_t stamp = uint32_t(n * 1000 / kFps);
    header(video.frames[n].key ? 7 : 0x17, stamp, 0, uint32_t(video.frames[n].data.size()));
    Append(out, video.frames[n].data);
    if (const Bytes& sound = SoundAfter(o, n); !sound.empty()) {
      header(2, stamp, uint16_t(sound.size()), 0);
      Append(out, sound);
    }
  }
  return out;
}
Bytes JpJ7(const MakerRecordingOptions& o, const EncodedVideo& v) { return JpFrames(o, v, true); }
Bytes JpJ4(const MakerRecordingOptions& o, const EncodedVideo& v) { return JpFrames(o, v, false); }

// TK, variants T6 and T9: a 64-byte header (00 00 01 B2, the variant number
// le16 at 6 (9 for T9), the header length at 8, flags le32 at 12 whose bit
// 14 says there is no sound and whose high half is the width, the height at
// 16), then 20-byte records (00 00 01 B7, the record's length le16 at 4 with
// its header, flags le32 at 6: bit 15 for sound) and their payloads.
Bytes TkRecords(const MakerRecordingOptions& o, const EncodedVideo& video, uint16_t variant) {
  constexpr uint32_t kHeaderLength = 64, kRecordHeader = 20;
  Bytes out = Zeros(kHeaderLength);
  PutStartCode(out.data(), 0xB2);
  bytes::PutU16LE(out.data() + 6, variant);
  bytes::PutU32LE(out.data() + 8, kHeaderLength);
  if (!HasSoundRecords(o)) out[13] = 0x40;  // no sound
  bytes::PutU16LE(out.data() + 14, uint16_t(o.width));
  bytes::PutU16LE(out.data() + 16, uint16_t(o.height));
  const auto record = [](uint32_t flags) {
    return [flags](Bytes& to, size_t length) {
      Bytes h = Zeros(kRecordHeader);
      PutStartCode(h.data(), 0xB7);
      bytes::PutU16LE(h.data() + 4, uint16_t(kRecordHeader + length));
      bytes::PutU32LE(h.data() + 6, flags);
      Append(to, h);
    };
  };
  for (size_t n = 0; n < video.frames.size(); ++n) {
    PutSplit(out, video.frames[n].data, 65535 - kRecordHeader, record(1));
    PutSplit(out, SoundAfter(o, n), 65535 - kRecordHeader, record(kTkSoundRecord));
  }
  return out;
}
Bytes TkT6(const MakerRecordingOptions& o, const EncodedVideo& v) { return TkRecords(o, v, 6); }
Bytes TkT9(const MakerRecordingOptions& o, const EncodedVideo& v) { return TkRecords(o, v, 9); }

// TK, variant T7: 128 bytes, "TRKS", the picture size packed into be32 at 83
// (width in bits 16..28, height in bits 2..14).
Bytes TkT7(const MakerRecordingOptions& o, const EncodedVideo& video) {
  Bytes h = Zeros(128);
  std::copy_n("TRKS", 4, h.begin());
  bytes::PutU32BE(h.data() + 83, (uint32_t(o.width) << 16) | (uint32_t(o.height) << 2));
  return HeaderThenStream(std::move(h), video);
}

// TE: a 16-byte block header before each frame: 0x12345678, size code at 5
// (1: 352x288, 0: 704x576, 2: other), sound length at 8, picture length at
// 12; the picture, then its sound.
// Empty blocks close a short recording, so that there are at least eleven.
Bytes TeBlocks(const MakerRecordingOptions& o, const EncodedVideo& video) {
  constexpr size_t kLeastBlocks = 11;
  const uint8_t sizeCode = o.width == 352 && o.height == 288 ? 1 : o.width == 704 && o.height == 576 ? 0 : 2;
  Bytes out;
  for (size_t n = 0; n < std::max(kLeastBlocks, video.frames.size()); ++n) {
    const Bytes empty;
    const Bytes& frame = n < video.frames.size() ? video.frames[n].data : empty;
    const Bytes& sound = SoundAfter(o, n);
    Bytes h = Zeros(16);
    bytes::PutU32LE(h.data(), 0x12345678);
    h[5] = sizeCode;
    bytes::PutU32LE(h.data() + 8, uint32_t(sound.size()));
    bytes::PutU32LE(h.data() + 12, uint32_t(frame.size()));
    Append(out, h);
    Append(out, frame);
    Append(out, sound);
  }
  return out;
}

// YH: 64 bytes of program stream headers (a pack header, a system header at
// 14, a padding packet at 32 whose data holds the frame rate at 48, the sound
// code at 52 (2: sound) and the picture size at 56 and 60), then the program
// stream of the "vob" muxer.
Bytes YhProgramStream(const MakerRecordingOptions& o, const EncodedVideo& video) {
  Bytes h = Zeros(64);
  PutStartCode(h.data(), 0xBA);
  h[4] = 0x44;  // MPEG-2 pack header, all clock fields zero
  PutStartCode(h.data() + 14, 0xBB);
  bytes::PutU16BE(h.data() + 18, 12);
  PutStartCode(h.data() + 32, 0xBE);
  bytes::PutU16BE(h.data() + 36, 26);
  bytes::PutU32LE(h.data() + 48, kFps);
  bytes::PutU32LE(h.data() + 56, uint32_t(o.width));
  bytes::PutU32LE(h.data() + 60, uint32_t(o.height));
  Bytes out = h;
  const std::string error = ProgramStream(o, video, nullptr, out);
  return error.empty() ? out : Bytes{};
}

// TM: a 160-byte header ("TM4K", stream code le32 at 12 (2: video only, 3: with sound), the
// length in ms at 24, the 28-byte sound format at 36, the picture size at 68 and 72), then
// a 16-byte record per frame (0x06060178, picture length at 4, sound length le16 at 12),
// the picture and its sound.
Bytes Tm4k(const MakerRecordingOptions& o, const EncodedVideo& video) {
  Bytes out = Zeros(160);
  std::copy_n("TM4K", 4, out.begin());
  bytes::PutU32LE(out.data() + 12, HasSoundRecords(o) ? 3 : 2);
  bytes::PutU32LE(out.data() + 24, uint32_t(video.frames.size() * 1000 / kFps));
  std::copy_n(o.soundFormat.begin(), std::min<size_t>(o.soundFormat.size(), 28), out.begin() + 36);
  bytes::PutU32LE(out.data() + 68, uint32_t(o.width));
  bytes::PutU32LE(out.data() + 72, uint32_t(o.height));
  for (size_t n = 0; n < video.frames.size(); ++n) {
    const Bytes& sound = SoundAfter(o, n);
    Bytes h = Zeros(16);
    bytes::PutU32LE(h.data(), 0x06060178);
    bytes::PutU32LE(h.data() + 4, uint32_t(video.frames[n].data.size()));
    bytes::PutU16LE(h.data() + 12, uint16_t(sound.size()));
    Append(out, h);
    Append(out, video.frames[n].data);
    Append(out, sound);
  }
  return out;
}

// LM: a 2048-byte header starting "LEMAX.SH", then a chunk per frame
// ("00dc") and per sound payload ("01wb"): the tag, le32 length, the data, a
// zero byte after odd lengths.
Bytes LmChunks(const MakerRecordingOptions& o, const EncodedVideo& video) {
  Bytes out = Zeros(2048);
  std::copy_n("LEMAX.SH", 8, out.begin());
  const auto put = [&out](const char* tag, const Bytes& data) {
    Bytes h = {uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), uint8_t(tag[3]), 0, 0, 0, 0};
    bytes::PutU32LE(h.data() + 4, uint32_t(data.size()));
    Append(out, h);
    Append(out, data);
    if (data.size() % 2) out.push_back(0);
  };
  for (size_t n = 0; n < video.frames.size(); ++n) {
    put("00dc", video.frames[n].data);
    if (!SoundAfter(o, n).empty()) put("01wb", SoundAfter(o, n));
  }
  return out;
}

// JV: 16 bytes, "JVS" and 4, the picture size le32 at 4 and 8.
Bytes JvsHeader(const MakerRecordingOptions& o, const EncodedVideo& video) {
  Bytes h = Zeros(16);
  std::copy_n("JVS\4", 4, h.begin());
  bytes::PutU32LE(h.data() + 4, uint32_t(o.width));
  bytes::PutU32LE(h.data() + 8, uint32_t(o.height));
  return HeaderThenStream(std::move(h), video);
}

struct LayoutRow {
  MakerLayout layout;
  const char* name;  // KIND:VARIANT; the first row of a kind is its default
  Codec codec;       // what the layout holds (HK, NH: the default)
  Bytes (*write)(const MakerRecordingOptions&, const EncodedVideo&);  // null: HK, NH
  bool soundRecords = false;  // the writer puts soundAfterPicture into sound records
  const char* sideSound = nullptr;  // the side sound layout that `sound` codes the tone in
  // Or the coding of the sound records that the maker's library decodes
  // itself: libavcodec's encoder and the rate, a 25th of a second a record.
  const char* libraryEncoder = nullptr;
  int librarySampleRate = 0;
};

constexpr LayoutRow kLayouts[] = {
    {MakerLayout::ImkhProgramStream, "HK:HN", Codec::H264, nullptr},
    {MakerLayout::DhavPackets, "NH:NH", Codec::H264, nullptr},
    {MakerLayout::HeMpg4, "HE:H4", Codec::MPEG4, &HeMpg4, true, "he1"},
    {MakerLayout::HeCf, "HE:CF", Codec::MPEG4, &HeCf, true, "he2"},
    {MakerLayout::GvGx, "GV:GX", Codec::MPEG4, &GvGx, true, nullptr, "pcm_alaw", 8000},
    {MakerLayout::GvG6, "GV:G6", Codec::MPEG4, &GvG6, true, nullptr, "pcm_alaw", 8000},
    {MakerLayout::HbHeader, "HB:HB", Codec::H264, &HbHeader, true, nullptr, "pcm_s16le", 8000},
    {MakerLayout::JpJ7, "JP:J7", Codec::H264, &JpJ7, true, "jp"},
    {MakerLayout::JpJ4, "JP:J4", Codec::H264, &JpJ4, true, "jp"},
    {MakerLayout::TkT6, "TK:T6", Codec::MPEG4, &TkT6, true, "tk-mulaw"},
    {MakerLayout::TkT7, "TK:T7", Codec::MPEG4, &TkT7},
    {MakerLayout::TkT9, "TK:T9", Codec::MPEG4, &TkT9, true, nullptr, "pcm_s16le", 16000},
    {MakerLayout::TeBlocks, "TE:TE", Codec::MPEG4, &TeBlocks, true, "te"},
    {MakerLayout::YhProgramStream, "YH:81", Codec::MPEG4, &YhProgramStream},
    {MakerLayout::Tm4k, "TM:M4", Codec::MPEG4, &Tm4k, true, "tm"},
    {MakerLayout::LmChunks, "LM:LM", Codec::MPEG4, &LmChunks, true, nullptr, "pcm_s16le", 16000},
    {MakerLayout::JvsHeader, "JV:V8", Codec::H264, &JvsHeader},
};

const LayoutRow& RowOf(MakerLayout layout) {
  for (const LayoutRow& row : kLayouts)
    if (row.layout == layout) return row;
  return kLayouts[0];
}

}  // namespace

std::optional<MakerLayout> FindMakerLayout(const std::string& name) {
  for (const LayoutRow& row : kLayouts) {
    const std::string full = row.name;
    if (name == full || name == full.substr(0, 2)) return row.layout;
  }
  return std::nullopt;
}

std::string MakerLayoutName(MakerLayout layout) { return RowOf(layout).name; }

std::vector<MakerLayout> AllMakerLayouts() {
  std::vector<MakerLayout> all;
  for (const LayoutRow& row : kLayouts) all.push_back(row.layout);
  return all;
}

std::vector<uint8_t> ImkhHeader(int width, int height, bool sound) {
  Bytes h(40, 0);
  std::copy_n("IMKH", 4, h.begin());
  bytes::PutU16LE(h.data() + 8, 2);  // system format: program stream
  if (sound) bytes::PutU32LE(h.data() + 12, 0x2000);
  bytes::PutU16LE(h.data() + 28, uint16_t(width));
  bytes::PutU16LE(h.data() + 30, uint16_t(height));
  return h;
}

MakerRecording WriteMakerRecording(const MakerRecordingOptions& o, const std::string& path) {
  MakerRecording r;
  const LayoutRow& row = RowOf(o.layout);
  const Codec codec = o.codec.value_or(row.codec);
  if (row.write ? codec != row.codec : codec != Codec::H264 && codec != Codec::H265 && codec != Codec::MPEG4) {
    r.error = row.write ? MakerLayoutName(o.layout) + " is written around " +
                              (row.codec == Codec::H264 ? "H.264" : "MPEG-4 Part 2") + " only"
                        : "these layouts are written around H.264, H.265 or MPEG-4 Part 2 only";
    return r;
  }
  if ((row.write && o.sound && !row.sideSound && !row.libraryEncoder) || (!row.soundRecords && HasSoundRecords(o))) {
    r.error = MakerLayoutName(o.layout) + (row.write ? " takes no such sound" : " takes no sound records");
    return r;
  }
  MakerRecordingOptions withCodec = o;
  withCodec.codec = codec;
  const double seconds = double(o.frames) / kFps;
  if ((row.sideSound || row.libraryEncoder) && o.sound && HasSoundRecords(o)) {
    r.error = "sound and sound records are given both";
    return r;
  }
  if (row.libraryEncoder && o.sound) {
    EncodedTone tone;
    if (!EncodeTone(row.libraryEncoder, row.librarySampleRate, seconds, tone)) {
      r.error = "cannot encode the sound";
      return r;
    }
    for (TonePacket& packet : tone.packets) withCodec.soundAfterPicture.push_back(std::move(packet.data));
  }
  if (row.sideSound && o.sound) {
    withCodec.soundAfterPicture = sidesound::SideSoundPayloads(row.sideSound, o.frames, r.error);
    if (!r.ok()) return r;
    if (o.layout == MakerLayout::Tm4k) withCodec.soundFormat = sidesound::TmFormat(1, sidesound::kToneRate, 16);
  }
  EncodeOptions e;
  e.codec = codec;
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
  const bool programStream = o.layout == MakerLayout::ImkhProgramStream;
  EncodedTone sound;
  if (o.sound && !row.write &&
      !EncodeTone(programStream ? "mp2" : "pcm_alaw", programStream ? 16000 : 8000, seconds, sound)) {
    r.error = "cannot encode the sound";
    return r;
  }
  Bytes out;
  if (row.write) {
    out = row.write(withCodec, video);
    if (out.empty()) r.error = "cannot write the " + MakerLayoutName(o.layout) + " layout";
  } else if (programStream) {
    out = ImkhHeader(o.width, o.height, o.sound);
    r.error = ProgramStream(withCodec, video, o.sound ? &sound : nullptr, out);
  } else {
    DhavPackets(withCodec, video, o.sound ? &sound : nullptr, out);
  }
  if (r.ok()) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (file && std::fclose(file) != 0) r.error = "cannot write " + path;
    if (!written) r.error = "cannot write " + path;
  }
  if (!r.ok()) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return r;
  }
  r.frames = int(video.frames.size());
  r.soundSampleRate = !o.sound              ? 0
                      : row.sideSound        ? sidesound::kToneRate
                      : row.libraryEncoder   ? row.librarySampleRate
                                             : sound.sampleRate;
  r.sources = std::move(video.sources);
  return r;
}

}  // namespace samplegen

/*
 * Writes a DH sample recording by checking the options, building one optional sound payload per
 * picture, and encoding MPEG-4 video at 25 fps. It then lays the pictures out either as one headed
 * elementary stream (ST) or as a sequence of tagged, 8-byte-aligned chunks (AT). Picture n is
 * followed by its sound record only while n is below the number of sound payloads. The result
 * reports the pictures written, the sound sample rate and the kept source pictures, or an error
 * text.
 */
#include "tools/samplegen/StreamRecordings.h"

#include <algorithm>
#include <fstream>

#include "platform/ByteOrder.h"
#include "tools/samplegen/SideSoundCoding.h"
#include "tools/samplegen/SideSoundLayouts.h"
#include "tools/samplegen/SideSoundRecordings.h"

namespace samplegen {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFps = 25;
constexpr int kRawSoundRate = 4000;

// The same rawSound choice selects 4000 Hz or the tone rate when the result is filled in.
uint8_t SoundCoding(const DhRecordingOptions& o) { return o.rawSound ? sidesound::kDhRaw : sidesound::kDhAdpcm; }

void AppendChunk(Bytes& out, const char* tag, const Bytes& data) {
  out.insert(out.end(), tag, tag + 4);
  uint8_t length[4];
  bytes::PutU32LE(length, uint32_t(data.size()));
  out.insert(out.end(), length, length + 4);
  out.insert(out.end(), data.begin(), data.end());
  // Rounds the whole output up, which aligns each chunk only because the output already starts at
  // a multiple of 8: 40 + 8 + 13 data bytes = 61, padded to 64.
  out.resize((out.size() + 7) / 8 * 8, 0);
}

Bytes HeadedStream(const DhRecordingOptions& o, const EncodedVideo& video, const std::vector<Bytes>& sound) {
  // The header holds the signature text, fixed byte 6, the fps at byte 7, and width and height as
  // le16 at bytes 8 and 10, with the rest zero.
  Bytes out(16, 0);
  std::copy_n("DAHUA", 6, out.begin());  // the text with its zero
  out[6] = 4;
  out[7] = kFps;
  bytes::PutU16LE(out.data() + 8, uint16_t(o.width));
  bytes::PutU16LE(out.data() + 10, uint16_t(o.height));
  for (size_t n = 0; n < video.frames.size(); ++n) {
    out.insert(out.end(), video.frames[n].data.begin(), video.frames[n].data.end());
    if (n < sound.size()) {
      const Bytes record = sidesound::DhSoundRecord(SoundCoding(o), sound[n]);
      out.insert(out.end(), record.begin(), record.end());
    }
  }
  return out;
}

Bytes ChunkedStream(const DhRecordingOptions& o, const EncodedVideo& video, const std::vector<Bytes>& sound) {
  // These are the 16-byte file header followed by the 24-byte stream header; bytes 12 to 15 hold
  // the picture count.
  Bytes out(40, 0);
  std::copy_n("DVR-AT01", 8, out.begin());
  bytes::PutU16LE(out.data() + 8, uint16_t(o.width));
  bytes::PutU16LE(out.data() + 10, uint16_t(o.height));
  bytes::PutU32LE(out.data() + 12, uint32_t(video.frames.size()));
  // The recorder's stream header, which the decoder does not read.
  std::copy_n("ATSH", 4, out.begin() + 16);
  out[20] = kFps;
  // Width goes in the high half: 720 x 576 gives 0x02D00240.
  bytes::PutU32LE(out.data() + 24, uint32_t(o.width) << 16 | uint32_t(o.height));
  // For example, chunkDigit '3' gives "31dc".
  const char tag[4] = {o.chunkDigit, '1', 'd', 'c'};
  for (size_t n = 0; n < video.frames.size(); ++n) {
    AppendChunk(out, tag, video.frames[n].data);
    if (n < sound.size()) AppendChunk(out, "01wb", sidesound::DhSoundRecord(SoundCoding(o), sound[n]));
  }
  return out;
}

}  // namespace

StreamRecording WriteDhRecording(const DhRecordingOptions& o, const std::string& path) {
  StreamRecording r;
  // Only variant AT uses chunkDigit, so ST accepts any value.
  if (o.variant == DhVariant::AT && o.chunkDigit != '5' && o.chunkDigit != '3' && o.chunkDigit != '?') {
    r.error = "the chunk tags of variant AT start with 5, 3 or ?";
    return r;
  }
  std::vector<Bytes> sound;
  if (o.sound) {
    // SideSoundPayloads reports failure through r.error, which ok() then checks.
    sound = sidesound::SideSoundPayloads(o.rawSound ? "dh-raw" : "dh", o.frames, r.error);
    if (!r.ok()) return r;
  }
  EncodeOptions e;
  e.codec = Codec::MPEG4;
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
  const Bytes file = o.variant == DhVariant::ST ? HeadedStream(o, video, sound) : ChunkedStream(o, video, sound);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  // A failed open or write leaves the stream failed, so flush returns false then too; a partial
  // file may remain.
  if (!out.flush()) {
    r.error = "cannot write " + path;
    return r;
  }
  r.frames = int(video.frames.size());
  r.soundSampleRate = !o.sound ? 0 : o.rawSound ? kRawSoundRate : sidesound::kToneRate;
  r.sources = std::move(video.sources);
  return r;
}

}  // namespace samplegen

/*
 * Reads the sound of DH recordings through a scan buffer. Open checks the signature and probes the
 * first buffer for a sound record, which picks IMA ADPCM or raw PCM. It then moves to the first
 * picture start. Afterwards SkipPicture, HasSound and ReadSound advance that same position in step
 * with the pictures.
 */
#include "converter/streams/DhAudioReader.h"

#include <cstring>

#include "converter/streams/SoundFormat.h"
#include "platform/ByteOrder.h"

namespace trelvix {

namespace {
constexpr size_t kFileHeaderSize = 16;
constexpr uint8_t kPicture = 0xB6;
constexpr uint8_t kSound = 0xF0;
constexpr size_t kSoundHeaderSize = 8;  // marker, two bytes, le16 length
constexpr uint8_t kAdpcmCoding = 9;

bool IsMarker(const uint8_t* p, uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }
}  // namespace

bool DhAudioReader::Open(const std::string& path) {
  Close();
  uint8_t header[kFileHeaderSize];
  if (!file_.OpenRead(path) || file_.ReadAt(0, header, kFileHeaderSize) != kFileHeaderSize ||
      std::memcmp(header, "DAHUA", 6) != 0) {
    Close();
    return false;
  }
  scan_.Attach(&file_, kFileHeaderSize);
  const size_t available = scan_.Fill(ScanBuffer::kSize);
  const uint8_t* data = scan_.Data();
  // Only the first scan buffer is probed; without a sound marker there, hasSound_ stays false and
  // no sound is read.
  for (size_t i = 0; i + 4 < available; ++i) {
    if (IsMarker(data + i, kSound)) {
      hasSound_ = true;
      adpcm_ = data[i + 4] == kAdpcmCoding;
      break;
    }
  }
  format_ = MonoSoundFormat(vfw::WAVE_FORMAT_PCM, adpcm_ ? 8000 : 4000, 16);
  imaState_.Reset();
  FindStreamStart();
  return true;
}

bool DhAudioReader::FindStreamStart() {
  constexpr size_t kVolMarkerAt = 4;
  // 23 bytes reach the end of a marker 15 bytes after the 00 00 01 20 one.
  constexpr size_t kNeeded = kVolMarkerAt + 15 + 4;
  while (scan_.FindMarker([](uint8_t code) { return code == 0x00; })) {
    if (scan_.Fill(kNeeded) < kNeeded) break;
    const uint8_t* p = scan_.Data();
    if (IsMarker(p + kVolMarkerAt, 0x20)) {
      for (size_t distance : {14, 15}) {
        const uint8_t* next = p + kVolMarkerAt + distance;
        if (IsMarker(next, 0xB3) || IsMarker(next, kPicture)) return true;
      }
    }
    scan_.Consume(1);
  }
  // Without a stream start the position goes to the end, so later searches find nothing.
  scan_.Skip(~uint64_t(0));
  return false;
}

void DhAudioReader::SkipPicture() {
  // Consuming the marker makes the next search begin past this picture.
  if (scan_.FindMarker([](uint8_t code) { return code == kPicture; })) scan_.Consume(4);
}

bool DhAudioReader::HasSound() {
  // Stops at the next picture or sound marker without consuming it; true only for sound.
  return hasSound_ && scan_.FindMarker([](uint8_t code) { return code == kPicture || code == kSound; }) &&
         scan_.Data()[3] == kSound;
}

bool DhAudioReader::GetFormat(const uint8_t*& format, int32_t& size) {
  format = reinterpret_cast<const uint8_t*>(&format_);
  size = int32_t(sizeof(format_));
  return true;
}

bool DhAudioReader::ReadSound(const uint8_t*& data, int32_t& size) {
  size_t written = 0;  // samples
  while (HasSound()) {
    if (scan_.Fill(kSoundHeaderSize) < kSoundHeaderSize) {
      scan_.Skip(~uint64_t(0));
      break;
    }
    const uint16_t length = bytes::U16LE(scan_.Data() + 6);
    scan_.Consume(kSoundHeaderSize);
    const size_t room = output_.size() - written;
    // Example: an ADPCM record of 164 bytes gives 320 samples; twelve such records fit the
    // 4096-sample output, and a thirteenth would be skipped.
    const size_t samples = adpcm_ ? ImaAdpcmSamples(kImaLayoutLowNibbleFirst, length) : length / 2;
    // Sound that does not fit is skipped, not split.
    if (samples == 0 || samples > room || length > ScanBuffer::kSize) {
      scan_.Skip(length);
      continue;
    }
    if (scan_.Fill(length) < length) {
      scan_.Skip(~uint64_t(0));  // cut inside the record
      break;
    }
    if (adpcm_)
      ImaAdpcmDecode(imaState_, kImaLayoutLowNibbleFirst, output_.data() + written, room, scan_.Data(), length);
    else
      std::memcpy(output_.data() + written, scan_.Data(), samples * 2);
    written += samples;
    scan_.Consume(length);
  }
  if (written == 0) return false;
  data = reinterpret_cast<const uint8_t*>(output_.data());
  size = int32_t(written * 2);
  return true;
}

void DhAudioReader::Close() {
  scan_.Detach();
  file_.Close();
  hasSound_ = false;
  adpcm_ = false;
}

}  // namespace trelvix

/*
 * Reads TE records through RecordFile and gives the sound of each picture as 16-bit mono PCM at
 * 8000 Hz, decoded by G726Decoder. Open checks the first header, then looks at up to
 * kRecordsLookedAt records for any sound. SkipPicture moves past the next picture and remembers
 * its sound length, which ReadSound then reads and decodes, so SkipPicture must come before each
 * ReadSound.
 */
#include "converter/streams/TeAudioReader.h"

#include "converter/streams/SoundFormat.h"
#include "platform/ByteOrder.h"

namespace trelvix {

namespace {
constexpr uint32_t kMagic = 0x12345678;
constexpr size_t kHeaderSize = 16;
constexpr int kRecordsLookedAt = 10;
}  // namespace

bool TeAudioReader::ReadHeader(Header& header) {
  uint8_t bytes[kHeaderSize];
  if (!file_.Read(bytes, kHeaderSize)) return false;
  // A wrong magic puts the 16 bytes back, leaving the position where the record began.
  if (bytes::U32LE(bytes) != kMagic) {
    file_.PutBack(kHeaderSize);
    return false;
  }
  header.soundLength = bytes::U32LE(bytes + 8);
  header.pictureLength = bytes::U32LE(bytes + 12);
  return true;
}

bool TeAudioReader::Open(const std::string& path) {
  Close();
  if (!file_.Open(path)) return false;
  Header header;
  if (!ReadHeader(header)) {
    Close();
    return false;
  }
  file_.Seek(0);
  for (int i = 0; i < kRecordsLookedAt && ReadHeader(header); ++i) {
    if (header.soundLength != 0) {
      hasSound_ = true;
      break;
    }
    // A record without sound is stepped over by its picture length.
    if (!file_.Skip(header.pictureLength)) break;
  }
  decoder_.Init(32000);
  format_ = MonoSoundFormat(vfw::WAVE_FORMAT_PCM, 8000, 16);
  file_.Seek(0);
  return true;
}

void TeAudioReader::SkipPicture() {
  // Sound of the previous picture that ReadSound did not take is skipped first.
  if (pendingSound_ != 0) {
    if (!file_.Skip(pendingSound_)) file_.SkipToEnd();
    pendingSound_ = 0;
  }
  Header header;
  while (ReadHeader(header)) {
    if (header.pictureLength != 0) {
      if (!file_.Skip(header.pictureLength)) break;
      pendingSound_ = header.soundLength;
      return;
    }
    // Sound-only records are passed over by their sound length until a picture comes.
    if (!file_.Skip(header.soundLength)) break;
  }
  // A damaged or cut record ends the scan.
  file_.SkipToEnd();
}

bool TeAudioReader::HasSound() { return hasSound_ && pendingSound_ > 0; }

bool TeAudioReader::GetFormat(const uint8_t*& format, int32_t& size) {
  format = reinterpret_cast<const uint8_t*>(&format_);
  size = int32_t(sizeof(format_));
  return true;
}

bool TeAudioReader::ReadSound(const uint8_t*& data, int32_t& size) {
  if (!HasSound()) return false;
  const uint32_t length = pendingSound_;
  pendingSound_ = 0;
  // Sound longer than the output holds is skipped, not split.
  if (length > coded_.size()) {
    if (!file_.Skip(length)) file_.SkipToEnd();
    return false;
  }
  if (!file_.Read(coded_.data(), length)) {
    file_.SkipToEnd();
    return false;
  }
  const int samples = decoder_.Decode(output_.data(), int(output_.size()), coded_.data(), int(length));
  if (samples == 0) return false;
  data = reinterpret_cast<const uint8_t*>(output_.data());
  // size is in bytes, two per 16-bit sample.
  size = samples * 2;
  return true;
}

void TeAudioReader::Close() {
  file_.Close();
  hasSound_ = false;
  pendingSound_ = 0;
}

}  // namespace trelvix

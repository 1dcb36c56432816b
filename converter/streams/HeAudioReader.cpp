/*
 * Reads the sound of HE recordings record by record. Open finds the version, whether sound is
 * present and the first record, and PeekRecord reads a header without skipping it. SkipPicture
 * consumes records up to and including the next picture, counting records that stand for several
 * pictures. ReadSound returns one sound record per call, as PCM or decoded G.726.
 */
#include "converter/streams/HeAudioReader.h"

#include <cstring>

#include "converter/streams/SoundFormat.h"
#include "platform/ByteOrder.h"

namespace trelvix {

namespace {
constexpr uint8_t kStartMarker[4] = {0, 0, 1, 0xC6};
constexpr uint8_t kRecordMarker[4] = {0, 0, 1, 0xC7};
constexpr size_t kStartSize = 19;
constexpr size_t kVersion1Header = 18;
constexpr size_t kVersion1DataAfterLongStart = 31;
constexpr size_t kVersion2Start = 12;
constexpr size_t kVersion2Header = 40;
constexpr int kVersion2RecordsLookedAt = 25;
constexpr uint8_t kSoundType = 8;
constexpr uint32_t kLargestVersion2G726Payload = 240;

bool HasMarker(const uint8_t* bytes, const uint8_t (&marker)[4]) { return std::memcmp(bytes, marker, 4) == 0; }
}  // namespace

bool HeAudioReader::PeekRecord(Record& record) const {
  uint8_t header[kVersion2Header];
  const size_t headerSize = version_ == 1 ? kVersion1Header : kVersion2Header;
  if (!file_.Peek(header, 4)) return false;
  if (version_ == 1 && HasMarker(header, kStartMarker)) {
    record = Record{RecordKind::Restart, 0, kStartSize, 0};
    // A restart record is 19 bytes with no payload, so only its whole length must remain.
    return file_.Remaining() >= kStartSize;
  }
  if (!HasMarker(header, kRecordMarker) || !file_.Peek(header, headerSize)) return false;
  record.type = header[version_ == 1 ? 4 : 8];
  record.kind = record.type == kSoundType ? RecordKind::Sound : RecordKind::Picture;
  record.headerSize = headerSize;
  record.payload = version_ == 1 ? bytes::U16LE(header + 14) : bytes::U32LE(header + 19);
  return true;
}

bool HeAudioReader::PeekPastRestarts(Record& record) {
  while (PeekRecord(record)) {
    if (record.kind != RecordKind::Restart) return true;
    file_.Skip(record.headerSize);
  }
  return false;
}

int HeAudioReader::PicturesOf(uint8_t type) const {
  if (version_ == 1 && type == 4) return 3;
  if (version_ == 1 && type == 32) return 2;
  return 1;
}

bool HeAudioReader::Open(const std::string& path) {
  Close();
  if (!file_.Open(path)) return false;
  uint8_t start[kStartSize];
  if (!file_.Peek(start, kStartSize) || !HasMarker(start, kStartMarker)) {
    Close();
    return false;
  }
  if (std::memcmp(start + 4, "MPG4", 4) == 0) {
    version_ = 1;
    hasSound_ = start[8] != 0;
    uint8_t next[4];
    // If a record marker follows the 19-byte start, the data begin there; otherwise they begin at
    // byte 31.
    const bool recordFollows = file_.PeekAt(kStartSize, next, 4) && HasMarker(next, kRecordMarker);
    file_.Seek(recordFollows ? kStartSize : kVersion1DataAfterLongStart);
    // 24 kbit/s gives 3-bit codes here, and 40 kbit/s in version 2 gives 5-bit codes.
    decoder_.Init(24000);
  } else {
    version_ = 2;
    file_.Seek(kVersion2Start);
    Record record;
    // Looks at up to 25 records for a sound record, then returns to byte 12 so reading starts from
    // the first record.
    for (int i = 0; i < kVersion2RecordsLookedAt && PeekRecord(record); ++i) {
      if (record.kind == RecordKind::Sound) {
        hasSound_ = true;
        break;
      }
      if (!file_.Skip(record.headerSize + uint64_t(record.payload))) break;
    }
    file_.Seek(kVersion2Start);
    decoder_.Init(40000);
  }
  format_ = MonoSoundFormat(vfw::WAVE_FORMAT_PCM, 8000, 16);
  return true;
}

void HeAudioReader::SkipPicture() {
  // Calls that fall inside a multi-picture record only count down: after a type 4 record the next
  // two calls return at once.
  if (pictureCounter_ > 0) {
    --pictureCounter_;
    return;
  }
  Record record;
  while (PeekRecord(record)) {
    // Every record up to the picture is skipped, sound records included.
    if (!file_.Skip(record.headerSize + uint64_t(record.payload))) break;
    if (record.kind == RecordKind::Picture) {
      pictureCounter_ = PicturesOf(record.type) - 1;
      return;
    }
  }
  // A damaged or cut record ends the scan.
  file_.SkipToEnd();
}

bool HeAudioReader::HasSound() {
  Record record;
  // Pending pictures keep sound back until SkipPicture has used them up.
  return hasSound_ && pictureCounter_ == 0 && PeekPastRestarts(record) && record.kind == RecordKind::Sound;
}

bool HeAudioReader::GetFormat(const uint8_t*& format, int32_t& size) {
  format = reinterpret_cast<const uint8_t*>(&format_);
  size = int32_t(sizeof(format_));
  return true;
}

bool HeAudioReader::ReadSound(const uint8_t*& data, int32_t& size) {
  if (!hasSound_ || pictureCounter_ != 0) return false;
  Record record;
  while (PeekPastRestarts(record) && record.kind == RecordKind::Sound) {
    file_.Skip(record.headerSize);
    // In version 2 a payload above 240 bytes is raw PCM and is returned as read.
    const bool pcm = version_ == 2 && record.payload > kLargestVersion2G726Payload;
    const int bits = version_ == 1 ? 3 : 5;
    // Samples the payload can give, with the bits a call may carry over.
    const uint64_t decodedBytes = pcm ? record.payload : 2 * ((uint64_t(record.payload) * 8 + bits - 1) / bits);
    if (decodedBytes > kOutputBytes) {
      // Sound that does not fit is skipped, not split.
      if (file_.Skip(record.payload)) continue;
      file_.SkipToEnd();
      return false;
    }
    if (!file_.Read(payload_.data(), record.payload)) {
      file_.SkipToEnd();
      return false;
    }
    if (pcm) {
      data = payload_.data();
      size = int32_t(record.payload);
      return true;
    }
    const int samples = decoder_.Decode(output_.data(), int(output_.size()), payload_.data(), int(record.payload));
    data = reinterpret_cast<const uint8_t*>(output_.data());
    size = samples * 2;
    // The record is consumed even when nothing was decoded.
    return samples > 0;
  }
  // The next record is a picture (left for SkipPicture) or there is none.
  return false;
}

void HeAudioReader::Close() {
  file_.Close();
  // Back to version 1 defaults; Open reinitialises the decoder.
  version_ = 1;
  hasSound_ = false;
  pictureCounter_ = 0;
}

}  // namespace trelvix

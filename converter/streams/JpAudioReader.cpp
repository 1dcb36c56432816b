/*
 * Reads the sound of a JP recording record by record and decodes it into 16-bit mono PCM at 8000
 * Hz. Open finds where the records start and looks for a sound record among the first ten. The
 * caller then alternates SkipPicture, which steps past the next picture, with HasSound and
 * ReadSound, which decode the run of sound records up to the next picture into output_. PeekRecord
 * only inspects the record at the current position; the callers then skip or read past it.
 */
#include "converter/streams/JpAudioReader.h"

#include <cstring>

#include "converter/streams/SoundFormat.h"
#include "platform/ByteOrder.h"

namespace trelvix {

namespace {
constexpr size_t kHeaderSize = 32;
constexpr uint8_t kMarker[4] = {0, 0, 1, 0x68};
constexpr size_t kMarkerOffset = 12;
constexpr int kRecordsLookedAt = 10;
constexpr size_t kShortFileHeader = 21;
constexpr size_t kLongFileHeader = 40;
constexpr uint16_t kShortFileHeaderMark = 0x3456;
constexpr size_t kG729Payload = 40;
constexpr size_t kMovedHeaderPayload = 168;

bool IsPictureType(uint8_t type) { return type == 7 || type == 23; }
}  // namespace

bool JpAudioReader::RecordAt(uint64_t offset) const {
  uint8_t marker[4];
  // A record is recognised solely by its four marker bytes at offset 12.
  return file_.PeekAt(offset + kMarkerOffset, marker, 4) && std::memcmp(marker, kMarker, 4) == 0;
}

bool JpAudioReader::PeekRecord(Record& record) const {
  uint8_t header[kHeaderSize];
  if (!file_.Peek(header, kHeaderSize) || std::memcmp(header + kMarkerOffset, kMarker, 4) != 0) return false;
  record.picture = IsPictureType(header[7]);
  record.payload = bytes::U16LE(header + 4);
  if (record.picture) record.payload += bytes::U32LE(header + 28);
  return true;
}

bool JpAudioReader::Open(const std::string& path) {
  Close();
  if (!file_.Open(path)) return false;
  uint8_t start[kShortFileHeader];
  // Starts are tried in order: a record at 0; then a 21-byte header whose bytes 18 and 19 hold the
  // mark, with a record behind it; then a 40-byte header.
  if (RecordAt(0)) {
    firstRecord_ = 0;
  } else if (file_.PeekAt(0, start, sizeof(start)) && bytes::U16LE(start + 18) == kShortFileHeaderMark &&
             RecordAt(kShortFileHeader)) {
    firstRecord_ = kShortFileHeader;
  } else if (RecordAt(kLongFileHeader)) {
    firstRecord_ = kLongFileHeader;
  } else {
    Close();
    return false;
  }
  file_.Seek(firstRecord_);
  Record record;
  // Only ten records are examined. A file whose first sound record comes later is treated as
  // soundless, and ReadSound then returns false.
  for (int i = 0; i < kRecordsLookedAt && PeekRecord(record); ++i) {
    if (!record.picture) {
      hasSound_ = true;
      break;
    }
    if (!file_.Skip(kHeaderSize + record.payload)) break;
  }
  if (hasSound_) {
    // Decoder states are reset only when there is sound to decode.
    imaState_.Reset();
    g729_.Reset();
  }
  // The format is set whether or not sound was found, so GetFormat always has a value to return.
  format_ = MonoSoundFormat(vfw::WAVE_FORMAT_PCM, 8000, 16);
  file_.Seek(firstRecord_);
  return true;
}

void JpAudioReader::SkipPicture() {
  Record record;
  // Any sound records ahead of the picture are skipped along with it. The scan stops right after
  // the first picture.
  while (PeekRecord(record)) {
    if (!file_.Skip(kHeaderSize + record.payload)) break;
    if (record.picture) return;
  }
  // A damaged or cut record ends the scan.
  file_.SkipToEnd();
}

bool JpAudioReader::HasSound() {
  Record record;
  // Returns true only while the file has sound and the next record is a sound record.
  return hasSound_ && PeekRecord(record) && !record.picture;
}

bool JpAudioReader::GetFormat(const uint8_t*& format, int32_t& size) {
  format = reinterpret_cast<const uint8_t*>(&format_);
  size = int32_t(sizeof(format_));
  return true;
}

size_t JpAudioReader::DecodePayload(uint8_t* payload, size_t length, size_t at) {
  int16_t* out = output_.data() + at;
  const size_t room = output_.size() - at;
  // A 40-byte payload is taken as four G.729 frames, with no room check here. ReadSound calls this
  // only while at least kPayloadRoom bytes (320 samples) are free.
  if (length == kG729Payload) {
    for (size_t frame = 0; frame < 4; ++frame)
      g729_.DecodeFrame(payload + frame * G729Decoder::kFrameBytes, out + frame * G729Decoder::kFrameSamples);
    return 4 * G729Decoder::kFrameSamples;
  }
  if (length == kMovedHeaderPayload) {
    // This block keeps its header in bytes 0, 1, 4 and 5.
    const uint8_t header[4] = {payload[0], payload[1], payload[4], payload[5]};
    // Moving those bytes to 4 through 7 lets the common path below find the block header at
    // payload + 4.
    std::memcpy(payload + 4, header, 4);
  }
  if (length < 4) return 0;
  // Otherwise the first four bytes are skipped and the rest is one IMA block. Fewer than 2
  // samples, or more than fit, yields 0 samples.
  const size_t samples = ImaAdpcmSamples(kImaLayoutHighNibbleFirst, length - 4);
  if (samples < 2 || samples - 1 > room) return 0;
  ImaAdpcmDecode(imaState_, kImaLayoutHighNibbleFirst, block_.data(), block_.size(), payload + 4, length - 4);
  // The block's first sample (its header's) is dropped.
  std::memcpy(out, block_.data() + 1, (samples - 1) * sizeof(int16_t));
  return samples - 1;
}

bool JpAudioReader::ReadSound(const uint8_t*& data, int32_t& size) {
  if (!hasSound_) return false;
  size_t samples = 0;
  Record record;
  while (PeekRecord(record) && !record.picture) {
    file_.Skip(kHeaderSize);
    // A payload is read and decoded only if it fits payload_ and 640 output bytes remain.
    // Otherwise it is skipped and its sound is lost, but the file stays in step. With 1924 samples
    // of output, decoding stops once more than 1604 are filled.
    const bool decodable = record.payload <= payload_.size() && (output_.size() - samples) * 2 >= kPayloadRoom;
    if (decodable ? !file_.Read(payload_.data(), record.payload) : !file_.Skip(record.payload)) {
      // A cut payload ends the file.
      file_.SkipToEnd();
      break;
    }
    if (decodable) samples += DecodePayload(payload_.data(), size_t(record.payload), samples);
  }
  // Sound records that decoded to nothing give false.
  if (samples == 0) return false;
  data = reinterpret_cast<const uint8_t*>(output_.data());
  size = int32_t(samples * 2);
  return true;
}

void JpAudioReader::Close() {
  // Decoder states are not reset here; Open resets them.
  file_.Close();
  firstRecord_ = 0;
  hasSound_ = false;
}

}  // namespace trelvix

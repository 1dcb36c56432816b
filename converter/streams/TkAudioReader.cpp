/*
 * Reads the sound of a TK recording: Open checks the file header, seeks to the first record and
 * picks how the sound is delivered (G.726 decoded to 16-bit PCM, mu-law converted to PCM by an
 * AudioConverter, or mu-law as stored). SkipPicture, HasSound and ReadSound all work on the single
 * read position of file_, using PeekRecord to look at a record header before deciding whether to
 * consume it. ReadSound gathers a run of consecutive sound records into coded_ and then decodes or
 * converts them as one block.
 */
#include "converter/streams/TkAudioReader.h"

#include "converter/streams/SoundFormat.h"
#include "platform/ByteOrder.h"

namespace trelvix {

namespace {
constexpr uint8_t kFileMarker[4] = {0, 0, 1, 0xB2};
constexpr uint8_t kRecordMarker[4] = {0, 0, 1, 0xB7};
constexpr size_t kFileHeaderSize = 22;
constexpr size_t kRecordHeaderSize = 20;
constexpr uint32_t kNoSoundFlag = 1u << 14;
constexpr uint32_t kSoundRecordFlag = 1u << 15;
constexpr uint32_t kCodecG726 = 0x8000;

bool HasMarker(const uint8_t* bytes, const uint8_t (&marker)[4]) {
  return bytes[0] == marker[0] && bytes[1] == marker[1] && bytes[2] == marker[2] && bytes[3] == marker[3];
}
}  // namespace

bool TkAudioReader::Open(const std::string& path) {
  Close();
  if (!file_.Open(path)) return false;
  uint8_t header[kFileHeaderSize];
  if (!file_.Read(header, kFileHeaderSize) || !HasMarker(header, kFileMarker) ||
      bytes::U32LE(header + 8) < kFileHeaderSize || !file_.Seek(bytes::U32LE(header + 8))) {
    Close();
    return false;
  }
  hasSound_ = (bytes::U32LE(header + 12) & kNoSoundFlag) == 0;
  if (bytes::U32LE(header + 18) == kCodecG726) {
    coding_ = Coding::G726;
    // G.726 at 32 kbit/s gives 8000 Hz, 16-bit mono PCM, as the next line declares.
    decoder_.Init(32000);
    format_ = MonoSoundFormat(vfw::WAVE_FORMAT_PCM, 8000, 16);
    return true;
  }
  format_ = MonoSoundFormat(vfw::WAVE_FORMAT_MULAW, 8000, 8);
  coding_ = Coding::Mulaw;
  converter_ = std::make_unique<AudioConverter>();
  int32_t size = sizeof(vfw::WAVEFORMATEX);
  vfw::WAVEFORMATEX converted{};
  // When the converter accepts the mu-law input, its PCM format replaces format_; cbSize is zeroed
  // because GetFormat hands out only sizeof(format_) bytes. Otherwise raw mu-law is delivered.
  if (converter_->Init(vfw::WAVE_FORMAT_PCM, &format_) && converter_->GetFormat(&converted, size)) {
    coding_ = Coding::MulawToPcm;
    format_ = converted;
    format_.cbSize = 0;
  } else {
    converter_.reset();
  }
  return true;
}

bool TkAudioReader::PeekRecord(Record& record) {
  uint8_t header[kRecordHeaderSize];
  if (!file_.Peek(header, kRecordHeaderSize) || !HasMarker(header, kRecordMarker)) return false;
  const uint16_t length = bytes::U16LE(header + 4);
  // The record length at 4 includes the 20-byte header, so a length of 180 leaves a payload of
  // 160; a shorter length counts as damaged.
  if (length < kRecordHeaderSize) return false;
  record.sound = (bytes::U32LE(header + 6) & kSoundRecordFlag) != 0;
  record.payload = length - kRecordHeaderSize;
  return true;
}

// Consumes leading sound records and then the first non-sound record: for sound, sound, picture,
// sound it skips three and stops before the last sound.
void TkAudioReader::SkipPicture() {
  Record record;
  while (PeekRecord(record)) {
    if (!file_.Skip(kRecordHeaderSize + record.payload)) break;
    if (!record.sound) return;
  }
  // A damaged or cut record ends the scan.
  file_.SkipToEnd();
}

bool TkAudioReader::HasSound() {
  Record record;
  return hasSound_ && PeekRecord(record) && record.sound;
}

bool TkAudioReader::GetFormat(const uint8_t*& format, int32_t& size) {
  format = reinterpret_cast<const uint8_t*>(&format_);
  size = int32_t(sizeof(format_));
  return true;
}

bool TkAudioReader::ReadSound(const uint8_t*& data, int32_t& size) {
  if (!hasSound_) return false;
  size_t collected = 0;
  Record record;
  while (PeekRecord(record) && record.sound) {
    file_.Skip(kRecordHeaderSize);
    // Sound that does not fit is skipped, not split.
    const bool fits = record.payload <= coded_.size() - collected;
    if (fits ? !file_.Read(coded_.data() + collected, record.payload) : !file_.Skip(record.payload)) {
      file_.SkipToEnd();
      break;
    }
    if (fits) collected += record.payload;
  }
  if (collected == 0) return false;

  switch (coding_) {
    case Coding::G726:
      size = decoder_.Decode(output_.data(), int(output_.size()), coded_.data(), int(collected));
      data = reinterpret_cast<const uint8_t*>(output_.data());
      break;
    case Coding::MulawToPcm:
      if (!converter_->Convert(coded_.data(), int32_t(collected), data, size)) return false;
      break;
    case Coding::Mulaw:
      // Mu-law data points into coded_ and stays valid only until the next ReadSound.
      data = coded_.data();
      size = int32_t(collected);
      break;
  }
  return size > 0;
}

// coding_ and format_ are left as they were; Open sets them again.
void TkAudioReader::Close() {
  file_.Close();
  hasSound_ = false;
  converter_.reset();
}

}  // namespace trelvix

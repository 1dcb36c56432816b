/*
 * Reads the sound of a TM recording: Open checks the "TM4K" header and keeps its 28-byte sound
 * format. SkipPicture reads one record header, skips the picture behind it and remembers the sound
 * length in pendingSound_. ReadSound then reads that many bytes. If ReadSound is not called, the
 * next SkipPicture first skips the pending sound, so the read position stays on record boundaries.
 */
#include "converter/streams/TmAudioReader.h"

#include <cstring>

#include "platform/ByteOrder.h"

namespace trelvix {

namespace {
constexpr size_t kFileHeaderSize = 160;
constexpr size_t kFormatOffset = 36;
constexpr uint32_t kRecordMagic = 0x06060178;
constexpr size_t kRecordHeaderSize = 16;
}  // namespace

bool TmAudioReader::Open(const std::string& path) {
  Close();
  if (!file_.Open(path)) return false;
  uint8_t header[kFileHeaderSize];
  if (!file_.Read(header, kFileHeaderSize) || std::memcmp(header, "TM4K", 4) != 0 ||
      (bytes::U32LE(header + 12) != 1 && bytes::U32LE(header + 12) != 3)) {
    Close();
    return false;
  }
  std::memcpy(format_.data(), header + kFormatOffset, kFormatSize);
  // A format without a tag or channels describes no sound.
  hasSound_ = bytes::U16LE(format_.data()) != 0 && bytes::U16LE(format_.data() + 2) != 0;
  return true;
}

void TmAudioReader::SkipPicture() {
  if (pendingSound_ != 0 && !file_.Skip(pendingSound_)) file_.SkipToEnd();
  pendingSound_ = 0;
  uint8_t header[kRecordHeaderSize];
  if (!file_.Read(header, kRecordHeaderSize)) return;
  if (bytes::U32LE(header) != kRecordMagic || !file_.Skip(bytes::U32LE(header + 4))) {
    // A damaged or cut record ends the scan.
    file_.SkipToEnd();
    return;
  }
  // The sound length is a 16-bit value, so at most 65535 bytes follow a picture.
  pendingSound_ = bytes::U16LE(header + 12);
}

bool TmAudioReader::HasSound() { return hasSound_ && pendingSound_ > 0; }

bool TmAudioReader::GetFormat(const uint8_t*& format, int32_t& size) {
  format = format_.data();
  size = int32_t(kFormatSize);
  return true;
}

bool TmAudioReader::ReadSound(const uint8_t*& data, int32_t& size) {
  if (!HasSound()) return false;
  const uint32_t length = pendingSound_;
  // Cleared before reading, so a failed read is not skipped a second time by SkipPicture.
  pendingSound_ = 0;
  // Sound longer than the output holds is skipped, not split.
  if (length > output_.size()) {
    if (!file_.Skip(length)) file_.SkipToEnd();
    return false;
  }
  if (!file_.Read(output_.data(), length)) {
    file_.SkipToEnd();
    return false;
  }
  data = output_.data();
  size = int32_t(length);
  return true;
}

void TmAudioReader::Close() {
  file_.Close();
  hasSound_ = false;
  pendingSound_ = 0;
}

}  // namespace trelvix

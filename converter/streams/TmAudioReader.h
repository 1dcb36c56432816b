#pragma once
// Sound of TM recordings: a 160-byte "TM4K" header holding the 28-byte sound
// format, then 16-byte records (magic 0x06060178, picture length at 4, sound
// length at 12), each a picture followed by its sound, written unconverted.
#include <array>
#include <cstdint>

#include "converter/engine/sound/SideAudioReader.h"
#include "converter/streams/RecordFile.h"

namespace trelvix {

class TmAudioReader : public SideAudioReader {
 public:
  static constexpr size_t kOutputBytes = 2048;
  static constexpr size_t kFormatSize = 28;

  bool Open(const std::string& path) override;
  void SkipPicture() override;
  bool HasSound() override;
  bool GetFormat(const uint8_t*& format, int32_t& size) override;
  bool ReadSound(const uint8_t*& data, int32_t& size) override;
  void Close() override;

 private:
  RecordFile file_;
  bool hasSound_ = false;
  uint32_t pendingSound_ = 0;
  std::array<uint8_t, kFormatSize> format_{};
  std::array<uint8_t, kOutputBytes> output_{};
};

}  // namespace trelvix

#pragma once
// Sound of TE recordings: 16-byte records (magic 0x12345678, sound length at
// 8, picture length at 12) followed by the picture, then its sound, coded as
// G.726 at 32 kbit/s.
#include <array>
#include <cstdint>

#include "converter/engine/sound/G726Decoder.h"
#include "converter/engine/sound/SideAudioReader.h"
#include "converter/streams/RecordFile.h"
#include "platform/vfw/MsAcm.h"

namespace trelvix {

class TeAudioReader : public SideAudioReader {
 public:
  static constexpr size_t kOutputBytes = 4000;

  bool Open(const std::string& path) override;
  void SkipPicture() override;
  bool HasSound() override;
  bool GetFormat(const uint8_t*& format, int32_t& size) override;
  bool ReadSound(const uint8_t*& data, int32_t& size) override;
  void Close() override;

 private:
  struct Header {
    uint32_t soundLength = 0;
    uint32_t pictureLength = 0;
  };
  bool ReadHeader(Header& header);

  RecordFile file_;
  bool hasSound_ = false;
  uint32_t pendingSound_ = 0;
  vfw::WAVEFORMATEX format_{};
  G726Decoder decoder_;
  std::array<uint8_t, kOutputBytes / 4> coded_{};
  std::array<int16_t, kOutputBytes / 2> output_{};
};

}  // namespace trelvix

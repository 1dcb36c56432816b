#pragma once
// Sound of DH recordings: a 16-byte "DAHUA" header, then an MPEG-4 stream in
// which pictures begin at 00 00 01 B6 and sound records are 00 00 01 F0, two
// bytes, a le16 length and the data. When the byte after the first sound
// marker is 9 the data are IMA ADPCM blocks (low nibble first) at 8000 Hz,
// else raw 16-bit samples at 4000 Hz. The file is walked through a 64 KB
// scan buffer.
#include <array>
#include <cstdint>

#include "converter/engine/sound/ImaAdpcm.h"
#include "converter/engine/sound/SideAudioReader.h"
#include "converter/streams/ScanBuffer.h"
#include "platform/File.h"
#include "platform/vfw/MsAcm.h"

namespace trelvix {

class DhAudioReader : public SideAudioReader {
 public:
  static constexpr size_t kOutputBytes = 8192;

  bool Open(const std::string& path) override;
  void SkipPicture() override;
  bool HasSound() override;
  bool GetFormat(const uint8_t*& format, int32_t& size) override;
  bool ReadSound(const uint8_t*& data, int32_t& size) override;
  void Close() override;

 private:
  // Moves to the first picture start: 00 00 01 00, 00 00 01 20 and 14 or 15
  // bytes after that 00 00 01 B3 or B6.
  bool FindStreamStart();

  platform::File file_;
  ScanBuffer scan_;
  bool hasSound_ = false;
  bool adpcm_ = false;
  vfw::WAVEFORMATEX format_{};
  ImaAdpcmState imaState_;
  std::array<int16_t, kOutputBytes / 2> output_{};
};

}  // namespace trelvix

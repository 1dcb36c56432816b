#pragma once
// Sound of TK recordings of variant T6: a header (marker 00 00 01 B2, header
// length at 8, flags at 12 with bit 14 for "no sound", sound codec at 18),
// then 20-byte records (marker 00 00 01 B7, record length at 4, flags at 6
// with bit 15 for sound). Codec 0x8000 is G.726 at 32 kbit/s, high nibble
// first; any other is G.711 mu-law, converted to 16-bit PCM when the sound
// converter can.
#include <array>
#include <cstdint>
#include <memory>

#include "converter/engine/sound/AudioConverter.h"
#include "converter/engine/sound/G726NibbleDecoder.h"
#include "converter/engine/sound/SideAudioReader.h"
#include "converter/streams/RecordFile.h"
#include "platform/vfw/MsAcm.h"

namespace trelvix {

class TkAudioReader : public SideAudioReader {
 public:
  static constexpr size_t kOutputBytes = 1920;

  bool Open(const std::string& path) override;
  void SkipPicture() override;
  bool HasSound() override;
  bool GetFormat(const uint8_t*& format, int32_t& size) override;
  bool ReadSound(const uint8_t*& data, int32_t& size) override;
  void Close() override;

 private:
  enum class Coding { G726, Mulaw, MulawToPcm };
  struct Record {
    bool sound = false;
    uint32_t payload = 0;
  };
  // The next record's header, not consumed; false when there is none or it
  // is damaged.
  bool PeekRecord(Record& record);

  RecordFile file_;
  bool hasSound_ = false;
  Coding coding_ = Coding::G726;
  vfw::WAVEFORMATEX format_{};
  G726NibbleDecoder decoder_;
  std::unique_ptr<AudioConverter> converter_;
  std::array<uint8_t, kOutputBytes> coded_{};
  std::array<int16_t, kOutputBytes * 2> output_{};
};

}  // namespace trelvix

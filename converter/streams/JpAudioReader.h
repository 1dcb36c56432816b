#pragma once
// Sound of JP recordings: an optional file header of 21 or 40 bytes, then
// 32-byte records (length A at 4, type at 7, marker 00 00 01 68 at 12,
// length B at 28). Types 7 and 23 are pictures of A + B bytes; every other
// type is sound of A bytes: four G.729 frames when A is 40, else one IMA
// ADPCM block (high nibble first) after a 4-byte block header.
#include <array>
#include <cstdint>

#include "converter/engine/sound/G729Decoder.h"
#include "converter/engine/sound/ImaAdpcm.h"
#include "converter/engine/sound/SideAudioReader.h"
#include "converter/streams/RecordFile.h"
#include "platform/vfw/MsAcm.h"

namespace trelvix {

class JpAudioReader : public SideAudioReader {
 public:
  static constexpr size_t kOutputBytes = 3848;
  // A payload is decoded only while this much output space is left.
  static constexpr size_t kPayloadRoom = 640;

  bool Open(const std::string& path) override;
  void SkipPicture() override;
  bool HasSound() override;
  bool GetFormat(const uint8_t*& format, int32_t& size) override;
  bool ReadSound(const uint8_t*& data, int32_t& size) override;
  void Close() override;

 private:
  struct Record {
    bool picture = false;
    uint64_t payload = 0;  // A, or A + B for pictures
  };
  bool PeekRecord(Record& record) const;
  bool RecordAt(uint64_t offset) const;
  // Decodes one sound payload into output_ from sample `at`; the samples written.
  size_t DecodePayload(uint8_t* payload, size_t length, size_t at);

  RecordFile file_;
  uint64_t firstRecord_ = 0;
  bool hasSound_ = false;
  vfw::WAVEFORMATEX format_{};
  ImaAdpcmState imaState_;
  G729Decoder g729_;
  std::array<uint8_t, 0x10000> payload_{};
  std::array<int16_t, kOutputBytes / 2> output_{};
  std::array<int16_t, 1 + kOutputBytes / 2> block_{};
};

}  // namespace trelvix

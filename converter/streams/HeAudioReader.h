#pragma once
// Sound of HE recordings. The file starts with a record marked 00 00 01 C6;
// "MPG4" at 4 makes it version 1:
//   version 1: 18-byte headers (marker 00 00 01 C7, type at 4, le16 payload
//     length at 14), also 19-byte C6 records without payload; G.726 at
//     24 kbit/s; a record of type 4 stands for 3 pictures, type 32 for 2;
//   version 2: 40-byte headers (marker 00 00 01 C7, type at 8, le32 payload
//     length at 19); G.726 at 40 kbit/s, payloads above 240 bytes are PCM.
// Type 8 is sound, every other type a picture. G.726 codes are packed least
// significant bit first.
#include <array>
#include <cstdint>

#include "converter/engine/sound/G726Decoder.h"
#include "converter/engine/sound/SideAudioReader.h"
#include "converter/streams/RecordFile.h"
#include "platform/vfw/MsAcm.h"

namespace trelvix {

class HeAudioReader : public SideAudioReader {
 public:
  static constexpr size_t kOutputBytes = 1920;

  bool Open(const std::string& path) override;
  void SkipPicture() override;
  bool HasSound() override;
  bool GetFormat(const uint8_t*& format, int32_t& size) override;
  bool ReadSound(const uint8_t*& data, int32_t& size) override;
  void Close() override;

 private:
  enum class RecordKind { Sound, Picture, Restart };
  struct Record {
    RecordKind kind = RecordKind::Picture;
    uint8_t type = 0;
    size_t headerSize = 0;
    uint32_t payload = 0;
  };
  bool PeekRecord(Record& record) const;
  // Moves past version-1 restart records; true when a record follows.
  bool PeekPastRestarts(Record& record);
  int PicturesOf(uint8_t type) const;

  RecordFile file_;
  int version_ = 1;
  bool hasSound_ = false;
  int pictureCounter_ = 0;
  vfw::WAVEFORMATEX format_{};
  G726Decoder decoder_;
  std::array<uint8_t, kOutputBytes> payload_{};
  std::array<int16_t, kOutputBytes / 2> output_{};
};

}  // namespace trelvix

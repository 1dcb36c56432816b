#pragma once
// One sound conversion stream (PCM to a compressed WAVE format) with its own
// buffering: blocks are gathered behind the bytes the converter has not
// taken yet and converted in whole blocks.
#include <cstdint>
#include <vector>

#include "platform/vfw/MsAcm.h"

namespace trelvix {

class AudioConverter {
 public:
  static constexpr uint32_t kSourceBufferSize = 16384;

  AudioConverter() = default;
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  // source: a WAVEFORMATEX followed by its cbSize extra bytes. With the
  // source's own tag nothing is converted.
  bool Init(uint16_t targetTag, const vfw::WAVEFORMATEX* source);
  // With a buffer of at least the format's size: copies the destination
  // format, returns true. Otherwise stores the size needed, returns false.
  bool GetFormat(void* buffer, int32_t& size) const;
  // The converted bytes (possibly 0), valid until the next call, or false
  // when the block was dropped or the conversion failed.
  bool Convert(const uint8_t* data, int32_t size, const uint8_t*& out, int32_t& outSize);
  // Converts what is still pending, including a last partial block and what
  // the encoder holds back; false when there is nothing.
  bool Flush(const uint8_t*& out, int32_t& outSize);

  bool Converting() const { return converting_; }
  uint32_t Pending() const { return header_.cbSrcLength; }

 private:
  bool Run(vfw::DWORD flags, const uint8_t*& out, int32_t& outSize);

  uint16_t targetTag_ = 0;
  std::vector<uint8_t> sourceFormat_;
  std::vector<uint8_t> destinationFormat_;
  bool converting_ = false;
  vfw::HACMSTREAM stream_ = nullptr;
  vfw::ACMSTREAMHEADER header_{};
  bool prepared_ = false;
  std::vector<uint8_t> sourceBuffer_;
  std::vector<uint8_t> destinationBuffer_;
};

}  // namespace trelvix

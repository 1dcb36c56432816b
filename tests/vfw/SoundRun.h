#pragma once
// Converts 16-bit PCM the way the converter does (one prepared header over a
// 16,384-byte source buffer, pending bytes kept at its start, block-aligned
// conversions) and writes the result as the sound stream of an AVI file.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vfw/MsAcm.h"

namespace vfwtest {

struct SoundRunResult {
  std::string error;
  std::vector<uint8_t> format;  // the destination format written to the stream
  size_t writes = 0;
};

vfw::WAVEFORMATEX PcmFormat(int rate, int bits, int channels);
std::vector<int16_t> Tone(size_t samples, int rate);

// blockBytes: size of each piece handed over; finish: one last conversion
// with ACM_STREAMCONVERTF_END so the encoder gives out what it holds.
SoundRunResult ConvertToAvi(const std::string& path, vfw::WORD tag, const std::vector<int16_t>& samples,
                            size_t blockBytes, bool finish);

}  // namespace vfwtest

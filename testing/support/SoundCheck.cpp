/*
 * Makes and measures 16-bit sound for tests. Tone writes a rounded sine, and Rms gives the level
 * of a clipped range. ToneFrequency counts rising zero crossings in the middle half, and AsBytes
 * packs samples little-endian for writing.
 */
#include "testing/support/SoundCheck.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

std::vector<int16_t> Tone(double frequency, int rate, int samples, double amplitude) {
  // A negative count gives an empty tone.
  std::vector<int16_t> tone(size_t(std::max(samples, 0)));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / rate)));
  return tone;
}

double Rms(const std::vector<int16_t>& samples, size_t from, size_t count) {
  // Clipping here cannot overflow: from 90 in 100 samples with count SIZE_MAX gives end 100, and a
  // from past the end gives end == from.
  const size_t end = from + std::min(count, samples.size() - std::min(from, samples.size()));
  if (end <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < end; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(end - from));
}

double ToneFrequency(const std::vector<int16_t>& samples, int rate) {
  // For 4000 samples only indices 1000 to 2999 are used.
  const size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
  size_t first = 0, last = 0;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    // A rising crossing goes from negative to zero or above.
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // Requiring at least three crossings also keeps last - first from being zero.
  if (crossings < 3 || rate <= 0) return 0;
  // Crossings minus one whole periods span last - first samples: 5 crossings from 100 to 500 at
  // 8000 Hz give 4 * 8000 / 400 = 80 Hz.
  return double(crossings - 1) * rate / double(last - first);
}

std::vector<uint8_t> AsBytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Low byte first, the high byte in the next position.
    bytes[2 * i] = uint8_t(uint16_t(samples[i]));
    bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
  }
  return bytes;
}

}  // namespace testsupport

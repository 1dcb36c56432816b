#pragma once
// Sound for tests and the measures they compare: tones, their level and
// their frequency.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// A sine of `frequency` Hz and `amplitude`, `samples` long, at `rate` Hz.
std::vector<int16_t> Tone(double frequency, int rate, int samples, double amplitude);

// The root mean square of samples [from, from + count) (clipped to the samples).
double Rms(const std::vector<int16_t>& samples, size_t from = 0, size_t count = SIZE_MAX);

// The frequency of a steady tone from its rising zero crossings over the
// middle half of the samples (the ends may hold codec start-up and padding);
// 0 when there are too few.
double ToneFrequency(const std::vector<int16_t>& samples, int rate);

// Samples as little-endian bytes.
std::vector<uint8_t> AsBytes(const std::vector<int16_t>& samples);

}  // namespace testsupport

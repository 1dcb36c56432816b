#pragma once
// Whole side sound recordings: numbered stand-in pictures at 25 per second,
// each followed by 40 ms of a 440 Hz tone in the layout's coding.
#include <string>
#include <vector>

#include "tools/samplegen/SideSoundLayouts.h"

namespace samplegen::sidesound {

// The layout names: dh (IMA ADPCM), dh-raw, he1 (G.726 24 kbit/s), he2
// (G.726 40 kbit/s), jp (IMA ADPCM), te (G.726 32 kbit/s), tk (G.726
// 32 kbit/s), tk-mulaw, tm (PCM).
const std::vector<std::string>& SideSoundLayoutNames();

// The layout's coded sound payload after each of `pictures` pictures: 40 ms
// of the tone each. Empty (and error set) for an unknown layout or a missing
// encoder.
std::vector<Bytes> SideSoundPayloads(const std::string& layout, int pictures, std::string& error);

// Empty (and error set) for an unknown layout or a missing encoder.
Bytes SideSoundRecording(const std::string& layout, int pictures, std::string& error);

}  // namespace samplegen::sidesound

#pragma once
// Recordings for the side audio readers' tests: each layout with its sound
// coded by an oracle, what the reader must bring back, and a driver that
// reads a recording the way the engine does, one picture at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "converter/backends/BackendKind.h"
#include "converter/engine/sound/SideAudioReader.h"
#include "testing/sound/SoundOracles.h"

namespace trelvix::sidetest {

using testsound::Bytes;
using testsound::Samples;

inline constexpr size_t kPictures = 25;
inline constexpr size_t kSamplesPerPicture = 320;  // 40 ms at 8000 Hz

struct SideRecording {
  Bytes file;
  Samples expected;             // the sound the reader must give, in order
  size_t samplesPerPicture = 0;  // after each picture
  size_t countTolerance = 0;    // codes a call may carry over to the next
  uint16_t tag = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  double minSnrDb = 0;          // against expected (100: bit-exact)
};

struct SideCase {
  const char* name;
  BackendKind kind;
  BackendVariant variant;
  SideRecording (*make)();
};

const std::vector<SideCase>& SideCases();
// The case's recording, made once per test program.
const SideRecording& RecordingOf(const SideCase& c);

// A picture of `size` bytes without 00 00 01 sequences, numbered.
Bytes Picture(size_t number, size_t size);

// What a reader gave after each picture, driven as the engine does: one
// SkipPicture per picture, then one ReadSound (every sound record up to the
// next picture for HE).
struct ReadBack {
  std::vector<Samples> perPicture;
  Samples all;
};
ReadBack Drive(SideAudioReader& reader, BackendKind kind, size_t pictures);

std::string WriteTemp(const std::string& folder, const std::string& name, const Bytes& bytes);

}  // namespace trelvix::sidetest

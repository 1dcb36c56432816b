// sidesound LAYOUT OUT [PICTURES]: writes a recording in one of the layouts
// whose sound the converter reads itself, with a 440 Hz tone after every
// stand-in picture (40 ms per picture, 25 pictures by default).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/samplegen/SideSoundRecordings.h"

int main(int argc, char** argv) {
  namespace ss = samplegen::sidesound;
  const int pictures = argc > 3 ? std::atoi(argv[3]) : 25;
  if (argc < 3 || argc > 4 || pictures < 1 || pictures > 100000) {
    std::fprintf(stderr, "usage: sidesound LAYOUT OUT [PICTURES]\nlayouts:");
    for (const auto& name : ss::SideSoundLayoutNames()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::string error;
  const ss::Bytes file = ss::SideSoundRecording(argv[1], pictures, error);
  if (file.empty()) {
    std::fprintf(stderr, "sidesound: %s\n", error.c_str());
    return 1;
  }
  if (!ss::WriteFile(argv[2], file)) {
    std::fprintf(stderr, "sidesound: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

#pragma once
// Transport streams as Debian's ffmpeg command writes them (H.264 from
// libx264), in the shapes recorders and broadcasters produce: video alone,
// with a sound PID, and at a constant rate with PCR-only and null packets.
#include <string>
#include <vector>

namespace testsupport {

struct TransportStreamKind {
  std::string name;
  std::vector<std::string> arguments;  // given to ffmpeg before the output path
  int gop = 0;                         // frames from one key frame to the next
};

// The kinds the tests cover, each 50 frames of 320x240.
const std::vector<TransportStreamKind>& TransportStreamKinds();

// Writes kind to path with ffmpeg; empty on success, else ffmpeg's complaint.
std::string WriteTransportStream(const TransportStreamKind& kind, const std::string& path);

}  // namespace testsupport

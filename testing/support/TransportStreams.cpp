#include "testing/support/TransportStreams.h"

#include "testing/support/Command.h"

namespace testsupport {

const std::vector<TransportStreamKind>& TransportStreamKinds() {
  static const std::vector<TransportStreamKind> kKinds = {
      {"VideoOnly", {"-an", "-c:v", "libx264", "-g", "12", "-bf", "0"}, 12},
      // B-frames too, and the sound on a PID of its own.
      {"WithSound", {"-c:v", "libx264", "-g", "25", "-c:a", "mp2", "-shortest"}, 25},
      // A constant multiplex rate: PCR on the video PID every 20 ms, packets
      // of adaptation field only, null packets.
      {"ConstantRatePcr", {"-an", "-c:v", "libx264", "-g", "12", "-bf", "0", "-pcr_period", "20", "-muxrate", "3000000"}, 12},
  };
  return kKinds;
}

std::string WriteTransportStream(const TransportStreamKind& kind, const std::string& path) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=48000", "-frames:v", "50"};
  argv.insert(argv.end(), kind.arguments.begin(), kind.arguments.end());
  argv.insert(argv.end(), {"-f", "mpegts", path});
  const CommandResult r = RunCommand(argv);
  return r.exitCode == 0 ? std::string() : "ffmpeg failed: " + r.err;
}

}  // namespace testsupport

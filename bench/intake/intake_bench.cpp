// Feeds raw planar 4:2:0 pictures into the frame intake as a playback
// library would (no pause after each picture) and writes the AVI file.
//
//   intakebench generate FRAMES WxH OUT.yuv   the moving test picture
//   intakebench convert WxH RATE IN.yuv OUT.avi
// convert prints: seconds pictures bytes-written compressor
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "converter/engine/ConversionEngine.h"
#include "tools/samplegen/VideoEncoder.h"

namespace {

// Accepts text such as "640x480"; a missing "x" or a side of zero or less fails, and main then
// falls through to the usage line.
bool ParseSize(const char* text, int& w, int& h) { return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0; }

// Writes each test picture's bytes back to back with no header; the loop stops once a write fails,
// and the return is then 1.
int Generate(int frames, int w, int h, const char* path) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < frames && out; ++i) {
    const samplegen::Picture p = samplegen::TestPicture(w, h, i);
    out.write(reinterpret_cast<const char*>(p.yuv.data()), std::streamsize(p.yuv.size()));
  }
  return out ? 0 : 1;
}

int Convert(int w, int h, int rate, const char* input, const char* output) {
  std::ifstream in(input, std::ios::binary);
  if (!in) return 1;
  const auto start = std::chrono::steady_clock::now();
  trelvix::ConversionEngine& engine = trelvix::ProcessEngine();
  engine.BeginJob(trelvix::IntakeSetup{});
  if (!engine.OpenOutput(output)) return 1;
  // One planar 4:2:0 picture is a full-size luma plane plus two quarter-size chroma planes, so
  // w*h*3/2 bytes; 640x480 gives 460800.
  std::vector<uint8_t> picture(size_t(w) * h * 3 / 2);
  int pictures = 0;
  // A trailing piece shorter than one picture fails the read and is dropped, so it is never
  // counted.
  while (in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size()))) {
    // The timestamp in milliseconds comes from the picture count: at rate 25, picture 50 gets
    // 50*1000/25 = 2000.
    trelvix::FrameInfo info{w, h, pictures * 1000 / rate, 3, rate};
    // Each picture is handed straight to the intake callback with no wait between calls, as the
    // benchmark's header describes.
    trelvix::OnDecodedFrame(0, picture.data(), int32_t(picture.size()), &info, 0, 0);
    ++pictures;
  }
  char handler[5] = {};
  // The compressor column is the four bytes at offset 16 of the output's video format block, read
  // only when the block holds at least 20 bytes; otherwise it prints empty. These bytes are read
  // before the output is closed.
  if (engine.Output().VideoFormat().size() >= 20) std::memcpy(handler, engine.Output().VideoFormat().data() + 16, 4);
  const bool complete = engine.CloseOutput().completed;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Opened at its end, so tellg reports the written file's size in bytes.
  std::ifstream written(output, std::ios::binary | std::ios::ate);
  std::printf("%.3f %d %lld %s\n", seconds, pictures, static_cast<long long>(written.tellg()), handler);
  // Exit 0 only when closing reports a completed file and no stop was requested.
  return complete && !engine.StopRequested() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 0, h = 0;
  if (argc == 5 && std::strcmp(argv[1], "generate") == 0 && ParseSize(argv[3], w, h))
    return Generate(std::atoi(argv[2]), w, h, argv[4]);
  if (argc == 6 && std::strcmp(argv[1], "convert") == 0 && ParseSize(argv[2], w, h))
    return Convert(w, h, std::atoi(argv[3]), argv[4], argv[5]);
  std::fprintf(stderr, "usage: intakebench generate FRAMES WxH OUT.yuv | convert WxH RATE IN.yuv OUT.avi\n");
  return 2;
}

// decodebench: writes the reference H.264 elementary stream, and times the
// library's FFmpegDecoder on such a stream (decode and conversion to planar
// 4:2:0, one picture per frame, as a port's playback thread calls it).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "player/decoders/FFmpegDecoder.h"
#include "tools/samplegen/VideoEncoder.h"

namespace {

const char kUsage[] =
    "usage: decodebench encode [--frames N] [--size WxH] OUT.h264\n"
    "       decodebench decode IN.h264\n"
    "encode writes the sample H.264 stream (25 fps, key frame every 12 frames;\n"
    "default 1500 frames of 704x576: 60 s).\n"
    "decode splits IN.h264 into frames (not timed), then feeds every frame to\n"
    "the library's H.264 decoder and prints one line:\n"
    "  frames N pictures P wall S cpu C fps F threads T\n";

// Returns 2 so a usage error is told apart from the other failures, which return 1.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// User plus system time of the whole process with all its threads, so with a threaded decoder cpu
// can exceed wall.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Encode(int frames, int width, int height, const std::string& path) {
  samplegen::EncodeOptions o;
  o.codec = samplegen::Codec::H264;
  o.width = width;
  o.height = height;
  o.frames = frames;
  o.keepSources = false;
  const samplegen::EncodedVideo video = samplegen::EncodeVideo(o);
  if (!video.error.empty()) {
    std::fprintf(stderr, "decodebench: %s\n", video.error.c_str());
    return 1;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "decodebench: cannot create %s\n", path.c_str());
    return 1;
  }
  // Frames are written back to back with no container; once one write fails, the later frames are
  // skipped.
  bool ok = true;
  for (const auto& frame : video.frames)
    ok = ok && std::fwrite(frame.data.data(), 1, frame.data.size(), f) == frame.data.size();
  // fclose is checked even after a failed write, and any failure removes the partial file.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(path.c_str());
    std::fprintf(stderr, "decodebench: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

// Splits an Annex B stream into access units with libavcodec's parser.
bool SplitFrames(const std::string& path, std::vector<std::vector<uint8_t>>& frames) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> data;
  uint8_t chunk[1 << 16];
  // The whole file is read into memory first, 64 KiB at a time.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);

  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
  // The codec context is only handed to the parser; nothing is decoded with it.
  AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
  if (!parser || !context) return false;
  const uint8_t* p = data.data();
  size_t left = data.size();
  for (;;) {
    uint8_t* out = nullptr;
    int outSize = 0;
    // At most 1 MiB per call, as the parser takes an int size.
    const int chunkSize = int(std::min<size_t>(left, 1 << 20));
    // Once all input is used, a null buffer of size 0 flushes the parser: the first such call
    // returns the last buffered access unit, the next returns nothing and ends the loop.
    const int used = av_parser_parse2(parser, context, &out, &outSize, left ? p : nullptr, chunkSize,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    // The parser's output points into its own buffer, which the next call may reuse, so it is
    // copied.
    if (outSize > 0) frames.emplace_back(out, out + outSize);
    if (left == 0 && outSize == 0) break;
    if (used < 0) break;
    p += used;
    left -= size_t(used);
  }
  av_parser_close(parser);
  avcodec_free_context(&context);
  return true;
}

int Decode(const std::string& path) {
  std::vector<std::vector<uint8_t>> frames;
  if (!SplitFrames(path, frames) || frames.empty()) {
    std::fprintf(stderr, "decodebench: no H.264 frames in %s\n", path.c_str());
    return 1;
  }
  quorbel::FFmpegDecoder decoder;
  if (!decoder.OpenDecoder(7, 0, 0, nullptr, 0)) return 1;
  int pictures = 0;
  // Timing starts after splitting, so reading and parsing the file are not counted.
  const double cpu0 = CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  for (const auto& frame : frames) {
    int32_t size, width, height, layout;
    // size, width, height and layout are outputs the benchmark does not use; only frames that
    // returned a picture are counted.
    if (decoder.DecodeFrame(frame.data(), int32_t(frame.size()), size, width, height, layout)) ++pictures;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = CpuSeconds() - cpu0;
  decoder.CloseDecoder();
  std::printf("frames %zu pictures %d wall %.3f cpu %.3f fps %.1f threads %d\n", frames.size(), pictures, wall, cpu,
              double(pictures) / wall, quorbel::FFmpegDecoder::DecoderThreadCount());
  // Exit 0 only when every frame gave a picture.
  return pictures == int(frames.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  if (mode == "decode" && argc == 3) return Decode(argv[2]);
  if (mode != "encode") return Usage();
  int frames = 1500, width = 704, height = 576;
  // Options are read in pairs from argv[2]; the loop stops before the last argument, the output
  // path. For "encode --frames 10 out.h264" argc is 5: i = 2 reads the pair, and i = 4 fails 5 <
  // 5.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--frames") {
      frames = std::atoi(argv[i + 1]);
    } else if (opt == "--size") {
      if (std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2) return Usage();
    } else {
      return Usage();
    }
  }
  // An even argc means an unpaired option or a missing path; atoi gives 0 for text that is not a
  // number, which frames < 1 rejects.
  if (argc % 2 != 1 || frames < 1 || width < 16 || height < 16 || width > 4096 || height > 4096) return Usage();
  return Encode(frames, width, height, argv[argc - 1]);
}

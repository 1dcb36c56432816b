// qzdump: builds the frame index of a recording with the reader of a given
// FormatId and prints it, one line per frame, once the index is complete.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/readers/FixedHeaderReaders.h"
#include "tools/samplegen/IndexTable.h"

namespace {

const char kUsage[] =
    "usage: qzdump [--index-only] FORMATID FILE\n"
    "Prints a summary line (# ...) and one line per indexed frame:\n"
    "  index, offset, size, time, key, adler32 of the bytes read back\n"
    "--index-only prints the summary only, with the indexing time.\n";

}  // namespace

int main(int argc, char** argv) {
  bool indexOnly = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--index-only") == 0) {
    indexOnly = true;
    ++arg;
  }
  if (argc - arg != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  char* end = nullptr;
  const long formatId = std::strtol(argv[arg], &end, 10);
  const std::string path = argv[arg + 1];
  auto reader = (*end == '\0') ? quorbel::NewFixedHeaderReader(int32_t(formatId), 0) : nullptr;
  if (!reader) {
    std::fprintf(stderr, "qzdump: no fixed-header reader for FormatId '%s'\n", argv[arg]);
    return 2;
  }

  const auto start = std::chrono::steady_clock::now();
  if (!reader->Open(path, nullptr, 0)) {
    const int32_t e = reader->LastError();
    std::fprintf(stderr, "qzdump: cannot open %s as FormatId %ld: %s (error %d)\n", path.c_str(), formatId,
                 e == quorbel::kReaderCannotOpen ? "cannot open the file" : "header rejected", e);
    return 1;
  }
  reader->WaitForIndex();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const uint32_t total = reader->TotalFrames();
  std::printf("# format %ld codec %d size %dx%d frames %u duration %u fps %.3f", formatId, reader->CodecKindOf(),
              reader->Width(), reader->Height(), total, reader->Duration(), double(reader->FrameRate()));
  if (indexOnly) std::printf(" index_seconds %.3f", seconds);
  std::printf("\n");
  if (indexOnly) return 0;

  int status = 0;
  for (uint32_t i = 0; i < total; ++i) {
    const quorbel::IndexEntry e = reader->Entry(i);
    uint32_t size = 0, timeMs = 0;
    bool key = false;
    const uint8_t* data = reader->ReadNextFrame(size, key, timeMs);
    if (!data) {
      std::printf("%u, %u, %u, %u, %d, read failed\n", i, e.offset, e.size, e.time, e.framesSinceKey == 0);
      status = 1;
      continue;
    }
    std::printf("%s\n", samplegen::IndexTableLine(i, e.offset, size, timeMs, key, samplegen::Adler32(data, size)).c_str());
  }
  return status;
}

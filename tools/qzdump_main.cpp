// qzdump: builds the frame index of a recording with the reader of a given
// FormatId and prints it, one line per frame, once the index is complete.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/readers/ProbeOrder.h"
#include "tools/indexdump/IndexDump.h"

namespace {

const char kUsage[] =
    "usage: qzdump [--index-only] FORMATID FILE\n"
    "Prints a summary line (# format, name, codec, size, frames, duration, fps)\n"
    "and one line per indexed frame:\n"
    "  index, offset, size, time, key, adler32 of the bytes read back\n"
    "--index-only prints the summary only, with the indexing time.\n"
    "QUORBEL_DEBUG=1 in the environment says why a header was rejected.\n";

}  // namespace

int main(int argc, char** argv) {
  bool indexOnly = false;
  int arg = 1;
  // --index-only is recognised only as the first argument.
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
  // The whole argument must be a number: for "12x" strtol stops at 'x', end is not at the
  // terminator and no row is looked up.
  const quorbel::FormatRow* row = (*end == '\0') ? quorbel::FindFormat(int32_t(formatId)) : nullptr;
  if (!row || !row->factory) {
    std::fprintf(stderr, "qzdump: no reader for FormatId '%s'\n", argv[arg]);
    return 2;
  }
  auto reader = row->factory(0);

  // The measured time covers opening the file and waiting for its index to complete.
  const auto start = std::chrono::steady_clock::now();
  if (!reader->Open(path, nullptr, 0)) {
    const int32_t e = reader->LastError();
    std::fprintf(stderr, "qzdump: cannot open %s as FormatId %ld (%s): %s (error %d)\n", path.c_str(), formatId,
                 quorbel::FormatName(row->formatId), e == quorbel::kReaderCannotOpen ? "cannot open the file" : "header rejected", e);
    return 1;
  }
  reader->WaitForIndex();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("%s", indexdump::SummaryLine(*reader, int32_t(formatId)).c_str());
  // index_seconds goes on the summary line, before its newline.
  if (indexOnly) std::printf(" index_seconds %.3f", seconds);
  std::printf("\n");
  if (indexOnly) return 0;

  bool ok = true;
  for (const std::string& line : indexdump::FrameLines(*reader, ok)) std::printf("%s\n", line.c_str());
  // Exit 1 when any frame could not be read back.
  return ok ? 0 : 1;
}

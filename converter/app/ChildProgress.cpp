#include "converter/app/ChildProgress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace trelvix::childprogress {
namespace {

void WriteLine(int fd, const char* text, size_t length) {
  // The parent reads whole lines; a short write of a line this small to a
  // pipe does not happen, and a parent gone away is no reason to stop.
  if (::write(fd, text, length) < 0) return;
}

}  // namespace

int Descriptor() {
  static const int fd = [] {
    const char* value = std::getenv(kVariable);
    if (!value || !*value) return -1;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    return (*end == '\0' && n > 2 && n < 1024) ? int(n) : -1;
  }();
  return fd;
}

void WriteProgress(int fd, int permille, int32_t pictures) {
  char line[48];
  const int n = std::snprintf(line, sizeof line, "progress %d %d\n", permille, int(pictures));
  WriteLine(fd, line, size_t(n));
}

void WriteSkipped(int fd) { WriteLine(fd, "skipped\n", 8); }

std::optional<Line> Parse(const std::string& line) {
  Line parsed;
  if (line == "skipped") {
    parsed.skipped = true;
    return parsed;
  }
  int permille = 0, pictures = 0;
  char tail = 0;
  if (std::sscanf(line.c_str(), "progress %d %d%c", &permille, &pictures, &tail) != 2) return std::nullopt;
  if (permille < 0 || permille > 1000 || pictures < 0) return std::nullopt;
  parsed.permille = permille;
  parsed.pictures = pictures;
  return parsed;
}

}  // namespace trelvix::childprogress

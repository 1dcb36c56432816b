#pragma once
// What a child conversion of a parallel run tells its parent, one line at a
// time on the descriptor named by TRELVIX_PROGRESS_FD:
//   progress PERMILLE PICTURES   while converting (PERMILLE 0..1000)
//   skipped                      the job was skipped (its output exists)
// Everything else the parent learns from the exit status and standard error.
#include <cstdint>
#include <optional>
#include <string>

namespace trelvix::childprogress {

inline constexpr const char* kVariable = "TRELVIX_PROGRESS_FD";

// The descriptor a parent gave this process, or -1 when it runs on its own.
int Descriptor();

void WriteProgress(int fd, int permille, int32_t pictures);
void WriteSkipped(int fd);

struct Line {
  bool skipped = false;
  int permille = 0;
  int32_t pictures = 0;
};
// One line without its newline; nothing for a line of another form.
std::optional<Line> Parse(const std::string& line);

}  // namespace trelvix::childprogress

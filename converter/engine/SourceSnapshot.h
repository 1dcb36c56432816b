#pragma once
// What a source file was when its job started, so that the job's end can
// tell whether the file was truncated, rewritten or replaced meanwhile (a
// recorder's copy tool working on the same folder): such a job converted only
// part of the recording and must not pass for a finished one.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace trelvix {

struct SourceSnapshot {
  bool taken = false;  // the file could be examined
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
};

SourceSnapshot TakeSourceSnapshot(const std::string& path);
// Empty while `path` is still the file of `before`, unchanged; otherwise how
// it changed, in plain words. A snapshot that was not taken compares equal.
std::string SourceChangeSince(const SourceSnapshot& before, const std::string& path);

}  // namespace trelvix

/*
 * Records a file's device, inode, size and modification time with stat, and later compares a fresh
 * stat with that record to say in words how the file changed.
 */
#include "converter/engine/SourceSnapshot.h"

#include <sys/stat.h>

namespace trelvix {

SourceSnapshot TakeSourceSnapshot(const std::string& path) {
  struct stat s {};
  // A file that stat cannot examine yields a snapshot with taken false.
  if (::stat(path.c_str(), &s) != 0) return {};
  return {.taken = true,
          .device = s.st_dev,
          .inode = s.st_ino,
          .size = s.st_size,
          .modifiedNs = int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec};
}

std::string SourceChangeSince(const SourceSnapshot& before, const std::string& path) {
  if (!before.taken) return {};
  const SourceSnapshot now = TakeSourceSnapshot(path);
  std::string what;
  // The checks run from the most to the least drastic change, so a replaced file that also shrank
  // is reported as replaced.
  if (!now.taken)
    what = "it was removed";
  else if (now.device != before.device || now.inode != before.inode)
    what = "it was replaced by another file";
  else if (now.size < before.size)
    what = "it shrank from " + std::to_string(before.size) + " to " + std::to_string(now.size) + " bytes";
  else if (now.size != before.size || now.modifiedNs != before.modifiedNs)
    what = "it was written to";
  if (what.empty()) return {};
  return "the recording changed during the conversion (" + what + "); the AVI file holds only what was read before";
}

}  // namespace trelvix

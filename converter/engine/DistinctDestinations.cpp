/*
 * Reserves every source path of the list and the destinations of jobs that have ended. It then
 * walks the jobs that may still run, in order, and gives each the first free name among its
 * destination, "name (2)", "name (3)" and so on, reserving that name in turn. A path counts as
 * taken when its normalized absolute form matches a reserved one. It also counts as taken when it
 * names an existing file whose device and inode match a reserved file, so differently spelled
 * paths and hard links to one file collide.
 */
#include "converter/engine/DistinctDestinations.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

namespace trelvix {
namespace {

using FileId = std::pair<dev_t, ino_t>;

// When absolute() fails, the path as given is still normalized lexically, so "dir/./a/../cam1.avi"
// is compared as "dir/cam1.avi".
std::string Normal(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// Fails for files that do not exist yet; such paths are matched by name only.
bool IdOf(const std::string& path, FileId& id) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return false;
  id = {s.st_dev, s.st_ino};
  return true;
}

bool MayStillRun(const ConversionJob& job) {
  return job.status == kJobPending || job.status == kJobConverting || job.status == kJobStopped;
}

class TakenPaths {
 public:
  void Take(const std::string& path) {
    paths_.insert(Normal(path));
    FileId id;
    if (IdOf(path, id)) ids_.insert(id);
  }
  bool Taken(const std::string& path) const {
    FileId id;
    return paths_.count(Normal(path)) != 0 || (IdOf(path, id) && ids_.count(id) != 0);
  }

 private:
  std::set<std::string> paths_;
  std::set<FileId> ids_;
};

}  // namespace

std::string NumberedDestination(const std::string& destination, int number) {
  const size_t slash = destination.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = destination.rfind('.');
  // A dot in a directory name or a leading dot of the file name is not an extension: "dir.x/cam1",
  // 2 gives "dir.x/cam1 (2)", and ".avi", 2 gives ".avi (2)".
  if (dot == std::string::npos || dot <= nameStart) dot = destination.size();  // no extension
  return destination.substr(0, dot) + " (" + std::to_string(number) + ")" + destination.substr(dot);
}

std::vector<size_t> GiveDistinctDestinations(std::vector<ConversionJob>& jobs) {
  TakenPaths taken;
  for (const ConversionJob& job : jobs) {
    taken.Take(job.sourcePath);
    if (!MayStillRun(job)) taken.Take(job.destPath);
  }
  std::vector<size_t> changed;
  for (size_t i = 0; i < jobs.size(); ++i) {
    ConversionJob& job = jobs[i];
    if (!MayStillRun(job)) continue;
    // Only the list's sources and jobs take names, so a free one is found soon.
    std::string destination = job.destPath;
    // Each attempt numbers the first choice, not the previous attempt, so names never stack as
    // "cam1 (2) (3)".
    for (int number = 2; taken.Taken(destination); ++number) destination = NumberedDestination(job.destPath, number);
    // Reserving the chosen name makes every later job of the list pick another one.
    taken.Take(destination);
    if (destination != job.destPath) {
      job.destPath = destination;
      changed.push_back(i);
    }
  }
  return changed;
}

}  // namespace trelvix

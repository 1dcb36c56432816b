/*
 * Builds the paths conversions write to and judges them. SplitPath breaks a path at its last '/',
 * and DestinationFor uses it to name the AVI files of list jobs. CommandLineDestination and
 * CommandLineOutputProblem do the same for the command-line mode. SameFilePath is used on both
 * paths so that a destination never names its own source.
 */
#include "converter/config/Destination.h"

#include <cctype>
#include <filesystem>

#include "converter/config/Settings.h"
#include "platform/Paths.h"

namespace trelvix {
namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}


}  // namespace

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  size_t slash = path.rfind('/');
  parts.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  parts.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = parts.fileName.rfind('.');
  // A period at index 0 starts no extension, so ".hidden" keeps ".hidden" as its title, while
  // "a.b.dav" gives "a.b".
  parts.title = (dot == std::string::npos || dot == 0) ? parts.fileName : parts.fileName.substr(0, dot);
  return parts;
}

bool SameFilePath(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal()) return true;
  std::error_code ec;
  // std::filesystem::equivalent sets ec and yields false when either path is missing, so a
  // destination not yet written can match only through the lexical test.
  return fs::equivalent(a, b, ec) && !ec;
}

std::string DestinationFor(const std::string& source, bool sameAsSourceFolder, const std::string& defaultFolder) {
  const PathParts parts = SplitPath(source);
  std::string folder = parts.folder;
  if (!sameAsSourceFolder) {
    folder = defaultFolder;
    // The trailing '/' keeps the title from being glued onto the folder's last name.
    if (folder.empty() || folder.back() != '/') folder += '/';
  }
  std::string destination = folder + parts.title + ".avi";
  // With the same-folder option, "/rec/cam1.dav" gives "/rec/cam1.avi", while "/rec/x.avi" gives
  // "/rec/x.avi", equal to its source, and so becomes "/rec/x.avi.avi".
  if (EqualNoCase(destination, source) || SameFilePath(destination, source)) destination += ".avi";
  return destination;
}

std::string DestinationFor(const std::string& source, const Settings& settings) {
  return DestinationFor(source, settings.sameAsSourceFolder != 0, settings.defaultFolder);
}

std::string CommandLineDestination(const std::string& source, const std::string& output) {
  std::string destination;
  if (output.empty()) {
    destination = source + ".avi";
  } else if (platform::FolderExists(output)) {
    destination = output + (output.back() == '/' ? "" : "/") + SplitPath(source).title + ".avi";
  } else {
    // "clip" becomes "clip.avi", and "clip.AVI" is kept as it is.
    destination = EndsWithNoCase(output, "avi") ? output : output + ".avi";
  }
  if (SameFilePath(destination, source)) destination += ".avi";
  return destination;
}

std::string CommandLineOutputProblem(const std::string& output, const std::string& destination) {
  if (!output.empty() && platform::PathExists(output) && !platform::FolderExists(output) &&
      !platform::RegularFileExists(output))
    return output + " is not a regular file or a folder; give an AVI file to write";
  if (platform::PathExists(destination)) {
    if (!platform::RegularFileExists(destination))
      return destination + " is not a regular file; give an AVI file to write";
    return {};
  }
  const std::string folder = SplitPath(destination).folder;
  // A bare file name has an empty folder, so the current folder is the one that must exist.
  if (!platform::FolderExists(folder.empty() ? "." : folder))
    return "cannot create " + destination + ": its folder " + folder + " does not exist";
  return {};
}

}  // namespace trelvix

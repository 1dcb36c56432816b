#pragma once
// Where a conversion writes: path splitting and the destination naming of
// list jobs and of the command-line mode.
#include <string>

namespace trelvix {

struct Settings;

struct PathParts {
  std::string folder;    // up to and including the last '/'; empty without one
  std::string fileName;  // after the last '/'
  std::string title;     // fileName before its last period (a leading period starts no extension)
};
PathParts SplitPath(const std::string& path);

// The AVI path of a list job: the source's folder (sameAsSourceFolder) or
// defaultFolder, then the source's title and ".avi". A destination that would
// be the source itself (the same text in any case, the same path spelt
// differently, or the same file) gets a second ".avi": x.avi -> x.avi.avi,
// X.AVI -> X.AVI.avi.
std::string DestinationFor(const std::string& source, bool sameAsSourceFolder, const std::string& defaultFolder);
std::string DestinationFor(const std::string& source, const Settings& settings);

// The AVI path of the command-line mode: `output` with ".avi" appended unless
// it ends in "avi" in any case (an existing folder receives title.avi); no
// output: the source path plus ".avi". The source file itself is never the
// result (it gets a second ".avi"); a name differing from it only in case is
// another file and is kept: UPPER.AVI -> upper.avi.
std::string CommandLineDestination(const std::string& source, const std::string& output);

// Why the command-line mode must not write `destination` (made from the
// `output` argument); empty when it may. Only a regular file, or a new file in
// an existing folder, is written: never a device, a pipe or a socket.
std::string CommandLineOutputProblem(const std::string& output, const std::string& destination);

// True when the two paths name the same file: equal after lexical
// normalisation, or one existing file (which also covers a file system that
// ignores case).
bool SameFilePath(const std::string& a, const std::string& b);

}  // namespace trelvix

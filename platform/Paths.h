#pragma once
// Per-user folders, file tests, file times and batch pattern expansion.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// $HOME when it is an absolute path, else the password database's entry.
std::string HomeFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs (read
// here, not through a shell) or the environment, when it names an existing
// folder; else ~/Documents when it exists; else the home folder.
std::string DocumentsFolder();

// $XDG_CONFIG_HOME/trelvix (when XDG_CONFIG_HOME is absolute), else
// ~/.config/trelvix. Without a trailing separator; not created here.
std::string ConfigFolder();

// Creates the folder and its missing parents.
bool EnsureFolder(const std::string& path);

bool FolderExists(const std::string& path);
// An existing regular file (symbolic links followed).
bool RegularFileExists(const std::string& path);
// Anything at that path (file, folder, device...).
bool PathExists(const std::string& path);

// Creation time in seconds since 1970: the birth time where the file system
// records one, else the modification time. Empty when the file is missing.
std::optional<int64_t> FileCreationTime(const std::string& path);

// Gives `destination` the modification time of `source`; its access time is
// left alone (a birth time cannot be set). Both must be existing regular files.
bool CopyFileTimes(const std::string& source, const std::string& destination);

// Regular files matching a search pattern whose wildcards are '*' and '?'
// only ('[' and ']' stand for themselves) and whose separator is '/' or '\'.
// A trailing ".*" also matches names without an extension, so "*.*" selects
// every file. Sorted by name; folders are never returned.
std::vector<std::string> ExpandPattern(const std::string& pattern);

}  // namespace platform

/*
 * Finds per-user folders, tests paths, copies file times and expands batch-style search patterns
 * on Linux. HomeFolder is the base for DocumentsFolder and ConfigFolder; DocumentsFolder reads
 * XDG_DOCUMENTS_DIR from user-dirs.dirs by parsing its quoted value as text, accepting only
 * "$HOME/..." or absolute forms. ExpandPattern rewrites a pattern into glob syntax, runs glob once
 * or twice, keeps only regular files and returns them sorted without repeats.
 */
#include "platform/Paths.h"

#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

std::string EnvAbsolute(const char* name) {
  const char* v = std::getenv(name);
  // A relative or empty value counts as unset.
  return (v && v[0] == '/') ? std::string(v) : std::string();
}

// The value of one XDG_*_DIR line of user-dirs.dirs, which holds either
// "$HOME/relative" or "/absolute" in double quotes with shell escapes. Any
// other form is not a value (the file is never run as a script here).
std::optional<std::string> UserDirValue(const std::string& quoted, const std::string& home) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string raw = quoted.substr(1, quoted.size() - 2);
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    // A backslash takes the next character literally, so an escaped quote or '$' is kept as text.
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      text += raw[++i];
    } else if (raw[i] == '"' || raw[i] == '`') {
      return std::nullopt;
    } else if (raw[i] == '$' && raw.compare(i, 5, "$HOME") != 0) {
      return std::nullopt;
    } else {
      text += raw[i];
    }
  }
  if (text == "$HOME") return home;
  // Example: "$HOME/Docs" with home "/home/u" keeps "/Docs" from index 5, giving "/home/u/Docs".
  if (text.compare(0, 6, "$HOME/") == 0) return home + text.substr(5);
  if (!text.empty() && text[0] == '/') return text;
  return std::nullopt;
}

std::optional<std::string> XdgDocumentsDir(const std::string& home) {
  std::string configHome = EnvAbsolute("XDG_CONFIG_HOME");
  if (configHome.empty()) configHome = home + "/.config";
  std::optional<std::string> found;
  std::ifstream in(configHome + "/user-dirs.dirs");
  std::string line;
  while (in && std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    const std::string prefix = "XDG_DOCUMENTS_DIR=";
    if (line.compare(b, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(b + prefix.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (auto v = UserDirValue(value, home)) found = v;  // the last assignment wins, as in a shell
  }
  // The environment variable is used only when the file gives no valid value.
  if (!found) {
    std::string env = EnvAbsolute("XDG_DOCUMENTS_DIR");
    if (!env.empty()) found = env;
  }
  return found;
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> Glob(const std::string& pattern) {
  std::vector<std::string> out;
  glob_t g{};
  if (::glob(pattern.c_str(), 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
  globfree(&g);
  return out;
}

}  // namespace

std::string HomeFolder() {
  std::string home = EnvAbsolute("HOME");
  if (!home.empty()) return home;
  struct passwd pw {};
  struct passwd* result = nullptr;
  // If the entry does not fit this buffer, getpwuid_r fails and the "/" fallback is returned.
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return "/";
}

std::string DocumentsFolder() {
  const std::string home = HomeFolder();
  // A documents folder equal to home, or one that does not exist, is passed over for ~/Documents.
  if (auto xdg = XdgDocumentsDir(home); xdg && *xdg != home && FolderExists(*xdg)) return *xdg;
  // With home "/" this gives "/Documents" rather than "//Documents".
  const std::string documents = (home == "/" ? std::string() : home) + "/Documents";
  if (FolderExists(documents)) return documents;
  return home;
}

std::string ConfigFolder() {
  std::string base = EnvAbsolute("XDG_CONFIG_HOME");
  if (base.empty()) {
    std::string home = HomeFolder();
    base = (home == "/" ? std::string() : home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/trelvix";
}

bool EnsureFolder(const std::string& path) {
  std::error_code ec;
  // The error code is ignored: the result is whether the folder exists afterwards, so an existing
  // folder also gives true.
  std::filesystem::create_directories(path, ec);
  return FolderExists(path);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RegularFileExists(const std::string& path) { return !path.empty() && IsRegular(path); }

bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::optional<int64_t> FileCreationTime(const std::string& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return std::nullopt;
  // stx_mask tells whether the file system supplied a birth time; otherwise the modification time
  // stands in.
  if (sx.stx_mask & STATX_BTIME) return int64_t(sx.stx_btime.tv_sec);
  return int64_t(sx.stx_mtime.tv_sec);
}

bool CopyFileTimes(const std::string& source, const std::string& destination) {
  // O_NONBLOCK keeps opening a FIFO from blocking; the fstat check below then rejects it as not
  // regular.
  int src = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (src < 0) return false;
  int dst = ::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  bool ok = false;
  if (dst >= 0) {
    struct stat s {}, d {};
    // Checking through the open descriptors tests the same files whose times are read and set.
    if (::fstat(src, &s) == 0 && ::fstat(dst, &d) == 0 && S_ISREG(s.st_mode) && S_ISREG(d.st_mode)) {
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;  // access time stays
      times[1] = s.st_mtim;
      ok = ::futimens(dst, times) == 0;
    }
    ::close(dst);
  }
  ::close(src);
  return ok;
}

std::vector<std::string> ExpandPattern(const std::string& pattern) {
  if (pattern.empty()) return {};
  // '\' becomes the separator; '[' and ']' are escaped so that only '*' and
  // '?' act as wildcards.
  std::string p;
  for (char c : pattern) {
    if (c == '\\') {
      p += '/';
    } else if (c == '[' || c == ']') {
      // glob is called without GLOB_NOESCAPE, so "\[" matches a literal bracket.
      p += '\\';
      p += c;
    } else {
      p += c;
    }
  }
  std::vector<std::string> found = Glob(p);
  size_t slash = p.rfind('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0) {
    // "x.*" also selects "x" itself: names without an extension.
    for (auto& path : Glob(p.substr(0, p.size() - 2))) {
      size_t s = path.rfind('/');
      // The dot search starts after the last slash, so a dot in a folder name does not count as an
      // extension.
      if (path.find('.', s == std::string::npos ? 0 : s + 1) == std::string::npos) found.push_back(path);
    }
  }
  std::vector<std::string> files;
  for (auto& path : found)
    if (IsRegular(path)) files.push_back(std::move(path));
  std::sort(files.begin(), files.end());
  // Sorting merges both glob results into one name order; unique then drops any repeated path.
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

}  // namespace platform

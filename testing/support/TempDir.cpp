/*
 * Gives each test a temporary folder. The constructor makes a uniquely named folder under the
 * system temporary folder with mkdtemp and throws if it cannot, and the destructor removes it with
 * everything in it, ignoring errors. Write and Folder build full paths through File and create any
 * missing parent folders first.
 */
#include "testing/support/TempDir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern string is given as writable
  // data.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // A test without its folder would write somewhere shared: stop it instead.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
  const std::string path = File(name);
  // Without an error_code this throws if a folder cannot be made; for a bare name the parent is
  // the temporary folder itself, which already exists.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // A failed write goes unreported; the path is returned anyway.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string TempDir::Folder(const std::string& name) const {
  const std::string path = File(name);
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace testsupport

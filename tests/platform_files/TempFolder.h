/*
 * Creates a unique folder under the system temporary folder, hands out paths and writes files
 * inside it, and removes the whole tree when the object is destroyed. ScopedEnv sets or unsets one
 * environment variable and restores its earlier value, or its absence, when it goes out of scope.
 * ReadText returns a file's bytes as one string.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test; and an environment variable set for one test.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trelvix-test-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place, so the template has to be a writable buffer.
    path_ = mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::string p = *this / name;
    // Parent folders are created first, so names such as "rec/a.dav" work.
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string Folder(const std::string& name) const {
    std::filesystem::create_directories(*this / name);
    return *this / name;
  }

 private:
  std::string path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  // Kept as a pointer, so the name passed in has to outlive this object.
  const char* name_;
  std::optional<std::string> old_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

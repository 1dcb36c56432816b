#pragma once
// A fresh folder of its own for one test's files, removed with its contents
// at the end. Each folder gets a unique name (mkdtemp), so tests run side by
// side by ctest never share a path.
#include <string>

namespace testsupport {

class TempDir {
 public:
  // prefix names the folder for whoever looks into the temporary folder.
  explicit TempDir(const std::string& prefix = "trelvix-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }
  // Writes text to name (its folders made first) and gives the full path.
  std::string Write(const std::string& name, const std::string& text) const;
  // Makes the folder name (and its parents) and gives its full path.
  std::string Folder(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace testsupport

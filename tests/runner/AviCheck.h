#pragma once
// Support of the runner and command-line tests: commands run through the
// shell with their output, ffprobe's view of an AVI file, one decoded
// picture, and a temporary folder.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace runnertest {

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `command` with /bin/sh; standard output and error are kept apart.
inline CommandResult Run(const std::string& command) {
  CommandResult r;
  char errPath[] = "/tmp/runnertest-stderr-XXXXXX";
  const int fd = mkstemp(errPath);
  if (fd < 0) return r;
  close(fd);
  const std::string full = "(" + command + ") 2>" + errPath;
  if (FILE* pipe = popen(full.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream err(errPath, std::ios::binary);
  std::stringstream ss;
  ss << err.rdbuf();
  r.err = ss.str();
  unlink(errPath);
  return r;
}

// What ffprobe reads of the first video stream, with decoded frames counted.
struct AviFacts {
  bool ok = false;  // ffprobe accepted the file and found a video stream
  std::string errors;
  std::string codec;
  int width = 0;
  int height = 0;
  long frames = -1;  // decoded pictures
  int videoStreams = 0;
};

inline AviFacts ProbeAvi(const std::string& path) {
  AviFacts f;
  const CommandResult r = Run(
      "ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,height,nb_read_frames "
      "-of default " +
      Quote(path));
  f.errors = r.err;
  std::vector<std::map<std::string, std::string>> streams;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "[STREAM]") {
      streams.emplace_back();
    } else if (!streams.empty() && line.find('=') != std::string::npos) {
      const size_t eq = line.find('=');
      streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  for (auto& stream : streams) {
    if (stream["codec_type"] != "video") continue;
    if (f.videoStreams++ > 0) continue;
    f.codec = stream["codec_name"];
    f.width = std::atoi(stream["width"].c_str());
    f.height = std::atoi(stream["height"].c_str());
    const std::string frames = stream["nb_read_frames"];
    f.frames = frames.empty() || frames == "N/A" ? -1 : std::atol(frames.c_str());
  }
  f.ok = r.exitCode == 0 && f.videoStreams == 1;
  return f;
}

// Picture `index` of the file's video as planar 4:2:0 of width x height
// (decoded and, when its size differs, scaled by ffmpeg).
inline std::vector<uint8_t> DecodePicture(const std::string& path, int index, int width, int height) {
  const std::string raw = path + ".frame.yuv";
  const std::string filter =
      "select=eq(n\\," + std::to_string(index) + "),scale=" + std::to_string(width) + ":" + std::to_string(height);
  const CommandResult r = Run("ffmpeg -v error -y -i " + Quote(path) + " -vf " + Quote(filter) +
                              " -frames:v 1 -f rawvideo -pix_fmt yuv420p " + Quote(raw));
  std::vector<uint8_t> picture;
  if (r.exitCode == 0) {
    std::ifstream in(raw, std::ios::binary);
    picture.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::remove(raw.c_str());
  if (picture.size() != size_t(width) * size_t(height) * 3 / 2) picture.clear();
  return picture;
}

// A fresh folder, removed with its contents at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trelvix-runner-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(File(name), std::ios::binary) << text;
    return File(name);
  }

 private:
  std::string path_;
};

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace runnertest

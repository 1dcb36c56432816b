#pragma once
// ffprobe / ffmpeg run on files the tests wrote: stream facts, warnings, and
// the decoded pictures and sound.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vfwtest {

struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

CommandResult Run(const std::string& command);

struct ProbedStream {
  std::map<std::string, std::string> fields;
  std::string Get(const std::string& key) const;
  long Int(const std::string& key) const;
};

struct ProbeResult {
  bool ok = false;
  std::string warnings;  // everything ffprobe printed on stderr
  std::vector<ProbedStream> streams;
};

// Streams with decoded frame counts (-count_frames) and packet counts.
ProbeResult Probe(const std::string& path);

// All pictures of the first video stream as planar 4:2:0 bytes; err gets stderr.
std::vector<uint8_t> DecodeVideo(const std::string& path, std::string& err);
// The first sound stream as signed 16-bit mono samples.
std::vector<int16_t> DecodeAudio(const std::string& path, std::string& err);

// A fresh folder for a test's files, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace vfwtest

/*
 * Runs ffprobe and ffmpeg as shell commands on files the tests wrote, and turns their output into
 * test data. Every call goes through Run, which reads standard output through a pipe and standard
 * error through a temporary file. Probe parses ffprobe's key=value stream blocks into one
 * ProbedStream map per stream. DecodeVideo and DecodeAudio turn ffmpeg's raw output into byte or
 * sample vectors, and remove the channel-layout note from stderr so that a clean decode gives an
 * empty error string. TempDir gives each test a fresh folder, which its destructor deletes.
 */
#include "tests/vfw/MediaTools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace vfwtest {

namespace {
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// WAVEFORMATEX has no channel layout; ffmpeg notes that it assumed one for
// every sound stream it opens.
const char kLayoutNote[] = "Guessed Channel Layout";

// Keeps each line that does not start with prefix, since rfind at position 0 can only match at the
// line start. Every kept line ends with a newline, even if the last input line had none, and empty
// input gives an empty string.
std::string DropLines(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) != 0) kept += line + "\n";
  return kept;
}
}  // namespace

// Stderr goes to a file instead of a second pipe, so only stdout is read while the command runs.
// If mkstemp fails, the result keeps exitCode -1 and empty text. A command that does not exit
// normally, for example one killed by a signal, also reports -1.
CommandResult Run(const std::string& command) {
  CommandResult r;
  char errPath[] = "/tmp/vfw-stderr-XXXXXX";
  int fd = mkstemp(errPath);
  if (fd < 0) return r;
  // Only the unique name is needed here, because the shell reopens the file through the 2>
  // redirection.
  close(fd);
  std::string full = command + " 2>" + errPath;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) r.out.append(buffer, n);
    int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // This is read after pclose has waited for the command. The file is deleted whether or not popen
  // succeeded.
  std::ifstream err(errPath, std::ios::binary);
  std::stringstream ss;
  ss << err.rdbuf();
  r.err = ss.str();
  unlink(errPath);
  return r;
}

std::string ProbedStream::Get(const std::string& key) const {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

// A missing key gives -1. Text with no leading digits parses as 0.
long ProbedStream::Int(const std::string& key) const {
  std::string v = Get(key);
  return v.empty() ? -1 : std::strtol(v.c_str(), nullptr, 10);
}

ProbeResult Probe(const std::string& path) {
  ProbeResult p;
  CommandResult r = Run(
      "ffprobe -v warning -count_frames -count_packets -show_entries "
      "stream=index,codec_type,codec_name,codec_tag_string,width,height,r_frame_rate,"
      "nb_frames,nb_read_frames,nb_read_packets,sample_rate,channels,bits_per_sample,block_align "
      "-of default " +
      Quote(path));
  p.ok = r.exitCode == 0;
  p.warnings = r.err;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    // [STREAM] opens a new entry, and lines before the first one are ignored. The value is
    // everything after the first '=', so 'r_frame_rate=25/1' stores the key r_frame_rate with the
    // value 25/1.
    if (line == "[STREAM]") {
      p.streams.emplace_back();
    } else if (!p.streams.empty() && line != "[/STREAM]") {
      auto eq = line.find('=');
      if (eq != std::string::npos) p.streams.back().fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return p;
}

std::vector<uint8_t> DecodeVideo(const std::string& path, std::string& err) {
  CommandResult r =
      Run("ffmpeg -v warning -nostdin -i " + Quote(path) + " -map 0:v:0 -f rawvideo -pix_fmt yuv420p -");
  // The exit code is appended so that a failing run never leaves err empty, even when stderr was
  // silent.
  err = DropLines(r.err, kLayoutNote);
  if (r.exitCode != 0) err += " (exit " + std::to_string(r.exitCode) + ")";
  return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

std::vector<int16_t> DecodeAudio(const std::string& path, std::string& err) {
  CommandResult r =
      Run("ffmpeg -v warning -nostdin -i " + Quote(path) + " -map 0:a:0 -f s16le -ac 1 -");
  err = DropLines(r.err, kLayoutNote);
  if (r.exitCode != 0) err += " (exit " + std::to_string(r.exitCode) + ")";
  // The division by 2 drops a trailing odd byte, so a partial sample is never read.
  std::vector<int16_t> samples(r.out.size() / 2);
  std::memcpy(samples.data(), r.out.data(), samples.size() * 2);
  return samples;
}

TempDir::TempDir() {
  char pattern[] = "/tmp/vfw-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  // If mkdtemp fails, path_ falls back to /tmp, and the destructor then leaves that folder in
  // place.
  path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
  if (path_ != "/tmp") {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

}  // namespace vfwtest

/*
 * Examines media files by running ffprobe and ffmpeg through RunCommand. ParseSections turns
 * ffprobe's default text output into one key/value map per section; Probe, ProbeVideo and
 * ProbePackets build their results from those maps. The decode functions take raw bytes from
 * ffmpeg's standard output and convert them into pictures or samples. A failure shows up as an
 * empty or -1 result, with ffmpeg's standard error text kept.
 */
#include "testing/support/MediaProbe.h"

#include <cstdlib>
#include <sstream>

#include "testing/support/Command.h"

namespace testsupport {
namespace {

// ffprobe's default output: "[STREAM]" ... "key=value" ... "[/STREAM]".
std::vector<std::map<std::string, std::string>> ParseSections(const std::string& text, const std::string& section) {
  std::vector<std::map<std::string, std::string>> out;
  std::istringstream lines(text);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    // Each opening marker starts a new map; lines outside a section are ignored.
    if (line == "[" + section + "]") {
      out.emplace_back();
      inside = true;
    } else if (line == "[/" + section + "]") {
      inside = false;
    } else if (inside) {
      const size_t eq = line.find('=');
      // The split is at the first '=', so a value such as "25/1" or one containing '=' stays
      // whole; a repeated key keeps its last value.
      if (eq != std::string::npos) out.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return out;
}

long long WholeNumber(const std::string& text) {
  // Without this check an empty string would parse as 0, because strtoll stops on the terminator.
  if (text.empty()) return -1;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // Any leftover character rejects the field: "N/A" and "25/1" both give -1.
  return *end == '\0' ? value : -1;
}

// WAVEFORMATEX has no channel layout; ffmpeg notes that it assumed one for
// every sound stream it opens.
std::string WithoutLayoutNote(const std::string& text) {
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("Guessed Channel Layout", 0) != 0) kept += line + "\n";
  return kept;
}

// ffmpeg's output, or nothing when it failed.
std::string RunDecoder(const std::vector<std::string>& argv, std::string& err) {
  CommandResult r = RunCommand(argv);
  err = WithoutLayoutNote(r.err);
  // On success err still holds ffmpeg's warnings.
  if (r.exitCode == 0) return std::move(r.out);
  // The exit status is -1 when ffmpeg could not start or a signal ended it, for example " (exit
  // -1)".
  err += " (exit " + std::to_string(r.exitCode) + ")";
  return {};
}

}  // namespace

std::string ProbedStream::Get(const std::string& key) const {
  const auto it = fields.find(key);
  // A missing key gives an empty string, which Int turns into -1.
  return it == fields.end() ? std::string() : it->second;
}

long long ProbedStream::Int(const std::string& key) const { return WholeNumber(Get(key)); }

ProbeResult Probe(const std::string& path) {
  // -count_frames and -count_packets make ffprobe read the whole file, so nb_read_frames counts
  // the pictures it actually decoded.
  const CommandResult r = RunCommand(
      {"ffprobe", "-v", "warning", "-count_frames", "-count_packets", "-show_entries",
       "stream=index,codec_type,codec_name,codec_tag_string,width,height,r_frame_rate,nb_frames,nb_read_frames,"
       "nb_read_packets,sample_rate,channels,bits_per_sample,block_align",
       "-of", "default", path});
  ProbeResult p;
  // Streams are parsed even when ffprobe failed; only ran records the exit status.
  p.ran = r.exitCode == 0;
  p.warnings = r.err;
  for (auto& fields : ParseSections(r.out, "STREAM")) p.streams.push_back(ProbedStream{std::move(fields)});
  return p;
}

VideoFacts ProbeVideo(const std::string& path) {
  const ProbeResult probe = Probe(path);
  VideoFacts f;
  f.errors = probe.warnings;
  for (const ProbedStream& s : probe.streams) {
    if (s.Get("codec_type") != "video") continue;
    // The post-increment counts every video stream, but only the first fills the facts; a second
    // one raises videoStreams to 2 and makes ok false.
    if (f.videoStreams++ > 0) continue;
    f.codec = s.Get("codec_name");
    f.width = int(s.Int("width"));
    f.height = int(s.Int("height"));
    f.frames = s.Int("nb_read_frames");
  }
  // ok needs both a clean exit and exactly one video stream.
  f.ok = probe.ran && f.videoStreams == 1;
  return f;
}

PacketList ProbePackets(const std::string& path) {
  const CommandResult r = RunCommand({"ffprobe", "-v", "warning", "-select_streams", "v:0", "-show_entries",
                                      "packet=flags,size,pts,pos", "-of", "default", path});
  PacketList list;
  list.ran = r.exitCode == 0;
  list.warnings = r.err;
  for (const auto& fields : ParseSections(r.out, "PACKET")) {
    const ProbedStream p{fields};
    list.packets.push_back(
        Packet{p.Get("flags").find('K') != std::string::npos, p.Int("size"), p.Int("pts"), p.Int("pos")});
  }
  return list;
}

std::vector<uint8_t> DecodeVideo(const std::string& path, std::string& err, Timing timing) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "warning", "-nostdin", "-i", path, "-map", "0:v:0"};
  // kConstantRate adds nothing and keeps ffmpeg's default timing for raw output.
  if (timing == Timing::kAsStored) argv.insert(argv.end(), {"-vsync", "passthrough"});
  // "-" makes ffmpeg write to standard output, which RunCommand captures.
  argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
  const std::string out = RunDecoder(argv, err);
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::vector<std::vector<uint8_t>> SplitPictures(const std::vector<uint8_t>& yuv, int width, int height) {
  std::vector<std::vector<uint8_t>> pictures;
  // 4:2:0 holds full-size luma plus two quarter-size chroma planes: 320x240 gives 76800 * 3 / 2 =
  // 115200 bytes.
  const size_t pictureBytes = size_t(width) * size_t(height) * 3 / 2;
  // A zero size would give a step of 0 and an endless loop.
  if (pictureBytes == 0) return pictures;
  // A tail shorter than one picture is left out.
  for (size_t at = 0; at + pictureBytes <= yuv.size(); at += pictureBytes)
    pictures.emplace_back(yuv.begin() + long(at), yuv.begin() + long(at + pictureBytes));
  return pictures;
}

std::vector<int16_t> DecodeAudio(const std::string& path, std::string& err) {
  const std::string out = RunDecoder(
      {"ffmpeg", "-v", "warning", "-nostdin", "-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "1", "-"}, err);
  // An odd trailing byte is dropped.
  std::vector<int16_t> samples(out.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(uint8_t(out[2 * i]) | (uint8_t(out[2 * i + 1]) << 8));
  return samples;
}

std::vector<uint8_t> DecodePicture(const std::string& path, int index, int width, int height) {
  // select keeps the frame whose number n equals index; the comma is backslash-escaped because a
  // bare comma separates filters in the graph.
  const std::string filter =
      "select=eq(n\\," + std::to_string(index) + "),scale=" + std::to_string(width) + ":" + std::to_string(height);
  // -frames:v 1 stops after the one picture that was selected.
  const CommandResult r = RunCommand({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-vf", filter, "-frames:v",
                                      "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
  std::vector<uint8_t> picture;
  // Output is accepted only if it is exactly one picture of the requested size.
  if (r.exitCode == 0 && r.out.size() == size_t(width) * size_t(height) * 3 / 2)
    picture.assign(r.out.begin(), r.out.end());
  return picture;
}

}  // namespace testsupport

#include "tests/engine/EngineTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "converter/engine/PictureFormat.h"

namespace enginetest {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// "streams.stream.0.width=352" lines into per-stream maps.
std::map<int, std::map<std::string, std::string>> ParseFlat(const std::string& text, const std::string& prefix) {
  std::map<int, std::map<std::string, std::string>> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t dot = line.find('.', prefix.size());
    const size_t eq = line.find('=');
    if (dot == std::string::npos || eq == std::string::npos) continue;
    const int index = std::atoi(line.substr(prefix.size(), dot - prefix.size()).c_str());
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    out[index][line.substr(dot + 1, eq - dot - 1)] = value;
  }
  return out;
}

uint8_t Clamp(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

TempDir::TempDir() {
  char pattern[] = "/tmp/engine-test-XXXXXX";
  path_ = mkdtemp(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ProbeResult ProbeAvi(const std::string& path) {
  ProbeResult result;
  const std::string out = path + ".probe.txt";
  const std::string err = path + ".probe.err";
  result.ran = Run("ffprobe -v warning -count_frames -show_entries "
                   "stream=codec_type,codec_name,codec_tag_string,width,height,nb_read_frames,r_frame_rate,"
                   "sample_rate,channels -of flat " +
                   Quote(path) + " >" + Quote(out) + " 2>" + Quote(err));
  result.warnings = ReadText(err);
  for (auto& [index, fields] : ParseFlat(ReadText(out), "streams.stream.")) {
    StreamInfo s;
    s.type = fields["codec_type"];
    s.tag = fields["codec_tag_string"];
    s.codec = fields["codec_name"];
    s.width = std::atoi(fields["width"].c_str());
    s.height = std::atoi(fields["height"].c_str());
    if (fields.count("nb_read_frames") && fields["nb_read_frames"] != "N/A")
      s.frames = std::atoll(fields["nb_read_frames"].c_str());
    s.frameRate = fields["r_frame_rate"];
    s.sampleRate = std::atoi(fields["sample_rate"].c_str());
    s.channels = std::atoi(fields["channels"].c_str());
    result.streams.push_back(s);
  }
  return result;
}

std::vector<Packet> ProbePackets(const std::string& path) {
  const std::string out = path + ".packets.txt";
  Run("ffprobe -v error -select_streams v:0 -show_entries packet=flags,size,pts -of flat " + Quote(path) + " >" +
      Quote(out));
  std::vector<Packet> packets;
  for (auto& [index, fields] : ParseFlat(ReadText(out), "packets.packet.")) {
    Packet p;
    p.key = fields["flags"].find('K') != std::string::npos;
    p.size = std::atoi(fields["size"].c_str());
    if (fields["pts"] != "N/A") p.pts = std::atoll(fields["pts"].c_str());
    packets.push_back(p);
  }
  return packets;
}

std::vector<std::vector<uint8_t>> DecodeVideo(const std::string& path, int width, int height) {
  const std::string out = path + ".yuv";
  std::vector<std::vector<uint8_t>> frames;
  if (!Run("ffmpeg -nostdin -v error -i " + Quote(path) +
           " -map 0:v:0 -vsync passthrough -f rawvideo -pix_fmt yuv420p -y " + Quote(out)))
    return frames;
  const std::vector<uint8_t> all = ReadBytes(out);
  const size_t frameBytes = size_t(width) * height * 3 / 2;
  for (size_t at = 0; at + frameBytes <= all.size(); at += frameBytes)
    frames.emplace_back(all.begin() + long(at), all.begin() + long(at + frameBytes));
  return frames;
}

std::vector<int16_t> DecodeAudio(const std::string& path) {
  const std::string out = path + ".pcm";
  std::vector<int16_t> samples;
  if (!Run("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:0 -f s16le -ac 1 -y " + Quote(out)))
    return samples;
  const std::vector<uint8_t> all = ReadBytes(out);
  samples.resize(all.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(all[2 * i] | (all[2 * i + 1] << 8));
  return samples;
}

std::vector<uint8_t> PictureAs(const samplegen::Picture& picture, int32_t frameType) {
  using namespace trelvix::frametypes;
  const int w = picture.width, h = picture.height;
  const uint8_t* Y = picture.yuv.data();
  const uint8_t* U = Y + size_t(w) * h;
  const uint8_t* V = U + size_t(w / 2) * (h / 2);
  auto y = [&](int x, int r) { return Y[size_t(r) * w + x]; };
  auto u = [&](int x, int r) { return U[size_t(r / 2) * (w / 2) + x / 2]; };
  auto v = [&](int x, int r) { return V[size_t(r / 2) * (w / 2) + x / 2]; };
  std::vector<uint8_t> out;
  switch (frameType) {
    case kPlanarI420:
    case kPlanarI420b:
      return picture.yuv;
    case kPlanarYV12:
      out.assign(Y, U);
      out.insert(out.end(), V, V + size_t(w / 2) * (h / 2));
      out.insert(out.end(), U, U + size_t(w / 2) * (h / 2));
      return out;
    case kPackedUYVY:
    case kPackedYUYV:
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; x += 2) {
          const uint8_t quad[4] = {u(x, r), y(x, r), v(x, r), y(x + 1, r)};
          if (frameType == kPackedUYVY) {
            out.insert(out.end(), quad, quad + 4);
          } else {
            out.insert(out.end(), {quad[1], quad[0], quad[3], quad[2]});
          }
        }
      return out;
    default:
      break;
  }
  // RGB pictures: BT.601 studio range, bottom row first as Windows bitmaps
  // with a positive height are stored.
  for (int r = h - 1; r >= 0; --r)
    for (int x = 0; x < w; ++x) {
      const double c = 1.164 * (y(x, r) - 16), d = u(x, r) - 128.0, e = v(x, r) - 128.0;
      const uint8_t R = Clamp(c + 1.596 * e), G = Clamp(c - 0.392 * d - 0.813 * e), B = Clamp(c + 2.017 * d);
      switch (frameType) {
        case kRgb32:
        case kRgb32b:
          out.insert(out.end(), {B, G, R, 0});
          break;
        case kRgb24:
          out.insert(out.end(), {B, G, R});
          break;
        case kRgb16Masks: {  // 5-6-5
          const uint16_t p = uint16_t(((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3));
          out.insert(out.end(), {uint8_t(p), uint8_t(p >> 8)});
          break;
        }
        case kRgb16: {  // 5-5-5
          const uint16_t p = uint16_t(((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3));
          out.insert(out.end(), {uint8_t(p), uint8_t(p >> 8)});
          break;
        }
        default:
          return {};
      }
    }
  return out;
}

class RecordingWindow::Sink : public platform::MessageSink {
 public:
  void Post(const platform::Message& message) override {
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(message);
  }
  void RemoveQueued(uint32_t) override {}
  intptr_t Send(const platform::Message& message) override {
    Post(message);
    return 0;
  }
  mutable std::mutex lock;
  std::vector<platform::Message> messages;
};

RecordingWindow::RecordingWindow() : sink_(std::make_shared<Sink>()) { handle_ = platform::RegisterWindow(sink_); }

RecordingWindow::~RecordingWindow() { platform::UnregisterWindow(handle_); }

std::vector<platform::Message> RecordingWindow::Messages() const {
  std::lock_guard<std::mutex> guard(sink_->lock);
  return sink_->messages;
}

}  // namespace enginetest

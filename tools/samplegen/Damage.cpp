#include "tools/samplegen/Damage.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "tools/samplegen/LayoutWriter.h"

namespace samplegen {
namespace {

// Where each frame's header begins and how long it is. An empty filler
// entry (it follows its delta frame at the frame's end) belongs to its
// frame's header: damage there loses both.
struct Headers {
  std::vector<uint64_t> starts;
  uint64_t length = 0;
  uint32_t syntheticStepMs = 40;
};

Headers FrameHeaders(const WrittenRecording& written, const RecordingOptions& options) {
  Headers h;
  std::unique_ptr<layout::Layout> lay = layout::NewLayout(options.formatId);
  if (lay) lay->Choose(options);
  const uint64_t before = lay ? lay->HeaderBeforeFrame(options) : 0;
  h.length = lay ? lay->HeaderLength(options) : 0;
  h.syntheticStepMs = lay ? lay->SyntheticClockStepMs() : 40;
  for (size_t i = 0; i < written.index.size(); ++i) {
    const WrittenFrame& f = written.index[i];
    const bool filler = i > 0 && f.size == 0 && f.offset == written.index[i - 1].offset + written.index[i - 1].size;
    h.starts.push_back(filler ? h.starts.back() : f.offset - before);
  }
  return h;
}

DamagedRecording Failed(std::string why) {
  DamagedRecording d;
  d.error = std::move(why);
  return d;
}

bool Overwrite(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) return false;
  const bool ok = std::fseek(file, long(offset), SEEK_SET) == 0 &&
                  std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// The index without the frames from lost to resumed (exclusive), and the
// bytes from the first lost header to the resumed one.
DamagedRecording Without(const WrittenRecording& written, const Headers& headers, size_t lost, size_t resumed) {
  DamagedRecording d;
  for (size_t i = 0; i < written.index.size(); ++i)
    if (i < lost || i >= resumed) d.index.push_back(written.index[i]);
  if (!written.ownClock)
    for (size_t i = 0; i < d.index.size(); ++i) d.index[i].time = uint32_t(i * headers.syntheticStepMs);
  d.firstSkipped = headers.starts[lost];
  d.skippedBytes = headers.starts[resumed] - headers.starts[lost];
  return d;
}

// The first entry after entry i whose header starts elsewhere.
size_t NextHeader(const Headers& headers, size_t i) {
  size_t next = i + 1;
  while (next < headers.starts.size() && headers.starts[next] == headers.starts[i]) ++next;
  return next;
}

}  // namespace

DamagedRecording DamageFrameHeader(const WrittenRecording& written, const RecordingOptions& options,
                                   const std::string& path, size_t frame) {
  const Headers headers = FrameHeaders(written, options);
  while (frame > 0 && frame < headers.starts.size() && headers.starts[frame] == headers.starts[frame - 1]) --frame;
  const size_t resumed = NextHeader(headers, frame);
  if (frame == 0 || resumed >= headers.starts.size()) return Failed("no frame after the damaged one");
  std::vector<uint8_t> header(headers.length, 0);
  for (size_t i = 0; i < 4 && i < header.size(); ++i) header[i] = 0xEE;
  if (!Overwrite(path, headers.starts[frame], header)) return Failed("cannot write " + path);
  return Without(written, headers, frame, resumed);
}

DamagedRecording OverwriteWithJunk(const WrittenRecording& written, const RecordingOptions& options,
                                   const std::string& path, uint64_t near, uint64_t length) {
  const Headers headers = FrameHeaders(written, options);
  const std::vector<uint64_t>& starts = headers.starts;
  size_t lost = 0;
  while (lost < starts.size() && starts[lost] < near) ++lost;
  size_t resumed = lost;
  while (resumed < starts.size() && starts[resumed] < starts[lost] + length) ++resumed;
  if (lost == 0 || resumed >= starts.size()) return Failed("the junk does not lie between frames");
  // Junk ending inside a header may spare the fields a reader needs: it
  // covers the last header it reaches whole.
  length = std::max(length, starts[resumed - 1] + headers.length - starts[lost]);
  if (starts[lost] + length > starts[resumed]) return Failed("the junk reaches the header after the damage");
  std::mt19937 random(uint32_t(options.formatId) * 2654435761u);
  std::vector<uint8_t> junk(length);
  for (uint8_t& b : junk) b = uint8_t(random());
  if (!Overwrite(path, starts[lost], junk)) return Failed("cannot write " + path);
  return Without(written, headers, lost, resumed);
}

}  // namespace samplegen

#include "tools/samplegen/Damage.h"

#include <cstdio>
#include <random>

#include "tools/samplegen/LayoutWriter.h"

namespace samplegen {
namespace {

// Where each frame's header begins: its payload offset less the layout's
// header length.
std::vector<uint64_t> HeaderStarts(const WrittenRecording& written, const RecordingOptions& options) {
  const std::unique_ptr<layout::Layout> lay = layout::NewLayout(options.formatId);
  const uint64_t headerBytes = lay ? lay->FrameHeader(options, layout::PlannedFrame{}, 0).size() : 0;
  std::vector<uint64_t> starts;
  for (const WrittenFrame& f : written.index) starts.push_back(f.offset - headerBytes);
  return starts;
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
DamagedRecording Without(const WrittenRecording& written, const std::vector<uint64_t>& starts, size_t lost,
                         size_t resumed) {
  DamagedRecording d;
  for (size_t i = 0; i < written.index.size(); ++i)
    if (i < lost || i >= resumed) d.index.push_back(written.index[i]);
  if (!written.ownClock)
    for (size_t i = 0; i < d.index.size(); ++i) d.index[i].time = uint32_t(i * 40);
  d.firstSkipped = starts[lost];
  d.skippedBytes = starts[resumed] - starts[lost];
  return d;
}

}  // namespace

DamagedRecording DamageFrameHeader(const WrittenRecording& written, const RecordingOptions& options,
                                   const std::string& path, size_t frame) {
  const std::vector<uint64_t> starts = HeaderStarts(written, options);
  if (frame == 0 || frame + 1 >= starts.size()) return Failed("no frame after the damaged one");
  std::vector<uint8_t> header(written.index[frame].offset - starts[frame], 0);
  for (size_t i = 0; i < 4 && i < header.size(); ++i) header[i] = 0xEE;
  if (!Overwrite(path, starts[frame], header)) return Failed("cannot write " + path);
  return Without(written, starts, frame, frame + 1);
}

DamagedRecording OverwriteWithJunk(const WrittenRecording& written, const RecordingOptions& options,
                                   const std::string& path, uint64_t near, uint64_t length) {
  const std::vector<uint64_t> starts = HeaderStarts(written, options);
  size_t lost = 0;
  while (lost < starts.size() && starts[lost] < near) ++lost;
  size_t resumed = lost;
  while (resumed < starts.size() && starts[resumed] < starts[lost] + length) ++resumed;
  if (lost == 0 || resumed >= starts.size()) return Failed("the junk does not lie between frames");
  std::mt19937 random(uint32_t(options.formatId) * 2654435761u);
  std::vector<uint8_t> junk(length);
  for (uint8_t& b : junk) b = uint8_t(random());
  if (!Overwrite(path, starts[lost], junk)) return Failed("cannot write " + path);
  return Without(written, starts, lost, resumed);
}

}  // namespace samplegen

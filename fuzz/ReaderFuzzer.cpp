// Fuzzes the readers: the one the probes choose for the input opens it as a
// file, indexes it on its own thread, and every indexed frame is read back in
// order, then from its key frame, with the timestamp drawn on a picture.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "player/readers/ProbeOrder.h"
#include "player/readers/ProbeSource.h"

namespace {

// A picture for the timestamp overlay, planar 4:2:0.
constexpr int32_t kPictureWidth = 176;
constexpr int32_t kPictureHeight = 32;

void ReadEveryFrame(quorbel::FileReader& reader) {
  std::vector<uint8_t> picture(size_t(kPictureWidth) * kPictureHeight * 3 / 2);
  const uint32_t total = reader.TotalFrames();
  for (uint32_t i = 0; i < total; ++i) {
    uint32_t size = 0, timeMs = 0;
    bool key = false;
    if (!reader.ReadNextFrame(size, key, timeMs)) continue;
    fuzz::Require(size <= reader.FrameBufferSize(), "a frame larger than the frame buffer");
    reader.DrawTimestamp(picture.data(), kPictureWidth, kPictureHeight, 0);
  }
  for (uint32_t i = 0; i < total; ++i) {
    uint32_t size = 0, timeMs = 0;
    if (reader.ReadFrameFromKey(i, size, timeMs))
      fuzz::Require(size <= reader.FrameBufferSize(), "a key frame larger than the frame buffer");
  }
  reader.Rewind();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorbel::MemoryProbeSource source(std::vector<uint8_t>(data, data + size));
  quorbel::CreatedReader created = quorbel::CreateReader(source, 0);
  if (!created.reader) return 0;
  quorbel::FileReader& reader = *created.reader;
  if (!reader.Open(fuzz::WriteTempFile("recording", data, size), nullptr, 0)) return 0;
  reader.WaitForIndex();
  (void)reader.Duration();
  (void)reader.FrameRate();
  (void)reader.CodecKindOf();
  int32_t configLength = 0;
  (void)reader.DecoderConfig(configLength);
  ReadEveryFrame(reader);
  reader.Close();
  return 0;
}

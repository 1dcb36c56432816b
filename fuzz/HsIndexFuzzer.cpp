// Fuzzes the HS packet index: the input as an OH and as a TH recording. Every
// packet kept lies within the file, the key table points at key packets in
// order, and the frame total is what the packet types add up to.
#include <cstddef>
#include <cstdint>

#include "converter/streams/HsIndex.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteTempFile("recording.hs", data, size);
  platform::File file;
  fuzz::Require(file.OpenRead(path), "the input file cannot be opened");
  for (const trelvix::BackendVariant variant : {trelvix::kVariantOH, trelvix::kVariantTH}) {
    trelvix::HsIndex index;
    std::string why;
    if (!trelvix::BuildHsIndex(variant, file, index, why)) {
      fuzz::Require(!why.empty() && index.packets.empty(), "a failed index says nothing or keeps packets");
      continue;
    }
    int64_t frames = 0;
    size_t key = 0;
    for (size_t i = 0; i < index.packets.size(); ++i) {
      const trelvix::HsPacket& p = index.packets[i];
      fuzz::Require(p.size > 0 && p.offset <= size && p.size <= size - p.offset, "a packet lies beyond the file");
      if (p.type == trelvix::hspacket::kKey) {
        fuzz::Require(key < index.keys.size() && index.keys[key].entry == int32_t(i) &&
                          index.keys[key].frame == frames,
                      "the key table misses a key packet");
        ++key;
      }
      frames += trelvix::FramesOfPacket(p.type);
    }
    fuzz::Require(key == index.keys.size(), "the key table holds more than the key packets");
    fuzz::Require(index.totalFrames == frames, "the frame total is not what the packets add up to");
    fuzz::Require(index.durationMs >= 0, "a negative duration");
  }
  return 0;
}

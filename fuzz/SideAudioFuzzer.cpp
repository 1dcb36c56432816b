// Fuzzes the side audio readers: the first byte picks the kind, the rest is
// the recording, walked picture by picture as the engine does.
#include <cstddef>
#include <cstdint>

#include "converter/streams/SideAudioReaders.h"
#include "fuzz/FuzzSupport.h"

// Every input gets at most 500 pictures and at most 50 sound reads per picture, so each run stays
// bounded whatever the recording holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trelvix;
  if (size < 1) return 0;
  static constexpr BackendKind kKinds[] = {kKindDH, kKindHE, kKindJP, kKindTE, kKindTK, kKindTM};
  // The first byte picks one of the six kinds by remainder, so the byte values 0 and 6 both give
  // kKindDH. The remaining bytes become the file that the reader opens.
  const BackendKind kind = kKinds[data[0] % 6];
  auto reader = NewSideAudioReader(kind, kVariantT6);
  fuzz::Require(reader != nullptr, "a side kind has no reader");
  if (!reader->Open(fuzz::WriteTempFile("side", data + 1, size - 1))) return 0;
  const uint8_t* format = nullptr;
  int32_t formatSize = 0;
  fuzz::Require(reader->GetFormat(format, formatSize) && formatSize >= 18, "no sound format");
  for (int picture = 0; picture < 500; ++picture) {
    reader->SkipPicture();
    for (int reads = 0; reads < 50 && reader->HasSound(); ++reads) {
      const uint8_t* sound = nullptr;
      int32_t soundSize = 0;
      if (reader->ReadSound(sound, soundSize)) {
        fuzz::Require(sound != nullptr && soundSize > 0 && soundSize <= 16384, "sound outside its buffer");
        // The volatile read of the final byte forces the access to happen, so a memory checker
        // sees whether the whole reported span lies inside the reader's buffer.
        volatile uint8_t last = sound[soundSize - 1];
        (void)last;
      }
    }
  }
  reader->Close();
  return 0;
}

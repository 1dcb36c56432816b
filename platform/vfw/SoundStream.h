#pragma once
// One conversion stream (HACMSTREAM): source samples in, the destination
// coding out, with block alignment, encoder state kept across calls and
// compressed bytes held back when the caller's buffer is full.
#include <cstdint>
#include <vector>

#include "platform/vfw/MsAcm.h"
#include "platform/vfw/SoundEncoder.h"
#include "platform/vfw/SoundFormats.h"

namespace vfw {

class SoundStream {
 public:
  // Both formats must have passed ReadSourceFormat / ReadTargetFormat.
  bool Open(const SoundFormat& source, const SoundFormat& target);

  MMRESULT Size(DWORD input, DWORD* output, DWORD flags) const;
  MMRESULT Prepare(ACMSTREAMHEADER* header);
  MMRESULT Unprepare(ACMSTREAMHEADER* header);
  MMRESULT Convert(ACMSTREAMHEADER* header, DWORD flags);

 private:
  struct Prepared {
    ACMSTREAMHEADER* header;
    LPBYTE source;
    DWORD sourceLength;
    LPBYTE destination;
    DWORD destinationLength;
  };

  Prepared* FindPrepared(ACMSTREAMHEADER* header);
  size_t FramesToTake(size_t available, DWORD flags) const;
  bool EncodeQueued(bool end);
  void Reset();

  SoundFormat source_;
  SoundFormat target_;
  bool compressed_ = false;  // an encoder makes the target
  SoundEncoder encoder_;
  std::vector<int16_t> pending_;  // decoded samples not yet encoded (interleaved)
  size_t pendingRead_ = 0;
  std::vector<uint8_t> output_;   // destination bytes not yet handed out
  size_t outputRead_ = 0;
  std::vector<Prepared> prepared_;
};

}  // namespace vfw

// Probes of the chunk layouts that carry recorder clocks.
#include "player/readers/ClockChunkFormats.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;

bool ProbeFormat22(ProbeSource& s) {
  uint8_t name[12];
  if (!s.ReadExact(84, name, sizeof(name))) return false;
  return BytesAre(name, "MDVR96NT_2_R"sv) || BytesAre(name, "MDVRX11_2_RM"sv) || BytesAre(name, "DVRLOW8204_2"sv);
}

bool ProbeFormat29(ProbeSource& s) {
  // The stream header at the offset stored at 40 names H.264.
  uint32_t streamHeader;
  return BytesAre(s, 0, "FHDR"sv) && U32LEAt(s, 40, streamHeader) && BytesAre(s, uint64_t(streamHeader) + 16, "H264"sv);
}

bool ProbeFormat41(ProbeSource& s) { return U32LEIs(s, 0, 0xFFAAFFBB); }

bool ProbeFormat44(ProbeSource& s) {
  return BytesAre(s, 14, "\xAA\xBB\xCC\xDD\xEE\xFF"sv) && BytesAre(s, 24, "DVR\0"sv) && U32LEIs(s, 1428, 1);
}

bool ProbeFormat55(ProbeSource& s) {
  // A second 60-byte header at the distance stated in the first. A distance
  // below the header's own size would point back into the first header.
  constexpr uint16_t kHeaderSize = 60;
  uint16_t distance;
  return BytesAre(s, 0, ">>>>"sv) && U16LEAt(s, 14, distance) && distance >= kHeaderSize &&
         BytesAre(s, distance, ">>>>"sv);
}

}  // namespace quorbel

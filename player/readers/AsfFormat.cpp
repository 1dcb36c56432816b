// ASF recordings with MPEG-4 Part 2 or H.264 video.
#include "player/readers/AsfFormat.h"
#include "player/readers/ProbeReading.h"

namespace quorbel {

using namespace std::literals;
using namespace probe;

namespace {

constexpr std::string_view kAsfHeaderObject = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv;
constexpr std::string_view kAsfStreamProperties = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv;
constexpr std::string_view kAsfVideoMedia = "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;

// The compression code of the first video stream of an ASF header object
// (h holds the whole object), or false when there is none.
bool FirstAsfVideoCodec(const std::vector<uint8_t>& h, uint32_t& codec) {
  constexpr size_t kObjectHeader = 24;
  constexpr size_t kTypeSpecific = 78;  // within a stream properties object
  constexpr size_t kBitmapHeader = 11;  // within the video type-specific data
  constexpr size_t kBitmapHeaderSize = 40;
  constexpr int kMaxStreams = 128;
  const uint32_t objects = bytes::U32LE(&h[24]);
  size_t pos = 30;
  int streams = 0;
  for (uint32_t i = 0; i < objects && pos + kObjectHeader <= h.size(); ++i) {
    const uint64_t size = bytes::U64LE(&h[pos + 16]);
    if (size < kObjectHeader || size > h.size() - pos) return false;
    if (BytesAre(&h[pos], kAsfStreamProperties) && ++streams <= kMaxStreams) {
      const size_t end = pos + size_t(size);
      const size_t typeSpecific = pos + kTypeSpecific;
      if (typeSpecific <= end && BytesAre(&h[pos + 24], kAsfVideoMedia)) {
        const size_t typeSpecificLength = bytes::U32LE(&h[pos + 64]);
        const size_t bitmap = typeSpecific + kBitmapHeader;
        if (bitmap + kBitmapHeaderSize <= end && typeSpecificLength >= kBitmapHeader + kBitmapHeaderSize &&
            bytes::U16LE(&h[typeSpecific + 9]) >= kBitmapHeaderSize) {
          codec = bytes::U32LE(&h[bitmap + 16]);
          return true;
        }
      }
    }
    pos += size_t(size);
  }
  return false;
}

}  // namespace

bool ProbeFormat52(ProbeSource& s) {
  // The whole ASF header object (below 64 KiB) is read and its first video
  // stream must be MPEG-4 Part 2 ("M4S2") or H.264 ("KDH4", "H265").
  constexpr uint64_t kMaxHeader = 0x10000;
  constexpr uint64_t kMinHeader = 30;
  uint8_t start[24];
  if (!s.ReadExact(0, start, sizeof(start)) || !BytesAre(start, kAsfHeaderObject)) return false;
  const uint64_t size = bytes::U64LE(start + 16);
  if (size < kMinHeader || size >= kMaxHeader) return false;
  std::vector<uint8_t> h(size_t(size), 0);
  if (!s.ReadExact(0, h.data(), h.size())) return false;
  uint32_t codec;
  if (!FirstAsfVideoCodec(h, codec)) return false;
  return codec == bytes::FourCC("M4S2") || codec == bytes::FourCC("KDH4") || codec == bytes::FourCC("H265");
}

}  // namespace quorbel

/*
 * Finds a picture size, and with the sound rule also sound markers, in a raw byte buffer.
 * ScanMpeg4Size slides a four-byte window over the data; at each video object start code it hands
 * the following bytes to ParseVideoObjectLayer, which walks the video object layer header bit by
 * bit through BitReader and yields width and height only for a rectangular shape. With the sound
 * rule on, a 0x000001F0 marker sets hasAudio, may set the ST or SH variant and skips the packet
 * behind it.
 */
#include "converter/backends/Mpeg4SizeScan.h"

#include "platform/ByteOrder.h"

namespace trelvix {
namespace {

// Most significant bit first; reading past the end fails instead of reading
// beyond the buffer.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t length) : data_(data), bits_(length * 8) {}
  bool Read(unsigned count, uint32_t& value) {
    // Refuses more than 32 bits, which would not fit value, and any count beyond the remaining
    // bits, leaving the position unchanged.
    if (count > 32 || bits_ - position_ < count) return false;
    value = 0;
    for (unsigned i = 0; i < count; ++i, ++position_)
      value = (value << 1) | ((data_[position_ >> 3] >> (7 - (position_ & 7))) & 1u);
    return true;
  }
  bool Marker() {
    uint32_t bit = 0;
    // False both at the end of the data and on a zero bit.
    return Read(1, bit) && bit == 1;
  }

 private:
  const uint8_t* data_;
  size_t bits_;
  size_t position_ = 0;
};

constexpr uint32_t kExtendedPar = 15;
constexpr uint32_t kShapeRectangular = 0;
constexpr uint32_t kShapeGrayscale = 3;

constexpr uint32_t kVideoObjectStart = 0x00000100;
constexpr uint32_t kSoundMarker = 0x000001F0;
constexpr uint8_t kSoundTypeST = 7;
constexpr uint8_t kSoundTypeSH = 9;
constexpr uint16_t kLongestSoundPacket = 4095;

}  // namespace

bool ParseVideoObjectLayer(const uint8_t* data, size_t length, VolSize& size) {
  // Reset first, so a failed parse leaves a non-rectangular 0 by 0.
  size = VolSize{};
  BitReader bits(data, length);
  uint32_t v = 0;
  // The low four bits may be anything, so 0x120 to 0x12F all pass.
  if (!bits.Read(32, v) || (v & 0xFFFFFFF0u) != 0x00000120u) return false;  // video_object_layer_start_code
  if (!bits.Read(1, v)) return false;                                        // random_accessible_vol
  if (!bits.Read(8, v)) return false;                                        // video_object_type_indication
  uint32_t isIdentifier = 0, verid = 1;
  if (!bits.Read(1, isIdentifier)) return false;
  if (isIdentifier) {
    if (!bits.Read(4, verid) || !bits.Read(3, v)) return false;  // verid, priority
  }
  uint32_t aspect = 0;
  if (!bits.Read(4, aspect)) return false;
  if (aspect == kExtendedPar && (!bits.Read(8, v) || !bits.Read(8, v))) return false;  // par_width, par_height
  uint32_t controlParameters = 0;
  if (!bits.Read(1, controlParameters)) return false;
  if (controlParameters) {
    uint32_t vbv = 0;
    if (!bits.Read(2, v) || !bits.Read(1, v) || !bits.Read(1, vbv)) return false;  // chroma, low_delay
    if (vbv) {
      // bit rate (15 + 15), buffer size (15 + 3), occupancy (11 + 15), each
      // first half closed by a marker bit, the occupancy's second half too.
      if (!bits.Read(15, v) || !bits.Marker() || !bits.Read(15, v) || !bits.Marker()) return false;
      if (!bits.Read(15, v) || !bits.Marker() || !bits.Read(3, v)) return false;
      if (!bits.Read(11, v) || !bits.Marker() || !bits.Read(15, v) || !bits.Marker()) return false;
    }
  }
  uint32_t shape = 0;
  if (!bits.Read(2, shape)) return false;
  // With verid 1 no extension field follows, even for the grayscale shape.
  if (shape == kShapeGrayscale && verid != 1 && !bits.Read(4, v)) return false;  // shape extension
  uint32_t resolution = 0;
  if (!bits.Marker() || !bits.Read(16, resolution) || !bits.Marker()) return false;
  uint32_t fixedRate = 0;
  if (!bits.Read(1, fixedRate)) return false;
  if (fixedRate) {
    unsigned incrementBits = 0;
    while (incrementBits < 16 && (1u << incrementBits) < resolution) ++incrementBits;
    if (incrementBits == 0) incrementBits = 1;
    if (!bits.Read(incrementBits, v)) return false;  // fixed_vop_time_increment
  }
  if (shape != kShapeRectangular) return true;  // binary and grayscale shapes: no size here
  uint32_t width = 0, height = 0;
  if (!bits.Marker() || !bits.Read(13, width) || !bits.Marker() || !bits.Read(13, height) || !bits.Marker())
    return false;
  size.rectangular = true;
  size.width = int32_t(width);
  size.height = int32_t(height);
  return true;
}

void ScanMpeg4Size(const uint8_t* data, size_t length, bool soundRule, Mpeg4ScanResult& result) {
  // Starting with all ones keeps a start code from matching before four real bytes are in the
  // window.
  uint32_t last4 = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    last4 = (last4 << 8) | data[i];
    if (last4 == kVideoObjectStart) {
      VolSize vol;
      // A failed or non-rectangular parse leaves the size found earlier.
      if (ParseVideoObjectLayer(data + i + 1, length - i - 1, vol) && vol.rectangular) {
        result.width = vol.width;
        result.height = vol.height;
      }
    } else if (soundRule && last4 == kSoundMarker && i + 1 < length) {
      const uint8_t type = data[i + 1];
      result.hasAudio = true;
      if (type == kSoundTypeST) result.variant = kVariantST;
      if (type == kSoundTypeSH) result.variant = kVariantSH;
      size_t skip = 3;
      // With two bytes available at i + 3 the 16-bit length there gives a skip of length plus 5,
      // e.g. 320 skips 325 bytes; a length above 4095 or no room falls back to 3.
      if (length - i > 4) {
        const uint16_t packet = bytes::U16LE(data + i + 3);
        if (packet <= kLongestSoundPacket) skip = size_t(packet) + 5;
      }
      if (skip >= length - i) break;  // the packet runs to the end of the buffer
      // The loop's own increment then moves one byte further, and the window restarts empty so no
      // start code spans the skipped packet.
      i += skip;
      last4 = 0xFFFFFFFFu;
    }
    // With the sound rule on, the scan stops as soon as width and sound are both known, so a later
    // layer header does not replace the size; without it the last layer header found wins.
    if (soundRule && result.width != 0 && result.hasAudio) break;
  }
}

}  // namespace trelvix

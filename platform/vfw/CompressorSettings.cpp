/*
 * Stores compressor settings in an ICSTATE_SIZE block: a tag word, quality, target rate as a
 * double and further words at fixed little-endian offsets, with every other byte zero. Deserialize
 * accepts only blocks carrying the tag and changes no field unless quality and rate are in range.
 */
#include "platform/vfw/CompressorSettings.h"

#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"

namespace vfw {

namespace {
constexpr uint32_t kTag = bytes::FourCC("TVS1");
constexpr double kMaxRateKbps = 1e6;
}  // namespace

void CompressorSettings::Serialize(uint8_t* out) const {
  std::memset(out, 0, ICSTATE_SIZE);
  bytes::PutU32LE(out + 0, kTag);
  bytes::PutU32LE(out + 4, quality);
  bytes::PutF64LE(out + 8, rateTargetKbps);
  bytes::PutU32LE(out + 20, keyRate);
  bytes::PutU32LE(out + 28, word28);
  bytes::PutU32LE(out + 100, word100);
}

bool CompressorSettings::Deserialize(const uint8_t* in, size_t size) {
  if (!in || size < kMinStateBytes || bytes::U32LE(in) != kTag) return false;
  DWORD q = bytes::U32LE(in + 4);
  double rate = bytes::F64LE(in + 8);
  // Any of these rejects the whole block and leaves every field as it was, while a key rate above
  // kMaxKeyRate is clamped instead.
  if (q > ICQUALITY_HIGH || !std::isfinite(rate) || rate < 0 || rate > kMaxRateKbps) return false;
  quality = q;
  rateTargetKbps = rate;
  DWORD key = bytes::U32LE(in + 20);
  keyRate = key > kMaxKeyRate ? kMaxKeyRate : key;
  word28 = bytes::U32LE(in + 28);
  word100 = bytes::U32LE(in + 100);
  return true;
}

}  // namespace vfw

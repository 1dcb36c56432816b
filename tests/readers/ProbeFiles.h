#pragma once
// Minimal recordings for the probe-order tests, built byte by byte: one file per
// FormatId that carries just its signature, and the near miss of each.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/ByteOrder.h"
#include "player/readers/ProbeSource.h"

namespace probetest {

// A growing byte buffer written at explicit offsets.
class Bytes {
 public:
  explicit Bytes(size_t size = 0) : b_(size, 0) {}
  Bytes& Put(size_t at, std::string_view text) {
    Fit(at + text.size());
    std::memcpy(b_.data() + at, text.data(), text.size());
    return *this;
  }
  Bytes& U8(size_t at, uint8_t v) {
    Fit(at + 1);
    b_[at] = v;
    return *this;
  }
  Bytes& U16(size_t at, uint16_t v) { return Fit(at + 2), bytes::PutU16LE(&b_[at], v), *this; }
  Bytes& U16BE(size_t at, uint16_t v) { return Fit(at + 2), bytes::PutU16BE(&b_[at], v), *this; }
  Bytes& U32(size_t at, uint32_t v) { return Fit(at + 4), bytes::PutU32LE(&b_[at], v), *this; }
  Bytes& U32BE(size_t at, uint32_t v) { return Fit(at + 4), bytes::PutU32BE(&b_[at], v), *this; }
  Bytes& U64(size_t at, uint64_t v) { return Fit(at + 8), bytes::PutU64LE(&b_[at], v), *this; }
  Bytes& Resize(size_t size) {
    b_.resize(size, 0);
    return *this;
  }
  Bytes& Append(const std::vector<uint8_t>& more) {
    b_.insert(b_.end(), more.begin(), more.end());
    return *this;
  }
  size_t Size() const { return b_.size(); }
  const std::vector<uint8_t>& Vec() const { return b_; }
  quorbel::MemoryProbeSource Source() const { return quorbel::MemoryProbeSource(b_); }

 private:
  void Fit(size_t size) {
    if (b_.size() < size) b_.resize(size, 0);
  }
  std::vector<uint8_t> b_;
};

struct SignatureCase {
  int32_t formatId;
  std::function<Bytes()> make;
  // Changes the one thing that makes the file this format.
  std::function<void(Bytes&)> nearMiss;
};

// The probe the probe table holds for formatId (false for a number without
// a row).
bool RunProbe(int32_t formatId, quorbel::ProbeSource& source);

// One row per FormatId of the probe order (23 included), in order.
const std::vector<SignatureCase>& SignatureCases();

// Containers with more structure, shared by several tests.
Bytes TransportStream(uint8_t firstStreamType);
Bytes ProgramStream(const std::vector<uint8_t>& videoPayload);
Bytes AviFile(std::string_view streamType);
Bytes AsfFile(std::string_view codec);
// A Windows program file whose "video" section holds a FormatId 2 recording.
Bytes ProgramFileWithRecording();

}  // namespace probetest

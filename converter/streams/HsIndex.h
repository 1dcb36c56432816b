#pragma once
// The packet index of an HS recording, built when the file is opened: where
// each packet lies, its type, the key packets with the frame each starts at,
// the frame total and the duration. Two layouts: OH (a 48-byte file header,
// the stream header, the packets, then a table of 24-byte entries) and TH
// (the stream header, then 48-byte packet records with their sub-blocks).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/backends/BackendKind.h"
#include "platform/File.h"

namespace trelvix {

// Packet types, as their character codes; 0 for anything else.
namespace hspacket {
constexpr uint8_t kKey = 'I';
constexpr uint8_t kPredicted = 'P';
constexpr uint8_t kBidirectional = 'B';
constexpr uint8_t kSound = 'A';
constexpr uint8_t kHeader = 'H';
}  // namespace hspacket

// Frames a packet of `type` adds to the count: a key packet one, a B packet three.
inline int32_t FramesOfPacket(uint8_t type) {
  return type == hspacket::kKey ? 1 : type == hspacket::kBidirectional ? 3 : 0;
}

struct HsPacket {
  uint8_t type = 0;
  uint32_t size = 0;
  uint64_t offset = 0;  // in the file
};

struct HsKey {
  int32_t entry = 0;  // index into packets
  int32_t frame = 0;  // frame number the key packet starts at
};

inline constexpr size_t kStreamHeaderSize = 40;

struct HsIndex {
  std::array<uint8_t, kStreamHeaderSize> streamHeader{};
  std::vector<HsPacket> packets;
  std::vector<HsKey> keys;
  int32_t totalFrames = 0;
  int32_t durationMs = 0;
};

// Builds the index of `file` for variant OH or TH. False (with `why` set)
// when the variant is neither or the layout cannot be read; packets that
// would reach beyond the file are left out.
bool BuildHsIndex(BackendVariant variant, const platform::File& file, HsIndex& index, std::string& why);

}  // namespace trelvix

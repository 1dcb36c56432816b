#pragma once
// Small HS recordings built byte by byte, with packets whose bytes say which
// packet they are, for the index and feeder tests.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"

namespace hsfiles {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  bytes::PutU32LE(b.data() + at, v);
}

// A packet of `size` bytes, every byte `mark`.
inline Bytes Packet(uint8_t mark, size_t size) { return Bytes(size, mark); }

struct OhPacket {
  char type;
  Bytes data;
};

// OH: 48-byte file header (start and end time, data length), the stream
// header, the packets, then one 24-byte table entry per packet.
inline Bytes OhFile(const std::vector<OhPacket>& packets, uint32_t startMs = 1000, uint32_t endMs = 5000) {
  Bytes data(40, 0);
  std::copy_n("4HKH", 4, data.begin());
  std::vector<std::pair<uint32_t, uint32_t>> places;  // offset in data, size
  for (const OhPacket& p : packets) {
    places.emplace_back(uint32_t(data.size()), uint32_t(p.data.size()));
    data.insert(data.end(), p.data.begin(), p.data.end());
  }
  Bytes file(48, 0);
  PutU32(file, 0, 1);
  PutU32(file, 16, startMs);
  PutU32(file, 24, endMs);
  PutU32(file, 36, uint32_t(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  for (size_t i = 0; i < packets.size(); ++i) {
    Bytes entry(24, 0);
    entry[0] = uint8_t(packets[i].type);
    PutU32(entry, 16, places[i].second);
    PutU32(entry, 20, places[i].first);
    file.insert(file.end(), entry.begin(), entry.end());
  }
  return file;
}

// Where the table of an OH file made by OhFile starts.
inline size_t OhTableStart(const Bytes& file) { return 48 + bytes::U32LE(file.data() + 36); }

struct ThRecord {
  uint32_t stamp = 0;   // 1/64 s
  uint32_t media = 0x1000;
  uint32_t frame = 4097;
  std::vector<Bytes> blocks;
  bool embeddedHeader = false;  // a 40-byte "4HKH" stream header instead of a packet
};

inline Bytes ThFile(const std::vector<ThRecord>& records) {
  Bytes file(40, 0);
  for (uint8_t i = 0; i < 8; ++i) file[i] = uint8_t(i + 1);
  PutU32(file, 24, 16000);
  for (const ThRecord& r : records) {
    if (r.embeddedHeader) {
      Bytes h(40, 0x22);
      std::copy_n("4HKH", 4, h.begin());
      file.insert(file.end(), h.begin(), h.end());
      continue;
    }
    Bytes record(48, 0);
    PutU32(record, 0, 1);
    PutU32(record, 8, r.stamp);
    PutU32(record, 12, r.media);
    record[16] = uint8_t(r.blocks.size());
    PutU32(record, 24, r.frame);
    for (const Bytes& block : r.blocks) {
      Bytes sub(20, 0);
      PutU32(sub, 16, uint32_t(block.size()));
      record.insert(record.end(), sub.begin(), sub.end());
      record.insert(record.end(), block.begin(), block.end());
    }
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

}  // namespace hsfiles

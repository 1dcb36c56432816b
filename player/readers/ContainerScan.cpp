/*
 * Pulls MPEG program-stream video out of file bytes. ReadWindow feeds a forward-only scan from one
 * reused buffer, ReadPsItem reads the item at a position from its start code, and
 * CollectVideoPayloads walks a buffer with ReadPsItem, packing video PES payloads to its front in
 * place.
 */
#include "player/readers/ContainerScan.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"

namespace quorbel::container {

const uint8_t* ReadWindow::At(uint64_t offset, size_t& available) {
  available = 0;
  if (offset >= fileSize_) return nullptr;
  const uint64_t end = start_ + length_;
  // Refills when the offset leaves the window, or fewer than kLookahead bytes remain before the
  // file's end. Example: start 0, length 131072, offset 120000 leaves 11072, so those bytes move
  // to the front and up to 120000 more are read.
  if (offset < start_ || offset > end || (end - offset < kLookahead && end < fileSize_)) {
    // Keep what is still ahead, then fill the rest of the buffer.
    size_t kept = 0;
    if (offset >= start_ && offset < end) {
      kept = size_t(end - offset);
      std::memmove(buffer_.data(), buffer_.data() + (offset - start_), kept);
    }
    start_ = offset;
    const size_t want = size_t(std::min<uint64_t>(buffer_.size() - kept, fileSize_ - (offset + kept)));
    length_ = kept + file_.ReadAt(offset + kept, buffer_.data() + kept, want);
  }
  // A short read can leave nothing at offset.
  if (offset >= start_ + length_) return nullptr;
  available = size_t(start_ + length_ - offset);
  return buffer_.data() + (offset - start_);
}

PsItem ReadPsItem(const uint8_t* p, size_t available) {
  PsItem item;
  if (available < 4) {
    item.kind = PsItem::kCutOff;
    return item;
  }
  if (!IsStartCode(p) || p[3] < 0xB9) return item;  // kNoItem
  item.streamId = p[3];
  if (p[3] == 0xB9) {
    item.kind = PsItem::kEndCode;
    item.length = 4;
    return item;
  }
  if (p[3] == 0xBA) {
    if (available < 14) {
      item.kind = PsItem::kCutOff;
      return item;
    }
    item.kind = PsItem::kPack;
    // Pack header is 14 bytes plus stuffing counted in the low three bits of byte 13: p[13]=0xFA
    // gives 16.
    item.length = 14 + (p[13] & 7);
    return item;
  }
  if (available < 6) {
    item.kind = PsItem::kCutOff;
    return item;
  }
  // The PES length field counts only bytes after the 6-byte header.
  item.length = 6 + uint64_t(bytes::U16BE(p + 4));
  if (p[3] < 0xE0 || p[3] > 0xEF) {
    item.kind = PsItem::kOtherPes;
    return item;
  }
  if (available < 9) {
    item.kind = PsItem::kCutOff;
    return item;
  }
  item.kind = PsItem::kVideo;
  // A header data length that runs past the packet leaves no payload.
  item.payloadOffset = uint32_t(std::min<uint64_t>(9 + p[8], item.length));
  return item;
}

uint32_t CollectVideoPayloads(uint8_t* buffer, uint32_t size, bool keepLeading, uint32_t& videoPackets) {
  videoPackets = 0;
  uint32_t pos = 0;
  while (pos + 4 <= size && !(IsStartCode(buffer + pos) && buffer[pos + 3] >= 0xB9)) ++pos;
  if (pos + 4 > size) pos = size;
  uint32_t out = keepLeading ? pos : 0;
  while (pos < size) {
    const PsItem item = ReadPsItem(buffer + pos, size - pos);
    if (item.kind == PsItem::kCutOff) break;
    if (item.kind == PsItem::kNoItem) {
      const uint32_t n = std::min<uint32_t>(kJunkStep, size - pos);
      // out never passes pos, so copies only move bytes backward; memmove allows the overlap.
      std::memmove(buffer + out, buffer + pos, n);
      out += n;
      pos += n;
      continue;
    }
    // An item running past the buffer is clipped, keeping a cut-off payload's part.
    const uint64_t end = std::min<uint64_t>(pos + item.length, size);
    if (item.kind == PsItem::kVideo && pos + item.payloadOffset < end) {
      const uint32_t n = uint32_t(end - (pos + item.payloadOffset));
      std::memmove(buffer + out, buffer + pos + item.payloadOffset, n);
      out += n;
      ++videoPackets;
    }
    pos = uint32_t(end);
  }
  return out;
}

}  // namespace quorbel::container

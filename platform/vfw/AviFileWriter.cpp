/*
 * Writes an AVI file in one forward pass. Open reserves a JUNK-filled gap for the header list and
 * starts the first 'movi' list. Write appends one chunk per call, and Finish closes the last RIFF
 * and overwrites the gap with the real 'hdrl' list. Each chunk is recorded in the legacy index
 * (first RIFF only) and in its stream's pending standard index, which becomes an 'ix##' chunk when
 * full or when a RIFF ends. When a RIFF would pass riffLimit_, MakeRoom closes it and opens an
 * 'AVIX' RIFF; calls go Open, CreateStream, SetFormat, Write, then Finish.
 */
#include "platform/vfw/AviFileWriter.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/vfw/AviHeaderBuilder.h"
#include "platform/vfw/RiffBuilder.h"

namespace vfw {

namespace {

// Gaps of a video stream filled with empty chunks: at most this many at once.
constexpr LONG kMaxGapChunks = 100000;

// Two decimal digits of the stream number followed by two type letters, packed little-endian so
// the first character is the lowest byte. Example: stream 3 with "wb" gives the bytes '0', '3',
// 'w', 'b'.
uint32_t StreamChunkId(int number, const char (&suffix)[3]) {
  return uint32_t('0' + number / 10) | (uint32_t('0' + number % 10) << 8) |
         (uint32_t(uint8_t(suffix[0])) << 16) | (uint32_t(uint8_t(suffix[1])) << 24);
}

uint32_t DataChunkId(int number, const AVISTREAMINFOA& info) {
  if (info.fccType == streamtypeAUDIO) return StreamChunkId(number, "wb");
  if (info.fccType == streamtypeTEXT) return StreamChunkId(number, "tx");
  return StreamChunkId(number, "dc");
}

// Here the letters come first: stream 12 gives the bytes 'i', 'x', '1', '2'.
uint32_t IndexChunkId(int number) {
  return uint32_t('i') | (uint32_t('x') << 8) | (uint32_t('0' + number / 10) << 16) |
         (uint32_t('0' + number % 10) << 24);
}

}  // namespace

HRESULT AviFileWriter::Open(const std::string& path, bool createNew) {
  if (open_) return AVIERR_BADHANDLE;
  if (!sink_.Create(path, createNew)) return AVIERR_FILEOPEN;
  open_ = true;
  // Header space: room for the largest header list plus a JUNK chunk header.
  headerReserve_ = (MaxHeaderListBytes() + 8 + 1) & ~uint64_t(1);
  scratch_.clear();
  RiffBuilder b(scratch_);
  b.Tag("RIFF");
  // The RIFF size here and the 'movi' size below start as zero and are patched by EndRiff once the
  // end is known.
  b.U32(0);
  b.Tag("AVI ");
  b.Tag("JUNK");
  b.U32(uint32_t(headerReserve_ - 8));
  b.Zeros(headerReserve_ - 8);
  // Offset of the 'LIST' tag of 'movi'; both indexes measure chunk offsets from it.
  moviStart_ = b.Size();
  b.Tag("LIST");
  b.U32(0);
  b.Tag("movi");
  riffStart_ = 0;
  return sink_.Append(scratch_.data(), scratch_.size()) ? AVIERR_OK : AVIERR_FILEWRITE;
}

HRESULT AviFileWriter::CreateStream(const AVISTREAMINFOA& info, int* number) {
  if (!open_) return AVIERR_BADHANDLE;
  if (streams_.size() >= size_t(AVIFILE_MAX_STREAMS)) return AVIERR_UNSUPPORTED;
  if (info.dwRate == 0 || info.dwScale == 0) return AVIERR_BADPARAM;
  auto s = std::make_unique<AviStreamRecord>();
  s->info = info;
  // Forces a terminator into the copied name so later strnlen and copies stay inside the field.
  s->info.szName[sizeof(s->info.szName) - 1] = 0;
  // The stream number is its position in streams_, so the first stream writes '00..' chunks and
  // 'ix00'.
  int n = int(streams_.size());
  s->chunkId = DataChunkId(n, info);
  s->indexId = IndexChunkId(n);
  streams_.push_back(std::move(s));
  *number = n;
  return AVIERR_OK;
}

HRESULT AviFileWriter::SetFormat(int number, LONG position, const void* format, LONG size) {
  if (!open_ || number < 0 || size_t(number) >= streams_.size()) return AVIERR_BADHANDLE;
  if (!format || size <= 0 || size > AVIFILE_MAX_FORMAT_SIZE) return AVIERR_BADSIZE;
  AviStreamRecord& s = *streams_[size_t(number)];
  const auto* p = static_cast<const uint8_t*>(format);
  // After the first call only byte-identical contents succeed; the first call itself must be at
  // position 0.
  if (s.formatSet) {
    // A format change within the stream is not supported; the same again is fine.
    bool same = s.format.size() == size_t(size) && std::memcmp(s.format.data(), p, size_t(size)) == 0;
    return same ? AVIERR_OK : AVIERR_UNSUPPORTED;
  }
  if (position != 0) return AVIERR_BADPARAM;
  s.format.assign(p, p + size);
  s.formatSet = true;
  return AVIERR_OK;
}

HRESULT AviFileWriter::Write(int number, LONG start, LONG samples, const void* data, LONG size,
                             DWORD flags, LONG* samplesWritten, LONG* bytesWritten) {
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  if (!open_ || number < 0 || size_t(number) >= streams_.size()) return AVIERR_BADHANDLE;
  // Once any write to the file has failed, every later write is refused.
  if (sink_.Failed()) return AVIERR_FILEWRITE;
  if (size < 0 || (size > 0 && !data) || samples < 0) return AVIERR_BADPARAM;
  if (uint32_t(size) > kMaxChunk) return AVIERR_BADSIZE;
  AviStreamRecord& s = *streams_[size_t(number)];
  if (!s.formatSet) return AVIERR_BADFORMAT;

  // For fixed-size-sample streams the caller's start and samples are ignored and the count comes
  // from the bytes. Example: dwSampleSize 4 and 4410 bytes record 1102 samples; the two leftover
  // bytes are still written but not counted.
  if (s.CountsBytes()) {
    // Sound and other fixed-size-sample streams: the data decides the length.
    if (size == 0) return AVIERR_OK;
    uint32_t count = uint32_t(size) / s.info.dwSampleSize;
    HRESULT hr = AppendChunk(s, data, uint32_t(size), true, count);
    if (hr != AVIERR_OK) return hr;
    if (samplesWritten) *samplesWritten = LONG(count);
    if (bytesWritten) *bytesWritten = size;
    return AVIERR_OK;
  }

  // One chunk per write; positions skipped by the caller become empty chunks.
  if (start > 0 && uint64_t(start) > s.length) {
    uint64_t gap = uint64_t(start) - s.length;
    if (gap > uint64_t(kMaxGapChunks)) return AVIERR_BADPARAM;
    for (uint64_t i = 0; i < gap; ++i) {
      HRESULT hr = AppendChunk(s, nullptr, 0, false, 1);
      if (hr != AVIERR_OK) return hr;
    }
  }
  HRESULT hr = AppendChunk(s, data, uint32_t(size), (flags & AVIIF_KEYFRAME) != 0, 1);
  if (hr != AVIERR_OK) return hr;
  if (samplesWritten) *samplesWritten = 1;
  if (bytesWritten) *bytesWritten = size;
  return AVIERR_OK;
}

bool AviFileWriter::MakeRoom(const AviStreamRecord& s, uint32_t size) {
  // A RIFF with no chunks yet is never closed, so one oversized chunk still goes into the current
  // RIFF.
  if (!riffHasChunks_) return true;
  // The projection adds the bytes already in this RIFF, this chunk's header, data and pad, and
  // every index that closing the RIFF would write, counting this chunk in its own stream. Past
  // riffLimit_ the RIFF is closed now and an 'AVIX' started.
  uint64_t indexBytes = firstRiff_ ? legacy_.ChunkBytes() + 16 : 0;
  for (const auto& other : streams_) {
    size_t entries = other->pending.Count() + (other.get() == &s ? 1 : 0);
    if (entries > 0) indexBytes += StandardIndex::ChunkBytes(entries);
  }
  uint64_t projected = sink_.End() - riffStart_ + 8 + size + (size & 1) + indexBytes;
  if (projected <= riffLimit_) return true;
  return EndRiff() && StartExtensionRiff();
}

HRESULT AviFileWriter::AppendChunk(AviStreamRecord& s, const void* data, uint32_t size, bool key,
                                   uint32_t samples) {
  // A full pending index is written out first, so no 'ix##' holds more than kStandardIndexEntries
  // entries.
  if (s.pending.Count() >= kStandardIndexEntries && !WriteStandardIndex(s)) return AVIERR_FILEWRITE;
  // Room for the 'ix##' this chunk may open and the one a RIFF change may close.
  if (s.super.size() + 2 > kAviSuperIndexEntries) return AVIERR_BADSIZE;
  if (!MakeRoom(s, size)) return AVIERR_FILEWRITE;

  // Offset of this chunk's 8-byte header, taken before anything is appended.
  uint64_t at = sink_.End();
  uint8_t header[8];
  bytes::PutU32LE(header, s.chunkId);
  bytes::PutU32LE(header + 4, size);
  static const uint8_t kPad = 0;
  if (!sink_.Append(header, 8) || (size > 0 && !sink_.Append(data, size)) ||
      ((size & 1) && !sink_.Append(&kPad, 1)))
    return AVIERR_FILEWRITE;

  // Legacy offsets are counted from the 'movi' fourcc and point at the chunk header; standard
  // index offsets are counted from moviStart_ and point at the data. Example: the first chunk sits
  // at moviStart_ + 12, giving 4 and 20.
  if (firstRiff_)
    legacy_.Add(s.chunkId, key ? AVIIF_KEYFRAME : 0, uint32_t(at - (moviStart_ + 8)), size);
  s.pending.Add(uint32_t(at + 8 - moviStart_), size, key, samples);
  s.length += samples;
  s.bytes += size;
  if (size > s.largestChunk) s.largestChunk = size;
  riffHasChunks_ = true;
  return AVIERR_OK;
}

// The super index entry holds where the 'ix##' starts, its size and the duration it covers. It is
// added, and pending cleared, only after the append succeeds.
bool AviFileWriter::WriteStandardIndex(AviStreamRecord& s) {
  if (s.pending.Count() == 0) return true;
  scratch_.clear();
  s.pending.Serialize(scratch_, s.indexId, s.chunkId, moviStart_);
  SuperIndexEntry entry{sink_.End(), uint32_t(scratch_.size()), uint32_t(s.pending.Duration())};
  if (!sink_.Append(scratch_.data(), scratch_.size())) return false;
  s.super.push_back(entry);
  s.pending.Clear();
  return true;
}

// The size excludes the 8-byte tag and size header; the size field sits 4 bytes after the tag.
bool AviFileWriter::PatchSize(uint64_t chunkStart) {
  uint8_t size[4];
  bytes::PutU32LE(size, uint32_t(sink_.End() - chunkStart - 8));
  return sink_.WriteAt(chunkStart + 4, size, 4);
}

// Every stream's pending index is flushed before the 'movi' size is patched, so the 'ix##' chunks
// fall inside that list. The legacy index follows the 'movi' list inside the first RIFF and is
// then dropped. firstRiffVideoFrames_ takes the first video stream's length at that moment.
bool AviFileWriter::EndRiff() {
  for (auto& s : streams_)
    if (!WriteStandardIndex(*s)) return false;
  if (!PatchSize(moviStart_)) return false;
  if (firstRiff_) {
    scratch_.clear();
    legacy_.Serialize(scratch_);
    if (!sink_.Append(scratch_.data(), scratch_.size())) return false;
    legacy_.Release();
    for (const auto& s : streams_)
      if (s->IsVideo()) {
        firstRiffVideoFrames_ = uint32_t(s->length);
        break;
      }
  }
  return PatchSize(riffStart_);
}

// moviStart_ is 12 bytes past the RIFF start, after 'RIFF', its size and 'AVIX'.
bool AviFileWriter::StartExtensionRiff() {
  firstRiff_ = false;
  riffStart_ = sink_.End();
  moviStart_ = riffStart_ + 12;
  riffHasChunks_ = false;
  scratch_.clear();
  RiffBuilder b(scratch_);
  b.Tag("RIFF");
  b.U32(0);
  b.Tag("AVIX");
  b.Tag("LIST");
  b.U32(0);
  b.Tag("movi");
  return sink_.Append(scratch_.data(), scratch_.size());
}

// open_ is cleared first, so a second Finish returns AVIERR_BADHANDLE. The header list must fill
// the reserve exactly or leave at least 8 bytes for a JUNK header; a leftover of 1 to 7 bytes
// cannot be filled and fails the file.
HRESULT AviFileWriter::Finish() {
  if (!open_) return AVIERR_BADHANDLE;
  open_ = false;
  bool ok = !sink_.Failed() && EndRiff();
  if (ok) {
    scratch_.clear();
    BuildHeaderList(scratch_, streams_, firstRiffVideoFrames_);
    uint64_t room = headerReserve_;
    ok = scratch_.size() + 8 <= room || scratch_.size() == room;
    if (ok && scratch_.size() < room) {
      RiffBuilder b(scratch_);
      b.Tag("JUNK");
      // The tag is already appended, so this is the JUNK data size. Example: a 1000-byte list in
      // 1010 bytes of room gives a JUNK size of 2, followed by two zero bytes.
      b.U32(uint32_t(room - scratch_.size() - 4));
      b.Zeros(room - scratch_.size());
    }
    // Offset 12 is just past 'RIFF', its size and 'AVI ', where Open put the reserving JUNK chunk.
    ok = ok && sink_.WriteAt(12, scratch_.data(), scratch_.size());
  }
  // The sink is closed even after a failure, and a failed close also fails the result.
  if (!sink_.Close()) ok = false;
  // Swapping with an empty vector releases the buffer's capacity, not just its contents.
  std::vector<uint8_t>().swap(scratch_);
  return ok ? AVIERR_OK : AVIERR_FILEWRITE;
}

}  // namespace vfw

#pragma once
// Shared machinery of the readers of header chains: a read-ahead window over
// the index thread's handle, the outcome of reading one frame header, and the
// scanning loop every such reader runs, with its search for the next good
// header after damage.
#include <cstdint>
#include <vector>

#include "platform/File.h"
#include "player/readers/FileReader.h"

namespace quorbel::fixedheader {

// Serves small reads (frame headers, the first payload bytes) from a window
// of the file, so a recording of many small frames costs few system calls.
// Nothing is served past the file size given at construction.
class ScanCursor {
 public:
  static constexpr size_t kWindow = 4096;

  ScanCursor(platform::File& file, uint64_t fileSize) : file_(file), fileSize_(fileSize), window_(kWindow) {}

  // Pointer to length bytes at offset (length at most kWindow), or null when
  // fewer than length bytes are left in the file.
  const uint8_t* Peek(uint64_t offset, size_t length);
  uint64_t FileSize() const { return fileSize_; }

 private:
  platform::File& file_;
  uint64_t fileSize_;
  std::vector<uint8_t> window_;
  uint64_t windowStart_ = 0;
  size_t windowLength_ = 0;
};

// What one header says about the bytes that follow it.
struct FrameStep {
  // kBad: the layout refuses the header (wrong marker, impossible length).
  // kEnd: fewer bytes left than a header needs.
  enum Kind { kKey, kDelta, kSkip, kBad, kEnd };
  Kind kind = kEnd;
  uint64_t frameOffset = 0;  // bytes handed to the decoder
  uint32_t frameSize = 0;
  uint64_t recordEnd = 0;    // end of the header's record
  uint64_t next = 0;         // offset of the next header
  uint64_t time = 0;         // the format's own clock, where it has one, in the reader's clock units
  uint32_t kindField = 0;    // the header's kind value, for diagnostics
  // A record that is neither key nor delta but carries the clock too (the
  // check after damage then applies to it as to frames).
  bool clocked = false;
  FrameDateTime date{};      // recording date, for readers that keep one
  // A header the layout refuses; the scan searches for the next good one.
  static FrameStep Bad() {
    FrameStep s;
    s.kind = kBad;
    return s;
  }
  // Kind codes for key and delta; anything else is a record to step over.
  static Kind Classify(uint32_t field, uint32_t key, uint32_t delta) {
    return field == key ? kKey : field == delta ? kDelta : kSkip;
  }
};

// Base of the readers of header chains (the fixed-header family, the packet
// chains, the chunks with recorder clocks, the dated records and the makers'
// frame headers): each says where the first header is and how to read one
// header; the loop applying the index rule is shared.
//
// A header is good when its reader classifies it and its record has a size
// above 0 and at most FileReader::kMaxFrameSize, ends within the file and
// moves the scan on. After a bad header the scan searches forward, byte by
// byte and at most kResyncSearchLimit bytes, for a good header whose
// successor is good too (or which ends the file), and goes on indexing there;
// the bytes passed over are counted as skipped. A search that meets the end
// of the file or its limit ends the index and counts nothing: a recording cut
// short or a preallocated tail of zeros is not damage.
//
// Layouts with few fixed bytes per header (checkEveryHeader) also test every
// header met in order, not only those found by the search: a header without
// the repeated prefix is bad, and one whose clock leaves the window after the
// last good one is believed only when its successor follows on from it (a
// recorder clock set anew).
class FixedHeaderReader : public FileReader {
 public:
  static constexpr uint64_t kResyncSearchLimit = 64u << 20;
  // Own-clock layouts: a header found by the search must carry a time no
  // earlier than the last good frame's and at most this much later, and its
  // successor one at most kResyncSuccessorGapMs later than its own. Payload
  // bytes rarely pass both.
  static constexpr uint32_t kResyncClockGapMs = 3600u * 1000u;
  static constexpr uint32_t kResyncSuccessorGapMs = 10u * 1000u;
  // No good header begins with this many zero bytes (a marker or a non-zero
  // size lies within them), so the search passes longer zero runs at once.
  static constexpr size_t kLongestHeader = 36;

 protected:
  // ownClock: times come from the frame headers and are stored as they stand.
  explicit FixedHeaderReader(int32_t portTag, bool ownClock) : FileReader(portTag), ownClock_(ownClock) {}
  // clockUnitsPerMs: the unit of FrameStep::time, for the clock windows.
  FixedHeaderReader(int32_t portTag, bool ownClock, uint32_t clockUnitsPerMs, bool checkEveryHeader)
      : FileReader(portTag),
        ownClock_(ownClock),
        clockUnitsPerMs_(clockUnitsPerMs),
        checkEveryHeader_(checkEveryHeader) {}

  // Offset of the first frame header; the scan does not start when it
  // returns false.
  virtual bool FirstHeader(platform::File& file, uint64_t fileSize, uint64_t& offset) = 0;
  virtual FrameStep ReadStep(ScanCursor& cursor, uint64_t offset) = 0;
  // Layouts whose ReadStep checks no marker name how many leading header
  // bytes every header of a file repeats; a header found by the search after
  // damage must begin with those of the file's first good header. Only the
  // search asks (and, with checkEveryHeader, the scan at every header).
  virtual size_t RepeatedPrefix() const { return 0; }
  // Whether the search after damage may go on at this good header; layouts
  // whose skipped records are hard to tell from damage resume at frames only.
  virtual bool MayResumeAt(const FrameStep&) const { return true; }
  // A record of a kind that is neither key nor delta is being stepped over.
  virtual void OnSkipped(const FrameStep&) {}
  // Adds the key or delta frame of a good header to the index; false: stop
  // scanning. By default the own clock is stored as it stands, or the
  // synthetic clock runs.
  virtual bool IndexFrame(const FrameStep& step);

  void ScanFrames(platform::File& file, uint64_t fileSize) final;

 private:
  // The first good header at or after from, followed by a good one, or false
  // (end of file, search limit, stop request).
  bool FindNextHeader(ScanCursor& cursor, uint64_t from, uint64_t& found);
  // A good header at pos (mayBeCutOff: its record may run past the end of
  // the file) that also carries the file's repeated prefix and, with an own
  // clock, a time from earliest to earliest + gap.
  bool Plausible(ScanCursor& cursor, uint64_t pos, const FrameStep& step, uint64_t earliest, uint64_t gap,
                 bool mayBeCutOff);
  bool PrefixMatches(ScanCursor& cursor, uint64_t pos);
  bool HasClock(const FrameStep& step) const;
  // The header after the good one described by step follows on from it (or
  // there is none: step ends the file, or the file ends inside the next
  // header).
  bool SuccessorFollows(ScanCursor& cursor, const FrameStep& step, uint64_t earliest, uint64_t gap);
  // checkEveryHeader: the good header at pos may be indexed.
  bool FitsTheChain(ScanCursor& cursor, uint64_t pos, const FrameStep& step);
  void Remember(ScanCursor& cursor, uint64_t pos, const FrameStep& step);

  bool ownClock_ = false;
  uint64_t clockUnitsPerMs_ = 1;
  bool checkEveryHeader_ = false;
  bool haveTime_ = false;
  uint64_t lastTime_ = 0;              // own clock of the last good clocked header
  std::vector<uint8_t> prefix_;        // RepeatedPrefix() bytes of the first good header
};

}  // namespace quorbel::fixedheader

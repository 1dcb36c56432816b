#pragma once
// The scan shared by the single-layout readers whose records follow one
// another: each reader reads one record header, the loop applies the index
// rule. These layouts have no marker to search for after damage, so a record
// that does not fit ends the index there.
#include <cstdint>

#include "platform/File.h"
#include "player/readers/FileReader.h"
#include "player/readers/FixedHeaderScan.h"
#include "player/readers/ProbeSource.h"

namespace quorbel::singlelayout {

using fixedheader::ScanCursor;

// What one record header says.
struct Record {
  // kSkip: a record the index steps over. kEnd: the scan ends here (no room
  // for a header, an end marker, or a field no record can have).
  enum Kind { kKey, kDelta, kSkip, kEnd };
  Kind kind = kEnd;
  uint64_t frameOffset = 0;  // bytes handed to the decoder
  uint32_t frameSize = 0;    // may be 0: an empty frame is still indexed
  uint64_t next = 0;         // offset of the next record header
  uint32_t time = 0;         // own clock, for readers that keep one
};

Record KeyOrDelta(bool key, uint64_t frameOffset, uint64_t frameSize, uint64_t next, uint32_t time = 0);
Record Skip(uint64_t next);
inline Record End() { return Record{}; }

class RecordChainReader : public FileReader {
 protected:
  // ownClock: times come from ReadRecord and are stored as they stand.
  RecordChainReader(int32_t portTag, bool ownClock) : FileReader(portTag), ownClock_(ownClock) {}

  // Offset of the first record; false: nothing to index.
  virtual bool FirstRecord(platform::File&, uint64_t, uint64_t& offset) {
    offset = firstRecord_;
    return true;
  }
  // Called once per record, in file order.
  virtual Record ReadRecord(ScanCursor& cursor, uint64_t pos) = 0;

  // Whether a key frame has been indexed: frames before it are dropped.
  bool KeySeen() const { return keySeen_; }
  // The format's probe on the player's handle; names the failed check.
  bool PassesProbe(platform::File& file, bool (*probe)(ProbeSource&));

  void ScanFrames(platform::File& file, uint64_t fileSize) final;

  uint64_t firstRecord_ = 0;

 private:
  bool ownClock_;
  bool keySeen_ = false;
};

bool ReadExact(platform::File& file, uint64_t offset, uint8_t* buffer, size_t length);

}  // namespace quorbel::singlelayout

#include "player/readers/SingleLayoutScan.h"

#include "player/readers/ProbeReading.h"

namespace quorbel::singlelayout {

Record KeyOrDelta(bool key, uint64_t frameOffset, uint64_t frameSize, uint64_t next, uint32_t time) {
  // A size beyond what an entry can hold cannot be a frame.
  if (frameSize > FileReader::kMaxFrameSize) return End();
  Record r;
  r.kind = key ? Record::kKey : Record::kDelta;
  r.frameOffset = frameOffset;
  r.frameSize = uint32_t(frameSize);
  r.next = next;
  r.time = time;
  return r;
}

Record Skip(uint64_t next) {
  Record r;
  r.kind = Record::kSkip;
  r.next = next;
  return r;
}

bool ReadExact(platform::File& file, uint64_t offset, uint8_t* buffer, size_t length) {
  return file.ReadAt(offset, buffer, length) == length;
}

bool RecordChainReader::PassesProbe(platform::File& file, bool (*probe)(ProbeSource&)) {
  FileProbeSource source(file);
  return probe(source) || RejectHeader(probe::LastRejection());
}

void RecordChainReader::ScanFrames(platform::File& file, uint64_t fileSize) {
  uint64_t pos = 0;
  if (!FirstRecord(file, fileSize, pos)) return;
  ScanCursor cursor(file, fileSize);
  keySeen_ = false;
  // Records that add no entry still let a stop request through now and then.
  constexpr uint32_t kStopTestInterval = 1024;
  uint32_t quietSteps = 0;
  while (pos < fileSize) {
    const Record r = ReadRecord(cursor, pos);
    // A record that does not move on, or whose frame the file cuts off, ends
    // the index: a recording cut short loses only its last frame.
    if (r.kind == Record::kEnd || r.next <= pos) return;
    if (r.kind == Record::kSkip) {
      if (++quietSteps % kStopTestInterval == 0 && StopRequested()) return;
    } else {
      if (r.frameOffset > fileSize || fileSize - r.frameOffset < r.frameSize) return;
      const bool isDelta = r.kind == Record::kDelta;
      if (!isDelta) keySeen_ = true;
      const bool go = ownClock_ ? AddOwnClockEntry(r.frameOffset, r.frameSize, r.time, isDelta)
                                : AddIndexEntry(r.frameOffset, r.frameSize, 0, isDelta);
      if (!go) return;
    }
    pos = r.next;
  }
}

}  // namespace quorbel::singlelayout

/*
 * Walks a chain of frame headers from the first one a subclass locates, indexing key and delta
 * frames and stepping over other records; after a bad header it searches forward for a header
 * that, together with its successor, looks genuine. ScanCursor serves the subclass's ReadStep and
 * every check through one 4096-byte window, refilled whenever a request falls outside it. The last
 * own-clock time and the first good header's prefix are reset at each ScanFrames and updated only
 * by Remember, so the checks after damage measure against the last accepted header.
 */
#include "player/readers/FixedHeaderScan.h"

#include <algorithm>
#include <cstring>

namespace quorbel::fixedheader {

const uint8_t* ScanCursor::Peek(uint64_t offset, size_t length) {
  // Ruling out offset > fileSize_ first lets the remaining room be compared as a subtraction, so
  // offset + length is never computed and cannot wrap.
  if (length > kWindow || offset > fileSize_ || fileSize_ - offset < length) return nullptr;
  if (offset >= windowStart_ && offset - windowStart_ + length <= windowLength_)
    return window_.data() + (offset - windowStart_);
  // The refill is clipped at the file size: with fileSize_ 10000, Peek(9000, 36) reads min(4096,
  // 1000) = 1000 bytes starting at 9000.
  const size_t want = size_t(std::min<uint64_t>(kWindow, fileSize_ - offset));
  windowStart_ = offset;
  windowLength_ = file_.ReadAt(offset, window_.data(), want);
  // A short read from the file leaves windowLength_ below length, and the request is then refused.
  return windowLength_ >= length ? window_.data() : nullptr;
}

namespace {

// fileSize: where the record must end; UINT64_MAX for a record that may be
// cut off by the end of the file.
bool IsGood(const FrameStep& s, uint64_t pos, uint64_t fileSize) {
  // kBad and kEnd never pass; next > pos is what guarantees the scan loop moves forward and ends.
  const bool classified = s.kind == FrameStep::kKey || s.kind == FrameStep::kDelta || s.kind == FrameStep::kSkip;
  return classified && s.frameSize > 0 && s.frameSize <= FileReader::kMaxFrameSize && s.recordEnd <= fileSize &&
         s.next > pos;
}

bool IsFrame(const FrameStep& s) { return s.kind == FrameStep::kKey || s.kind == FrameStep::kDelta; }

// Leading zero bytes of the length bytes at p.
size_t ZeroRun(const uint8_t* p, size_t length) {
  size_t n = 0;
  while (n < length && p[n] == 0) ++n;
  return n;
}

}  // namespace

void FixedHeaderReader::ScanFrames(platform::File& file, uint64_t fileSize) {
  uint64_t pos = 0;
  if (!FirstHeader(file, fileSize, pos)) return;
  ScanCursor cursor(file, fileSize);
  // Cleared here so a second scan never compares against the times or prefix left over from an
  // earlier one.
  haveTime_ = false;
  prefix_.clear();
  // Records that add no entry (skipped kinds) still let a stop request
  // through now and then.
  constexpr uint32_t kStopTestInterval = 1024;
  uint32_t quietSteps = 0;
  while (pos < fileSize) {
    const FrameStep step = ReadStep(cursor, pos);
    if (step.kind == FrameStep::kEnd) return;
    // When the search fails, the scan ends without NoteSkipped, so the tail is not counted as
    // skipped.
    if (!IsGood(step, pos, fileSize) || (checkEveryHeader_ && !FitsTheChain(cursor, pos, step))) {
      uint64_t found = 0;
      if (!FindNextHeader(cursor, pos + 1, found)) return;
      NoteSkipped(pos, found - pos);
      pos = found;
      continue;
    }
    // Remember runs before indexing, so the prefix is taken from the first header accepted.
    Remember(cursor, pos, step);
    if (IsFrame(step)) {
      if (!IndexFrame(step)) return;
    } else {
      OnSkipped(step);
      // Only skipped records are counted here, so the stop test runs at the 1024th, 2048th and so
      // on.
      if (++quietSteps % kStopTestInterval == 0 && StopRequested()) return;
    }
    pos = step.next;
  }
}

bool FixedHeaderReader::IndexFrame(const FrameStep& step) {
  const bool isDelta = step.kind == FrameStep::kDelta;
  // The own-clock time is cast to uint32_t, so values above 2^32 - 1 keep only their low 32 bits.
  return ownClock_ ? AddOwnClockEntry(step.frameOffset, step.frameSize, uint32_t(step.time), isDelta)
                   : AddIndexEntry(step.frameOffset, step.frameSize, 0, isDelta);
}

bool FixedHeaderReader::HasClock(const FrameStep& step) const { return ownClock_ && (IsFrame(step) || step.clocked); }

void FixedHeaderReader::Remember(ScanCursor& cursor, uint64_t pos, const FrameStep& step) {
  if (HasClock(step)) {
    lastTime_ = step.time;
    haveTime_ = true;
  }
  // If fewer than RepeatedPrefix() bytes remain, prefix_ stays empty and the next good header
  // tries again.
  if (prefix_.empty() && RepeatedPrefix() > 0) {
    if (const uint8_t* h = cursor.Peek(pos, RepeatedPrefix())) prefix_.assign(h, h + RepeatedPrefix());
  }
}

bool FixedHeaderReader::PrefixMatches(ScanCursor& cursor, uint64_t pos) {
  if (prefix_.empty()) return true;
  const uint8_t* h = cursor.Peek(pos, prefix_.size());
  return h && std::memcmp(h, prefix_.data(), prefix_.size()) == 0;
}

bool FixedHeaderReader::Plausible(ScanCursor& cursor, uint64_t pos, const FrameStep& step, uint64_t earliest,
                                  uint64_t gap, bool mayBeCutOff) {
  if (!IsGood(step, pos, mayBeCutOff ? UINT64_MAX : cursor.FileSize())) return false;
  if (!PrefixMatches(cursor, pos)) return false;
  // Written as a difference, so a gap of UINT64_MAX accepts any time at or after earliest without
  // overflow.
  return !HasClock(step) || (step.time >= earliest && step.time - earliest <= gap);
}

bool FixedHeaderReader::SuccessorFollows(ScanCursor& cursor, const FrameStep& step, uint64_t earliest, uint64_t gap) {
  // The end of a recording cut short may cut off the successor's record.
  if (step.next >= cursor.FileSize()) return true;
  const FrameStep after = ReadStep(cursor, step.next);
  const bool clocked = HasClock(step);
  const uint64_t since = clocked ? step.time : earliest;
  // A clocked header makes its successor's window start at its own time. With clockUnitsPerMs
  // 1000, the successor may be at most 10,000,000 units later.
  const uint64_t afterGap = clocked ? uint64_t(kResyncSuccessorGapMs) * clockUnitsPerMs_ : gap;
  // mayBeCutOff is true because the successor's record may run past the end of a recording cut
  // short.
  return after.kind == FrameStep::kEnd || Plausible(cursor, step.next, after, since, afterGap, true);
}

bool FixedHeaderReader::FitsTheChain(ScanCursor& cursor, uint64_t pos, const FrameStep& step) {
  if (!PrefixMatches(cursor, pos)) return false;
  // A first clocked header, or an unclocked record, needs only the prefix.
  if (!HasClock(step) || !haveTime_) return true;
  const uint64_t window = uint64_t(kResyncClockGapMs) * clockUnitsPerMs_;
  // With clockUnitsPerMs 1 and lastTime_ 5000, times from 5000 to 3,605,000 pass; an earlier time
  // falls through to the successor test.
  if (step.time >= lastTime_ && step.time - lastTime_ <= window) return true;
  // Because step is clocked here, SuccessorFollows measures from step.time.
  return SuccessorFollows(cursor, step, 0, UINT64_MAX);
}

bool FixedHeaderReader::FindNextHeader(ScanCursor& cursor, uint64_t from, uint64_t& found) {
  const uint64_t fileSize = cursor.FileSize();
  const uint64_t limit = std::min(fileSize, from + kResyncSearchLimit);
  constexpr uint64_t kStopTestBytes = 1u << 16;
  constexpr size_t kZeroProbe = 1024;
  uint64_t nextStopTest = from + kStopTestBytes;
  const uint64_t earliest = haveTime_ ? lastTime_ : 0;
  // Before any good clocked header there is no time to bound the search, so every time passes.
  const uint64_t gap = haveTime_ ? uint64_t(kResyncClockGapMs) * clockUnitsPerMs_ : UINT64_MAX;
  for (uint64_t q = from; q < limit;) {
    if (q >= nextStopTest) {
      if (StopRequested()) return false;
      nextStopTest = q + kStopTestBytes;
    }
    // A header lying wholly in zero bytes is bad: pass zero runs at once.
    if (const uint8_t* z = cursor.Peek(q, kZeroProbe)) {
      const size_t zeros = ZeroRun(z, kZeroProbe);
      if (zeros >= kLongestHeader) {
        // Skips to the first position whose 36 bytes reach past the run. For example, 100 zeros
        // move q by 65, to the window q+65..q+100.
        q += zeros - kLongestHeader + 1;
        continue;
      }
    }
    const FrameStep step = ReadStep(cursor, q);
    if (step.kind == FrameStep::kEnd) return false;  // no room for a header any more
    if (MayResumeAt(step) && Plausible(cursor, q, step, earliest, gap, false) &&
        SuccessorFollows(cursor, step, earliest, gap)) {
      found = q;
      return true;
    }
    // The search steps a single byte at a time, since a header may start at any offset.
    ++q;
  }
  return false;
}

}  // namespace quorbel::fixedheader

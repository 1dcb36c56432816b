#include "player/readers/FixedHeaderScan.h"

#include <algorithm>
#include <cstring>

namespace quorbel::fixedheader {

const uint8_t* ScanCursor::Peek(uint64_t offset, size_t length) {
  if (length > kWindow || offset > fileSize_ || fileSize_ - offset < length) return nullptr;
  if (offset >= windowStart_ && offset - windowStart_ + length <= windowLength_)
    return window_.data() + (offset - windowStart_);
  const size_t want = size_t(std::min<uint64_t>(kWindow, fileSize_ - offset));
  windowStart_ = offset;
  windowLength_ = file_.ReadAt(offset, window_.data(), want);
  return windowLength_ >= length ? window_.data() : nullptr;
}

namespace {

// fileSize: where the record must end; UINT64_MAX for a record that may be
// cut off by the end of the file.
bool IsGood(const FrameStep& s, uint64_t pos, uint64_t fileSize) {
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
  haveTime_ = false;
  prefix_.clear();
  // Records that add no entry (skipped kinds) still let a stop request
  // through now and then.
  constexpr uint32_t kStopTestInterval = 1024;
  uint32_t quietSteps = 0;
  while (pos < fileSize) {
    const FrameStep step = ReadStep(cursor, pos);
    if (step.kind == FrameStep::kEnd) return;
    if (!IsGood(step, pos, fileSize)) {
      uint64_t found = 0;
      if (!FindNextHeader(cursor, pos + 1, found)) return;
      NoteSkipped(pos, found - pos);
      pos = found;
      continue;
    }
    Remember(cursor, pos, step);
    if (IsFrame(step)) {
      const bool isDelta = step.kind == FrameStep::kDelta;
      const bool go = ownClock_ ? AddOwnClockEntry(step.frameOffset, step.frameSize, step.time, isDelta)
                                : AddIndexEntry(step.frameOffset, step.frameSize, 0, isDelta);
      if (!go) return;
    } else {
      OnSkipped(step);
      if (++quietSteps % kStopTestInterval == 0 && StopRequested()) return;
    }
    pos = step.next;
  }
}

void FixedHeaderReader::Remember(ScanCursor& cursor, uint64_t pos, const FrameStep& step) {
  if (ownClock_ && IsFrame(step)) {
    lastTime_ = step.time;
    haveTime_ = true;
  }
  if (prefix_.empty() && RepeatedPrefix() > 0) {
    if (const uint8_t* h = cursor.Peek(pos, RepeatedPrefix())) prefix_.assign(h, h + RepeatedPrefix());
  }
}

bool FixedHeaderReader::Plausible(ScanCursor& cursor, uint64_t pos, const FrameStep& step, uint32_t earliest,
                                  uint32_t gap, bool mayBeCutOff) {
  if (!IsGood(step, pos, mayBeCutOff ? UINT64_MAX : cursor.FileSize())) return false;
  if (!prefix_.empty()) {
    const uint8_t* h = cursor.Peek(pos, prefix_.size());
    if (!h || std::memcmp(h, prefix_.data(), prefix_.size()) != 0) return false;
  }
  return !ownClock_ || !IsFrame(step) || (step.time >= earliest && step.time - earliest <= gap);
}

bool FixedHeaderReader::FindNextHeader(ScanCursor& cursor, uint64_t from, uint64_t& found) {
  const uint64_t fileSize = cursor.FileSize();
  const uint64_t limit = std::min(fileSize, from + kResyncSearchLimit);
  constexpr uint64_t kStopTestBytes = 1u << 16;
  constexpr size_t kZeroProbe = 1024;
  uint64_t nextStopTest = from + kStopTestBytes;
  const uint32_t earliest = haveTime_ ? lastTime_ : 0;
  const uint32_t gap = haveTime_ ? kResyncClockGapMs : UINT32_MAX;
  for (uint64_t q = from; q < limit;) {
    if (q >= nextStopTest) {
      if (StopRequested()) return false;
      nextStopTest = q + kStopTestBytes;
    }
    // A header lying wholly in zero bytes is bad: pass zero runs at once.
    if (const uint8_t* z = cursor.Peek(q, kZeroProbe)) {
      const size_t zeros = ZeroRun(z, kZeroProbe);
      if (zeros >= kLongestHeader) {
        q += zeros - kLongestHeader + 1;
        continue;
      }
    }
    const FrameStep step = ReadStep(cursor, q);
    if (step.kind == FrameStep::kEnd) return false;  // no room for a header any more
    if (Plausible(cursor, q, step, earliest, gap, false)) {
      // Confirmed by its successor (whose record the end of a recording cut
      // short may cut off), unless it ends the file.
      if (step.next >= fileSize) {
        found = q;
        return true;
      }
      const FrameStep after = ReadStep(cursor, step.next);
      const uint32_t since = ownClock_ && IsFrame(step) ? step.time : earliest;
      const uint32_t afterGap = ownClock_ && IsFrame(step) ? kResyncSuccessorGapMs : gap;
      if (after.kind == FrameStep::kEnd || Plausible(cursor, step.next, after, since, afterGap, true)) {
        found = q;
        return true;
      }
    }
    ++q;
  }
  return false;
}

}  // namespace quorbel::fixedheader

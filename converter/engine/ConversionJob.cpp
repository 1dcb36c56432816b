#include "converter/engine/ConversionJob.h"

#include <algorithm>

#include "converter/engine/TextTable.h"

namespace trelvix {

const char* JobStatusName(int32_t status) {
  if (status < kJobPending || status > kJobSkipped) return "unknown";
  return LoadText(texts::kFirstStatusName + status);
}

JobLosses LossesFromEndMessage(intptr_t lParam) {
  const auto bits = uint64_t(lParam);
  if (bits == 0) return {};
  // A report of nothing skipped still counts as a loss of at least 1 KB.
  const uint64_t skipped = bits & 0xFFFFFFFFu;
  return {.skippedKB = skipped == 0 ? 1 : skipped, .firstSkippedOffset = (bits >> 32) * 1024};
}

std::string LossText(const ConversionJob& job) {
  // The offset arrives cut down to whole KB: the nearest per cent says best
  // where the damage is.
  const uint64_t size = job.fileSize;
  const uint64_t percent =
      size == 0 ? 0 : std::min<uint64_t>(100, (job.losses.firstSkippedOffset * 100 + size / 2) / size);
  return "skipped " + std::to_string(job.losses.skippedKB) + " KB of damaged data at " + std::to_string(percent) +
         "%";
}

}  // namespace trelvix

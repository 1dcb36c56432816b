// The damage report of a library's end message read into a job's losses, and the line that names them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "converter/engine/ConversionJob.h"

using namespace trelvix;

namespace {

struct LossCase {
  uint64_t lParam;
  uint64_t sourceSize;
  uint64_t skippedKB;  // 0: no losses
  const char* line;
};

class JobLossesTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(JobLossesTest, ReadsTheReportAndSaysWhere) {
  const LossCase& c = GetParam();
  ConversionJob job;
  job.fileSize = c.sourceSize;
  job.losses = LossesFromEndMessage(intptr_t(c.lParam));
  EXPECT_EQ(job.losses.skippedKB, c.skippedKB);
  EXPECT_EQ(job.losses.Any(), c.skippedKB != 0);
  if (job.losses.Any()) {
    EXPECT_EQ(LossText(job), c.line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, JobLossesTest,
    ::testing::Values(LossCase{0, 100 * 1024, 0, ""},
                      LossCase{(uint64_t(31) << 32) | 20, 100 * 1024, 20, "skipped 20 KB of damaged data at 31%"},
                      // A report with the size field 0 still counts as a loss.
                      LossCase{uint64_t(50) << 32, 100 * 1024, 1, "skipped 1 KB of damaged data at 50%"},
                      LossCase{1, 100 * 1024, 1, "skipped 1 KB of damaged data at 0%"},
                      // Offsets beyond 4 GiB and beyond the size recognition saw.
                      LossCase{(uint64_t(5) << 52) | 7, 1, 7, "skipped 7 KB of damaged data at 100%"},
                      LossCase{(uint64_t(0xFFFFFFFF) << 32) | 0xFFFFFFFF, 0, 0xFFFFFFFF,
                               "skipped 4294967295 KB of damaged data at 0%"}));

}  // namespace

// QUORBEL_DEBUG: a refused header names the check that failed; without the variable the library says nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support/Command.h"
#include "testing/support/Files.h"
#include "testing/support/TempDir.h"

namespace {

TEST(DebugText, RefusedHeaderNamesTheFailedCheckOnlyWhenAskedTo) {
  // FormatId 14: the file header, then a packet chain that runs past the end.
  const testsupport::TempDir dir("debug-text");
  const std::string path = dir.File("cut.bin");
  testsupport::WriteBytes(path, std::vector<uint8_t>{0, 0, 1, 0xC6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xC7});
  const std::string qzdump = std::string(TRELVIX_BIN_DIR) + "/qzdump";

  const testsupport::CommandResult asked = testsupport::RunCommand({"env", "QUORBEL_DEBUG=1", qzdump, "14", path});
  EXPECT_EQ(asked.exitCode, 1);
  EXPECT_NE(asked.err.find("header rejected: the packet chain runs past the end of the file"), std::string::npos)
      << asked.err;

  const testsupport::CommandResult quiet = testsupport::RunCommand({"env", "-u", "QUORBEL_DEBUG", qzdump, "14", path});
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(quiet.err.find("quorbel:"), std::string::npos) << quiet.err;
}

}  // namespace

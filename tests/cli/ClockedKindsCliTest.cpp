// trelvix over the JP, GV and TM stand-ins (clock-paced players, and TM's pictures taken by the capture detour): each variant's recording to an AVI file; a missing library, one without entries and one whose open fails named in one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/MakerChecks.h"
#include "tools/samplegen/MakerRecordings.h"

using clitest::Contains;
using clitest::Lines;
using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;

// Every recording in both suites is written at this size, and ExpectSourcePictures checks the AVI
// against the same pair, so the two values must change together.
constexpr int kWidth = 176;
constexpr int kHeight = 144;

// One row per variant, shared by both suites: the conversion test reads layout and droppedAtStart,
// and the library-problem test builds its expected lines from library, openEntry and openError.
struct ClockedCase {
  const char* name;
  samplegen::MakerLayout layout;
  const char* library;    // the file the kind and variant load
  int droppedAtStart;     // pictures the conversion never writes (TM: the first)
  const char* openEntry;  // the library's OpenFile entry
  int openError;          // what the failing library's error entry gives (TM has none: 0)
};

// Lets gtest print a failing parameter by its name instead of as a dump of the struct's bytes.
void PrintTo(const ClockedCase& c, std::ostream* os) { *os << c.name; }

// Fixes the picture size to kWidth x kHeight, so every call site writes recordings of one size.
samplegen::MakerRecording WriteMakerFile(samplegen::MakerLayout layout, const std::string& path) {
  return clitest::WriteMakerFile(layout, path, kWidth, kHeight);
}

class ClockedKindsCli : public clitest::TrelvixCli, public ::testing::WithParamInterface<ClockedCase> {
 protected:
  ClockedKindsCli() : TrelvixCli("trelvix-clocked") {}
};

// A row added here runs in ConvertEveryDeliveredPicture and in all three problems of
// ClockedLibraryProblems, so its library, openEntry and openError must match the messages trelvix
// prints for it.
const ClockedCase kCases[] = {
    {"JpJ4", samplegen::MakerLayout::JpJ4, "JPPlayApi.dll", 0, "Player_OpenFile", 7},
    {"JpJ7", samplegen::MakerLayout::JpJ7, "J7PlayApi.dll", 0, "Player_OpenFile", 7},
    {"GvG6", samplegen::MakerLayout::GvG6, "GVPlaySDK.dll", 0, "GVPlay_OpenFile", 7},
    {"GvGx", samplegen::MakerLayout::GvGx, "hvPlaySDK.dll", 0, "GVPlay_OpenFile", 7},
    {"TmM4", samplegen::MakerLayout::Tm4k, "Tm4PlaySDK.dll", 1, "TM4KFILEPLAYER_OpenTM4File", 0},
};

// No library path is set here, and stderr must stay empty; ExpectSourcePictures then checks the
// AVI against the written recording, skipping the pictures that droppedAtStart says never reach
// it.
TEST_P(ClockedKindsCli, ConvertEveryDeliveredPicture) {
  const std::string source = dir.File("rec/cam.bin");
  const samplegen::MakerRecording recording = WriteMakerFile(GetParam().layout, source);
  const CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");

  clitest::ExpectSourcePictures(source + ".avi", recording, kWidth, kHeight, GetParam().droppedAtStart);
}

// The generator names each test after its row, for example Variants/ClockedKindsCli.JpJ4; gtest
// needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, ClockedKindsCli,
    ::testing::ValuesIn(kCases), [](const auto& info) { return std::string(info.param.name); });

enum class Problem { Missing, WithoutEntries, OpenFails };
// Gives the suffix that is added to the case name in test names, so JpJ4 with OpenFails becomes
// JpJ4OpenFails; any value other than the first two maps to OpenFails.
const char* ProblemName(Problem p) {
  return p == Problem::Missing ? "Missing" : p == Problem::WithoutEntries ? "WithoutEntries" : "OpenFails";
}

class ClockedLibraryProblems : public clitest::TrelvixCli,
                               public ::testing::WithParamInterface<std::tuple<ClockedCase, Problem>> {
 protected:
  ClockedLibraryProblems() : TrelvixCli("trelvix-clocked") {}
};

TEST_P(ClockedLibraryProblems, FailTheJobWithOneLineNamingTheLibrary) {
  const auto& [kind, problem] = GetParam();
  const std::string source = dir.File("rec/cam.bin");
  WriteMakerFile(kind.layout, source);
  const std::string library = kind.library;
  // Drops the last four characters of the DLL name and wraps the rest in lib and .so, so
  // JPPlayApi.dll becomes libJPPlayApi.so; every library in kCases ends in a four-character
  // extension.
  const std::string file = "lib" + library.substr(0, library.size() - 4) + ".so";
  std::string folder, line;
  switch (problem) {
    case Problem::Missing:
      // The folder exists but holds nothing, so the lookup finds no library file.
      folder = dir.File("empty");
      fs::create_directories(folder);
      line = "cannot open the recording: cannot load " + library + ": " + file + " cannot be loaded";
      break;
    case Problem::WithoutEntries:
      // The expected line names the full path folder/file, so folder must be the exact text that
      // trelvix is given in TRELVIX_LIBRARY_PATH.
      folder = NO_ENTRIES_CLOCKED_DIR;
      line = "cannot open the recording: " + file + " at " + folder + "/" + file +
             " cannot be used: it has no entry " + kind.openEntry;
      break;
    case Problem::OpenFails:
      folder = OPEN_FAILS_CLOCKED_DIR;
      // Unlike the other two lines, this one has no "cannot open the recording:" prefix, and it
      // ends with the error number from kCases: 7 for the JP and GV rows, 0 for TmM4.
      line = "the playback library " + file + " at " + folder + "/" + file + " cannot open the recording (error " +
             std::to_string(kind.openError) + ")";
      break;
  }
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=" + ShellQuote(folder));
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  // ASSERT rather than EXPECT, so that lines[0] below is never read from an empty vector.
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(Contains(lines[0], "trelvix: " + source + ": " + line)) << lines[0];
  // Only the source may remain in rec; any AVI or working file left by the failed job fails with
  // its own path.
  for (const auto& entry : fs::directory_iterator(dir.File("rec")))
    EXPECT_EQ(entry.path().string(), source) << "left behind";
}

// Crosses the five variants with the three problems, giving fifteen tests named like GvGxMissing.
INSTANTIATE_TEST_SUITE_P(
    Variants, ClockedLibraryProblems,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(Problem::Missing, Problem::WithoutEntries, Problem::OpenFails)),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + ProblemName(std::get<1>(info.param)); });

}  // namespace

// The built trelvix keeps footage safe: an interrupted conversion (SIGINT,
// SIGTERM) leaves a playable NAME.partial.avi and no finished-looking file, a
// later run converts that recording again, and a conversion that fails
// (a write beyond the file size limit, as on a full disk) leaves an existing
// output as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/support/ChildProcess.h"
#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildOptions;
using testsupport::ChildProcess;
using testsupport::Exists;
using testsupport::ProbeVideo;

using clitest::Contains;

class SafeOutput : public clitest::TrelvixCli {
 protected:
  SafeOutput() : TrelvixCli("trelvix-safe") {}

  std::string Recording(const std::string& name, int frames) {
    samplegen::RecordingOptions o = SmallRecording(frames);
    o.width = 704;  // pictures large enough to reach the disk early
    o.height = 576;
    o.uniqueFrames = 24;
    const std::string path = recordings + "/" + name;
    WriteRecording(o, path);
    return path;
  }

  // trelvix run as a child process (to be signalled or limited), its
  // display variables empty.
  ChildOptions TrelvixChild(const std::vector<std::string>& arguments) const {
    ChildOptions o;
    o.argv = {TRELVIX_BIN_DIR "/trelvix"};
    o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
    o.environment = {{"HOME", Home()},
                     {"XDG_CONFIG_HOME", ConfigHome()},
                     {"DISPLAY", ""},
                     {"WAYLAND_DISPLAY", ""}};
    o.workingFolder = dir.Path();
    o.outputFile = dir.File("trelvix.out");
    return o;
  }

  std::string Output() const { return testsupport::ReadText(dir.File("trelvix.out")); }

  // The hidden files a conversion writes before it is done.
  std::vector<std::string> WorkingFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(recordings)) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.' && Contains(name, ".trelvix-")) found.push_back(entry.path().string());
    }
    return found;
  }

  // Waits until the conversion's hidden file holds written pictures: more
  // bytes than any AVI header.
  bool PicturesWritten(ChildProcess& child) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& file : WorkingFiles()) {
        std::error_code ec;
        if (fs::file_size(file, ec) > 64 * 1024 && !ec) return true;
      }
      if (!child.Running()) return false;  // it ended before
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::string BatchFile(const std::string& keys) {
    const std::string path = dir.File("batch.ini");
    std::ofstream(path) << "[Batch Convert Setting]\nSource Path=" << recordings << "/*\n" << keys;
    return path;
  }

  const std::string recordings = dir.Folder("rec");
};

constexpr int kLongRecording = 900;

struct SignalCase {
  int signal;
  int exitStatus;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << (c.signal == SIGINT ? "SIGINT" : "SIGTERM") << ", exit status " << c.exitStatus;
}

class Interrupted : public SafeOutput, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Interrupted, KeepsAPlayablePartialFileAndNoFinalOne) {
  // Frame Pause (ms after each picture) makes a conversion last long enough
  // to be interrupted in its middle.
  WriteSettings("Frame Pause=10\n");
  const std::string source = Recording("cam1.264", kLongRecording);
  ChildProcess trelvix(TrelvixChild({source, recordings + "/cam1.avi"}));
  ASSERT_TRUE(trelvix.Started());
  ASSERT_TRUE(PicturesWritten(trelvix)) << Output();
  ASSERT_TRUE(trelvix.Signal(GetParam().signal));

  EXPECT_EQ(trelvix.Wait(), GetParam().exitStatus) << "ended by signal " << trelvix.EndingSignal();
  const std::string partial = recordings + "/cam1.partial.avi";
  EXPECT_TRUE(Contains(Output(), "trelvix: interrupted: " + source + " kept as " + partial + " (")) << Output();
  EXPECT_TRUE(Contains(Output(), " of " + std::to_string(kLongRecording) + " pictures)")) << Output();
  EXPECT_FALSE(Exists(recordings + "/cam1.avi"));
  EXPECT_TRUE(WorkingFiles().empty());
  const testsupport::VideoFacts kept = ProbeVideo(partial);
  ASSERT_TRUE(kept.ok) << kept.errors;
  EXPECT_EQ(kept.errors, "");
  EXPECT_GT(kept.frames, 0);
  EXPECT_LT(kept.frames, kLongRecording);
  EXPECT_TRUE(Exists(source));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143}),
                         [](const auto& info) { return info.param.signal == SIGINT ? "SIGINT" : "SIGTERM"; });

// An interrupted batch starts no further recording; a later batch that skips
// existing outputs converts the interrupted recording again (its final name
// does not exist), leaves the partial file out as a source and replaces it.
TEST_F(SafeOutput, AnInterruptedBatchStopsAndALaterRunConvertsAgain) {
  WriteSettings("Frame Pause=10\n");
  const std::string first = Recording("a.264", kLongRecording);
  Recording("b.264", 20);
  const std::string batch = BatchFile("On DestFile Exist=Skip\n");
  {
    ChildProcess trelvix(TrelvixChild({batch}));
    ASSERT_TRUE(PicturesWritten(trelvix)) << Output();
    ASSERT_TRUE(trelvix.Signal(SIGINT));
    EXPECT_EQ(trelvix.Wait(), 130) << Output();
  }
  EXPECT_TRUE(Exists(recordings + "/a.partial.avi"));
  EXPECT_FALSE(Exists(recordings + "/a.avi"));
  EXPECT_FALSE(Exists(recordings + "/b.avi"));  // not started

  WriteSettings("Frame Pause=0\n");
  ChildProcess again(TrelvixChild({batch}));
  EXPECT_EQ(again.Wait(), 0) << Output();
  EXPECT_FALSE(Contains(Output(), "partial")) << Output();
  for (const char* name : {"a", "b"}) {
    const testsupport::VideoFacts avi = ProbeVideo(recordings + "/" + name + ".avi");
    ASSERT_TRUE(avi.ok) << name << ": " << avi.errors;
    EXPECT_EQ(avi.frames, name == std::string("a") ? kLongRecording : 20);
  }
  EXPECT_FALSE(Exists(recordings + "/a.partial.avi"));
  EXPECT_FALSE(Exists(recordings + "/a.avi.avi"));
  EXPECT_TRUE(Exists(first));
  EXPECT_TRUE(WorkingFiles().empty());
}

// Converting onto a good AVI that then fails to be written leaves the good
// one as it was: the new file only takes its name once complete.
TEST_F(SafeOutput, AFailedWriteLeavesTheExistingOutputAsItWas) {
  WriteSettings("Frame Pause=0\n");
  const std::string source = Recording("cam1.264", 100);
  const std::string out = recordings + "/cam1.avi";
  ChildProcess good(TrelvixChild({source, out}));
  ASSERT_EQ(good.Wait(), 0) << Output();
  const std::vector<uint8_t> before = testsupport::ReadBytes(out);
  const testsupport::VideoFacts goodAvi = ProbeVideo(out);
  ASSERT_TRUE(goodAvi.ok) << goodAvi.errors;
  ASSERT_GT(before.size(), 64u * 1024);

  ChildOptions limited = TrelvixChild({source, out});
  limited.fileSizeLimit = 64 * 1024;  // the output's first write already fails
  ChildProcess failing(limited);
  EXPECT_EQ(failing.Wait(), 1) << "ended by signal " << failing.EndingSignal();
  EXPECT_TRUE(Contains(Output(), "could not be completed")) << Output();
  EXPECT_EQ(testsupport::ReadBytes(out), before);
  EXPECT_TRUE(ProbeVideo(out).ok);
  EXPECT_TRUE(WorkingFiles().empty());
  EXPECT_FALSE(Exists(recordings + "/cam1.partial.avi"));
}

TEST(SafeOutputHelp, NamesTheFilesAndTheExitStatuses) {
  const testsupport::CommandResult help = testsupport::RunCommand({TRELVIX_BIN_DIR "/trelvix", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* part :
       {".NAME.avi.trelvix-XXXXXX", "NAME.partial.avi", "130 interrupted by SIGINT", "143 by SIGTERM"})
    EXPECT_TRUE(Contains(help.out, part)) << part;
}

}  // namespace

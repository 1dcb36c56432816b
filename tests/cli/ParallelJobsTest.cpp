// trelvix --jobs N: a batch or several recordings converted in child processes, with the batch's naming,
// destination and delete-source rules, failures per job, the worst exit status, and SIGINT stopping every
// child without an unreadable AVI under a final name; and the README's recipe for GNU parallel, run locally.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"

using testsupport::CommandResult;
using testsupport::Exists;
using testsupport::ProbeVideo;
using testsupport::ReadText;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;

using clitest::Contains;
using clitest::Lines;

class ParallelJobs : public clitest::TrelvixCli {
 protected:
  ParallelJobs() : TrelvixCli("trelvix-jobs") {}

  // Every recording uses FormatId 19. uniqueFrames is capped at 24: 10 frames give 10 distinct
  // pictures, while 6000 frames give 24.
  samplegen::WrittenRecording Recording(const std::string& name, int frames = 10, int width = 176,
                                        int height = 144) {
    samplegen::RecordingOptions o = SmallRecording(frames);
    o.formatId = 19;
    o.width = width;
    o.height = height;
    o.uniqueFrames = std::min(frames, 24);
    return WriteRecording(o, dir.File(name));
  }

  // Recognised and opened, but no picture in it decodes: its job fails.
  void BlankRecording(const std::string& name) {
    // A 4-frame recording is written, then each indexed frame's bytes are overwritten with zeros
    // in place. Opening for both input and output keeps the file from being truncated, so its
    // layout and index stay intact.
    const samplegen::WrittenRecording r = Recording(name, 4);
    std::fstream f(dir.File(name), std::ios::in | std::ios::out | std::ios::binary);
    for (const samplegen::WrittenFrame& frame : r.index) {
      f.seekp(std::streamoff(frame.offset));
      f.write(std::string(frame.size, '\0').data(), frame.size);
    }
  }

  std::string Batch(const std::string& keys) {
    return ShellQuote(dir.Write("run.ini", "[Batch Convert Setting]\nSource Path=" + dir.File("rec/*") +
                                               "\nDestination Path=" + dir.File("out/") + "\n" + keys));
  }

  // The names are sorted so lists compare with ==. A missing folder gives an empty list instead of
  // throwing.
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    if (fs::exists(dir.File(folder)))
      for (const auto& e : fs::directory_iterator(dir.File(folder))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ParallelJobs, BatchConvertsEveryRecordingOnceAndReportsEachFailure) {
  const auto cam1 = Recording("rec/cam1.264", 12);
  // cam1.264 and cam1.bin share the stem cam1, so one output must take the name "cam1 (2).avi".
  // The checks below expect cam1.bin to get it.
  const auto cam1bin = Recording("rec/cam1.bin", 7, 352, 288);
  const auto cam2 = Recording("rec/cam2.264", 9);
  const auto cam3 = Recording("rec/cam3.264", 15);
  BlankRecording("rec/blank.264");
  fs::create_directories(dir.File("out"));

  const CommandResult r = Trelvix("--jobs 2 " + Batch(""));
  // A single failed job sets exit status 1, even though the other four recordings convert.
  EXPECT_EQ(r.exitCode, 1) << "the failed job decides: " << r.err;
  const std::vector<std::string> lines = Lines(r.err);
  // blank.264 must be named on exactly one line, so a failure is not reported twice by child and
  // parent.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return Contains(l, "blank.264"); }),
            1)
      << r.err;
  EXPECT_TRUE(Contains(r.err, "blank.264: no picture could be decoded")) << r.err;
  EXPECT_TRUE(Contains(r.err, "cam1.bin: writes " + dir.File("out/cam1 (2).avi"))) << r.err;

  EXPECT_EQ(FilesIn("out"), (std::vector<std::string>{"cam1 (2).avi", "cam1.avi", "cam2.avi", "cam3.avi"}));
  const std::vector<std::pair<std::string, const samplegen::WrittenRecording*>> outputs = {
      {"out/cam1.avi", &cam1}, {"out/cam1 (2).avi", &cam1bin}, {"out/cam2.avi", &cam2}, {"out/cam3.avi", &cam3}};
  for (const auto& [name, rec] : outputs) {
    const testsupport::VideoFacts v = ProbeVideo(dir.File(name));
    EXPECT_TRUE(v.ok) << name << ": " << v.errors;
    // Each output is checked against its own recording: picture count, and a width that is 352 for
    // cam1.bin and 176 for the others.
    EXPECT_EQ(v.frames, (long long)rec->index.size()) << name;
    EXPECT_EQ(v.width, rec->width) << name;
  }
}

TEST_F(ParallelJobs, SeveralRecordingsOnTheCommandLineEachGetTheirOwnOutput) {
  const auto a = Recording("a.264", 8);
  const auto b = Recording("b.264", 11);
  const auto c = Recording("c.264", 5);
  const CommandResult r = Trelvix("--jobs 2 a.264 b.264 c.264");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  for (const auto& [name, rec] : {std::pair{"a.264.avi", &a}, {"b.264.avi", &b}, {"c.264.avi", &c}}) {
    const testsupport::VideoFacts v = ProbeVideo(dir.File(name));
    EXPECT_TRUE(v.ok) << name << ": " << v.errors;
    EXPECT_EQ(v.frames, (long long)rec->index.size()) << name;
  }
}

TEST_F(ParallelJobs, EachChildKeepsTheBatchRules) {
  Recording("rec/cam1.264");
  Recording("rec/cam2.264");
  Recording("rec/cam3.264");
  // A plain-text file already sits at cam2's destination. With Skip, it must survive byte for
  // byte.
  dir.Write("out/cam2.avi", "an earlier output");
  const CommandResult r = Trelvix("--jobs 3 " + Batch("On DestFile Exist=Skip\nDelete Source File=Yes\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "cam2.264: skipped")) << r.err;
  EXPECT_EQ(ReadText(dir.File("out/cam2.avi")), "an earlier output");
  EXPECT_TRUE(ProbeVideo(dir.File("out/cam1.avi")).ok);
  EXPECT_TRUE(ProbeVideo(dir.File("out/cam3.avi")).ok);
  // Only cam2's source remains, because its job was skipped. Each other source is deleted only
  // once its own output exists.
  EXPECT_EQ(FilesIn("rec"), std::vector<std::string>{"cam2.264"}) << "sources deleted after their own output only";
}

TEST_F(ParallelJobs, SigintStopsEveryChildAndLeavesNoUnreadableOutput) {
  // 6000 frames at 352x288 keep each conversion running long enough for the interrupt to arrive
  // mid-write.
  for (const char* name : {"rec/cam1.264", "rec/cam2.264", "rec/cam3.264"}) Recording(name, 6000, 352, 288);
  fs::create_directories(dir.File("out"));
  const std::string batch = Batch("");
  // Ctrl-C once both children write their hidden working files.
  const std::string script = TrelvixCommand("--jobs 2 " + batch) + " & pid=$!; n=0; " +
                             "while [ $(ls -a " + ShellQuote(dir.File("out")) +
                             " | grep -c trelvix-) -lt 2 ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done; " +
                             "kill -INT $pid; wait $pid; echo status=$?";
  // The shell polls out/ every 0.05 s, up to 1200 times (about 60 s), until two entries containing
  // trelvix- exist. It then sends SIGINT, waits, and prints the status; 130 is 128 plus SIGINT's
  // number, 2.
  const CommandResult r = testsupport::RunShell(script);
  EXPECT_TRUE(Contains(r.out, "status=130")) << r.out << r.err;
  EXPECT_TRUE(Contains(r.err, "interrupted: 2 conversions stopped, 1 not started")) << r.err;

  const std::vector<std::string> kept = FilesIn("out");
  for (const std::string& name : kept) {
    SCOPED_TRACE(name);
    // Only partial outputs may remain; 12 is the length of ".partial.avi". Each must still be a
    // readable AVI with at least one picture.
    EXPECT_TRUE(name.size() > 12 && name.substr(name.size() - 12) == ".partial.avi") << "only partial outputs";
    const testsupport::VideoFacts v = ProbeVideo(dir.File("out/" + name));
    EXPECT_TRUE(v.ok) << v.errors;
    EXPECT_GT(v.frames, 0);
  }
  EXPECT_FALSE(kept.empty());
  // With --jobs 2, the third recording was queued and never started, so it has no partial output.
  EXPECT_FALSE(std::count(kept.begin(), kept.end(), "cam3.partial.avi")) << "the third job never started";
  // No child is left running ("ru[n]" keeps pgrep's own shell out of the match).
  EXPECT_NE(testsupport::RunShell("pgrep -f " + ShellQuote(dir.File("ru[n].ini"))).exitCode, 0);
}

// The README's recipe for spreading a dump over hosts, with the local host only (-S :).
TEST_F(ParallelJobs, TheReadmeRecipeForGnuParallelWorks) {
  const std::string readme = ReadText(TRELVIX_SOURCE_DIR "/README.md");
  const std::string begin = "<!-- parallel recipe -->\n```sh\n";
  const size_t start = readme.find(begin);
  ASSERT_NE(start, std::string::npos) << "README.md lost its recipe";
  // The recipe is the text between the marker line with its opening fence and the next fence.
  const size_t end = readme.find("```", start + begin.size());
  ASSERT_NE(end, std::string::npos);
  std::string recipe = readme.substr(start + begin.size(), end - start - begin.size());
  const size_t hosts = recipe.find("host1,host2");
  ASSERT_NE(hosts, std::string::npos);
  // "host1,host2" is 11 characters. Replacing it with ":" leaves the local host only.
  recipe.replace(hosts, 11, ":");
  const size_t cd = recipe.find("cd /dump");
  ASSERT_NE(cd, std::string::npos);
  // "cd /dump" is 8 characters. It is swapped for the test's own dump folder.
  recipe.replace(cd, 8, "cd " + ShellQuote(dir.File("dump")));

  const auto a = Recording("dump/cam1.264", 8);
  const auto b = Recording("dump/day2/cam2.264", 6);
  // The recipe must pick recordings in subfolders (day2) too, yet leave the text file unconverted.
  dir.Write("dump/notes.txt", std::string(2000, 'x'));
  // PATH puts the built trelvix first, the display variables are unset, and set -e makes any
  // failing command in the recipe fail the whole run.
  const CommandResult r = testsupport::RunShell(
      "export PATH=" + ShellQuote(TRELVIX_BIN_DIR) + ":\"$PATH\" HOME=" + ShellQuote(Home()) +
      " XDG_CONFIG_HOME=" + ShellQuote(ConfigHome()) + "; unset DISPLAY WAYLAND_DISPLAY; set -e\n" + recipe);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(ProbeVideo(dir.File("dump/cam1.264.avi")).frames, (long long)a.index.size()) << r.err;
  EXPECT_EQ(ProbeVideo(dir.File("dump/day2/cam2.264.avi")).frames, (long long)b.index.size()) << r.err;
  EXPECT_FALSE(Exists(dir.File("dump/notes.txt.avi")));
}

}  // namespace

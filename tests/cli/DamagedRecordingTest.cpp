// The built trelvix over recordings damaged mid-file: the loss line, exit 3, the AVI of what is left, the source kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/Damage.h"

using testsupport::CommandResult;
using testsupport::Exists;
using testsupport::ProbeVideo;
using testsupport::ShellQuote;

namespace {

enum class Damage { Junk20K, Header100 };

struct DamageCase {
  int formatId;
  Damage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << "FormatId " << c.formatId << (c.damage == Damage::Junk20K ? ", 20 KB of junk" : ", a damaged frame header");
}

struct Damaged {
  std::string path;
  size_t frames = 0;     // what the reader indexes after the damage
  std::string lossLine;  // what trelvix says about it
};

class DamagedRecordingCli : public clitest::TrelvixCli {
 protected:
  DamagedRecordingCli() : TrelvixCli("trelvix-damaged") {}

  static samplegen::RecordingOptions Options(int formatId) {
    samplegen::RecordingOptions o = SmallRecording(300);
    o.formatId = formatId;
    o.filler = false;
    o.uniqueFrames = 24;
    return o;
  }

  samplegen::WrittenRecording Intact(const std::string& name, int formatId) {
    return WriteRecording(Options(formatId), rec + "/" + name);
  }

  // The line is computed as the library reports the damage (KB rounded up,
  // the first skipped byte's KB) and as trelvix turns it into a per cent of
  // the file's size (rounded down).
  Damaged Write(const std::string& name, DamageCase c) {
    Damaged d;
    d.path = rec + "/" + name;
    const samplegen::RecordingOptions o = Options(c.formatId);
    const samplegen::WrittenRecording written = Intact(name, c.formatId);
    if (!written.ok()) return d;
    const samplegen::DamagedRecording damaged =
        c.damage == Damage::Junk20K ? samplegen::OverwriteWithJunk(written, o, d.path, written.fileSize / 3, 20 * 1024)
                                    : samplegen::DamageFrameHeader(written, o, d.path, 100);
    EXPECT_TRUE(damaged.ok()) << damaged.error;
    EXPECT_LT(damaged.index.size(), written.index.size());
    d.frames = damaged.index.size();
    const uint64_t kb = std::max<uint64_t>(1, (damaged.skippedBytes + 1023) / 1024);
    // Where the damage starts, cut down to its KB, to the nearest per cent.
    const uint64_t firstKB = damaged.firstSkipped / 1024 * 1024;
    const uint64_t percent = (firstKB * 100 + written.fileSize / 2) / written.fileSize;
    d.lossLine = "trelvix: " + d.path + ": skipped " + std::to_string(kb) + " KB of damaged data at " +
                 std::to_string(percent) + "%\n";
    return d;
  }

  static void ExpectAvi(const std::string& path, size_t frames) {
    const testsupport::VideoFacts avi = ProbeVideo(path);
    EXPECT_TRUE(avi.ok) << path << ": " << avi.errors;
    EXPECT_EQ(avi.frames, static_cast<long long>(frames)) << path;
  }

  const std::string rec = dir.Folder("rec");
};

class DamagedSingleFile : public DamagedRecordingCli, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSingleFile, ConvertsWhatIsLeftSaysWhatWasSkippedAndExits3) {
  const Damaged source = Write("rec.bin", GetParam());
  ASSERT_FALSE(source.lossLine.empty());
  const CommandResult r = Trelvix(ShellQuote(source.path));
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(r.err, source.lossLine);
  ExpectAvi(source.path + ".avi", source.frames);
  EXPECT_TRUE(Exists(source.path));
}

// 19 and 1 keep their own clock, 16 and 14 get synthetic times. Then the
// chunks with recorder clocks (55, 29), the dated layouts (10, 30: 80 ms a
// frame) and a maker's header chain read by FFmpeg (25).
INSTANTIATE_TEST_SUITE_P(FormatIds, DamagedSingleFile,
                         ::testing::Values(DamageCase{19, Damage::Junk20K}, DamageCase{16, Damage::Junk20K},
                                           DamageCase{1, Damage::Header100}, DamageCase{14, Damage::Header100},
                                           DamageCase{55, Damage::Junk20K}, DamageCase{29, Damage::Header100},
                                           DamageCase{10, Damage::Junk20K}, DamageCase{30, Damage::Header100},
                                           DamageCase{25, Damage::Junk20K}, DamageCase{25, Damage::Header100}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                           return "FormatId" + std::to_string(info.param.formatId) +
                                  (info.param.damage == Damage::Junk20K ? "Junk20K" : "Header100");
                         });

TEST_F(DamagedRecordingCli, DeleteSourceKeepsTheDamagedSourceOnly) {
  const Damaged damaged = Write("damaged.264", {19, Damage::Junk20K});
  const samplegen::WrittenRecording intact = Intact("intact.264", 19);
  ASSERT_FALSE(damaged.lossLine.empty());
  ASSERT_TRUE(intact.ok());
  const std::string batch =
      dir.Write("run.ini", "[Batch Convert Setting]\nSource Path=" + rec + "/*\nDelete Source File=Yes\n");
  const CommandResult r = Trelvix(ShellQuote(batch));
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(r.err, damaged.lossLine);
  EXPECT_TRUE(Exists(damaged.path));
  EXPECT_FALSE(Exists(rec + "/intact.264"));
  ExpectAvi(rec + "/damaged.avi", damaged.frames);
  ExpectAvi(rec + "/intact.avi", intact.index.size());
}

}  // namespace

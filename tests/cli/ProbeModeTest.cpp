// trelvix --probe over a folder: one tab-separated (or JSON) line per file saying what it is, for
// recordings of several kinds, a maker's recording without a back end, junk, a short and an unreadable file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "tests/cli/CliFixture.h"
#include "testing/support/MediaProbe.h"

using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

using clitest::Contains;
using clitest::Lines;

// Fixture for the --probe tests: builds recordings in the test folder and derives the columns of
// the expected lines that depend on what was written.
class ProbeMode : public clitest::TrelvixCli {
 protected:
  ProbeMode() : TrelvixCli("trelvix-probe") {}

  // Frames and duration in seconds as --probe prints them.
  static std::string FramesAndDuration(const samplegen::WrittenRecording& r) {
    // Duration is the time span from the first to the last indexed frame, so the index must hold
    // at least one entry. For example, times 0 and 1900 give 1900 ms.
    const uint32_t ms = r.index.back().time - r.index.front().time;
    char seconds[32];
    // Splits milliseconds into seconds and a three-digit fraction: 1900 gives "1.900" and 65 gives
    // "0.065".
    std::snprintf(seconds, sizeof seconds, "%u.%03u", ms / 1000, ms % 1000);
    // The frame count is the number of index entries, not the span: 20 entries over 1900 ms give
    // "20\t1.900".
    return std::to_string(r.index.size()) + "\t" + seconds;
  }

  // Starts from SmallRecording(frames) and overrides only the format and picture size; the name is
  // relative to the test folder.
  samplegen::WrittenRecording Generated(int formatId, int width, int height, int frames, const std::string& name) {
    samplegen::RecordingOptions o = SmallRecording(frames);
    o.formatId = formatId;
    o.width = width;
    o.height = height;
    return WriteRecording(o, dir.File(name));
  }

  // A maker's recording recognised by its header ("TM4K", three streams: with sound, 704 x 576).
  // Probed without the maker's library (WithoutMakersLibraries), it cannot be opened.
  void MakerRecording(const std::string& name) {
    // 1024 bytes keeps the file above the 512-byte limit under which probing reports a file it
    // cannot read. The 0x11 filler keeps the body from being all zeros.
    std::vector<uint8_t> b(1024, 0x11);
    std::memcpy(b.data(), "TM4K", 4);
    // Little-endian fields at offsets 12, 68 and 72; the expected line reads them back as
    // "704x576" and "sound".
    bytes::PutU32LE(&b[12], 3);
    bytes::PutU32LE(&b[68], 704);
    bytes::PutU32LE(&b[72], 576);
    dir.Write(name, std::string(b.begin(), b.end()));
  }

  // Only the libraries next to trelvix: no stand-in of a maker's library.
  static std::string WithoutMakersLibraries() { return "TRELVIX_LIBRARY_PATH=" TRELVIX_BIN_DIR; }
  // Expected word for word as the reason column in the tab-separated output and as the "reason"
  // string in JSON.
  static constexpr const char* kCannotLoadTm =
      "cannot be opened: cannot load Tm4PlaySDK.dll: libTm4PlaySDK.so cannot be loaded: it is neither on "
      "TRELVIX_LIBRARY_PATH nor next to the program, and the system's loader says: libTm4PlaySDK.so: cannot open "
      "shared object file: No such file or directory";
};

TEST_F(ProbeMode, OneLinePerFileSayingWhatItIs) {
  const auto a = Generated(19, 176, 144, 20, "rec/a.264");
  const auto b = Generated(7, 352, 288, 12, "rec/b.bin");
  const auto c = Generated(1, 176, 144, 9, "rec/sub/c.bin");
  MakerRecording("rec/d.tm");
  dir.Write("rec/junk.bin", std::string(4000, '\x5a'));
  dir.Write("rec/short.bin", std::string(100, '\0'));

  // One folder, searched recursively (rec/sub/c.bin is listed), plus a path that does not exist.
  const CommandResult r = Trelvix("--probe rec missing.bin", WithoutMakersLibraries());
  EXPECT_EQ(r.exitCode, 1) << "a path that does not exist";
  // Seven dashes, one each for kind/variant, format id, format, size, sound, frames and duration.
  // They follow the reason when nothing about the file was recognised.
  const std::string noneBecause = "\t-\t-\t-\t-\t-\t-\t-";
  // Folder entries come in path order, so "rec/short.bin" sorts before "rec/sub/c.bin". The
  // missing path comes last, after the folder. The maker row fills kind, size and sound from the
  // header but has dashes where opening was needed.
  const std::vector<std::string> expected = {
      "rec/a.264\taccepted\tQZ/TY\t19\t\"F0HG\" H.264 packets\t176x144\tno sound\t" + FramesAndDuration(a),
      "rec/b.bin\taccepted\tQZ/TY\t7\t\"BVT2\" packets of several streams\t352x288\tno sound\t" +
          FramesAndDuration(b),
      "rec/d.tm\t" + std::string(kCannotLoadTm) + "\tTM/M4\t-\t-\t704x576\tsound\t-\t-",
      "rec/junk.bin\tnot a recording this program recognises" + noneBecause,
      "rec/short.bin\tcannot read it as a recording (missing, unreadable, or 512 bytes or shorter)" + noneBecause,
      "rec/sub/c.bin\taccepted\tQZ/TY\t1\ttime-stamped frames after a start-time header\t176x144\tno sound\t" +
          FramesAndDuration(c),
      "missing.bin\tno such file or folder" + noneBecause,
  };
  // Compares the whole output, so an extra, missing or reordered line fails.
  EXPECT_EQ(Lines(r.out), expected) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("rec/a.264.avi"))) << "nothing is converted";
}

TEST_F(ProbeMode, JsonLinesCarryTheSameFacts) {
  const auto a = Generated(19, 176, 144, 20, "rec/a.264");
  MakerRecording("rec/b.tm");
  dir.Write("rec/c\tjunk\".bin", std::string(4000, '\x5a'));

  const CommandResult r = Trelvix("--probe --json rec", WithoutMakersLibraries());
  // Exit 0: no path is missing, and unrecognised or unopenable files alone do not fail the run.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // JSON gives the raw milliseconds where the tab form prints seconds.
  const uint32_t ms = a.index.back().time - a.index.front().time;
  // Where the tab form prints "-", JSON has null; an accepted file has a null reason.
  const std::vector<std::string> expected = {
      "{\"path\":\"rec/a.264\",\"accepted\":true,\"reason\":null,\"kind\":\"QZ\",\"variant\":\"TY\","
      "\"formatId\":19,\"format\":\"\\\"F0HG\\\" H.264 packets\",\"width\":176,\"height\":144,\"sound\":false,"
      "\"frames\":" + std::to_string(a.index.size()) + ",\"durationMs\":" + std::to_string(ms) + "}",
      "{\"path\":\"rec/b.tm\",\"accepted\":false,\"reason\":\"" + std::string(kCannotLoadTm) + "\",\"kind\":\"TM\",\"variant\":\"M4\",\"formatId\":null,\"format\":null,\"width\":704,"
      "\"height\":576,\"sound\":true,\"frames\":null,\"durationMs\":null}",
      "{\"path\":\"rec/c\\u0009junk\\\".bin\",\"accepted\":false,\"reason\":\"not a recording this program "
      "recognises\",\"kind\":null,\"variant\":null,\"formatId\":null,\"format\":null,\"width\":null,"
      "\"height\":null,\"sound\":null,\"frames\":null,\"durationMs\":null}",
  };
  EXPECT_EQ(Lines(r.out), expected);
  // Tab-separated, the tab in the name is written \t so the columns stay put.
  const CommandResult tabs = Trelvix("--probe " + ShellQuote("rec/c\tjunk\".bin"));
  ASSERT_EQ(Lines(tabs.out).size(), 1u);
  // rfind(..., 0) == 0 is a prefix test.
  EXPECT_EQ(Lines(tabs.out)[0].rfind("rec/c\\tjunk\".bin\tnot a recording", 0), 0u) << tabs.out;
}

TEST_F(ProbeMode, AnUnreadableFileIsSaidToBeSo) {
  // Running as root would read the file despite mode 0.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Generated(19, 176, 144, 5, "rec/locked.264");
  ASSERT_EQ(chmod(dir.File("rec/locked.264").c_str(), 0), 0);
  const CommandResult r = Trelvix("--probe rec");
  // This reason differs from the one for short files, so a permission failure is reported on its
  // own.
  EXPECT_EQ(Lines(r.out), std::vector<std::string>{"rec/locked.264\tcannot be read (no permission)\t-\t-\t-\t-\t-\t-\t-"});
}

}  // namespace

#pragma once
// What the tests of the built trelvix share: a test folder with its own HOME and XDG_CONFIG_HOME (so no
// real settings are read or written), the settings file, the program run without a display, and the
// recordings it converts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/Command.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

namespace clitest {

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class TrelvixCli : public ::testing::Test {
 protected:
  // prefix names the test folder for whoever looks into the temporary folder.
  explicit TrelvixCli(const std::string& prefix = "trelvix-cli") : dir(prefix) {}

  void SetUp() override {
    std::filesystem::create_directories(Home());
    std::filesystem::create_directories(ConfigHome());
  }

  std::string Home() const { return dir.File("home"); }
  std::string ConfigHome() const { return dir.File("config"); }
  std::string SettingsFile() const { return ConfigHome() + "/trelvix/Converter.ini"; }

  // With a default folder, so that reading the file never writes it back.
  void WriteSettings(const std::string& lines) const {
    dir.Write("config/trelvix/Converter.ini", "[Setting]\nDefault Folder=" + Home() + "\n" + lines);
  }

  // The shell command running trelvix with `arguments` (already quoted) and `environment` (more
  // NAME=value words, quoted) in the test folder, without a display. A run that waits on
  // something that never comes is ended rather than left hanging. --foreground: a signal
  // sent to timeout reaches trelvix once; without it timeout passes it on a second time
  // to its whole process group, and a second Ctrl-C ends trelvix at once by design.
  std::string TrelvixCommand(const std::string& arguments, const std::string& environment = "") const {
    return "cd " + testsupport::ShellQuote(dir.Path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" +
           testsupport::ShellQuote(Home()) + " XDG_CONFIG_HOME=" + testsupport::ShellQuote(ConfigHome()) + " " +
           environment + " timeout --foreground 300 " + testsupport::ShellQuote(TRELVIX_BIN_DIR "/trelvix") + " " + arguments;
  }

  testsupport::CommandResult Trelvix(const std::string& arguments, const std::string& environment = "") const {
    return testsupport::RunShell(TrelvixCommand(arguments, environment));
  }

  // Small recordings: FormatId 1, 176 x 144, 8 pictures.
  static samplegen::RecordingOptions SmallRecording(int frames = 8) {
    samplegen::RecordingOptions o;
    o.formatId = 1;
    o.frames = frames;
    o.width = 176;
    o.height = 144;
    return o;
  }

  // Writes a recording to path, its folders made first.
  static samplegen::WrittenRecording WriteRecording(const samplegen::RecordingOptions& o, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    samplegen::WrittenRecording r = samplegen::WriteRecording(o, path);
    EXPECT_TRUE(r.ok()) << path << ": " << r.error;
    return r;
  }

  testsupport::TempDir dir;
};

}  // namespace clitest

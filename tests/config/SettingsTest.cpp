// The settings file Converter.ini: defaults, every key, rounding, files that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "converter/config/Settings.h"
#include "platform/Profile.h"
#include "testing/support/FakeHome.h"
#include "testing/support/Files.h"

using testsupport::FakeHome;
using testsupport::ReadText;
using namespace trelvix;

namespace {

// Compares only the fields stored in Converter.ini. Run-mode flags such as batchMode are set by
// the command line and not checked here.
void ExpectSameFileKeys(const Settings& a, const Settings& b) {
  EXPECT_EQ(a.defaultFolder, b.defaultFolder);
  EXPECT_EQ(a.sameAsSourceFolder, b.sameAsSourceFolder);
  EXPECT_EQ(a.convertAudio, b.convertAudio);
  EXPECT_EQ(a.convertSpeed, b.convertSpeed);
  EXPECT_EQ(a.userDefinedFilters, b.userDefinedFilters);
  EXPECT_EQ(a.filtersDescription, b.filtersDescription);
  EXPECT_EQ(a.onDestinationExist, b.onDestinationExist);
  EXPECT_EQ(a.deleteSource, b.deleteSource);
  EXPECT_EQ(a.audioAmplify, b.audioAmplify);
  EXPECT_EQ(a.amplifyFactor, b.amplifyFactor);
  EXPECT_EQ(a.outputResolution, b.outputResolution);
  EXPECT_EQ(a.outputVideoWidth, b.outputVideoWidth);
  EXPECT_EQ(a.outputVideoHeight, b.outputVideoHeight);
  EXPECT_EQ(a.modifyDestinationFileTime, b.modifyDestinationFileTime);
  EXPECT_EQ(a.framePause, b.framePause);
}

}  // namespace

// The settings path is built under the fake home folder. With no file, the existing Documents
// folder becomes the default folder.
TEST(Settings, NoFileGivesTheDefaultsAndWritesTheDocumentsFolderBack) {
  FakeHome h;
  const std::string documents = h.dir.Folder("Documents");
  const std::string path = SettingsFilePath();
  EXPECT_EQ(path, h.dir / ".config/trelvix/Converter.ini");

  const Settings s = LoadSettings(path);
  Settings expected;
  expected.defaultFolder = documents;
  ExpectSameFileKeys(s, expected);
  EXPECT_EQ(s.sameAsSourceFolder, 1);
  EXPECT_EQ(s.convertAudio, 1);
  EXPECT_EQ(s.convertSpeed, 0);
  // Only the start of the default filter list is checked.
  EXPECT_EQ(s.userDefinedFilters.substr(0, 17), "MP4;264;MPG;H64;H");
  EXPECT_EQ(s.filtersDescription, "监控录像文件");
  EXPECT_EQ(s.onDestinationExist, 1);
  EXPECT_EQ(s.amplifyFactor, 50);
  EXPECT_EQ(s.outputVideoWidth, 352);
  EXPECT_EQ(s.outputVideoHeight, 288);
  EXPECT_FALSE(s.framePause.has_value());  // the runner decides
  EXPECT_FALSE(s.batchMode || s.singleFileMode || s.showMainWindow || s.showTrayIcon || s.exitOnComplete);

  // Only the documents folder went into the new file.
  EXPECT_EQ(ReadText(path), "[Setting]\nDefault Folder=" + documents + "\n");
}

// Every stored key is set to a value other than its default, so a key that is not written or not
// read shows up as a mismatch after the reload.
TEST(Settings, EveryKeyRoundTrips) {
  FakeHome h;
  const std::string path = h.dir / "cfg/Converter.ini";
  Settings s;
  s.defaultFolder = "/srv/video out";
  s.sameAsSourceFolder = 0;
  s.convertAudio = 0;
  s.convertSpeed = 2;
  s.userDefinedFilters = "DAV;HIK";
  s.filtersDescription = "Recordings";
  s.onDestinationExist = 2;
  s.deleteSource = 1;
  s.audioAmplify = 1;
  // 101 lies above the default 50, checking that the factor is stored as given.
  s.amplifyFactor = 101;
  s.outputResolution = 2;
  s.outputVideoWidth = 640;
  s.outputVideoHeight = 480;
  s.modifyDestinationFileTime = 1;
  s.framePause = 0;  // no rest at all is allowed
  ASSERT_TRUE(SaveSettings(path, s));

  // Reloading the saved file must give back every file key of s.
  ExpectSameFileKeys(LoadSettings(path), s);
  const std::string text = ReadText(path);
  for (const char* line : {"Same as Source Folder=0\n", "Convert Speed=2\n", "Amplify Factor=101\n",
                           "Output Video Width=640\n", "Frame Pause=0\n", "Modify Destination File Time=1\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A FIFO and a folder both give the defaults with a warning instead of blocking or failing; a
// missing file gives the defaults silently.
TEST(Settings, AFileThatIsNotARegularFileGivesTheDefaultsWithAWarning) {
  FakeHome h;
  h.dir.Folder("Documents");
  const std::string pipe = h.dir / "pipe.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = h.dir.Folder("folder.ini");
  for (const std::string& path : {pipe, folder}) {
    SCOPED_TRACE(path);
    std::string warning;
    const Settings s = LoadSettings(path, &warning);  // a pipe must not make this wait for a writer
    EXPECT_EQ(warning, "the settings file " + path + " is not a regular file; the default settings are used");
    EXPECT_EQ(s.onDestinationExist, kOverwriteExisting);
    EXPECT_EQ(s.defaultFolder, h.dir / "Documents");
  }
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));  // not replaced by the write-back of the default folder

  std::string warning;
  LoadSettings(h.dir / "missing.ini", &warning);
  EXPECT_EQ(warning, "");  // a missing file is the usual first start
}

// Saving rewrites only its own keys: the unknown key in [Setting] and the whole [Recent] section
// are kept.
TEST(Settings, SavingKeepsOtherSectionsAndKeys) {
  FakeHome h;
  const std::string path = h.dir.Write("Converter.ini", "[Setting]\nWindow Left=10\n[Recent]\nFile1=/a.dav\n");
  Settings s;
  s.defaultFolder = "/out";
  ASSERT_TRUE(SaveSettings(path, s));
  EXPECT_EQ(platform::ReadProfileInt(path, "Setting", "Window Left", 0), 10);
  EXPECT_EQ(platform::ReadProfileString(path, "Recent", "File1", ""), "/a.dav");
  EXPECT_EQ(platform::ReadProfileString(path, "Setting", "Default Folder", ""), "/out");
}

TEST(Settings, CustomSizesAreRoundedToMultiplesOfEight) {
  struct Case {
    int in, out;
  };
  // The result is the nearest multiple of 8 with halves rounded up (355 gives 352, 356 gives 360),
  // limited to 16 through 4096. INT_MAX must clamp without overflowing.
  for (Case c : {Case{13, 16}, Case{355, 352}, Case{356, 360}, Case{16, 16}, Case{0, 16}, Case{-40, 16},
                 Case{100000, 4096}, Case{2147483647, 4096}})
    EXPECT_EQ(RoundCustomSize(c.in), c.out) << c.in;

  FakeHome h;
  const std::string path = h.dir / "Converter.ini";
  Settings s;
  s.defaultFolder = "/out";
  s.outputVideoWidth = 355;
  s.outputVideoHeight = 13;
  ASSERT_TRUE(SaveSettings(path, s));  // as the settings dialog hands them over
  // SaveSettings rounds the caller's Settings in place as well as in the file.
  EXPECT_EQ(s.outputVideoWidth, 352);
  EXPECT_EQ(s.outputVideoHeight, 16);
  EXPECT_EQ(platform::ReadProfileInt(path, "Setting", "Output Video Width", 0), 352);
  EXPECT_EQ(platform::ReadProfileInt(path, "Setting", "Output Video Height", 0), 16);

  // A hand-edited file is brought into the same shape when read.
  h.dir.Write("Converter.ini",
              "[Setting]\nDefault Folder=/out\nOutput Video Width=356\nOutput Video Height=-7\nFrame Pause=-5\n");
  const Settings read = LoadSettings(path);
  EXPECT_EQ(read.outputVideoWidth, 360);
  EXPECT_EQ(read.outputVideoHeight, 16);
  // A negative frame pause is raised to 0, the smallest allowed rest.
  EXPECT_EQ(read.framePause, 0);
}

TEST(Settings, JobOptionsTakeTheCustomSizeOnlyForCustom) {
  Settings s;
  s.convertAudio = 0;
  s.outputResolution = kOutputCustom;
  s.outputVideoWidth = 640;
  s.outputVideoHeight = 360;
  // The custom width and height are passed on only when outputResolution is kOutputCustom, which
  // here gives outputSize 2; any other size passes through with both set to 0.
  JobOutputOptions o = OutputOptionsFor(s);
  EXPECT_EQ(o.convertAudio, 0);
  EXPECT_EQ(o.outputSize, 2);
  EXPECT_EQ(o.customWidth, 640);
  EXPECT_EQ(o.customHeight, 360);
  s.outputResolution = 10;
  o = OutputOptionsFor(s);
  EXPECT_EQ(o.outputSize, 10);
  EXPECT_EQ(o.customWidth, 0);
  EXPECT_EQ(o.customHeight, 0);
}

TEST(Settings, AmplifyGainDoublesEveryTenSteps) {
  // The gain is 2 to the power (factor - 50) / 10: 60 gives 2, 40 gives 0.5.
  EXPECT_DOUBLE_EQ(AmplifyGain(50), 1.0);
  EXPECT_DOUBLE_EQ(AmplifyGain(60), 2.0);
  EXPECT_DOUBLE_EQ(AmplifyGain(40), 0.5);
}

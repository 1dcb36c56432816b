// Profile (INI) files: defaults, sections and keys kept on write, and files that are not regular.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/Profile.h"
#include "testing/support/Files.h"
#include "testing/support/TempDir.h"

using testsupport::ReadText;
using testsupport::TempDir;
using namespace platform;

TEST(Profile, MissingFileSectionOrKeyGivesTheDefault) {
  TempDir dir;
  const std::string missing = dir / "none.ini";
  EXPECT_EQ(ReadProfileString(missing, "Setting", "Default Folder", "dflt"), "dflt");
  EXPECT_EQ(ReadProfileInt(missing, "Setting", "Convert Audio", 7), 7);

  const std::string ini = dir.Write("a.ini", "[Setting]\nConvert Audio=0\n");
  EXPECT_EQ(ReadProfileInt(ini, "Other", "Convert Audio", 7), 7);
  EXPECT_EQ(ReadProfileInt(ini, "Setting", "Delete Source", 7), 7);
  EXPECT_EQ(ReadProfileInt(ini, "Setting", "Convert Audio", 7), 0);
}

TEST(Profile, ReadsAsTheProfileFunctionsDo) {
  IniDocument ini;
  ini.Parse(
      "\xEF\xBB\xBF; comment\r\n"
      "[Setting]\r\n"
      "  Default Folder =  /home/u/My Videos  \r\n"
      "Quoted=\"  padded  \"\r\n"
      "Single='x'\r\n"
      "Empty=\r\n"
      "Negative=-12\r\n"
      "Trailing=42abc\r\n"
      "Word=abc\r\n"
      "Huge=99999999999999\r\n"
      "Twice=1\r\n"
      "twice=2\r\n"
      "[Setting]\r\n"
      "Later=5\r\n");
  EXPECT_EQ(ini.GetString("setting", "DEFAULT FOLDER", ""), "/home/u/My Videos");
  EXPECT_EQ(ini.GetString("Setting", "Quoted", ""), "  padded  ");
  EXPECT_EQ(ini.GetString("Setting", "Single", ""), "x");
  EXPECT_EQ(ini.GetString("Setting", "Empty", "d"), "");  // present but empty is not missing
  EXPECT_EQ(ini.GetInt("Setting", "Empty", 9), 9);          // ... but gives an integer's default
  EXPECT_EQ(ini.GetInt("Setting", "Negative", 0), -12);
  EXPECT_EQ(ini.GetInt("Setting", "Trailing", 0), 42);
  EXPECT_EQ(ini.GetInt("Setting", "Word", 9), 0);
  EXPECT_EQ(ini.GetInt("Setting", "Huge", 0), 2147483647);
  EXPECT_EQ(ini.GetInt("Setting", "Twice", 0), 1);  // the first of the same key
  EXPECT_EQ(ini.GetInt("Setting", "Later", 3), 3);  // only the first section of a name is read
}

TEST(Profile, WritingKeepsEveryOtherLine) {
  TempDir dir;
  const std::string original =
      "; kept comment\n"
      "[Setting]\n"
      "convert audio=1\n"
      "Other Key=keep me\n"
      "\n"
      "[Batch Convert Setting]\n"
      "Source Path=/rec/*.dav\n";
  const std::string path = dir.Write("c.ini", original);

  ASSERT_TRUE(WriteProfileInt(path, "Setting", "Convert Audio", 0));
  ASSERT_TRUE(WriteProfileString(path, "Setting", "Default Folder", "/out"));
  ASSERT_TRUE(WriteProfileString(path, "New", "Key", "v"));
  EXPECT_EQ(ReadText(path),
            "; kept comment\n"
            "[Setting]\n"
            "convert audio=0\n"  // the key keeps its spelling, the value is replaced
            "Other Key=keep me\n"
            "Default Folder=/out\n"  // a new key goes to the end of its section
            "\n"
            "[Batch Convert Setting]\n"
            "Source Path=/rec/*.dav\n"
            "\n"
            "[New]\n"
            "Key=v\n");
}

TEST(Profile, WritingCreatesAMissingFileButNoFolder) {
  TempDir dir;
  const std::string path = dir / "new.ini";
  ASSERT_TRUE(WriteProfileInt(path, "Setting", "Amplify Factor", -3));
  EXPECT_EQ(ReadText(path), "[Setting]\nAmplify Factor=-3\n");
  EXPECT_EQ(ReadProfileInt(path, "Setting", "Amplify Factor", 50), -3);

  EXPECT_FALSE(WriteProfileInt(dir / "no/such/folder.ini", "Setting", "x", 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(Profile, ValuesReadBackAsWritten) {
  TempDir dir;
  const std::string path = dir / "r.ini";
  for (const std::string value : {"  blanks around  ", "\"quoted\"", "监控录像文件", "a=b;c", ""}) {
    ASSERT_TRUE(WriteProfileString(path, "S", "K", value));
    EXPECT_EQ(ReadProfileString(path, "S", "K", "missing"), value);
  }
}

// A file that begins with two byte order marks: the second is part of the
// first line, and writing a key must not turn that line into a section
// that hides the one the key went to.
TEST(Profile, AKeyWrittenAfterADoubledByteOrderMarkReadsBack) {
  TempDir dir;
  const std::string path = dir.Write("bom.ini", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\nK=1\n");
  ASSERT_TRUE(WriteProfileString(path, "S", "K", "2"));
  EXPECT_EQ(ReadProfileString(path, "S", "K", "missing"), "2");
  EXPECT_EQ(ReadText(path).rfind("\xEF\xBB\xBF\xEF\xBB\xBF[S]\n", 0), 0u) << "the file's own lines are kept";
}

TEST(Profile, EntriesThatWouldReadBackDifferentlyAreRefused) {
  TempDir dir;
  const std::string path = dir.Write("x.ini", "[S]\nK=1\n");
  EXPECT_FALSE(WriteProfileString(path, "S", "K", "line\n[Injected]\nK=2"));
  EXPECT_FALSE(WriteProfileString(path, "S", "A=B", "1"));
  EXPECT_FALSE(WriteProfileString(path, "S]x", "K", "1"));
  EXPECT_EQ(ReadText(path), "[S]\nK=1\n");
}

TEST(Profile, ANamedPipeOrADeviceIsNeitherWaitedOnNorReplaced) {
  // Opening a pipe without a writer for reading would wait for ever.
  TempDir dir;
  const std::string pipe = dir / "Converter.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    IniDocument ini;
    EXPECT_FALSE(ini.Load(path));
    EXPECT_EQ(ReadProfileInt(path, "Setting", "Convert Audio", 7), 7);
  }
  EXPECT_FALSE(WriteProfileInt(pipe, "Setting", "Convert Audio", 0));
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// Paths: the documents folder, the settings file location, file times, globbing and path rules.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/Paths.h"
#include "testing/support/FakeHome.h"
#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"

using testsupport::FakeHome;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using namespace platform;

TEST(DocumentsFolder, TakesTheUsersDocumentsDirectory) {
  FakeHome h;
  h.dir.Folder("Dokumente");
  // The comment line and the other keys are skipped, and $HOME inside the quotes expands to the
  // fake home.
  h.UserDirs("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(DocumentsFolder(), h.dir / "Dokumente");

  const std::string absolute = h.dir.Folder("elsewhere/docs");
  h.UserDirs("XDG_DOCUMENTS_DIR=\"" + absolute + "\"\n");
  // An absolute value is taken as written.
  EXPECT_EQ(DocumentsFolder(), absolute);
}

TEST(DocumentsFolder, FallsBackToDocumentsThenHome) {
  FakeHome h;
  h.UserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n");  // named but not there
  // The named folder is missing and no Documents folder exists yet, so the home folder itself is
  // the answer.
  EXPECT_EQ(DocumentsFolder(), h.dir.Path());
  h.dir.Folder("Documents");
  EXPECT_EQ(DocumentsFolder(), h.dir / "Documents");
  // A value equal to $HOME counts as not set, so the Documents folder wins over the home folder.
  h.UserDirs("XDG_DOCUMENTS_DIR=\"$HOME\"\n");  // "not set up" in xdg-user-dirs' terms
  EXPECT_EQ(DocumentsFolder(), h.dir / "Documents");
}

TEST(DocumentsFolder, TheUserDirsFileIsNeverRunAsAScript) {
  FakeHome h;
  const std::string marker = h.dir / "ran";
  h.UserDirs("XDG_DOCUMENTS_DIR=\"$(touch " + marker + ")\"\nXDG_DOCUMENTS_DIR=`touch " + marker + "`\n");
  // Neither $(...) nor backticks are run: the result falls back to home, and the marker file is
  // never created.
  EXPECT_EQ(DocumentsFolder(), h.dir.Path());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ConfigFolder, FollowsXdgConfigHome) {
  FakeHome h;
  EXPECT_EQ(ConfigFolder(), h.dir / ".config/trelvix");
  {
    // The trailing slash in the value does not give a doubled separator in the result.
    ScopedEnv config("XDG_CONFIG_HOME", h.dir / "cfg/");
    EXPECT_EQ(ConfigFolder(), h.dir / "cfg/trelvix");
  }
  // A relative XDG_CONFIG_HOME is ignored, and the default under home is used again.
  ScopedEnv relative("XDG_CONFIG_HOME", std::string("relative/cfg"));  // ignored, as XDG says
  EXPECT_EQ(ConfigFolder(), h.dir / ".config/trelvix");
}

TEST(FileTimes, CopySetsTheModificationTimeOnly) {
  TempDir dir;
  const std::string source = dir.Write("src.dav", "recording");
  const std::string destination = dir.Write("src.avi", "video");
  // For utimensat, element 0 is the access time and element 1 the modification time; the 500 ns
  // part checks that nanoseconds are carried over.
  const struct timespec sourceTimes[2] = {{1000000000, 0}, {1200000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), sourceTimes, 0), 0);
  const struct timespec destinationTimes[2] = {{1300000000, 0}, {1400000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, destination.c_str(), destinationTimes, 0), 0);

  ASSERT_TRUE(CopyFileTimes(source, destination));
  struct stat st {};
  ASSERT_EQ(stat(destination.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500);
  // The destination keeps its own access time of 1300000000 instead of taking the source's
  // 1000000000.
  EXPECT_EQ(st.st_atim.tv_sec, 1300000000);  // access time left alone
}

TEST(FileTimes, MissingFilesAreReportedAndNothingIsCreated) {
  TempDir dir;
  const std::string source = dir.Write("src.dav", "recording");
  EXPECT_FALSE(CopyFileTimes(source, dir / "missing.avi"));
  // Reporting failure must not create the destination on the way.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.avi"));
  EXPECT_FALSE(CopyFileTimes(dir / "missing.dav", source));
  EXPECT_FALSE(CopyFileTimes(source, dir.Path()));  // a folder is not a destination
}

TEST(FileTimes, CreationTimeIsBirthOrModification) {
  TempDir dir;
  const std::string file = dir.Write("f", "x");
  const int64_t now = time(nullptr);
  auto created = FileCreationTime(file);
  ASSERT_TRUE(created);
  // A fresh file's birth time and its modification time are both close to now, so either one falls
  // inside the 120-second window.
  EXPECT_LE(std::llabs(*created - now), 120);
  EXPECT_FALSE(FileCreationTime(dir / "missing"));
}

TEST(ExpandPattern, WindowsWildcardsOverGlob) {
  TempDir dir;
  // The names mix extension case, no extension, brackets and two dots, and there is a folder whose
  // name looks like a .dav file.
  for (auto name : {"a.dav", "b.DAV", "noext", "x[1].dav", "two.dots.dav"}) dir.Write(std::string("rec/") + name, "r");
  dir.Folder("rec/folder.dav");
  const std::string rec = dir / "rec";

  // The match is case-sensitive (b.DAV is left out), folders are skipped, and the results come
  // sorted by name.
  EXPECT_EQ(ExpandPattern(rec + "/*.dav"),
            (std::vector<std::string>{rec + "/a.dav", rec + "/two.dots.dav", rec + "/x[1].dav"}));
  // "*.*" selects every file, also those without an extension; '\' separates too.
  EXPECT_EQ(ExpandPattern(dir.Path() + "\\rec\\*.*"),
            (std::vector<std::string>{rec + "/a.dav", rec + "/b.DAV", rec + "/noext", rec + "/two.dots.dav",
                                      rec + "/x[1].dav"}));
  EXPECT_EQ(ExpandPattern(rec + "/x[1].dav"), (std::vector<std::string>{rec + "/x[1].dav"}));  // brackets literal
  // '?' matches exactly one character, so two.dots.dav and x[1].dav are left out.
  EXPECT_EQ(ExpandPattern(rec + "/?.dav"), (std::vector<std::string>{rec + "/a.dav"}));
  EXPECT_TRUE(ExpandPattern(rec).empty());  // a folder selects nothing
  EXPECT_TRUE(ExpandPattern(dir / "missing/*.*").empty());
  EXPECT_TRUE(ExpandPattern("").empty());
}

TEST(Folders, ExistenceTests) {
  TempDir dir;
  const std::string file = dir.Write("f", "x");
  EXPECT_TRUE(FolderExists(dir.Path()));
  EXPECT_FALSE(FolderExists(file));
  EXPECT_TRUE(RegularFileExists(file));
  // Each test accepts only its own kind, so a folder is not a regular file and a file is not a
  // folder.
  EXPECT_FALSE(RegularFileExists(dir.Path()));
  EXPECT_FALSE(PathExists(dir / "missing"));
  // EnsureFolder creates the missing intermediate levels as well.
  EXPECT_TRUE(EnsureFolder(dir / "a/b/c"));
  EXPECT_TRUE(FolderExists(dir / "a/b/c"));
}

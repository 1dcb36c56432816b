// The library as a host sees it: libQuorbel.so and its 27 C exports.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MessageLoop.h"
#include "player/include/Quorbel.h"
#include "testing/support/Command.h"
#include "testing/support/Files.h"
#include "testing/support/TempDir.h"

using namespace std::chrono_literals;

namespace {

// The same path is used for nm and for dlopen.
const char* kLibrary = TRELVIX_BIN_DIR "/libQuorbel.so";

}  // namespace

// Compares the full set of defined dynamic symbols, so an extra exported name fails just like a
// missing one.
TEST(QuorbelLibrary, ExportsExactlyTheTwentySevenNames) {
  const testsupport::CommandResult nm = testsupport::RunCommand({"nm", "-D", "--defined-only", kLibrary});
  ASSERT_EQ(nm.exitCode, 0) << nm.err;
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  std::string s;
  while (std::getline(lines, s)) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    names.insert(s.substr(s.rfind(' ') + 1));
  }
  const std::set<std::string> expected = {
      "Quorbel_CloseFile",       "Quorbel_Fast",          "Quorbel_GetCurrentFrameNum", "Quorbel_GetFileDuration",
      "Quorbel_GetFileTotalFrames", "Quorbel_GetLastError", "Quorbel_GetPlayPos",       "Quorbel_GetPlayedTime",
      "Quorbel_OpenFile",        "Quorbel_Pause",         "Quorbel_Play",               "Quorbel_PlaySound",
      "Quorbel_PlaySoundShare",  "Quorbel_Probe",         "Quorbel_RefreshPlay",        "Quorbel_SetCurrentFrameNum",
      "Quorbel_SetDecCallBack",  "Quorbel_SetFileEndMsg", "Quorbel_SetFileRefCallBack", "Quorbel_SetPlayPos",
      "Quorbel_SetPlayedTime",   "Quorbel_SetVolume",     "Quorbel_Slow",               "Quorbel_Snapshot",
      "Quorbel_Stop",            "Quorbel_StopSound",     "Quorbel_StopSoundShare"};
  EXPECT_EQ(names, expected);
}

TEST(QuorbelLibrary, SoundNamesAreOneFunction) {
  // RTLD_NOLOAD only returns a handle for a library that is already loaded, which it is because
  // the test binary links it. No second copy is loaded.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "linked, so already loaded";
  void* play = dlsym(library, "Quorbel_PlaySound");
  EXPECT_NE(play, nullptr);
  // Identical addresses: the share variants are the same function as PlaySound, so they return the
  // same values.
  EXPECT_EQ(dlsym(library, "Quorbel_PlaySoundShare"), play);
  EXPECT_EQ(dlsym(library, "Quorbel_StopSoundShare"), play);
  // Drops the reference dlopen added. The linked library stays loaded.
  dlclose(library);
}

// -1, 16, 17, INT_MIN and INT_MAX lie outside 0 to 15. Every export must return 0 (0.0f for
// GetPlayPos) on them.
TEST(QuorbelExports, PortsOutsideZeroToFifteenDoNothing) {
  platform::MessageLoop window;
  testsupport::TempDir dir{"quorbel-so"};
  const std::string path = dir.File("x.bin");
  // 1 KiB of the byte 7. The file exists, so failures come from the port rather than a missing
  // path.
  testsupport::WriteBytes(path, std::vector<uint8_t>(1024, 7));
  for (int32_t port : {-1, 16, 17, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(Quorbel_OpenFile(port, path.c_str(), window.Window()), 0);
    EXPECT_EQ(Quorbel_CloseFile(port), 0);
    EXPECT_EQ(Quorbel_Play(port, window.Window()), 0);
    EXPECT_EQ(Quorbel_Stop(port), 0);
    EXPECT_EQ(Quorbel_Pause(port, 1), 0);
    EXPECT_EQ(Quorbel_Fast(port), 0);
    EXPECT_EQ(Quorbel_Slow(port), 0);
    EXPECT_EQ(Quorbel_SetPlayPos(port, 0.5f), 0);
    EXPECT_EQ(Quorbel_GetPlayPos(port), 0.0f);
    EXPECT_EQ(Quorbel_SetCurrentFrameNum(port, 0), 0);
    EXPECT_EQ(Quorbel_GetCurrentFrameNum(port), 0);
    EXPECT_EQ(Quorbel_GetFileTotalFrames(port), 0);
    EXPECT_EQ(Quorbel_GetFileDuration(port), 0);
    EXPECT_EQ(Quorbel_GetPlayedTime(port), 0);
    EXPECT_EQ(Quorbel_SetPlayedTime(port, 5), 0);
    EXPECT_EQ(Quorbel_RefreshPlay(port), 0);
    EXPECT_EQ(Quorbel_Snapshot(port, dir.File("s.bmp").c_str()), 0);
    EXPECT_EQ(Quorbel_SetDecCallBack(port, nullptr, nullptr), 0);
    EXPECT_EQ(Quorbel_SetFileRefCallBack(port, nullptr, 0), 0);
    EXPECT_EQ(Quorbel_SetFileEndMsg(port, window.Window(), 1453), 0);
    EXPECT_EQ(Quorbel_GetLastError(port), 0);
    EXPECT_EQ(Quorbel_SetVolume(port, 50), 0);
    EXPECT_EQ(Quorbel_PlaySound(port), 0);
    EXPECT_EQ(Quorbel_PlaySoundShare(port), 0);
    EXPECT_EQ(Quorbel_StopSoundShare(port), 0);
  }
  // No snapshot file is created for any rejected port.
  EXPECT_FALSE(std::filesystem::exists(dir.File("s.bmp")));
}

// On each valid port these return fixed values with no file open: 1 for SetVolume and the three
// sound names, 0 for SetPlayedTime. StopSound takes no port and returns 0.
TEST(QuorbelExports, ConstantsOfTheExportsWithoutAnOperation) {
  for (int32_t port = 0; port < 16; ++port) {
    EXPECT_EQ(Quorbel_SetVolume(port, 0xFFFF), 1);
    EXPECT_EQ(Quorbel_PlaySound(port), 1);
    EXPECT_EQ(Quorbel_PlaySoundShare(port), 1);
    EXPECT_EQ(Quorbel_StopSoundShare(port), 1);
    EXPECT_EQ(Quorbel_SetPlayedTime(port, 1234), 0);
  }
  EXPECT_EQ(Quorbel_StopSound(), 0);
}

TEST(QuorbelExports, OpenFailuresAndTheErrorCode) {
  platform::MessageLoop window;
  testsupport::TempDir dir{"quorbel-so"};
  const std::string unknown = dir.File("unknown.bin");
  // 4 KiB of 0x5A, which no reader accepts (error 2 below).
  testsupport::WriteBytes(unknown, std::vector<uint8_t>(4096, 0x5A));
  // Only the fallback probe recognises this; its reader accepts no header.
  std::vector<uint8_t> fallback(4096, 0);
  fallback[0] = 0xDC, fallback[1] = 0xFE, fallback[2] = 0x65, fallback[3] = 0x87, fallback[8] = 1;
  const std::string fallbackPath = dir.File("fallback.bin");
  testsupport::WriteBytes(fallbackPath, fallback);
  // Recognised only by the open-only probe of FormatId 23: it opens, while
  // the Probe export does not know it.
  const std::string archiveMagic = "Genetec Omnicast Archive v4.10";
  std::vector<uint8_t> archive(4096, 0);
  // The text goes at offset 0 of a 4096-byte zero buffer.
  std::copy(archiveMagic.begin(), archiveMagic.end(), archive.begin());
  const std::string archivePath = dir.File("archive.bin");
  testsupport::WriteBytes(archivePath, archive);

  const int32_t port = 11;
  // A port that was never used reports 0.
  EXPECT_EQ(Quorbel_GetLastError(port), 0);
  // A handle that is not a window fails the open without setting a code, so it stays 0.
  EXPECT_EQ(Quorbel_OpenFile(port, unknown.c_str(), reinterpret_cast<QuorbelWindow>(0x4321)), 0);
  EXPECT_EQ(Quorbel_GetLastError(port), 0) << "not a window leaves the code";
  EXPECT_EQ(Quorbel_OpenFile(port, dir.File("missing.264").c_str(), window.Window()), 0);
  // The sequence below uses two codes: 1 when the path cannot be opened (missing, null, too long)
  // and 2 when no reader accepts the file.
  EXPECT_EQ(Quorbel_GetLastError(port), 1);
  EXPECT_EQ(Quorbel_OpenFile(port, unknown.c_str(), window.Window()), 0);
  EXPECT_EQ(Quorbel_GetLastError(port), 2);
  EXPECT_EQ(Quorbel_OpenFile(port, nullptr, window.Window()), 0);
  EXPECT_EQ(Quorbel_GetLastError(port), 1);
  // One 260-character name component under the temp dir. It fails with 1 like a missing file.
  const std::string tooLong = dir.File(std::string(260, 'n'));
  EXPECT_EQ(Quorbel_OpenFile(port, tooLong.c_str(), window.Window()), 0);
  EXPECT_EQ(Quorbel_GetLastError(port), 1);
  EXPECT_EQ(Quorbel_OpenFile(port, fallbackPath.c_str(), window.Window()), 0);
  // Recognised by the fallback probe but refused by its reader, still code 2.
  EXPECT_EQ(Quorbel_GetLastError(port), 2);
  // Succeeds even though Quorbel_Probe returns 0 for this file below.
  EXPECT_EQ(Quorbel_OpenFile(port, archivePath.c_str(), window.Window()), 1);
  EXPECT_EQ(Quorbel_CloseFile(port), 1);
  // A null window does not fail the open by itself here: the open fails and the port reports 2.
  EXPECT_EQ(Quorbel_OpenFile(port, unknown.c_str(), nullptr), 0);
  EXPECT_EQ(Quorbel_GetLastError(port), 2);
  // Port 12 was never opened in this test.
  EXPECT_EQ(Quorbel_GetLastError(port + 1), 0) << "ports keep their own codes";

  // Probe reads through the caller's descriptor and leaves it open.
  for (const std::string& path : {unknown, fallbackPath, archivePath}) {
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // All three give 0, including the archive file that OpenFile accepted above.
    EXPECT_EQ(Quorbel_Probe(fd, 0), 0) << path;
    // lseek succeeds only on an open descriptor, so a 0 here shows Probe left fd open. The read
    // position is not checked.
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0) << "still open";
    close(fd);
  }
  // An invalid descriptor also gives 0.
  EXPECT_EQ(Quorbel_Probe(-1, 0), 0);
}

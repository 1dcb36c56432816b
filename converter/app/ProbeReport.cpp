#include "converter/app/ProbeReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "converter/app/RecognitionText.h"
#include "converter/backends/InHouseProbe.h"
#include "converter/backends/PlayerBackend.h"
#include "converter/streams/VendorAviConverter.h"
#include "converter/backends/SourceRecognition.h"
#include "platform/MessageLoop.h"
#include "player/readers/FormatNames.h"

namespace trelvix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a file may take to show its first picture (a second after the
// end of a file that plays to its end without one) and to be indexed.
constexpr auto kPictureWait = 10s;
constexpr auto kIndexWait = 5s;
constexpr uint32_t kEndMessage = 1461;

std::string TwoLetters(uint16_t code) {
  if (code == 0) return {};
  return {char(code >> 8), char(code & 0xFF)};
}

// The library's callbacks carry no pointer of ours; one probe runs at a time.
std::atomic<int32_t> gPictureWidth{0};
std::atomic<int32_t> gPictureHeight{0};
std::atomic<bool> gIndexed{false};

void OnPicture(int32_t, uint8_t*, int32_t, FrameInfo* info, int32_t, int32_t) {
  if (info && info->width > 0 && gPictureWidth.load() == 0) {
    gPictureHeight = info->height;
    gPictureWidth = info->width;
  }
}

void OnIndexed(int32_t, int32_t) { gIndexed = true; }

using Clock = std::chrono::steady_clock;

template <typename Condition>
bool WaitUntil(Condition done, Clock::time_point deadline) {
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

int32_t InHouseFormatId(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int32_t formatId = ProbeWithInHouseLibrary(fd);
  ::close(fd);
  return formatId;
}

// Opens the recording through its back end: the first picture's size, and
// the frames and duration once the index is complete.
void LookThroughBackend(const std::string& path, const SourceInfo& info, ProbeResult& r) {
  // Kinds the maker's own converter converts whole: accepted when it can serve.
  if (PolicyFor(DefaultBackendTable(), info.kind, info.variant).makerConverter) {
    VendorAviConverter converter;
    converter.Load();
    if (const std::string problem = converter.Problem(); !problem.empty()) {
      r.accepted = false;
      r.reason = "cannot be converted: " + problem;
    }
    return;
  }
  platform::MessageLoop loop;
  PlayerBackend backend;
  if (!backend.Attach(info.kind, info.variant, 0, loop.Window())) {
    r.accepted = false;
    r.reason = "cannot be opened: " + backend.LastAttachError();
    return;
  }
  gPictureWidth = 0;
  gPictureHeight = 0;
  gIndexed = false;
  // Some libraries take the window at OpenFile; the end message itself is
  // not waited for.
  backend.SetFileEndMsg(loop.Window(), kEndMessage);
  backend.SetFileRefCallBack(&OnIndexed, 0);
  if (!backend.OpenFile(path)) {
    r.accepted = false;
    r.reason = "the playback library cannot open it (error " + std::to_string(backend.GetLastError()) + ")";
    return;
  }
  // Kinds whose library plays only what is indexed when Play comes (the
  // runner waits for them too) are indexed first.
  const Clock::time_point indexDeadline = Clock::now() + kIndexWait;
  auto indexed = [&] { return WaitUntil([] { return gIndexed.load(); }, indexDeadline); };
  const KindPolicy policy = PolicyFor(DefaultBackendTable(), info.kind, info.variant);
  if (policy.waitForIndex) indexed();
  // An end message that carries the library's index notice is not the end.
  auto isIndexNotice = [&](const platform::Message& m) {
    return m.id == kEndMessage && policy.indexNoticeInEndMessage && ((m.wParam >> 16) & 0xFFFF) == 2;
  };
  backend.SetDecCallBack(&OnPicture);
  // A short recording may have played to its end before Play answers, so
  // its answer is no guide: wait for the picture either way.
  backend.Play(loop.Window());
  // The end message can come before the decoder has handed over the
  // pictures it held back, so it shortens the wait rather than ending it.
  Clock::time_point pictureDeadline = Clock::now() + kPictureWait;
  while (gPictureWidth.load() == 0 && Clock::now() < pictureDeadline) {
    const auto m = loop.GetMessage(10ms);
    if (m && isIndexNotice(*m))
      gIndexed = true;
    else if (m && m->id == kEndMessage)
      pictureDeadline = std::min(pictureDeadline, Clock::now() + 1s);
  }
  backend.Stop();
  // The index notice may still wait behind a picture that came at once.
  for (std::optional<platform::Message> m; !gIndexed.load() && (m = loop.GetMessage(0ms));)
    if (isIndexNotice(*m)) gIndexed = true;
  if (gPictureWidth.load() != 0) {
    r.width = gPictureWidth;
    r.height = gPictureHeight;
  }
  if (indexed()) {
    r.frames = backend.GetFileTotalFrames();
    r.durationMs = backend.GetFileTimeMs();
  }
  backend.CloseFile();
}

std::string EscapedForTab(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string Seconds(int32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", ms / 1000, ms % 1000);
  return text;
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

// The regular files of path (a file, or a folder searched recursively) in
// name order; problem says why path gave none.
std::vector<std::string> FilesOf(const std::string& path, std::string& problem) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) {
    problem = "no such file or folder";
    return {};
  }
  if (!fs::is_directory(status)) return {path};
  std::vector<std::string> files;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
  if (error) {
    problem = "cannot read the folder: " + error.message();
    return {};
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code e;
    if (it->is_regular_file(e)) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

ProbeResult ProbeFile(const std::string& path) {
  ProbeResult r;
  r.path = path;
  if (!fs::is_regular_file(path)) {
    r.reason = "not a regular file";
    return r;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    r.reason = "cannot be read (no permission)";
    return r;
  }
  SourceInfo info;
  const int recognised = RecogniseSource(path, info);
  if (recognised != kRecognised) {
    r.reason = RecognitionFailure(recognised);
    return r;
  }
  r.accepted = true;
  r.kind = TwoLetters(info.kind);
  r.variant = TwoLetters(info.variant);
  r.width = info.width;
  r.height = info.height;
  r.sound = info.hasAudio;
  if (info.kind == kKindQZ) {
    r.formatId = InHouseFormatId(path);
    if (r.formatId != 0) r.formatName = quorbel::FormatName(r.formatId);
  }
  LookThroughBackend(path, info, r);
  return r;
}

std::string TabLine(const ProbeResult& r) {
  std::string line = EscapedForTab(r.path) + "\t" + (r.accepted ? "accepted" : EscapedForTab(r.reason));
  line += "\t" + (r.kind.empty() ? std::string("-") : r.kind + (r.variant.empty() ? "" : "/" + r.variant));
  line += "\t" + (r.formatId != 0 ? std::to_string(r.formatId) : "-");
  line += "\t" + OrDash(r.formatName);
  line += "\t" + (r.width > 0 ? std::to_string(r.width) + "x" + std::to_string(r.height) : "-");
  line += "\t" + std::string(r.kind.empty() ? "-" : r.sound ? "sound" : "no sound");
  line += "\t" + (r.frames ? std::to_string(*r.frames) : "-");
  line += "\t" + (r.durationMs ? Seconds(*r.durationMs) : "-");
  return line;
}

std::string JsonLine(const ProbeResult& r) {
  auto number = [](const std::optional<int32_t>& v) { return v ? std::to_string(*v) : std::string("null"); };
  auto text = [](const std::string& v) { return v.empty() ? std::string("null") : JsonString(v); };
  std::string line = "{\"path\":" + JsonString(r.path);
  line += ",\"accepted\":" + std::string(r.accepted ? "true" : "false");
  line += ",\"reason\":" + text(r.reason);
  line += ",\"kind\":" + text(r.kind) + ",\"variant\":" + text(r.variant);
  line += ",\"formatId\":" + (r.formatId != 0 ? std::to_string(r.formatId) : "null");
  line += ",\"format\":" + text(r.formatName);
  line += ",\"width\":" + number(r.width > 0 ? std::optional(r.width) : std::nullopt);
  line += ",\"height\":" + number(r.height > 0 ? std::optional(r.height) : std::nullopt);
  line += ",\"sound\":" + std::string(r.kind.empty() ? "null" : r.sound ? "true" : "false");
  line += ",\"frames\":" + number(r.frames) + ",\"durationMs\":" + number(r.durationMs) + "}";
  return line;
}

int RunProbe(const std::vector<std::string>& paths, bool json) {
  int status = 0;
  for (const std::string& path : paths) {
    std::string problem;
    const std::vector<std::string> files = FilesOf(path, problem);
    if (!problem.empty()) {
      ProbeResult missing;
      missing.path = path;
      missing.reason = problem;
      std::printf("%s\n", (json ? JsonLine(missing) : TabLine(missing)).c_str());
      status = 1;
    }
    for (const std::string& file : files) {
      const ProbeResult r = ProbeFile(file);
      std::printf("%s\n", (json ? JsonLine(r) : TabLine(r)).c_str());
      std::fflush(stdout);
    }
  }
  return status;
}

}  // namespace trelvix

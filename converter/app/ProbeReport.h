#pragma once
// trelvix --probe: what each file of a set of files and folders is, without
// converting anything. One line per file, tab-separated or JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvix {

struct ProbeResult {
  std::string path;
  bool accepted = false;
  std::string reason;       // why it is not accepted
  std::string kind;         // two letters, such as "QZ"; empty when not accepted
  std::string variant;      // two letters or empty
  int32_t formatId = 0;     // the in-house library's format number, 0 for other kinds
  std::string formatName;
  int32_t width = 0;        // 0 when unknown
  int32_t height = 0;
  bool sound = false;
  std::optional<int32_t> frames;      // when the index was built in time
  std::optional<int32_t> durationMs;
};

// Looks at one file: recognition, then its back end opens it, shows its
// first picture and indexes it for at most a few seconds. Accepted: the
// file is recognised and its back end opens it.
ProbeResult ProbeFile(const std::string& path);

// path, status, kind/variant, FormatId, format name, WIDTHxHEIGHT, sound,
// frames, duration in seconds: tab-separated, "-" for what is unknown, and
// tabs, newlines and backslashes in the path written as \t, \n and \\.
std::string TabLine(const ProbeResult& result);
// The same as one JSON object.
std::string JsonLine(const ProbeResult& result);

// Every file of paths (folders recursively, in name order), one line each on
// standard output. Exit status 0, or 1 when a path was missing or unreadable.
int RunProbe(const std::vector<std::string>& paths, bool json);

}  // namespace trelvix

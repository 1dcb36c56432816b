/*
 * Reads and writes INI files held in memory as verbatim lines. Load reads the whole file and Parse
 * splits it into lines, noting and removing a leading byte order mark; Find walks the lines for
 * the first matching section and its first matching key, and the getters and setters build on its
 * Location. SetString replaces one line or inserts one, so other lines survive unchanged, and Save
 * writes Text() to a temporary file that is renamed over the target. The free ReadProfile and
 * WriteProfile helpers load a fresh document on each call, query or change it, and for writers
 * save it again.
 */
#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/File.h"

namespace platform {
namespace {

constexpr const char* kBom = "\xEF\xBB\xBF";

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

bool IsBlank(const std::string& line) { return Trim(line).empty(); }

// "[name]" -> name; false for any other line.
bool SectionName(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  // A '[' line without ']' still counts as a header named by the rest of the line; text after ']'
  // is ignored, so "[ Main ] x" names "Main".
  name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// "key=value" -> key and the raw text after '='; comments and lines without
// '=' are not keys.
bool KeyLine(const std::string& line, std::string& key, std::string& raw) {
  std::string t = Trim(line);
  // Lines starting with ';' are comments and '[' lines are headers, so neither can be a key.
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  raw = t.substr(eq + 1);
  return !key.empty();
}

std::string Unquote(const std::string& raw) {
  std::string v = Trim(raw);
  // One pair of matching quotes is removed; mismatched ones such as 'a" stay.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

// Quotes a value that the reader would otherwise change (surrounding blanks,
// or a pair of quotes of its own), so that it reads back as it was written.
std::string QuoteIfNeeded(const std::string& value) {
  if (value.empty()) return value;
  bool edgeBlank = value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t';
  bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  // Example: " a" is written as "\" a\"", which Unquote reads back as " a"; a value already in
  // quotes gets a second pair, which the reader strips.
  return (edgeBlank || quoted) ? "\"" + value + "\"" : value;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

int ParseProfileInt(const std::string& text, int emptyValue) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Blank or empty text gives emptyValue; text with no digits gives 0.
  if (i == text.size()) return emptyValue;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at INT_MAX + 1 stops long digit runs from overflowing long long while still letting
    // "-2147483648" reach INT_MIN exactly.
    if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;  // saturate, keep reading digits
  }
  if (negative) value = -value;
  // Example: "99999999999" gives INT_MAX, "-99999999999" gives INT_MIN, "12abc" gives 12.
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return int(value);
}

bool IniDocument::Load(const std::string& path) {
  lines_.clear();
  File file;
  if (!file.OpenRead(path)) return false;
  uint64_t size = file.Size();
  // The size limit is checked before the buffer is allocated.
  if (size > kMaxFileSize) return false;
  std::string text(size_t(size), '\0');
  // A short read counts as failure.
  if (file.ReadAt(0, text.data(), text.size()) != text.size()) return false;
  Parse(text);
  return true;
}

void IniDocument::Parse(const std::string& input) {
  lines_.clear();
  std::string text = input;
  // The mark is removed so that it is not taken as part of the first line's text.
  byteOrderMark_ = text.compare(0, 3, kBom) == 0;
  if (byteOrderMark_) text.erase(0, 3);
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // CRLF lines are stored without the CR; Text() writes LF endings only.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(line);
    // A last line without a newline is kept; a trailing newline adds no empty line.
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

std::string IniDocument::Text() const {
  std::string out = byteOrderMark_ ? kBom : "";
  for (const auto& line : lines_) {
    out += line;
    out += '\n';
  }
  return out;
}

bool IniDocument::Save(const std::string& path) const {
  std::string tmp = path + ".XXXXXX";
  // The temporary file sits next to the target, so rename stays within one file system and
  // replaces it in one step.
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  mode_t mode = 0644;
  struct stat st {};
  // An existing file's permission bits are carried over; a new file gets 0644.
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  fchmod(fd, mode);
  const std::string text = Text();
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += size_t(n);
  }
  // fsync makes the data reach the disk before the rename points the name at it.
  if (ok && fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  // On failure the temporary file is removed and the original is left as it was.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

IniDocument::Location IniDocument::Find(const std::string& section, const std::string& key) const {
  Location loc;
  bool inSection = false;
  for (int i = 0; i < int(lines_.size()); ++i) {
    std::string name, k, raw;
    if (SectionName(lines_[i], name)) {
      // A later section of the same name ends the search, so keys written there are never found.
      if (inSection) break;  // only the first section of that name is used
      if (EqualNoCase(name, section)) {
        inSection = true;
        loc.sectionLine = i;
        loc.sectionEnd = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    // Trailing blank lines are left out of sectionEnd. Example: "[a]", "x=1", "", "[b]" gives
    // sectionEnd 2, so a new key goes before the blank line.
    if (!IsBlank(lines_[i])) loc.sectionEnd = i + 1;
    if (loc.keyLine < 0 && KeyLine(lines_[i], k, raw) && EqualNoCase(k, key)) loc.keyLine = i;
  }
  return loc;
}

bool IniDocument::HasKey(const std::string& section, const std::string& key) const {
  return Find(section, key).keyLine >= 0;
}

std::string IniDocument::GetString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const {
  Location loc = Find(section, key);
  if (loc.keyLine < 0) return defaultValue;
  std::string k, raw;
  KeyLine(lines_[loc.keyLine], k, raw);
  return Unquote(raw);
}

int IniDocument::GetInt(const std::string& section, const std::string& key, int defaultValue) const {
  Location loc = Find(section, key);
  if (loc.keyLine < 0) return defaultValue;
  // Going through GetString makes an empty value reach ParseProfileInt as blank text, which
  // returns the default: "x=" gives the default, "x=abc" gives 0.
  return ParseProfileInt(GetString(section, key, ""), defaultValue);
}

bool IniDocument::SetString(const std::string& section, const std::string& key, const std::string& value) {
  // A line break would split the entry and plant lines of its own in the
  // file; such names and values are not written.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  // A '=' in a key would split the line elsewhere on reading, and a ']' would end the section name
  // early.
  if (key.find('=') != std::string::npos || section.find(']') != std::string::npos) return false;
  // The key must already be trimmed and must not read back as a comment or header line.
  if (Trim(key).empty() || Trim(key) != key || key[0] == ';' || key[0] == '[') return false;
  Location loc = Find(section, key);
  if (loc.keyLine >= 0) {
    std::string k, raw;
    KeyLine(lines_[loc.keyLine], k, raw);
    // The key keeps the spelling already in the file; only its value is replaced.
    lines_[loc.keyLine] = k + "=" + QuoteIfNeeded(value);
    return true;
  }
  const std::string entry = key + "=" + QuoteIfNeeded(value);
  if (loc.sectionLine >= 0) {
    lines_.insert(lines_.begin() + loc.sectionEnd, entry);
    return true;
  }
  // A blank line separates a new section from preceding text.
  if (!lines_.empty() && !IsBlank(lines_.back())) lines_.push_back("");
  lines_.push_back("[" + section + "]");
  lines_.push_back(entry);
  return true;
}

bool IniDocument::SetInt(const std::string& section, const std::string& key, int value) {
  return SetString(section, key, std::to_string(value));
}

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
  IniDocument doc;
  // A missing or unreadable file leaves an empty document, so the default is returned.
  doc.Load(path);
  return doc.GetString(section, key, defaultValue);
}

int ReadProfileInt(const std::string& path, const std::string& section, const std::string& key,
                   int defaultValue) {
  IniDocument doc;
  doc.Load(path);
  return doc.GetInt(section, key, defaultValue);
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
  IniDocument doc;
  // Load also fails for a missing file; only a file that exists but cannot be read stops the
  // write.
  if (!doc.Load(path) && access(path.c_str(), F_OK) == 0) return false;  // exists but unreadable: keep it
  return doc.SetString(section, key, value) && doc.Save(path);
}

bool WriteProfileInt(const std::string& path, const std::string& section, const std::string& key, int value) {
  return WriteProfileString(path, section, key, std::to_string(value));
}

}  // namespace platform

#pragma once
// INI ("profile") files read and written the way the Windows profile
// functions do: section and key names match without regard to case, a
// missing file, section or key gives the caller's default, values are
// trimmed and lose one pair of surrounding quotes, integers are decimal, and
// writing a key keeps every other line of the file as it stood.
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// One INI file held in memory. Lines are kept verbatim so that saving after a
// change rewrites only the lines of the keys that were set.
class IniDocument {
 public:
  // A missing or unreadable file (or one above kMaxFileSize) gives an empty
  // document and false.
  static constexpr size_t kMaxFileSize = 4 << 20;
  bool Load(const std::string& path);
  // Written to a temporary file next to `path` and renamed over it, so a
  // failed write never leaves a half-written file behind.
  bool Save(const std::string& path) const;

  // Parses text as the contents of a file.
  void Parse(const std::string& text);
  std::string Text() const;

  bool HasKey(const std::string& section, const std::string& key) const;
  // The value of the first matching key of the first matching section.
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& defaultValue) const;
  // Missing key or empty value: the default. Otherwise the leading decimal
  // number (optional sign), 0 when there is none, saturated to the int range.
  int GetInt(const std::string& section, const std::string& key, int defaultValue) const;

  // Replaces the key's value, adds the key at the end of its section, or adds
  // the section at the end of the document. False (and nothing changed) for a
  // name or value with a line break, a key with '=' or a section with ']',
  // which would read back as something else.
  bool SetString(const std::string& section, const std::string& key, const std::string& value);
  bool SetInt(const std::string& section, const std::string& key, int value);

 private:
  struct Location {
    int sectionLine = -1;  // line of "[section]", -1 when absent
    int keyLine = -1;      // line of "key=value", -1 when absent
    int sectionEnd = 0;    // one past the section's last non-blank line
  };
  Location Find(const std::string& section, const std::string& key) const;

  std::vector<std::string> lines_;
  // The text began with a UTF-8 byte order mark, which Text() writes back:
  // without it a second mark would become the start of the first line.
  bool byteOrderMark_ = false;
};

// One-shot helpers with the profile functions' behaviour; each reads (and for
// the writers rewrites) the whole file.
std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& defaultValue);
int ReadProfileInt(const std::string& path, const std::string& section, const std::string& key,
                   int defaultValue);
// Creates the file when it is missing (not its folder). False when it cannot
// be written.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);
bool WriteProfileInt(const std::string& path, const std::string& section, const std::string& key, int value);

// Decimal text of an INI integer as the profile readers take it (see GetInt).
int ParseProfileInt(const std::string& text, int emptyValue);

}  // namespace platform

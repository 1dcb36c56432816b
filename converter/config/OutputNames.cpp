/*
 * Names the files a job writes before it is done: a hidden, randomly suffixed temporary beside the
 * destination and a ".partial" form of it. IsUnfinishedOutput recognises both from the file name
 * alone.
 */
#include "converter/config/OutputNames.h"

#include <cctype>
#include <random>

#include "converter/config/Destination.h"

namespace trelvix {
namespace {

constexpr char kTemporaryMark[] = ".trelvix-";
constexpr char kPartialTail[] = ".partial.avi";

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i]) return false;
  return true;
}

std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  // sizeof counts the closing NUL, so the largest index is sizeof minus 2, and picks range over
  // the 62 characters.
  std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

}  // namespace

std::string TemporaryOutputPath(const std::string& destination) {
  const PathParts parts = SplitPath(destination);
  return parts.folder + "." + parts.fileName + kTemporaryMark + RandomSuffix();
}

std::string PartialOutputPath(const std::string& destination) {
  if (EndsWithNoCase(destination, ".avi"))
    return destination.substr(0, destination.size() - 4) + ".partial" + destination.substr(destination.size() - 4);
  return destination + kPartialTail;
}

bool IsUnfinishedOutput(const std::string& path) {
  const std::string name = SplitPath(path).fileName;
  return (name.size() > 1 && name[0] == '.' && name.find(kTemporaryMark) != std::string::npos) ||
         EndsWithNoCase(name, kPartialTail);
}

}  // namespace trelvix

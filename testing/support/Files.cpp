/*
 * Reads and writes whole files through binary streams and tests whether a path exists. ReadText
 * and ReadBytes read through istreambuf_iterator, so a file that cannot be opened comes back
 * empty; WriteBytes truncates before writing, and neither reports a failure.
 */
#include "testing/support/Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A failed open yields an empty string, with no error reported.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t length) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Open or write failures go unreported.
  out.write(reinterpret_cast<const char*>(data), std::streamsize(length));
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& data) {
  WriteBytes(path, data.data(), data.size());
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts; with the error_code
  // overload, a path that cannot be checked returns false instead of throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace testsupport

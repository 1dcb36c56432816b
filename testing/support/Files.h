#pragma once
// Whole files read and written at once (an unreadable file reads as empty),
// and whether a path names anything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::string ReadText(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const uint8_t* data, size_t length);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& data);

// True for anything at path, a dangling link too.
bool Exists(const std::string& path);

}  // namespace testsupport

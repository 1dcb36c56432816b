#pragma once
// A second reader over the source file for the kinds whose playback library
// delivers no usable sound: it walks the file's records in step with the
// pictures the library delivers and decodes the sound between them.
#include <cstdint>
#include <string>

namespace trelvix {

class SideAudioReader {
 public:
  virtual ~SideAudioReader() = default;
  // True when the file is of the reader's format; decides whether it has
  // sound and sets the sound format.
  virtual bool Open(const std::string& path) = 0;
  // Moves the reader's position past the next picture record.
  virtual void SkipPicture() = 0;
  // True when the file has sound and the next record is a sound record.
  virtual bool HasSound() = 0;
  // The sound format record (a WAVEFORMATEX, or a longer record) and its
  // size, valid while the reader is open.
  virtual bool GetFormat(const uint8_t*& format, int32_t& size) = 0;
  // The next decoded sound, valid until the next call; false when none.
  virtual bool ReadSound(const uint8_t*& data, int32_t& size) = 0;
  virtual void Close() = 0;
};

}  // namespace trelvix

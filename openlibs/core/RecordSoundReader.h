#pragma once
// The sound of a layout that keeps it in records of its own beside the
// pictures: the records the flavour's finder lists, read and decoded in file
// order as playback passes the pictures before them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "openlibs/core/FrameDecoder.h"
#include "openlibs/core/LibraryFlavour.h"
#include "platform/File.h"

struct AVPacket;

namespace openlibs {

class RecordSoundReader {
 public:
  RecordSoundReader() = default;
  ~RecordSoundReader();
  RecordSoundReader(const RecordSoundReader&) = delete;
  RecordSoundReader& operator=(const RecordSoundReader&) = delete;

  // False when the layout has no record sound, the file cannot be read or
  // libavcodec lacks the records' decoder.
  bool Open(const std::string& path, const RecordSound& sound);
  // Hands out the sound of every record not handed out yet that comes
  // before picture record `pictures` (0x7FFFFFFF: all that are left).
  // Records before picture record `firstWanted` are passed over silently.
  void DeliverBefore(int32_t pictures, int32_t firstWanted, const std::function<void(const DecodedSound&)>& deliver);

 private:
  platform::File file_;
  std::vector<SoundRecord> records_;
  size_t next_ = 0;
  FrameDecoder decoder_;
  std::vector<uint8_t> coded_;
  AVPacket* packet_ = nullptr;  // lent coded_ for each record
};

}  // namespace openlibs

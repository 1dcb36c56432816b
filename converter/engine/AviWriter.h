#pragma once
// The AVI file of one job: one video stream compressed by a VideoCompressor,
// at most one sound stream, converted by an AudioConverter or written as it
// comes. Streams are created when their first picture or sound arrives.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/engine/sound/AudioConverter.h"
#include "converter/engine/FrameRate.h"
#include "converter/engine/IcmCalls.h"
#include "converter/engine/VideoCompressor.h"
#include "platform/vfw/MsAcm.h"
#include "platform/vfw/Vfw.h"

namespace trelvix {

class AviWriter {
 public:
  static constexpr int32_t kQuality = 9000;
  static constexpr int32_t kDataRate = 64000;
  static constexpr int32_t kKeyFrameRate = 100;

  AviWriter() = default;
  ~AviWriter() { Close(); }
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // createNew: only a file that does not exist yet (false, errno EEXIST).
  bool Open(const std::string& path, bool createNew = false);
  bool OpenVideoStream(uint32_t handler, const vfw::BITMAPINFOHEADER& input, FrameRate frameRate);
  bool OpenVideoStream(uint32_t handler, const vfw::BITMAPINFOHEADER& input, int32_t frameRate) {
    return frameRate > 0 && OpenVideoStream(handler, input, FrameRate{uint32_t(frameRate), 1});
  }
  // source: a WAVEFORMATEX followed by its cbSize extra bytes.
  bool OpenAudioStream(uint16_t targetTag, const vfw::WAVEFORMATEX* source);
  bool OpenAudioStreamDirect(const void* format, int32_t size);
  // picture: laid out as the input format given to OpenVideoStream says.
  bool WriteVideoFrame(const void* picture);
  bool WriteAudio(const void* buffer, int32_t size);
  // Finishes and closes the file. False when the file could not be completed
  // (a write failed); nothing to close counts as success.
  bool Close();

  bool IsOpen() const { return opened_; }
  bool VideoOpen() const { return videoOpen_; }
  bool AudioOpen() const { return audioOpen_; }
  int32_t VideoIndex() const { return videoIndex_; }
  int32_t AudioIndex() const { return audioIndex_; }
  const std::vector<uint8_t>& VideoFormat() const { return videoFormat_; }
  const std::vector<uint8_t>& AudioFormat() const { return audioFormat_; }

  // The compressor services used for the next video stream.
  void SetIcm(const IcmCalls& icm) { icm_ = icm; }

 private:
  bool CreateAudioStream(const std::vector<uint8_t>& format);

  IcmCalls icm_;
  bool opened_ = false;
  bool videoOpen_ = false;
  bool audioOpen_ = false;
  vfw::PAVIFILE file_ = nullptr;
  vfw::PAVISTREAM videoStream_ = nullptr;
  vfw::PAVISTREAM audioStream_ = nullptr;
  vfw::AVISTREAMINFOA videoInfo_{};
  vfw::AVISTREAMINFOA audioInfo_{};
  std::unique_ptr<VideoCompressor> compressor_;
  std::vector<uint8_t> videoFormat_;
  std::unique_ptr<AudioConverter> audioConverter_;
  std::vector<uint8_t> audioFormat_;
  int32_t videoIndex_ = 0;
  int32_t audioIndex_ = 0;
};

}  // namespace trelvix

/*
 * Writes one job's AVI file through the Video for Windows AVIFile calls. Open creates the file and
 * resets both write positions. The video stream is created only after a VideoCompressor has
 * opened, reported its output format and begun compressing. The sound stream takes either an
 * AudioConverter's output format or a format record used as is. WriteVideoFrame and WriteAudio
 * each advance their own position. Close writes the converter's tail, releases both streams and
 * the file, and resets every flag so the writer can be opened for the next job.
 */
#include "converter/engine/AviWriter.h"

#include <cstdint>
#include <cstring>

#include "platform/ByteOrder.h"

namespace trelvix {

using namespace vfw;

namespace {
constexpr char kStreamName[] = "Trelvix produce";

// The whole name field is zeroed before the copy, so every byte after the name and its terminating
// null (which the copy includes) is zero.
void SetName(AVISTREAMINFOA& info) {
  std::memset(info.szName, 0, sizeof(info.szName));
  std::memcpy(info.szName, kStreamName, sizeof(kStreamName));
}
}  // namespace

bool AviWriter::Open(const std::string& path, bool createNew) {
  // A writer reused for a new job first releases the previous file and streams; Close on a writer
  // that is not open does nothing.
  Close();
  const UINT mode = OF_CREATE | OF_WRITE | (createNew ? OF_CREATE_NEW : 0);
  if (AVIFileOpen(&file_, path.c_str(), mode, nullptr) != AVIERR_OK) {
    // The handle is cleared so that a failed open leaves none behind; opened_ stays false, so
    // Close will not try to release it.
    file_ = nullptr;
    return false;
  }
  opened_ = true;
  videoIndex_ = 0;
  audioIndex_ = 0;
  return true;
}

bool AviWriter::OpenVideoStream(uint32_t handler, const BITMAPINFOHEADER& input, FrameRate frameRate) {
  // A scale of zero is refused because the rate computation below divides by it.
  if (!opened_ || videoOpen_ || frameRate.rate == 0 || frameRate.scale == 0) return false;
  auto compressor = std::make_unique<VideoCompressor>(icm_);
  if (!compressor->Open(handler, &input)) return false;
  int32_t formatSize = 0;
  // The first call, with no buffer, only asks for the size. Formats shorter than a
  // BITMAPINFOHEADER are refused because width and height are read at offsets 4 and 8.
  compressor->GetFormat(nullptr, formatSize);
  if (formatSize < int32_t(sizeof(BITMAPINFOHEADER))) return false;
  std::vector<uint8_t> format(size_t(formatSize), 0);
  if (!compressor->GetFormat(format.data(), formatSize)) return false;
  // Parameters and the start of compression come before the stream exists,
  // so that a compressor that cannot start leaves no empty stream behind and
  // the next handler can be tried.
  compressor->SetParams(kQuality, kDataRate, MicrosecondsPerFrame(frameRate), kKeyFrameRate);
  if (!compressor->Begin()) return false;

  const LONG width = LONG(bytes::U32LE(format.data() + 4));
  const LONG height = LONG(bytes::U32LE(format.data() + 8));
  videoInfo_ = AVISTREAMINFOA{};
  videoInfo_.fccType = streamtypeVIDEO;
  videoInfo_.fccHandler = handler;
  // Rates in ten-thousandths of a frame a second where that is exact (every
  // whole-number rate), the fraction itself otherwise.
  const uint64_t rateTimes10000 = uint64_t(frameRate.rate) * 10000u;
  // Examples: 25/1 gives 250000 with a remainder of 0, so dwRate is 250000 and dwScale is 10000.
  // 30000/1001 leaves 300, so it is kept as 30000/1001. 15/2 gives 75000/10000, which is 7.5
  // frames a second. The UINT32_MAX test keeps the quotient within a DWORD.
  const bool exact = rateTimes10000 % frameRate.scale == 0 && rateTimes10000 / frameRate.scale <= UINT32_MAX;
  videoInfo_.dwScale = exact ? 10000 : frameRate.scale;
  videoInfo_.dwRate = exact ? DWORD(rateTimes10000 / frameRate.scale) : frameRate.rate;
  videoInfo_.dwQuality = 10000;
  videoInfo_.dwSampleSize = 0;
  videoInfo_.rcFrame = RECT{0, 0, width, height};
  SetName(videoInfo_);
  PAVISTREAM stream = nullptr;
  // On any failure from here on, the compressor is destroyed with its local pointer and videoOpen_
  // stays false.
  if (AVIFileCreateStream(file_, &stream, &videoInfo_) != AVIERR_OK || stream == nullptr) return false;
  if (AVIStreamSetFormat(stream, 0, format.data(), formatSize) != AVIERR_OK) {
    // The stream is released and not kept when its format cannot be set.
    AVIStreamRelease(stream);
    return false;
  }
  // Members take the stream, format and compressor only after every step has succeeded.
  videoStream_ = stream;
  videoFormat_ = std::move(format);
  compressor_ = std::move(compressor);
  videoOpen_ = true;
  return true;
}

bool AviWriter::CreateAudioStream(const std::vector<uint8_t>& format) {
  // Both callers have already checked that the format holds at least a whole WAVEFORMATEX.
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(format.data());
  // A format without block size or byte rate gives a stream no reader can time.
  if (wave->nBlockAlign == 0 || wave->nAvgBytesPerSec == 0) return false;
  audioInfo_ = AVISTREAMINFOA{};
  audioInfo_.fccType = streamtypeAUDIO;
  audioInfo_.fccHandler = 0;
  // Scale and rate count blocks per second. For example, 8000 Hz 16-bit mono has a block of 2 and
  // 16000 bytes a second, which makes 8000 blocks a second.
  audioInfo_.dwScale = wave->nBlockAlign;
  audioInfo_.dwRate = wave->nAvgBytesPerSec;
  audioInfo_.dwSampleSize = wave->nBlockAlign;
  SetName(audioInfo_);
  PAVISTREAM stream = nullptr;
  if (AVIFileCreateStream(file_, &stream, &audioInfo_) != AVIERR_OK || stream == nullptr) return false;
  if (AVIStreamSetFormat(stream, 0, const_cast<uint8_t*>(format.data()), LONG(format.size())) != AVIERR_OK) {
    AVIStreamRelease(stream);
    return false;
  }
  audioStream_ = stream;
  return true;
}

bool AviWriter::OpenAudioStream(uint16_t targetTag, const WAVEFORMATEX* source) {
  if (!opened_ || audioOpen_ || source == nullptr) return false;
  auto converter = std::make_unique<AudioConverter>();
  // Any failure discards the converter and returns false, so the caller can try another target
  // tag.
  if (!converter->Init(targetTag, source)) return false;
  int32_t size = 0;
  converter->GetFormat(nullptr, size);
  if (size < int32_t(sizeof(WAVEFORMATEX))) return false;
  std::vector<uint8_t> format(size_t(size), 0);
  if (!converter->GetFormat(format.data(), size) || !CreateAudioStream(format)) return false;
  audioFormat_ = std::move(format);
  audioConverter_ = std::move(converter);
  audioOpen_ = true;
  return true;
}

bool AviWriter::OpenAudioStreamDirect(const void* format, int32_t size) {
  // The record is copied, so the caller's buffer need not outlive this call.
  if (!opened_ || audioOpen_ || format == nullptr || size < int32_t(sizeof(WAVEFORMATEX)) ||
      size > AVIFILE_MAX_FORMAT_SIZE)
    return false;
  const auto* bytes = static_cast<const uint8_t*>(format);
  std::vector<uint8_t> copy(bytes, bytes + size);
  if (!CreateAudioStream(copy)) return false;
  audioFormat_ = std::move(copy);
  // No converter is kept: WriteAudio passes these bytes to the stream unchanged.
  audioOpen_ = true;
  return true;
}

bool AviWriter::WriteVideoFrame(const void* picture) {
  if (!videoOpen_) return false;
  const uint8_t* data = nullptr;
  int32_t size = 0;
  bool key = false;
  // Every picture handed here takes its place on the time line; one the
  // compressor gave nothing for becomes a dropped frame when the next one is
  // written, so the video keeps pace with the sound.
  const LONG position = videoIndex_++;
  if (!compressor_->Compress(picture, data, size, key)) return false;
  return AVIStreamWrite(videoStream_, position, 1, const_cast<uint8_t*>(data), size, key ? AVIIF_KEYFRAME : 0,
                        nullptr, nullptr) == AVIERR_OK;
}

bool AviWriter::WriteAudio(const void* buffer, int32_t size) {
  if (!audioOpen_ || buffer == nullptr || size <= 0) return false;
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  // With a converter, data and size are replaced by the converted output. Without one, the
  // caller's bytes are written as given.
  if (audioConverter_ != nullptr && !audioConverter_->Convert(data, size, data, size)) return false;
  if (size <= 0) return false;  // all kept pending
  const bool written = AVIStreamWrite(audioStream_, audioIndex_, 1, const_cast<uint8_t*>(data), size, 0, nullptr,
                                      nullptr) == AVIERR_OK;
  // The position advances after each attempted write, whether or not AVIStreamWrite succeeded.
  ++audioIndex_;
  return written;
}

bool AviWriter::Close() {
  if (!opened_) return true;
  if (audioStream_ != nullptr) {
    // The converter's last partial block and what its encoder holds back.
    const uint8_t* tail = nullptr;
    int32_t tailSize = 0;
    if (audioConverter_ != nullptr && audioConverter_->Flush(tail, tailSize))
      AVIStreamWrite(audioStream_, audioIndex_, 1, const_cast<uint8_t*>(tail), tailSize, 0, nullptr, nullptr);
    // Both streams are released before the file, so AVIFileRelease drops the last reference. Its
    // result of 0 is what counts as completion.
    AVIStreamRelease(audioStream_);
  }
  audioStream_ = nullptr;
  audioFormat_.clear();
  audioConverter_.reset();
  if (videoStream_ != nullptr) AVIStreamRelease(videoStream_);
  videoStream_ = nullptr;
  videoFormat_.clear();
  compressor_.reset();
  const bool complete = AVIFileRelease(file_) == 0;
  file_ = nullptr;
  // Every flag and both positions are reset so that Open can start a fresh file.
  opened_ = videoOpen_ = audioOpen_ = false;
  videoIndex_ = audioIndex_ = 0;
  return complete;
}

}  // namespace trelvix

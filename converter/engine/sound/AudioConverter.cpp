/*
 * Converts sound blocks to another WAVE format tag through the audio compression manager, or
 * passes them through when the tags match. Init picks the destination format, opens the stream and
 * prepares one header over a fixed source buffer and a destination buffer sized for it. Convert
 * appends each block behind the pending bytes and Run converts whole blocks, moving the leftover
 * to the front; Flush drains the rest. The header's cbSrcLength doubles as the pending count.
 */
#include "converter/engine/sound/AudioConverter.h"

#include <algorithm>
#include <cstring>

namespace trelvix {

using namespace vfw;

namespace {
// Extra bytes beyond the largest format the sound services describe.
constexpr uint16_t kMaxExtraBytes = 1024;
// A PCM format record (PCMWAVEFORMAT) has no cbSize.
constexpr DWORD kPcmFormatSize = 16;

WAVEFORMATEX* AsFormat(std::vector<uint8_t>& bytes) { return reinterpret_cast<WAVEFORMATEX*>(bytes.data()); }
}  // namespace

AudioConverter::~AudioConverter() {
  if (prepared_) {
    // The header must describe the buffers as prepared.
    header_.cbSrcLength = kSourceBufferSize;
    acmStreamUnprepareHeader(stream_, &header_, 0);
  }
  if (stream_ != nullptr) acmStreamClose(stream_, 0);
}

bool AudioConverter::Init(uint16_t targetTag, const WAVEFORMATEX* source) {
  // A source format kept from an earlier call refuses a second Init.
  if (source == nullptr || source->cbSize > kMaxExtraBytes || !sourceFormat_.empty()) return false;
  targetTag_ = targetTag;
  const auto* sourceBytes = reinterpret_cast<const uint8_t*>(source);
  sourceFormat_.assign(sourceBytes, sourceBytes + sizeof(WAVEFORMATEX) + source->cbSize);

  if (targetTag == source->wFormatTag) {
    destinationFormat_ = sourceFormat_;
    converting_ = false;
    return true;
  }

  ACMFORMATTAGDETAILSA details{};
  details.cbStruct = sizeof(details);
  details.dwFormatTag = targetTag;
  if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) != MMSYSERR_NOERROR ||
      details.cbFormatSize < kPcmFormatSize || details.cbFormatSize > sizeof(WAVEFORMATEX) + kMaxExtraBytes ||
      details.dwFormatTag != targetTag)
    return false;
  // PCM is described without cbSize; the record kept is a whole WAVEFORMATEX.
  const DWORD formatSize = std::max<DWORD>(details.cbFormatSize, sizeof(WAVEFORMATEX));
  // Example: PCM reports 16 bytes, so an 18-byte WAVEFORMATEX is kept, its cbSize zero.
  destinationFormat_.assign(formatSize, 0);
  AsFormat(destinationFormat_)->wFormatTag = targetTag;
  // The format suggested for the target tag is opened for non-real-time conversion first, then
  // with no flags.
  if (acmFormatSuggest(nullptr, AsFormat(sourceFormat_), AsFormat(destinationFormat_), formatSize,
                       ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR ||
      (acmStreamOpen(&stream_, nullptr, AsFormat(sourceFormat_), AsFormat(destinationFormat_), nullptr, 0, 0,
                     ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR &&
       acmStreamOpen(&stream_, nullptr, AsFormat(sourceFormat_), AsFormat(destinationFormat_), nullptr, 0, 0, 0) !=
           MMSYSERR_NOERROR)) {
    stream_ = nullptr;
    destinationFormat_.clear();
    return false;
  }

  DWORD destinationSize = 0;
  // The destination buffer is sized for what the stream produces from a full source buffer.
  if (acmStreamSize(stream_, kSourceBufferSize, &destinationSize, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
      destinationSize == 0)
    return false;
  sourceBuffer_.assign(kSourceBufferSize, 0);
  destinationBuffer_.assign(destinationSize, 0);
  header_ = ACMSTREAMHEADER{};
  header_.cbStruct = sizeof(header_);
  header_.pbSrc = sourceBuffer_.data();
  header_.cbSrcLength = kSourceBufferSize;
  header_.pbDst = destinationBuffer_.data();
  header_.cbDstLength = destinationSize;
  if (acmStreamPrepareHeader(stream_, &header_, 0) != MMSYSERR_NOERROR) return false;
  prepared_ = true;
  // From here on, cbSrcLength counts the pending bytes, starting with none.
  header_.cbSrcLength = 0;
  converting_ = true;
  return true;
}

bool AudioConverter::GetFormat(void* buffer, int32_t& size) const {
  if (buffer != nullptr && size >= int32_t(destinationFormat_.size())) {
    std::memcpy(buffer, destinationFormat_.data(), destinationFormat_.size());
    return true;
  }
  size = int32_t(destinationFormat_.size());
  return false;
}

bool AudioConverter::Run(DWORD flags, const uint8_t*& out, int32_t& outSize) {
  header_.cbSrcLengthUsed = 0;
  header_.cbDstLengthUsed = 0;
  if (acmStreamConvert(stream_, &header_, flags) != MMSYSERR_NOERROR) return false;
  const uint32_t pending = header_.cbSrcLength;
  // Example: with 1000 bytes pending and 768 used, the 232 left move to the front and become the
  // pending count.
  const uint32_t used = header_.cbSrcLengthUsed <= pending ? header_.cbSrcLengthUsed : pending;
  std::memmove(sourceBuffer_.data(), sourceBuffer_.data() + used, pending - used);
  header_.cbSrcLength = pending - used;
  if (header_.cbDstLengthUsed > destinationBuffer_.size()) return false;
  out = destinationBuffer_.data();
  outSize = int32_t(header_.cbDstLengthUsed);
  return true;
}

bool AudioConverter::Convert(const uint8_t* data, int32_t size, const uint8_t*& out, int32_t& outSize) {
  if (!converting_) {
    if (destinationFormat_.empty()) return false;
    out = data;
    outSize = size;
    return true;
  }
  if (!prepared_ || data == nullptr || size < 0) return false;
  const uint32_t pending = header_.cbSrcLength;
  // A block that does not fit behind the pending bytes replaces them: with 16000 pending and 1000
  // arriving, only the new 1000 stay. A block larger than the whole buffer is refused.
  if (kSourceBufferSize - pending < uint32_t(size)) {
    if (uint32_t(size) > kSourceBufferSize) return false;  // dropped
    std::memcpy(sourceBuffer_.data(), data, size_t(size));  // pending bytes discarded
    header_.cbSrcLength = uint32_t(size);
  } else {
    std::memcpy(sourceBuffer_.data() + pending, data, size_t(size));
    header_.cbSrcLength = pending + uint32_t(size);
  }
  return Run(ACM_STREAMCONVERTF_BLOCKALIGN, out, outSize);
}

bool AudioConverter::Flush(const uint8_t*& out, int32_t& outSize) {
  if (!converting_ || !prepared_) return false;
  // The end flag converts even a partial last block; a flush yielding no bytes returns false.
  return Run(ACM_STREAMCONVERTF_END, out, outSize) && outSize > 0;
}

}  // namespace trelvix

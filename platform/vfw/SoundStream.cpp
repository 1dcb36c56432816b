/*
 * Runs one conversion stream in the ACM manner. Prepare records each header's buffers, and Convert
 * accepts only prepared headers whose buffers still lie inside them. Each Convert decodes whole
 * source frames into pending_ as 16-bit samples; EncodeQueued turns complete encoder frames, or
 * every sample for PCM targets, into bytes in output_. As many of those bytes as fit go to the
 * destination, and the rest stay queued for the next call. START clears the queues and closes the
 * encoder, END encodes the remainder and drains it, and Size estimates buffer sizes in either
 * direction.
 */
#include "platform/vfw/SoundStream.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/vfw/SampleCoding.h"

namespace vfw {

namespace {

// The header fields up to dwDstUser; the driver-reserved words are not used.
constexpr DWORD kMinHeaderBytes = offsetof(ACMSTREAMHEADER, dwReservedDriver);
// Convert refuses any flag outside these three.
constexpr DWORD kConvertFlags = ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;
// An MP3 encoder holds up to a frame and its look-ahead; a few frames cover it.
constexpr uint64_t kMp3HeldFrames = 4;

}  // namespace

bool SoundStream::Open(const SoundFormat& source, const SoundFormat& target) {
  source_ = source;
  target_ = target;
  // PCM targets are written by EncodePcm and open no encoder.
  compressed_ = target.coding != SoundCoding::Pcm;
  return !compressed_ || encoder_.Open(target_);
}

MMRESULT SoundStream::Size(DWORD input, DWORD* output, DWORD flags) const {
  if (!output) return MMSYSERR_INVALPARAM;
  uint64_t result = 0;
  // Only the destination flag is known; without it input is a source length and output a
  // destination size.
  if ((flags & ~ACM_STREAMSIZEF_DESTINATION) != 0) return MMSYSERR_INVALFLAG;
  bool fromSource = (flags & ACM_STREAMSIZEF_DESTINATION) == 0;
  uint64_t srcAlign = uint64_t(source_.blockAlign);
  switch (target_.coding) {
    case SoundCoding::Pcm:
      // Whole source frames map one to one. Example: 4410 bytes of 16-bit stereo (align 4) are
      // 1102 frames, so 2204 bytes of 8-bit stereo.
      result = fromSource ? uint64_t(input) / srcAlign * uint64_t(target_.blockAlign)
                          : uint64_t(input) / uint64_t(target_.blockAlign) * srcAlign;
      break;
    case SoundCoding::MsAdpcm:
    case SoundCoding::ImaAdpcm: {
      uint64_t spb = uint64_t(target_.samplesPerBlock);
      if (fromSource) {
        uint64_t frames = input / srcAlign;
        // Blocks are rounded up, and one more covers samples held from earlier calls. Example:
        // 4096 bytes of 16-bit mono are 2048 frames; at 1012 samples per block that is 3 + 1 = 4
        // blocks of 512, 2048 bytes.
        result = ((frames + spb - 1) / spb + 1) * uint64_t(target_.blockAlign);
      } else {
        result = uint64_t(input) / uint64_t(target_.blockAlign) * spb * srcAlign;
      }
      break;
    }
    case SoundCoding::Mp3: {
      uint64_t frameSamples = uint64_t(target_.samplesPerBlock);
      uint64_t frameBytes = uint64_t(Mp3MaxFrameBytes(target_.rate, target_.bitRate));
      if (fromSource) {
        uint64_t frames = input / srcAlign;
        // Worst-case frame bytes for the rounded-up frames, plus kMp3HeldFrames for what the
        // encoder holds back.
        result = ((frames + frameSamples - 1) / frameSamples + kMp3HeldFrames) * frameBytes;
      } else {
        result = uint64_t(input) / frameBytes * frameSamples * srcAlign;
      }
      break;
    }
    default: return ACMERR_NOTPOSSIBLE;
  }
  // A size of zero, or one beyond 32 bits, cannot be reported.
  if (result == 0 || result > 0xFFFFFFFFu) return ACMERR_NOTPOSSIBLE;
  *output = DWORD(result);
  return MMSYSERR_NOERROR;
}

SoundStream::Prepared* SoundStream::FindPrepared(ACMSTREAMHEADER* header) {
  for (Prepared& p : prepared_)
    if (p.header == header) return &p;
  return nullptr;
}

MMRESULT SoundStream::Prepare(ACMSTREAMHEADER* header) {
  if (!header || header->cbStruct < kMinHeaderBytes) return MMSYSERR_INVALPARAM;
  if ((header->cbSrcLength > 0 && !header->pbSrc) || (header->cbDstLength > 0 && !header->pbDst))
    return MMSYSERR_INVALPARAM;
  // The buffers seen now are what Convert later checks the header against.
  Prepared record{header, header->pbSrc, header->cbSrcLength, header->pbDst, header->cbDstLength};
  // Preparing a header again replaces its record instead of adding a second one.
  if (Prepared* p = FindPrepared(header))
    *p = record;
  else
    prepared_.push_back(record);
  header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT SoundStream::Unprepare(ACMSTREAMHEADER* header) {
  if (!header || header->cbStruct < kMinHeaderBytes) return MMSYSERR_INVALPARAM;
  Prepared* p = FindPrepared(header);
  if (!p) return ACMERR_UNPREPARED;
  // Erases by index, since p points into prepared_.
  prepared_.erase(prepared_.begin() + (p - prepared_.data()));
  header->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
  return MMSYSERR_NOERROR;
}

void SoundStream::Reset() {
  pending_.clear();
  pendingRead_ = 0;
  output_.clear();
  outputRead_ = 0;
  encoder_.Close();
}

size_t SoundStream::FramesToTake(size_t available, DWORD flags) const {
  bool blocks = target_.coding == SoundCoding::MsAdpcm || target_.coding == SoundCoding::ImaAdpcm;
  // Only ADPCM with BLOCKALIGN and without END is limited; in every other case all available
  // frames are taken.
  if (!blocks || !(flags & ACM_STREAMCONVERTF_BLOCKALIGN) || (flags & ACM_STREAMCONVERTF_END)) return available;
  // Whole blocks only, counting what is already pending.
  size_t held = (pending_.size() - pendingRead_) / size_t(source_.channels);
  size_t spb = size_t(target_.samplesPerBlock);
  // Example: 500 frames pending, 1000 available and 1012 per block make 1012 in all, so 512 are
  // taken now.
  size_t whole = (held + available) / spb * spb;
  return whole > held ? whole - held : 0;
}

bool SoundStream::EncodeQueued(bool end) {
  size_t ch = size_t(source_.channels);
  if (!compressed_) {
    // PCM output has no frame structure, so every pending sample is written at once.
    size_t count = pending_.size() - pendingRead_;
    size_t at = output_.size();
    output_.resize(at + count * size_t(target_.bits) / 8);
    EncodePcm(pending_.data() + pendingRead_, count, target_.bits, output_.data() + at);
    pending_.clear();
    pendingRead_ = 0;
    return true;
  }
  size_t frame = size_t(encoder_.FrameSamples());
  // Complete encoder frames are sent; a shorter remainder waits for more input unless end is set.
  while ((pending_.size() - pendingRead_) / ch >= frame) {
    if (!encoder_.Encode(pending_.data() + pendingRead_, int(frame), output_)) return false;
    pendingRead_ += frame * ch;
  }
  if (end) {
    size_t left = (pending_.size() - pendingRead_) / ch;
    if (left > 0) {
      // ADPCM blocks are always whole: the last one is completed with silence.
      if (target_.coding != SoundCoding::Mp3) pending_.resize(pendingRead_ + frame * ch, 0);
      // MP3 takes the short remainder as it is, while ADPCM sends the zero-padded full frame.
      if (!encoder_.Encode(pending_.data() + pendingRead_, int(target_.coding == SoundCoding::Mp3 ? left : frame),
                           output_))
        return false;
    }
    pending_.clear();
    pendingRead_ = 0;
    if (!encoder_.Drain(output_)) return false;
    encoder_.Close();  // a later conversion starts a new stream
  }
  // Keep the pending samples at the start of the buffer.
  pending_.erase(pending_.begin(), pending_.begin() + long(pendingRead_));
  pendingRead_ = 0;
  return true;
}

MMRESULT SoundStream::Convert(ACMSTREAMHEADER* header, DWORD flags) {
  if (!header || header->cbStruct < kMinHeaderBytes) return MMSYSERR_INVALPARAM;
  if (flags & ~kConvertFlags) return MMSYSERR_INVALFLAG;
  Prepared* p = FindPrepared(header);
  if (!p || !(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  // The buffers must lie within those given when the header was prepared.
  if (header->pbSrc != p->source || header->cbSrcLength > p->sourceLength || header->pbDst != p->destination ||
      header->cbDstLength > p->destinationLength)
    return MMSYSERR_INVALPARAM;
  header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
  header->cbSrcLengthUsed = 0;
  header->cbDstLengthUsed = 0;

  // START discards queued samples and bytes and closes the encoder.
  if (flags & ACM_STREAMCONVERTF_START) Reset();
  if (outputRead_ > 0) {  // bytes held back last time move to the front
    output_.erase(output_.begin(), output_.begin() + long(outputRead_));
    outputRead_ = 0;
  }
  // Reopens an encoder that END or START closed, so each stream begins afresh.
  if (compressed_ && !encoder_.IsOpen() && !encoder_.Open(target_)) return MMSYSERR_ERROR;

  // Trailing bytes short of a whole frame are neither taken nor counted as used.
  size_t available = header->cbSrcLength / DWORD(source_.blockAlign);
  size_t take = FramesToTake(available, flags);
  size_t ch = size_t(source_.channels);
  size_t at = pending_.size();
  pending_.resize(at + take * ch);
  DecodeSamples(source_, header->pbSrc, take, pending_.data() + at);
  // After an encoding failure the stream is reset, and queued data is lost.
  if (!EncodeQueued((flags & ACM_STREAMCONVERTF_END) != 0)) {
    Reset();
    return MMSYSERR_ERROR;
  }

  // Whatever does not fit stays in output_ and is handed out first on the next call.
  size_t give = std::min<size_t>(output_.size() - outputRead_, header->cbDstLength);
  if (give > 0) std::memcpy(header->pbDst, output_.data() + outputRead_, give);
  outputRead_ += give;
  // May be less than cbSrcLength when block alignment held frames back; the caller passes those
  // bytes again.
  header->cbSrcLengthUsed = DWORD(take * size_t(source_.blockAlign));
  header->cbDstLengthUsed = DWORD(give);
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

}  // namespace vfw

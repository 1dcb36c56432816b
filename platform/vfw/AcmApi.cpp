// Audio Compression Manager entry points over the built-in conversions.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/vfw/MsAcm.h"
#include "platform/vfw/SoundEncoder.h"
#include "platform/vfw/SoundFormats.h"
#include "platform/vfw/SoundStream.h"

namespace vfw {

// Handle behind an HACMSTREAM. The size, prepare, unprepare and convert entry points each take the
// mutex, so their calls on one handle run one at a time.
struct ACMStreamOpaque {
  std::mutex lock;
  SoundStream stream;
};

namespace {

// PCM is reported as a converter and every other tag as a codec, each with one standard format.
// The name field is zeroed and filled with one byte to spare, so it ends in a terminator even when
// the name is longer.
void FillDetails(const TagDetails& t, size_t index, ACMFORMATTAGDETAILSA* d) {
  d->dwFormatTagIndex = DWORD(index);
  d->dwFormatTag = t.tag;
  d->cbFormatSize = t.formatSize;
  d->fdwSupport = t.tag == WAVE_FORMAT_PCM ? ACMDRIVERDETAILS_SUPPORTF_CONVERTER : ACMDRIVERDETAILS_SUPPORTF_CODEC;
  d->cStandardFormats = 1;
  std::memset(d->szFormatTag, 0, sizeof(d->szFormatTag));
  std::strncpy(d->szFormatTag, t.name, sizeof(d->szFormatTag) - 1);
}

// A target the encoders of this build can make.
bool TargetAvailable(const SoundFormat& target) {
  return target.coding == SoundCoding::Pcm || SoundEncoder::Available(target);
}

}  // namespace

// Any non-null driver handle is rejected. INDEX looks a tag up by position, FORMATTAG by exact
// tag, and LARGESTSIZE with WAVE_FORMAT_UNKNOWN picks the entry with the biggest record.
MMRESULT acmFormatTagDetails(HACMDRIVER had, ACMFORMATTAGDETAILSA* d, DWORD fdwDetails) {
  if (had) return MMSYSERR_INVALHANDLE;
  if (!d || d->cbStruct < sizeof(ACMFORMATTAGDETAILSA)) return MMSYSERR_INVALPARAM;
  switch (fdwDetails) {
    case ACM_FORMATTAGDETAILSF_INDEX: {
      const TagDetails* t = TagAt(d->dwFormatTagIndex);
      if (!t) return ACMERR_NOTPOSSIBLE;
      FillDetails(*t, d->dwFormatTagIndex, d);
      return MMSYSERR_NOERROR;
    }
    case ACM_FORMATTAGDETAILSF_FORMATTAG:
    case ACM_FORMATTAGDETAILSF_LARGESTSIZE: {
      // LARGESTSIZE with a named tag falls back to an exact match. Only a strictly larger size
      // replaces the current best, so sizes 16, 20, 20 give index 1.
      bool largest = fdwDetails == ACM_FORMATTAGDETAILSF_LARGESTSIZE && d->dwFormatTag == WAVE_FORMAT_UNKNOWN;
      size_t best = TagCount();
      for (size_t i = 0; i < TagCount(); ++i) {
        const TagDetails* t = TagAt(i);
        if (largest ? (best == TagCount() || t->formatSize > TagAt(best)->formatSize) : t->tag == d->dwFormatTag)
          best = i;
      }
      // best still equal to TagCount() means no entry matched, which includes an empty table.
      if (best == TagCount()) return ACMERR_NOTPOSSIBLE;
      FillDetails(*TagAt(best), best, d);
      return MMSYSERR_NOERROR;
    }
    default: return MMSYSERR_INVALFLAG;
  }
}

// Channel count and rate, when flagged, must equal the source's; tag and bit depth are taken from
// dst. The suggestion is built in a local buffer and copied out only once it parses as a target
// this build can make, so dst stays untouched on failure.
MMRESULT acmFormatSuggest(HACMDRIVER had, WAVEFORMATEX* src, WAVEFORMATEX* dst, DWORD cbDst, DWORD flags) {
  if (had) return MMSYSERR_INVALHANDLE;
  if (!src || !dst) return MMSYSERR_INVALPARAM;
  if (flags & ~ACM_FORMATSUGGESTF_TYPEMASK) return MMSYSERR_INVALFLAG;
  SoundFormat source;
  if (!ReadSourceFormat(src, source)) return ACMERR_NOTPOSSIBLE;
  // The requested fields are read from the caller's destination record.
  WORD tag = WAVE_FORMAT_PCM;
  int bits = 0;
  // 16 bytes is the PCM record without cbSize, the least that can hold the fields read below.
  if (cbDst < 16) return MMSYSERR_INVALPARAM;
  if (flags & ACM_FORMATSUGGESTF_WFORMATTAG) tag = dst->wFormatTag;
  if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && dst->nChannels != source.channels) return ACMERR_NOTPOSSIBLE;
  if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && int(dst->nSamplesPerSec) != source.rate)
    return ACMERR_NOTPOSSIBLE;
  if (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) bits = dst->wBitsPerSample;
  const TagDetails* details = FindTag(tag);
  if (!details || !details->target) return ACMERR_NOTPOSSIBLE;
  // The caller's buffer must hold this tag's full record.
  if (cbDst < details->formatSize) return MMSYSERR_INVALPARAM;
  uint8_t suggested[64] = {};
  auto* record = reinterpret_cast<WAVEFORMATEX*>(suggested);
  SoundFormat target;
  // SuggestFormat gets the smaller of cbDst and the 64-byte buffer, so it stays within both.
  if (!SuggestFormat(source, tag, bits, record, cbDst < sizeof(suggested) ? cbDst : sizeof(suggested)) ||
      !ReadTargetFormat(record, source, target) || !TargetAvailable(target))
    return ACMERR_NOTPOSSIBLE;
  // A PCM request with a buffer shorter than WAVEFORMATEX gets the 16-byte record; everything else
  // gets the 18-byte header plus cbSize extra bytes. Example: cbSize 2 copies 20 bytes.
  size_t length = tag == WAVE_FORMAT_PCM && cbDst < sizeof(WAVEFORMATEX) ? 16 : 18 + record->cbSize;
  std::memcpy(dst, suggested, length);
  return MMSYSERR_NOERROR;
}

// QUERY only checks that the conversion is possible and creates nothing, so phas may then be null.
// Filters and asynchronous streams are refused, and on success the caller owns the handle until
// acmStreamClose.
MMRESULT acmStreamOpen(HACMSTREAM* phas, HACMDRIVER had, WAVEFORMATEX* pwfxSrc, WAVEFORMATEX* pwfxDst,
                       void* pwfltr, DWORD_PTR, DWORD_PTR, DWORD fdwOpen) {
  bool query = (fdwOpen & ACM_STREAMOPENF_QUERY) != 0;
  // Cleared first, so every failing path leaves the caller with a null handle.
  if (phas) *phas = nullptr;
  if (!phas && !query) return MMSYSERR_INVALPARAM;
  if (had) return MMSYSERR_INVALHANDLE;
  if (fdwOpen & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_ASYNC | ACM_STREAMOPENF_NONREALTIME))
    return MMSYSERR_INVALFLAG;
  if (!pwfxSrc || !pwfxDst) return MMSYSERR_INVALPARAM;
  if (pwfltr || (fdwOpen & ACM_STREAMOPENF_ASYNC)) return ACMERR_NOTPOSSIBLE;
  SoundFormat source, target;
  if (!ReadSourceFormat(pwfxSrc, source) || !ReadTargetFormat(pwfxDst, source, target) || !TargetAvailable(target))
    return ACMERR_NOTPOSSIBLE;
  if (query) return MMSYSERR_NOERROR;
  auto handle = std::make_unique<ACMStreamOpaque>();
  // The handle is still held by the unique_ptr here and is freed if Open fails.
  if (!handle->stream.Open(source, target)) return ACMERR_NOTPOSSIBLE;
  *phas = handle.release();
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, DWORD* pdwOutputBytes, DWORD fdwSize) {
  if (!has) return MMSYSERR_INVALHANDLE;
  // Flags and headers are checked by SoundStream itself.
  std::lock_guard<std::mutex> guard(has->lock);
  return has->stream.Size(cbInput, pdwOutputBytes, fdwSize);
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwPrepare) {
  if (!has) return MMSYSERR_INVALHANDLE;
  if (fdwPrepare != 0) return MMSYSERR_INVALFLAG;
  std::lock_guard<std::mutex> guard(has->lock);
  return has->stream.Prepare(pash);
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwUnprepare) {
  if (!has) return MMSYSERR_INVALHANDLE;
  if (fdwUnprepare != 0) return MMSYSERR_INVALFLAG;
  std::lock_guard<std::mutex> guard(has->lock);
  return has->stream.Unprepare(pash);
}

MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwConvert) {
  if (!has) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> guard(has->lock);
  return has->stream.Convert(pash, fdwConvert);
}

MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose) {
  if (!has) return MMSYSERR_INVALHANDLE;
  if (fdwClose != 0) return MMSYSERR_INVALFLAG;
  delete has;
  return MMSYSERR_NOERROR;
}

// Only ACM_METRIC_MAX_SIZE_FORMAT with no object handle is answered: the largest formatSize in the
// table, e.g. 50 for sizes 16, 20 and 50, or 0 for an empty table. memcpy writes the DWORD without
// requiring pMetric to be aligned.
MMRESULT acmMetrics(void* hao, UINT uMetric, void* pMetric) {
  if (hao) return MMSYSERR_INVALHANDLE;
  if (!pMetric) return MMSYSERR_INVALPARAM;
  if (uMetric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_NOTSUPPORTED;
  DWORD largest = 0;
  for (size_t i = 0; i < TagCount(); ++i) largest = std::max(largest, TagAt(i)->formatSize);
  std::memcpy(pMetric, &largest, sizeof(largest));
  return MMSYSERR_NOERROR;
}

}  // namespace vfw

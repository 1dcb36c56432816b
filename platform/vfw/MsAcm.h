#pragma once
// Sound formats and sound conversion (Audio Compression Manager) with the
// Windows calling conventions, in namespace vfw, 64-bit layout. Conversions
// run over libavcodec encoders:
//   source  PCM 8/16-bit (tag 1), mu-law (7), A-law (6); mono or stereo
//   target  WAVE_FORMAT_MPEGLAYER3 (85, libmp3lame), WAVE_FORMAT_ADPCM
//           (2, Microsoft ADPCM), WAVE_FORMAT_IMA_ADPCM (17), or PCM (1)
//           at the source's rate and channel count.
// There is one built-in driver: HACMDRIVER arguments must be null.
//
// Conversion behaviour (acmStreamConvert):
// - ACM_STREAMCONVERTF_BLOCKALIGN: only whole blocks are consumed. For ADPCM
//   a block is one compressed block's worth of samples (wSamplesPerBlock);
//   for MP3 and PCM it is one source sample (nBlockAlign bytes) - the MP3
//   encoder buffers partial frames itself, across calls. cbSrcLengthUsed
//   tells what was taken; the rest is the caller's to present again.
// - ACM_STREAMCONVERTF_END: also converts a partial ADPCM block (padded with
//   silence) and drains the MP3 encoder. Without it, sound held inside an
//   encoder (less than one MP3 frame plus its look-ahead) is not written.
// - Compressed bytes that do not fit cbDstLength are kept and delivered
//   first by the next call; nothing is written past cbDstLength.
// - ACMSTREAMHEADER.cbStruct must be at least 64 (the fields up to
//   dwDstUser), so both the 84-byte 32-bit and the 128-byte 64-bit size work.
#include "platform/vfw/WinTypes.h"

namespace vfw {

constexpr WORD WAVE_FORMAT_UNKNOWN = 0;
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_ADPCM = 2;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr WORD WAVE_FORMAT_ALAW = 6;
constexpr WORD WAVE_FORMAT_MULAW = 7;
constexpr WORD WAVE_FORMAT_IMA_ADPCM = 17;
constexpr WORD WAVE_FORMAT_DVI_ADPCM = 17;
constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 85;

#pragma pack(push, 2)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;  // extra bytes that follow
};
static_assert(sizeof(WAVEFORMATEX) == 18);
using LPWAVEFORMATEX = WAVEFORMATEX*;

struct ADPCMCOEFSET {
  int16_t iCoef1;
  int16_t iCoef2;
};

// Microsoft ADPCM with its seven standard coefficient pairs (cbSize 32).
struct ADPCMWAVEFORMAT {
  WAVEFORMATEX wfx;
  WORD wSamplesPerBlock;
  WORD wNumCoef;
  ADPCMCOEFSET aCoef[7];
};
static_assert(sizeof(ADPCMWAVEFORMAT) == 50);

struct IMAADPCMWAVEFORMAT {
  WAVEFORMATEX wfx;  // cbSize 2
  WORD wSamplesPerBlock;
};
static_assert(sizeof(IMAADPCMWAVEFORMAT) == 20);

constexpr WORD MPEGLAYER3_WFX_EXTRA_BYTES = 12;
constexpr WORD MPEGLAYER3_ID_UNKNOWN = 0;
constexpr WORD MPEGLAYER3_ID_MPEG = 1;
constexpr WORD MPEGLAYER3_ID_CONSTANTFRAMESIZE = 2;
constexpr DWORD MPEGLAYER3_FLAG_PADDING_ISO = 0;
constexpr DWORD MPEGLAYER3_FLAG_PADDING_ON = 1;
constexpr DWORD MPEGLAYER3_FLAG_PADDING_OFF = 2;

struct MPEGLAYER3WAVEFORMAT {
  WAVEFORMATEX wfx;  // cbSize 12
  WORD wID;
  DWORD fdwFlags;
  WORD nBlockSize;
  WORD nFramesPerBlock;
  WORD nCodecDelay;
};
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);
#pragma pack(pop)

using MMRESULT = UINT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ACMERR_BASE = 512;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = ACMERR_BASE + 0;
constexpr MMRESULT ACMERR_BUSY = ACMERR_BASE + 1;
constexpr MMRESULT ACMERR_UNPREPARED = ACMERR_BASE + 2;
constexpr MMRESULT ACMERR_CANCELED = ACMERR_BASE + 3;

struct ACMDriverOpaque;
struct ACMStreamOpaque;
using HACMDRIVER = ACMDriverOpaque*;
using HACMSTREAM = ACMStreamOpaque*;
using LPHACMSTREAM = HACMSTREAM*;

// acmFormatTagDetails
constexpr DWORD ACMFORMATTAGDETAILS_FORMATTAG_CHARS = 48;
constexpr DWORD ACM_FORMATTAGDETAILSF_INDEX = 0x00000000;
constexpr DWORD ACM_FORMATTAGDETAILSF_FORMATTAG = 0x00000001;
constexpr DWORD ACM_FORMATTAGDETAILSF_LARGESTSIZE = 0x00000002;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CONVERTER = 0x00000002;

struct ACMFORMATTAGDETAILSA {
  DWORD cbStruct;
  DWORD dwFormatTagIndex;
  DWORD dwFormatTag;
  DWORD cbFormatSize;
  DWORD fdwSupport;
  DWORD cStandardFormats;
  char szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS];
};
using ACMFORMATTAGDETAILS = ACMFORMATTAGDETAILSA;
using LPACMFORMATTAGDETAILSA = ACMFORMATTAGDETAILSA*;

// acmFormatSuggest
constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
constexpr DWORD ACM_FORMATSUGGESTF_TYPEMASK = 0x00FF0000;

// acmStreamOpen / acmStreamSize / acmStreamConvert
constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
constexpr DWORD ACM_STREAMOPENF_ASYNC = 0x00000002;
constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;
constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;
constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;

constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_INQUEUE = 0x00100000;

// acmMetrics
constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;

struct ACMSTREAMHEADER {
  DWORD cbStruct;
  DWORD fdwStatus;
  DWORD_PTR dwUser;
  LPBYTE pbSrc;
  DWORD cbSrcLength;
  DWORD cbSrcLengthUsed;
  DWORD_PTR dwSrcUser;
  LPBYTE pbDst;
  DWORD cbDstLength;
  DWORD cbDstLengthUsed;
  DWORD_PTR dwDstUser;
  DWORD dwReservedDriver[15];
};
using LPACMSTREAMHEADER = ACMSTREAMHEADER*;

// Supported tags: 1, 2, 6, 7, 17, 85; others give ACMERR_NOTPOSSIBLE.
MMRESULT acmFormatTagDetails(HACMDRIVER had, ACMFORMATTAGDETAILSA* paftd, DWORD fdwDetails);
inline MMRESULT acmFormatTagDetailsA(HACMDRIVER had, ACMFORMATTAGDETAILSA* paftd, DWORD fdwDetails) {
  return acmFormatTagDetails(had, paftd, fdwDetails);
}
// Fills *pwfxDst (cbwfxDst bytes) with a format of pwfxDst->wFormatTag for the
// source (with ACM_FORMATSUGGESTF_WFORMATTAG): same channels and rate, the
// tag's usual bits, block size and bit rate, and its cbSize extra bytes.
MMRESULT acmFormatSuggest(HACMDRIVER had, WAVEFORMATEX* pwfxSrc, WAVEFORMATEX* pwfxDst, DWORD cbwfxDst,
                          DWORD fdwSuggest);
MMRESULT acmStreamOpen(HACMSTREAM* phas, HACMDRIVER had, WAVEFORMATEX* pwfxSrc, WAVEFORMATEX* pwfxDst,
                       void* pwfltr, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
// Upper bound of the destination bytes for cbInput source bytes (SOURCE), or
// the source bytes that make at most cbInput destination bytes (DESTINATION).
MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, DWORD* pdwOutputBytes, DWORD fdwSize);
MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwPrepare);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwUnprepare);
MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwConvert);
MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose);
// ACM_METRIC_MAX_SIZE_FORMAT only (hao null): the largest format, in a DWORD.
MMRESULT acmMetrics(void* hao, UINT uMetric, void* pMetric);

}  // namespace vfw

#pragma once
// AVI files (AVIFile) and video compressors (Video Compression Manager) with
// the Windows calling conventions: same names, argument order, records,
// constants and message numbers, in namespace vfw, with the natural 64-bit
// layout. Files are written by our own RIFF writer (OpenDML above 1 GiB);
// compressors are libavcodec encoders registered under the handler codes
// "MP42", "XVID", "DIV3" and "DX50".
//
// Differences from Windows worth knowing:
// - Only writing is offered: AVIFileOpen accepts OF_CREATE | OF_WRITE, and
//   OF_CREATE_NEW of this layer, which creates the file only when it does not
//   exist yet (errno EEXIST otherwise), instead of truncating it.
// - Releases count references as on Windows: each stream holds one on its
//   file. AVIStreamRelease / AVIFileRelease return the references left; the
//   last release finishes the file (headers and indexes) and returns 0 when
//   the file was completed, or ULONG(AVIERR_FILEWRITE) when any write failed
//   (now or earlier, e.g. disk full): that file must be taken as broken.
//   AVIStreamWrite returns AVIERR_FILEWRITE from the first failed write on,
//   for every stream of that file.
// - Streams with dwSampleSize > 0 (PCM, ADPCM, MP3 with nBlockAlign 1) are
//   counted by bytes: lStart and lSamples are ignored there, the data is
//   appended and the length grows by cbBuffer / dwSampleSize. Streams with
//   dwSampleSize 0 (video) take one chunk per write; a write whose lStart lies
//   beyond the stream's length first adds empty chunks (dropped frames) up to
//   it, so timing stays right; an lStart below the length appends.
// - ICINFO names are char arrays, not WCHAR.
// - ICCOMPRESSFRAMES has its 64-bit layout; its dwFlags is not read.
// - Compressors: quality 0..10000 maps to the quantiser 31..2; the frame
//   size passed to ICCompress (else lDataRate of ICM_COMPRESS_FRAMES_INFO)
//   and the state's rate target are budgets met by coarser quantisers
//   (platform/vfw/QuantiserControl.h). Key frames come at frame 0, on
//   ICCOMPRESS_KEYFRAME, every key-frame rate frames since the last one, and
//   now and then on the encoder's own decision (scene cuts, at most 600 apart).
// - ICDecompress / ICMODE_DECOMPRESS are not offered (ICOpen returns no
//   handle, ICDecompress returns ICERR_UNSUPPORTED). The compressors report
//   VIDCF_FASTTEMPORALC, so callers need no previous-frame reconstruction.
#include "platform/vfw/WinTypes.h"

namespace vfw {

// ---------------------------------------------------------------- bitmaps

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

// ---------------------------------------------------------------- AVIFile

constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
constexpr UINT OF_CREATE = 0x1000;
// Not a Windows flag: with OF_CREATE, fail when the file exists.
constexpr UINT OF_CREATE_NEW = 0x00010000;

constexpr FOURCC streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr FOURCC streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');
constexpr FOURCC streamtypeMIDI = mmioFOURCC('m', 'i', 'd', 's');
constexpr FOURCC streamtypeTEXT = mmioFOURCC('t', 'x', 't', 's');

// Flags of AVIStreamWrite and of index entries.
constexpr DWORD AVIIF_LIST = 0x00000001;
constexpr DWORD AVIIF_KEYFRAME = 0x00000010;
constexpr DWORD AVIIF_NOTIME = 0x00000100;

struct AVISTREAMINFOA {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;
  DWORD dwRate;  // dwRate / dwScale = samples per second
  DWORD dwStart;
  DWORD dwLength;  // computed by the writer
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;  // computed by the writer
  DWORD dwQuality;
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140);
using AVISTREAMINFO = AVISTREAMINFOA;

struct IAVIFile;    // an AVI file being written
struct IAVIStream;  // one stream of it, owned by the file
using PAVIFILE = IAVIFile*;
using PAVISTREAM = IAVIStream*;

// HRESULT codes.
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT MakeAviErr(int error) { return HRESULT(0x80040000u | uint32_t(0x4000 + error)); }
constexpr HRESULT AVIERR_UNSUPPORTED = MakeAviErr(101);
constexpr HRESULT AVIERR_BADFORMAT = MakeAviErr(102);
constexpr HRESULT AVIERR_MEMORY = MakeAviErr(103);
constexpr HRESULT AVIERR_INTERNAL = MakeAviErr(104);
constexpr HRESULT AVIERR_BADFLAGS = MakeAviErr(105);
constexpr HRESULT AVIERR_BADPARAM = MakeAviErr(106);
constexpr HRESULT AVIERR_BADSIZE = MakeAviErr(107);
constexpr HRESULT AVIERR_BADHANDLE = MakeAviErr(108);
constexpr HRESULT AVIERR_FILEREAD = MakeAviErr(109);
constexpr HRESULT AVIERR_FILEWRITE = MakeAviErr(110);
constexpr HRESULT AVIERR_FILEOPEN = MakeAviErr(111);
constexpr HRESULT AVIERR_COMPRESSOR = MakeAviErr(112);
constexpr HRESULT AVIERR_NOCOMPRESSOR = MakeAviErr(113);
constexpr HRESULT AVIERR_READONLY = MakeAviErr(114);
constexpr HRESULT AVIERR_NODATA = MakeAviErr(115);
constexpr HRESULT AVIERR_BUFFERTOOSMALL = MakeAviErr(116);
constexpr HRESULT AVIERR_CANTCOMPRESS = MakeAviErr(117);
constexpr HRESULT AVIERR_USERABORT = MakeAviErr(198);
constexpr HRESULT AVIERR_ERROR = MakeAviErr(199);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Limits of the writer.
constexpr int AVIFILE_MAX_STREAMS = 4;
constexpr LONG AVIFILE_MAX_FORMAT_SIZE = 4096;

void AVIFileInit();
void AVIFileExit();
// mode must contain OF_CREATE and OF_WRITE (OF_CREATE_NEW optional); handler
// must be null.
HRESULT AVIFileOpen(PAVIFILE* ppfile, const char* path, UINT mode, void* handler);
inline HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* path, UINT mode, void* handler) {
  return AVIFileOpen(ppfile, path, mode, handler);
}
HRESULT AVIFileCreateStream(PAVIFILE pfile, PAVISTREAM* ppavi, AVISTREAMINFOA* psi);
// The stream's format, once, at position 0 (at most AVIFILE_MAX_FORMAT_SIZE).
HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, void* lpFormat, LONG cbFormat);
HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, void* lpBuffer, LONG cbBuffer,
                       DWORD dwFlags, LONG* plSampWritten, LONG* plBytesWritten);
// See the note at the top for the results of both.
ULONG AVIStreamRelease(PAVISTREAM pavi);
ULONG AVIFileRelease(PAVIFILE pfile);

// ---------------------------------------------------------- compressors

struct ICOpaque;
using HIC = ICOpaque*;

constexpr FOURCC ICTYPE_VIDEO = mmioFOURCC('v', 'i', 'd', 'c');
constexpr FOURCC ICTYPE_AUDIO = mmioFOURCC('a', 'u', 'd', 'c');

constexpr UINT ICMODE_COMPRESS = 1;
constexpr UINT ICMODE_DECOMPRESS = 2;
constexpr UINT ICMODE_FASTDECOMPRESS = 3;
constexpr UINT ICMODE_QUERY = 4;
constexpr UINT ICMODE_FASTCOMPRESS = 5;
constexpr UINT ICMODE_DRAW = 8;

// Results of messages and of ICCompress (ICCompress returns them as DWORD).
constexpr LRESULT ICERR_OK = 0;
constexpr LRESULT ICERR_DONTDRAW = 1;
constexpr LRESULT ICERR_NEWPALETTE = 2;
constexpr LRESULT ICERR_GOTOKEYFRAME = 3;
constexpr LRESULT ICERR_STOPDRAWING = 4;
constexpr LRESULT ICERR_UNSUPPORTED = -1;
constexpr LRESULT ICERR_BADFORMAT = -2;
constexpr LRESULT ICERR_MEMORY = -3;
constexpr LRESULT ICERR_INTERNAL = -4;
constexpr LRESULT ICERR_BADFLAGS = -5;
constexpr LRESULT ICERR_BADPARAM = -6;
constexpr LRESULT ICERR_BADSIZE = -7;
constexpr LRESULT ICERR_BADHANDLE = -8;
constexpr LRESULT ICERR_CANTUPDATE = -9;
constexpr LRESULT ICERR_ABORT = -10;
constexpr LRESULT ICERR_ERROR = -100;
constexpr LRESULT ICERR_BADBITDEPTH = -200;
constexpr LRESULT ICERR_BADIMAGESIZE = -201;

// Messages.
constexpr UINT DRV_USER = 0x4000;
constexpr UINT ICM_USER = DRV_USER;
constexpr UINT ICM_RESERVED_LOW = DRV_USER + 0x1000;
constexpr UINT ICM_RESERVED = ICM_RESERVED_LOW;

constexpr UINT ICM_GETSTATE = ICM_RESERVED + 0;    // 0x5000
constexpr UINT ICM_SETSTATE = ICM_RESERVED + 1;    // 0x5001
constexpr UINT ICM_GETINFO = ICM_RESERVED + 2;     // 0x5002
constexpr UINT ICM_CONFIGURE = ICM_RESERVED + 10;
constexpr UINT ICM_ABOUT = ICM_RESERVED + 11;
constexpr UINT ICM_GETDEFAULTQUALITY = ICM_RESERVED + 30;
constexpr UINT ICM_GETQUALITY = ICM_RESERVED + 31;
constexpr UINT ICM_SETQUALITY = ICM_RESERVED + 32;

constexpr UINT ICM_COMPRESS_GET_FORMAT = ICM_USER + 4;    // 0x4004
constexpr UINT ICM_COMPRESS_GET_SIZE = ICM_USER + 5;      // 0x4005
constexpr UINT ICM_COMPRESS_QUERY = ICM_USER + 6;         // 0x4006
constexpr UINT ICM_COMPRESS_BEGIN = ICM_USER + 7;         // 0x4007
constexpr UINT ICM_COMPRESS = ICM_USER + 8;               // 0x4008
constexpr UINT ICM_COMPRESS_END = ICM_USER + 9;           // 0x4009
constexpr UINT ICM_DECOMPRESS_GET_FORMAT = ICM_USER + 10; // 0x400A
constexpr UINT ICM_DECOMPRESS_QUERY = ICM_USER + 11;      // 0x400B
constexpr UINT ICM_DECOMPRESS_BEGIN = ICM_USER + 12;      // 0x400C
constexpr UINT ICM_DECOMPRESS = ICM_USER + 13;            // 0x400D
constexpr UINT ICM_DECOMPRESS_END = ICM_USER + 14;        // 0x400E
constexpr UINT ICM_GETDEFAULTKEYFRAMERATE = ICM_USER + 42;
constexpr UINT ICM_COMPRESS_FRAMES_INFO = ICM_USER + 70;  // 0x4046

// ICINFO.dwFlags
constexpr DWORD VIDCF_QUALITY = 0x0001;
constexpr DWORD VIDCF_CRUNCH = 0x0002;
constexpr DWORD VIDCF_TEMPORAL = 0x0004;
constexpr DWORD VIDCF_COMPRESSFRAMES = 0x0008;
constexpr DWORD VIDCF_DRAW = 0x0010;
constexpr DWORD VIDCF_FASTTEMPORALC = 0x0020;
constexpr DWORD VIDCF_FASTTEMPORALD = 0x0080;

constexpr DWORD ICCOMPRESS_KEYFRAME = 0x00000001;
constexpr DWORD ICDECOMPRESS_HURRYUP = 0x80000000;
constexpr DWORD ICDECOMPRESS_UPDATE = 0x40000000;
constexpr DWORD ICDECOMPRESS_PREROLL = 0x20000000;
constexpr DWORD ICDECOMPRESS_NULLFRAME = 0x10000000;
constexpr DWORD ICDECOMPRESS_NOTKEYFRAME = 0x08000000;

constexpr DWORD ICQUALITY_LOW = 0;
constexpr DWORD ICQUALITY_HIGH = 10000;
constexpr DWORD ICQUALITY_DEFAULT = 0xFFFFFFFF;  // -1

struct ICINFO {
  DWORD dwSize;
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwVersion;
  DWORD dwVersionICM;
  char szName[16];
  char szDescription[128];
  char szDriver[128];
};

// ICM_COMPRESS_FRAMES_INFO: dw1 = ICCOMPRESSFRAMES*, dw2 = its size.
struct ICCOMPRESSFRAMES {
  DWORD dwFlags;
  LPBITMAPINFOHEADER lpbiOutput;
  LPARAM lOutput;
  LPBITMAPINFOHEADER lpbiInput;
  LPARAM lInput;
  LONG lStartFrame;
  LONG lFrameCount;
  LONG lQuality;
  LONG lDataRate;  // bytes per second
  LONG lKeyRate;
  DWORD dwRate;    // dwRate / dwScale = frames per second
  DWORD dwScale;
  DWORD dwOverheadPerFrame;
  DWORD dwReserved2;
  LONG (*GetData)(LPARAM lInput, LONG lFrame, LPVOID lpBits, LONG len);
  LONG (*PutData)(LPARAM lOutput, LONG lFrame, LPVOID lpBits, LONG len);
};

// ICM_COMPRESS: dw1 = ICCOMPRESS*, dw2 = its size.
struct ICCOMPRESS {
  DWORD dwFlags;
  LPBITMAPINFOHEADER lpbiOutput;
  LPVOID lpOutput;
  LPBITMAPINFOHEADER lpbiInput;
  LPVOID lpInput;
  LPDWORD lpckid;
  LPDWORD lpdwFlags;
  LONG lFrameNum;
  DWORD dwFrameSize;
  DWORD dwQuality;
  LPBITMAPINFOHEADER lpbiPrev;
  LPVOID lpPrev;
};

struct ICDECOMPRESS {
  DWORD dwFlags;
  LPBITMAPINFOHEADER lpbiInput;
  LPVOID lpInput;
  LPBITMAPINFOHEADER lpbiOutput;
  LPVOID lpOutput;
  DWORD ckid;
};

// The state record of our MPEG-4 family compressors (ICM_GETSTATE /
// ICM_SETSTATE), little-endian, ICSTATE_SIZE bytes. Offsets:
//   0  u32  record tag 'TVS1' (a record with another tag is refused)
//   4  u32  quality 0..10000 used when ICCompress passes ICQUALITY_DEFAULT
//   8  f64  rate target in kbit/s; 0 = none (a ceiling, see ICCompress)
//   16 u32  reserved
//   20 u32  key-frame rate: a key frame at least every that many frames
//           (0 = only the first frame and those the caller forces)
//   24 u32  reserved
//   28 u32  stored and returned, not used
//   32..99  reserved
//   100 u32 stored and returned, not used
constexpr DWORD ICSTATE_SIZE = 128;

// Windows API.
HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT wMode);
LRESULT ICClose(HIC hic);
LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2);
// Copies min(cb, sizeof(ICINFO)) bytes; returns the number copied (0 on error).
LRESULT ICGetInfo(HIC hic, ICINFO* picinfo, DWORD cb);
// Sets lpbiOutput->biSizeImage to the compressed size and *lpdwFlags to
// AVIIF_KEYFRAME for key frames. lpbiPrev/lpPrev are not needed.
DWORD ICCompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiOutput, void* lpData,
                 LPBITMAPINFOHEADER lpbiInput, void* lpBits, DWORD* lpckid, DWORD* lpdwFlags,
                 LONG lFrameNum, DWORD dwFrameSize, DWORD dwQuality, LPBITMAPINFOHEADER lpbiPrev,
                 void* lpPrev);
DWORD ICDecompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiFormat, void* lpData,
                   LPBITMAPINFOHEADER lpbi, void* lpBits);

// The Windows message macros, as functions.
inline LRESULT ICCompressGetFormat(HIC hic, LPBITMAPINFOHEADER in, LPBITMAPINFOHEADER out) {
  return ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(in), DWORD_PTR(out));
}
inline LRESULT ICCompressGetFormatSize(HIC hic, LPBITMAPINFOHEADER in) {
  return ICCompressGetFormat(hic, in, nullptr);
}
inline LRESULT ICCompressGetSize(HIC hic, LPBITMAPINFOHEADER in, LPBITMAPINFOHEADER out) {
  return ICSendMessage(hic, ICM_COMPRESS_GET_SIZE, DWORD_PTR(in), DWORD_PTR(out));
}
inline LRESULT ICCompressQuery(HIC hic, LPBITMAPINFOHEADER in, LPBITMAPINFOHEADER out) {
  return ICSendMessage(hic, ICM_COMPRESS_QUERY, DWORD_PTR(in), DWORD_PTR(out));
}
inline LRESULT ICCompressBegin(HIC hic, LPBITMAPINFOHEADER in, LPBITMAPINFOHEADER out) {
  return ICSendMessage(hic, ICM_COMPRESS_BEGIN, DWORD_PTR(in), DWORD_PTR(out));
}
inline LRESULT ICCompressEnd(HIC hic) { return ICSendMessage(hic, ICM_COMPRESS_END, 0, 0); }
// Without a buffer: the state size. With one: copies the state, returns ICERR_OK.
inline LRESULT ICGetState(HIC hic, void* pv, DWORD_PTR cb) {
  return ICSendMessage(hic, ICM_GETSTATE, DWORD_PTR(pv), cb);
}
inline LRESULT ICGetStateSize(HIC hic) { return ICGetState(hic, nullptr, 0); }
// Returns the number of bytes used, 0 when the state was refused; a null
// buffer restores the defaults.
inline LRESULT ICSetState(HIC hic, void* pv, DWORD_PTR cb) {
  return ICSendMessage(hic, ICM_SETSTATE, DWORD_PTR(pv), cb);
}

}  // namespace vfw

/*
 * Implements one video compressor handle over libavcodec. Message dispatches the compression
 * messages. Settings arrive through ICM_SETQUALITY, ICM_COMPRESS_FRAMES_INFO and ICM_SETSTATE and
 * persist across sessions. Begin checks the input layout, prepares the picture converter and opens
 * an encoder from those settings. Compress then converts each picture, decides whether it is a key
 * frame, asks QuantiserControl for a quantiser within the frame budget, encodes it and copies the
 * packet out. End frees the encoder; it runs again before each Begin and in the destructor.
 */
#include "platform/vfw/Mpeg4Compressor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/rational.h>
}

namespace vfw {

namespace {

// mpegvideo encoders refuse longer intervals; more key frames than asked are
// allowed, fewer are not.
constexpr int kEncoderKeyInterval = 600;
// MPEG-4 time bases are limited to 16-bit denominators.
constexpr int kMaxTimeBase = 65535;
constexpr DWORD kChunkTypeCompressed = uint32_t('d') | (uint32_t('c') << 8);  // "dc"
constexpr DWORD kDefaultKeyRate = 100;

// snprintf truncates text that is too long for the field and always terminates it with a null
// character.
void CopyName(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

}  // namespace

Mpeg4Compressor::Mpeg4Compressor(const CompressorFamily& family, const AVCodec* codec)
    : family_(family), codec_(codec) {}

Mpeg4Compressor::~Mpeg4Compressor() { End(); }

void Mpeg4Compressor::Info(ICINFO& info) const {
  std::memset(&info, 0, sizeof(info));
  info.dwSize = sizeof(ICINFO);
  info.fccType = ICTYPE_VIDEO;
  info.fccHandler = family_.handler;
  info.dwFlags = kFlags;
  info.dwVersion = 0x00010000;
  info.dwVersionICM = 0x0104;
  CopyName(info.szName, sizeof(info.szName), family_.name);
  CopyName(info.szDescription, sizeof(info.szDescription), family_.description);
  CopyName(info.szDriver, sizeof(info.szDriver), "libavcodec");
}

// For example, 640x480 gives 921600 + 16384 = 937984 bytes. GetFormat and GetSize report this
// bound, and Compress refuses packets that exceed it.
size_t Mpeg4Compressor::MaxCompressedSize(const PictureLayout& layout) {
  // Three bytes per pixel is twice the raw 4:2:0 picture: far above what the
  // encoders make at their finest quantiser.
  return size_t(layout.width) * size_t(layout.height) * 3 + 16384;
}

LRESULT Mpeg4Compressor::Message(UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) {
  auto* bi1 = reinterpret_cast<BITMAPINFOHEADER*>(dw1);
  auto* bi2 = reinterpret_cast<BITMAPINFOHEADER*>(dw2);
  switch (msg) {
    case ICM_GETINFO: {
      if (!dw1) return 0;
      ICINFO info;
      Info(info);
      // Copies at most dw2 bytes of ICINFO and returns how many were copied.
      size_t n = std::min<size_t>(dw2, sizeof(info));
      std::memcpy(reinterpret_cast<void*>(dw1), &info, n);
      return LRESULT(n);
    }
    case ICM_COMPRESS_GET_FORMAT: return GetFormat(bi1, bi2);
    case ICM_COMPRESS_GET_SIZE: return GetSize(bi1);
    case ICM_COMPRESS_QUERY: return Query(bi1, bi2);
    case ICM_COMPRESS_BEGIN: return Begin(bi1, bi2);
    case ICM_COMPRESS:
      if (!dw1) return ICERR_BADPARAM;
      return Compress(*reinterpret_cast<const ICCOMPRESS*>(dw1));
    case ICM_COMPRESS_END: return End();
    case ICM_COMPRESS_FRAMES_INFO: return FramesInfo(reinterpret_cast<const ICCOMPRESSFRAMES*>(dw1));
    case ICM_GETSTATE: return GetState(reinterpret_cast<void*>(dw1), dw2);
    case ICM_SETSTATE: return SetState(reinterpret_cast<const void*>(dw1), dw2);
    case ICM_GETDEFAULTQUALITY:
      if (!dw1) return ICERR_BADPARAM;
      *reinterpret_cast<DWORD*>(dw1) = CompressorSettings::kDefaultQuality;
      return ICERR_OK;
    case ICM_GETQUALITY:
      if (!dw1) return ICERR_BADPARAM;
      *reinterpret_cast<DWORD*>(dw1) = settings_.quality;
      return ICERR_OK;
    case ICM_SETQUALITY:
      // The quality is checked before it is stored, so settings_.quality stays within
      // 0..ICQUALITY_HIGH.
      if (!dw1 || *reinterpret_cast<DWORD*>(dw1) > ICQUALITY_HIGH) return ICERR_BADPARAM;
      settings_.quality = *reinterpret_cast<DWORD*>(dw1);
      return ICERR_OK;
    case ICM_GETDEFAULTKEYFRAMERATE:
      if (!dw1) return ICERR_BADPARAM;
      *reinterpret_cast<DWORD*>(dw1) = kDefaultKeyRate;
      return ICERR_OK;
    default: return ICERR_UNSUPPORTED;
  }
}

// A null output header is accepted, so a caller may query with the input format only. The height
// may be negated, as for a top-down picture.
bool Mpeg4Compressor::OutputMatches(const PictureLayout& in, const BITMAPINFOHEADER* out) const {
  if (!out) return true;
  return out->biSize >= sizeof(BITMAPINFOHEADER) && SameFourCC(out->biCompression, family_.outputFourCC) &&
         out->biWidth == in.width && (out->biHeight == in.height || out->biHeight == -in.height);
}

LRESULT Mpeg4Compressor::GetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) const {
  PictureLayout layout;
  if (!DescribeInput(in, layout)) return ICERR_BADFORMAT;
  // A null output means the caller is asking how many bytes the format header needs.
  if (!out) return sizeof(BITMAPINFOHEADER);
  std::memset(out, 0, sizeof(*out));
  out->biSize = sizeof(BITMAPINFOHEADER);
  out->biWidth = layout.width;
  out->biHeight = layout.height;
  out->biPlanes = 1;
  out->biBitCount = 24;
  out->biCompression = family_.outputFourCC;
  out->biSizeImage = DWORD(MaxCompressedSize(layout));
  return ICERR_OK;
}

LRESULT Mpeg4Compressor::GetSize(const BITMAPINFOHEADER* in) const {
  PictureLayout layout;
  if (!DescribeInput(in, layout)) return ICERR_BADFORMAT;
  return LRESULT(MaxCompressedSize(layout));
}

LRESULT Mpeg4Compressor::Query(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const {
  PictureLayout layout;
  if (!DescribeInput(in, layout) || !OutputMatches(layout, out)) return ICERR_BADFORMAT;
  return ICERR_OK;
}

LRESULT Mpeg4Compressor::Begin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  PictureLayout layout;
  if (!DescribeInput(in, layout) || !OutputMatches(layout, out)) return ICERR_BADFORMAT;
  // A running session is ended first, so a second Begin replaces the encoder instead of leaking
  // it.
  End();
  layout_ = layout;
  // On failure End frees whatever was already allocated, and begun_ stays false.
  if (!converter_.Begin(layout_) || !OpenEncoder()) {
    End();
    return ICERR_MEMORY;
  }
  // Key-frame spacing, timestamps and rate history start over with each session.
  control_.Reset();
  framesSinceKey_ = 0;
  pts_ = 0;
  begun_ = true;
  return ICERR_OK;
}

bool Mpeg4Compressor::OpenEncoder() {
  context_ = avcodec_alloc_context3(codec_);
  packet_ = av_packet_alloc();
  if (!context_ || !packet_) return false;
  // Computes the time base as scale/rate, reduced under the 16-bit limit. For example, rate 50 and
  // scale 2 give 1/25. A zero rate or scale, or a reduction that is not positive, falls back to
  // 1/25.
  int num = 1, den = 25;
  if (settings_.rate > 0 && settings_.scale > 0)
    av_reduce(&num, &den, settings_.scale, settings_.rate, kMaxTimeBase);
  if (num <= 0 || den <= 0) num = 1, den = 25;
  context_->time_base = AVRational{num, den};
  context_->framerate = AVRational{den, num};
  context_->width = layout_.width;
  context_->height = layout_.height;
  context_->pix_fmt = AV_PIX_FMT_YUV420P;
  context_->codec_tag = family_.outputFourCC;
  // Without B-frames and with one thread, each picture sent yields its packet at once, so Compress
  // receives exactly once per picture.
  context_->max_b_frames = 0;
  context_->gop_size = kEncoderKeyInterval;
  context_->thread_count = 1;  // one packet per picture, in order; pictures are small
  // With AV_CODEC_FLAG_QSCALE the encoder uses a fixed quantiser given as lambda. global_quality
  // sets the starting value, and each frame's quality field in Compress overrides it.
  context_->flags |= AV_CODEC_FLAG_QSCALE;
  context_->global_quality = QuantiserControl::FromQuality(settings_.quality) * FF_QP2LAMBDA;
  context_->qmin = QuantiserControl::kMin;
  context_->qmax = QuantiserControl::kMax;
  return avcodec_open2(context_, codec_, nullptr) == 0;
}

// An explicit per-frame size wins, otherwise the data rate is used. For example, dataRate 250000
// at rate 25 and scale 1 gives 10000 bytes. A kbit/s target is converted to bytes with the factor
// 125, so 800 kbit/s gives 4000 bytes per frame, and the smaller of the two limits is used. A
// result of 0 means no budget.
uint64_t Mpeg4Compressor::FrameBudget(DWORD frameSize) const {
  uint64_t budget = 0;
  if (frameSize > 0 && frameSize < 0xFFFFFF)
    budget = frameSize;
  else if (settings_.dataRate > 0)
    budget = uint64_t(settings_.dataRate) * settings_.scale / settings_.rate;
  if (settings_.rateTargetKbps > 0) {
    uint64_t state = uint64_t(settings_.rateTargetKbps * 125.0 * settings_.scale / settings_.rate);
    if (state > 0) budget = budget ? std::min(budget, state) : state;
  }
  return budget;
}

LRESULT Mpeg4Compressor::Compress(const ICCOMPRESS& c) {
  if (!c.lpbiInput || !c.lpInput || !c.lpbiOutput || !c.lpOutput) return ICERR_BADPARAM;
  // A compress call without a prior Begin starts a session from its own headers.
  if (!begun_) {
    LRESULT r = Begin(c.lpbiInput, c.lpbiOutput);
    if (r != ICERR_OK) return r;
  }
  PictureLayout in;
  // Each frame must match the layout the session was begun with, because the converter and encoder
  // were set up for that layout.
  if (!DescribeInput(c.lpbiInput, in) || in.format != layout_.format || in.width != layout_.width ||
      in.height != layout_.height || in.bottomUp != layout_.bottomUp ||
      in.swapChroma != layout_.swapChroma || !OutputMatches(in, c.lpbiOutput))
    return ICERR_BADFORMAT;

  // The first frame is always a key frame. framesSinceKey_ is 1 just after a key frame, so with
  // keyRate 3 the frames go key, delta, delta, key.
  bool key = (c.dwFlags & ICCOMPRESS_KEYFRAME) || pts_ == 0 ||
             (settings_.keyRate > 0 && framesSinceKey_ >= settings_.keyRate);
  // ICQUALITY_DEFAULT picks the stored quality. Other values are clamped to ICQUALITY_HIGH.
  DWORD quality = c.dwQuality == ICQUALITY_DEFAULT ? settings_.quality
                                                   : std::min<DWORD>(c.dwQuality, ICQUALITY_HIGH);
  int quantiser = control_.Choose(quality, key, FrameBudget(c.dwFrameSize));

  AVFrame* frame = converter_.Convert(c.lpInput);
  if (!frame) return ICERR_INTERNAL;
  // AV_PICTURE_TYPE_NONE leaves the picture type to the encoder, which may still emit a key frame
  // at its own interval.
  frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame->quality = quantiser * FF_QP2LAMBDA;
  frame->pts = pts_;
  if (avcodec_send_frame(context_, frame) < 0) return ICERR_INTERNAL;
  // pts_ advances once the encoder has accepted the picture. A pts_ of 0 therefore marks the first
  // picture of the session.
  ++pts_;
  if (avcodec_receive_packet(context_, packet_) < 0) return ICERR_INTERNAL;

  LRESULT result = ICERR_OK;
  size_t size = size_t(packet_->size);
  bool isKey = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
  // An oversized packet is dropped without touching the output, and the quantiser history is left
  // unchanged.
  if (size > MaxCompressedSize(layout_)) {
    result = ICERR_BADSIZE;
  } else {
    std::memcpy(c.lpOutput, packet_->data, size);
    c.lpbiOutput->biSizeImage = DWORD(size);
    if (c.lpdwFlags) *c.lpdwFlags = isKey ? AVIIF_KEYFRAME : 0;
    if (c.lpckid) *c.lpckid = kChunkTypeCompressed;
    // The history is updated from the packet's own key flag, not from the request, because the
    // encoder may add key frames.
    control_.Record(isKey, quantiser, size);
    framesSinceKey_ = isKey ? 1 : framesSinceKey_ + 1;
  }
  // The packet is released on both paths so that the next receive starts from an empty packet.
  av_packet_unref(packet_);
  return result;
}

LRESULT Mpeg4Compressor::End() {
  if (context_) avcodec_free_context(&context_);
  if (packet_) av_packet_free(&packet_);
  converter_.End();
  begun_ = false;
  return ICERR_OK;
}

// Negative fields leave their setting unchanged. The key rate is capped at kMaxKeyRate, and rate
// and scale are changed only as a positive pair. The new values take effect at the next Begin.
LRESULT Mpeg4Compressor::FramesInfo(const ICCOMPRESSFRAMES* f) {
  if (!f) return ICERR_BADPARAM;
  if (f->lQuality >= 0 && f->lQuality <= LONG(ICQUALITY_HIGH)) settings_.quality = DWORD(f->lQuality);
  if (f->lDataRate >= 0) settings_.dataRate = f->lDataRate;
  if (f->lKeyRate >= 0) settings_.keyRate = std::min<DWORD>(DWORD(f->lKeyRate), CompressorSettings::kMaxKeyRate);
  if (f->dwRate > 0 && f->dwScale > 0) {
    settings_.rate = f->dwRate;
    settings_.scale = f->dwScale;
  }
  return ICERR_OK;
}

// A null buffer asks for the size of the state record.
LRESULT Mpeg4Compressor::GetState(void* buffer, DWORD_PTR size) const {
  if (!buffer) return LRESULT(ICSTATE_SIZE);
  if (size < ICSTATE_SIZE) return ICERR_BADSIZE;
  settings_.Serialize(static_cast<uint8_t*>(buffer));
  return ICERR_OK;
}

LRESULT Mpeg4Compressor::SetState(const void* buffer, DWORD_PTR size) {
  // A null record restores the defaults but keeps the frame-info values (data rate, rate, scale),
  // because they describe the stream and not user choices.
  if (!buffer) {
    CompressorSettings defaults;
    defaults.dataRate = settings_.dataRate;
    defaults.rate = settings_.rate;
    defaults.scale = settings_.scale;
    settings_ = defaults;
    return 0;
  }
  if (!settings_.Deserialize(static_cast<const uint8_t*>(buffer), size)) return 0;
  // Returns how many bytes were taken, at most ICSTATE_SIZE. A return of 0 means the record was
  // refused and nothing changed.
  return LRESULT(std::min<DWORD_PTR>(size, ICSTATE_SIZE));
}

}  // namespace vfw

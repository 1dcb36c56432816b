/*
 * Builds a synthetic moving YUV picture, encodes a run of them with the libavcodec encoder chosen
 * by Codec, and measures luma PSNR. EncodeVideo configures a codec context from EncodeOptions and
 * opens it. For each frame index it generates TestPicture, copies the planes into one reused
 * AVFrame (flipping rows or doubling chroma rows when asked), sends the frame and drains the ready
 * packets. A final null frame flushes delayed packets, and the packet count is checked against the
 * requested frame count. The deleter structs let unique_ptr release the libavcodec objects on
 * every early return.
 */
#include "tools/samplegen/VideoEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace samplegen {
namespace {

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Maps each Codec to a libavcodec encoder name; H.264 and H.265 use the external libx264 and
// libx265 wrappers.
const char* EncoderName(Codec codec) {
  switch (codec) {
    case Codec::MPEG4: return "mpeg4";
    case Codec::H264: return "libx264";
    case Codec::H263: return "h263";
    case Codec::MSMPEG4V2: return "msmpeg4v2";
    case Codec::MJPEG: return "mjpeg";
    case Codec::H265: return "libx265";
  }
  return "";
}

}  // namespace

Picture TestPicture(int width, int height, int n) {
  Picture p;
  p.width = width;
  p.height = height;
  // Chroma rounds up, so 353x289 gets 177x145 chroma planes; the buffer holds Y, then U, then V,
  // with no row padding.
  const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
  p.yuv.resize(size_t(width) * height + 2 * size_t(chromaWidth) * chromaHeight);
  uint8_t* y = p.yuv.data();
  uint8_t* u = y + size_t(width) * height;
  uint8_t* v = u + size_t(chromaWidth) * chromaHeight;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) y[size_t(r) * width + c] = uint8_t(16 + ((c + r + n * 2) % 200));
  // A 235 square, width/8 wide but at least 8, moves 4 right and 2 down per frame, wrapping over
  // the free span: 352x288 gives side 44, and frame 10 puts it at (40, 20). max(1, ...) keeps the
  // modulo defined for tiny pictures.
  const int side = std::max(8, width / 8);
  const int sx = (n * 4) % std::max(1, width - side);
  const int sy = (n * 2) % std::max(1, height - side);
  for (int r = sy; r < sy + side && r < height; ++r)
    for (int c = sx; c < sx + side && c < width; ++c) y[size_t(r) * width + c] = 235;
  for (int r = 0; r < chromaHeight; ++r)
    for (int c = 0; c < chromaWidth; ++c) {
      u[size_t(r) * chromaWidth + c] = uint8_t(64 + (c * 128) / std::max(1, width / 2));
      v[size_t(r) * chromaWidth + c] = uint8_t(64 + ((r + n) % 128));
    }
  return p;
}

EncodedVideo EncodeVideo(const EncodeOptions& o) {
  EncodedVideo out;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics would drown test output
  const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(o.codec));
  if (!codec) {
    out.error = std::string("encoder not available: ") + EncoderName(o.codec);
    return out;
  }
  std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
  ctx->width = o.width;
  ctx->height = o.height;
  ctx->time_base = AVRational{1, o.fps};
  ctx->framerate = AVRational{o.fps, 1};
  ctx->gop_size = o.gop;
  ctx->max_b_frames = o.bFrames;
  // One thread and bit-exact code paths, with no encoder version written
  // into the stream: the same options give the same bytes on every run, which
  // the reference tables of the reader tests rely on.
  ctx->thread_count = 1;
  ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  // fullRange picks a J pixel format and JPEG color range; mjpeg422 makes the encoder take 4:2:2
  // although the source stays 4:2:0.
  if (o.codec == Codec::MJPEG) {
    ctx->pix_fmt = o.mjpeg422 ? (o.fullRange ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P)
                              : (o.fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P);
    ctx->color_range = o.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // The MJPEG encoder accepts limited-range input only at the unofficial compliance level.
    if (!o.fullRange) ctx->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  } else {
    // For 352x288 at 25 fps this gives 633600 bit/s.
    ctx->bit_rate = int64_t(o.width) * o.height * o.fps / 4;  // generous: pictures well above 30 dB
  }
  if (o.codec == Codec::H264) {
    av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
    if (o.bFrames == 0) av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    std::string params = "repeat-headers=1:keyint_min=1:scenecut=0:bframes=" + std::to_string(o.bFrames);
    if (o.minSlices > 0) {
      // 352x288 has 22*18 = 396 macroblocks, so minSlices 4 gives slice-max-mbs=99 and at least 4
      // slices.
      const int macroblocks = ((o.width + 15) / 16) * ((o.height + 15) / 16);
      params += ":slice-max-mbs=" + std::to_string(std::max(1, macroblocks / o.minSlices));
    }
    av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
    // A zero bit rate lets crf control quality instead of the rate set above.
    ctx->bit_rate = 0;
    av_opt_set(ctx->priv_data, "crf", "20", 0);
  }
  if (o.codec == Codec::H265) {
    av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
    const std::string params = "log-level=error:repeat-headers=1:scenecut=0:bframes=" + std::to_string(o.bFrames);
    av_opt_set(ctx->priv_data, "x265-params", params.c_str(), 0);
    ctx->bit_rate = 0;
    av_opt_set(ctx->priv_data, "crf", "20", 0);
  }
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    out.error = std::string("cannot open encoder ") + EncoderName(o.codec);
    return out;
  }
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  frame->format = ctx->pix_fmt;
  frame->width = o.width;
  frame->height = o.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    out.error = "no memory for a frame";
    return out;
  }
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  const bool chroma422 = o.codec == Codec::MJPEG && o.mjpeg422;

  // Reads packets until EAGAIN or EOF, which both end a successful drain; bytes are copied before
  // unref so the one AVPacket can be reused.
  auto drain = [&]() -> bool {
    for (;;) {
      int r = avcodec_receive_packet(ctx.get(), packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      out.frames.push_back(EncodedFrame{std::vector<uint8_t>(packet->data, packet->data + packet->size),
                                        (packet->flags & AV_PKT_FLAG_KEY) != 0});
      av_packet_unref(packet.get());
    }
  };

  for (int n = 0; n < o.frames; ++n) {
    Picture src = TestPicture(o.width, o.height, n);
    // The encoder may still reference the previous buffers; on failure the loop stops and the
    // count check at the end reports it.
    if (av_frame_make_writable(frame.get()) < 0) break;
    const int chromaWidth = (o.width + 1) / 2, chromaHeight = (o.height + 1) / 2;
    const uint8_t* planes[3] = {src.yuv.data(), src.yuv.data() + size_t(o.width) * o.height,
                                src.yuv.data() + size_t(o.width) * o.height + size_t(chromaWidth) * chromaHeight};
    for (int r = 0; r < o.height; ++r)
      std::memcpy(frame->data[0] + size_t(o.upsideDown ? o.height - 1 - r : r) * frame->linesize[0],
                  planes[0] + size_t(r) * o.width, size_t(o.width));
    // 4:2:2 needs full-height chroma, so each source chroma row is used twice: rows 0,0,1,1 ...
    // 143,143 for a height of 288.
    const int chromaRows = chroma422 ? o.height : chromaHeight;
    for (int p = 1; p < 3; ++p)
      for (int r = 0; r < chromaRows; ++r)
        std::memcpy(frame->data[p] + size_t(o.upsideDown ? chromaRows - 1 - r : r) * frame->linesize[p],
                    planes[p] + size_t(chroma422 ? r / 2 : r) * chromaWidth, size_t(chromaWidth));
    frame->pts = n;
    frame->pict_type = (n % o.gop == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || !drain()) {
      out.error = "encoding failed";
      return out;
    }
    if (o.keepSources) out.sources.push_back(std::move(src));
  }
  // The null frame starts the flush, releasing frames held back for B-frame reordering.
  avcodec_send_frame(ctx.get(), nullptr);
  drain();
  if (out.frames.size() != size_t(o.frames)) out.error = "encoder returned a different number of packets";
  return out;
}

// MSE over the width*height luma bytes, in decibels against a peak of 255: an MSE of 1 gives
// 10*log10(65025), about 48.1 dB. Equal planes return a fixed 99.
double PsnrY(const uint8_t* a, const uint8_t* b, int width, int height) {
  double sum = 0;
  const size_t n = size_t(width) * height;
  for (size_t i = 0; i < n; ++i) {
    double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

}  // namespace samplegen

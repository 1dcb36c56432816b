#include "player/decoders/FFmpegDecoder.h"

#include <algorithm>
#include <cstdio>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace quorbel {
namespace {

constexpr AVPixelFormat kOutputFormat = AV_PIX_FMT_YUV420P;

// The old full-range ("J") formats are the plain ones with full-range
// samples; the scaler is told the range explicitly instead.
AVPixelFormat WithoutJpegRange(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
  }
}

}  // namespace

FFmpegDecoder::~FFmpegDecoder() { CloseDecoder(); }

int FFmpegDecoder::CodecIdForKind(int32_t codecKind) {
  switch (codecKind) {
    case 0: return AV_CODEC_ID_H263;
    case 1: return AV_CODEC_ID_MSMPEG4V1;
    case 2: return AV_CODEC_ID_MSMPEG4V2;
    case 3: return AV_CODEC_ID_MSMPEG4V3;
    case 7: return AV_CODEC_ID_H264;
    case 8: return AV_CODEC_ID_MJPEG;
    default: return AV_CODEC_ID_MPEG4;
  }
}

// Slice threads only. Frame threads would hold pictures back by one frame
// per thread; with one picture per call the last pictures of a recording
// (and the first after a seek) would be lost or stale. Up to 16 ports decode
// at once, so the process is already parallel across ports; a few slice
// threads help the streams that have several slices per picture.
int FFmpegDecoder::DecoderThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return int(std::clamp(cores, 1u, 4u));
}

bool FFmpegDecoder::OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t*, int32_t) {
  if (codecContext_) CloseDecoder();
  codec_ = avcodec_find_decoder(AVCodecID(CodecIdForKind(codecKind)));
  if (!codec_) {
    std::fputs("codec not found\n", stderr);
    return false;
  }
  codecContext_ = avcodec_alloc_context3(codec_);
  decodedFrame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (codecContext_ && decodedFrame_ && packet_) {
    // The reader's size is a hint; the stream's own size wins.
    if (width > 0 && height > 0) {
      codecContext_->coded_width = width;
      codecContext_->coded_height = height;
    }
    codecContext_->thread_type = FF_THREAD_SLICE;
    codecContext_->thread_count = DecoderThreadCount();
    if (avcodec_open2(codecContext_, codec_, nullptr) == 0) return true;
  }
  avcodec_free_context(&codecContext_);
  av_frame_free(&decodedFrame_);
  av_packet_free(&packet_);
  codec_ = nullptr;
  return false;
}

const uint8_t* FFmpegDecoder::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                                          int32_t& outHeight, int32_t& outLayout) {
  // An empty packet would tell libavcodec that the stream has ended and every
  // later frame would be refused.
  if (!codecContext_ || !frame || size <= 0) return nullptr;
  // A drain left unfinished (a seek that found its picture early) ends here.
  if (draining_) Flush();

  // Not reference-counted: libavcodec copies exactly size bytes into a padded
  // buffer of its own, so nothing past the caller's frame is read.
  packet_->data = const_cast<uint8_t*>(frame);
  packet_->size = size;
  packet_->flags = AV_PKT_FLAG_KEY;

  const uint8_t* picture = nullptr;
  int sent = avcodec_send_packet(codecContext_, packet_);
  if (sent == AVERROR(EAGAIN)) {
    // A picture of an earlier frame is still waiting: it is this call's
    // picture, and the new frame goes in behind it.
    picture = ReceivePicture(outSize, outWidth, outHeight, outLayout);
    sent = avcodec_send_packet(codecContext_, packet_);
  }
  packet_->data = nullptr;
  packet_->size = 0;
  if (picture) return picture;
  return ReceivePicture(outSize, outWidth, outHeight, outLayout);
}

const uint8_t* FFmpegDecoder::ReceivePicture(int32_t& outSize, int32_t& outWidth, int32_t& outHeight,
                                             int32_t& outLayout) {
  if (avcodec_receive_frame(codecContext_, decodedFrame_) != 0) return nullptr;
  const int width = decodedFrame_->width;
  const int height = decodedFrame_->height;
  bool fullRange = decodedFrame_->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat format = WithoutJpegRange(AVPixelFormat(decodedFrame_->format), fullRange);
  const bool converted = PrepareOutput(width, height, format, fullRange) &&
                         sws_scale(scaler_, decodedFrame_->data, decodedFrame_->linesize, 0, height, outputPlanes_,
                                   outputStrides_) == height;
  av_frame_unref(decodedFrame_);
  if (!converted) return nullptr;
  // Chroma planes of odd sizes round up: (w+1)/2 x (h+1)/2, all counted.
  outSize = outputSize_;
  outWidth = width;
  outHeight = height;
  outLayout = kLayoutYUV420;
  return outputBuffer_;
}

int32_t FFmpegDecoder::ReorderDepth() const { return codecContext_ ? codecContext_->has_b_frames : 0; }

const uint8_t* FFmpegDecoder::DrainPicture(int32_t& outSize, int32_t& outWidth, int32_t& outHeight,
                                           int32_t& outLayout) {
  if (!codecContext_) return nullptr;
  if (!draining_) {
    if (avcodec_send_packet(codecContext_, nullptr) == AVERROR(EAGAIN)) {
      // A waiting picture comes first; the end is signalled at the next call.
      if (const uint8_t* picture = ReceivePicture(outSize, outWidth, outHeight, outLayout)) return picture;
      avcodec_send_packet(codecContext_, nullptr);
    }
    draining_ = true;
  }
  if (const uint8_t* picture = ReceivePicture(outSize, outWidth, outHeight, outLayout)) return picture;
  Flush();  // drained: ready for frames again
  return nullptr;
}

void FFmpegDecoder::Flush() {
  if (codecContext_) avcodec_flush_buffers(codecContext_);
  draining_ = false;
}

bool FFmpegDecoder::PrepareOutput(int width, int height, int format, bool fullRange) {
  if (scaler_ && width == sourceWidth_ && height == sourceHeight_ && format == sourceFormat_ &&
      fullRange == sourceFullRange_)
    return true;
  ReleaseOutput();
  if (width <= 0 || height <= 0 || format < 0 || av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0)
    return false;

  // Range is set before the context is initialised so that the conversion
  // chosen for it honours a full-range source.
  scaler_ = sws_alloc_context();
  if (!scaler_) return false;
  av_opt_set_int(scaler_, "srcw", width, 0);
  av_opt_set_int(scaler_, "srch", height, 0);
  av_opt_set_int(scaler_, "src_format", format, 0);
  av_opt_set_int(scaler_, "src_range", fullRange ? 1 : 0, 0);
  av_opt_set_int(scaler_, "dstw", width, 0);
  av_opt_set_int(scaler_, "dsth", height, 0);
  av_opt_set_int(scaler_, "dst_format", kOutputFormat, 0);
  av_opt_set_int(scaler_, "dst_range", 0, 0);
  av_opt_set_int(scaler_, "sws_flags", SWS_BICUBIC, 0);
  if (sws_init_context(scaler_, nullptr, nullptr) < 0) {
    ReleaseOutput();
    return false;
  }

  const int bytes = av_image_get_buffer_size(kOutputFormat, width, height, 1);
  if (bytes <= 0) {
    ReleaseOutput();
    return false;
  }
  outputBuffer_ = static_cast<uint8_t*>(av_malloc(size_t(bytes)));
  if (!outputBuffer_ || av_image_fill_arrays(outputPlanes_, outputStrides_, outputBuffer_, kOutputFormat, width,
                                             height, 1) < 0) {
    ReleaseOutput();
    return false;
  }
  outputSize_ = bytes;
  sourceWidth_ = width;
  sourceHeight_ = height;
  sourceFormat_ = format;
  sourceFullRange_ = fullRange;
  return true;
}

void FFmpegDecoder::ReleaseOutput() {
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_freep(&outputBuffer_);
  std::fill(std::begin(outputPlanes_), std::end(outputPlanes_), nullptr);
  std::fill(std::begin(outputStrides_), std::end(outputStrides_), 0);
  outputSize_ = 0;
  sourceWidth_ = sourceHeight_ = 0;
  sourceFormat_ = -1;
  sourceFullRange_ = false;
}

int32_t FFmpegDecoder::CloseDecoder() {
  if (codecContext_) {
    // Drain the codec; pictures it still held are dropped.
    if (avcodec_send_packet(codecContext_, nullptr) == 0)
      while (avcodec_receive_frame(codecContext_, decodedFrame_) == 0) av_frame_unref(decodedFrame_);
  }
  draining_ = false;
  ReleaseOutput();
  avcodec_free_context(&codecContext_);
  av_frame_free(&decodedFrame_);
  av_packet_free(&packet_);
  codec_ = nullptr;
  return 0;
}

}  // namespace quorbel

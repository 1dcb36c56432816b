#pragma once
// Inside the recording writer: what one layout contributes (file header, frame
// headers, skipped records, junk), and the byte output. Standard containers
// are written whole by a library muxer instead.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "player/readers/CodecKind.h"
#include "tools/samplegen/RecordingWriter.h"

namespace samplegen::layout {

using Bytes = std::vector<uint8_t>;

// One frame as it is written.
struct PlannedFrame {
  const EncodedFrame* encoded = nullptr;
  bool key = false;
  uint32_t time = 0;    // own clock
  int sourceIndex = 0;
  int number = 0;       // 0-based over every frame written
  bool leading = false; // a delta frame before the first key frame
  bool last = false;
};

// Sequential file output that counts its offset.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) {}
  uint64_t Offset() const { return offset_; }
  void Put(const uint8_t* data, size_t length);
  void Put(const Bytes& data) { Put(data.data(), data.size()); }
  void Zeros(size_t length);
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_;
  uint64_t offset_ = 0;
  bool failed_ = false;
};

class Layout {
 public:
  virtual ~Layout() = default;
  // Called once with the recording's options before anything else is asked
  // of the layout: layouts with variants (codec and such) pick theirs.
  virtual void Choose(const RecordingOptions&) {}
  virtual bool OwnClock() const = 0;
  // Step of the reader's synthetic clock per indexed frame.
  virtual uint32_t SyntheticClockStepMs() const { return 40; }
  // The layout stores a recording date per frame (WrittenFrame::recordedAt).
  virtual bool Dated() const { return false; }
  // The fewest frames of a recording that its probe recognises.
  virtual int FewestFrames() const { return 1; }
  virtual int32_t CodecKind() const { return quorbel::kCodecMpeg4Xvid; }
  // The encoder that makes the layout's video.
  virtual Codec EncoderCodec() const;
  // The picture size the reader reports for a recording written with o.
  virtual void ReportedSize(const RecordingOptions& o, int32_t& width, int32_t& height) const {
    width = o.width;
    height = o.height;
  }
  // Layouts whose video needs more than the codec (slices, picture
  // orientation) set it here, just before the video is encoded.
  virtual void TuneEncoder(const RecordingOptions&, EncodeOptions&) {}
  // Options this layout cannot carry: an error text, else empty.
  virtual std::string Check(const RecordingOptions& o) const;
  // Largest frame the layout's size field can describe.
  virtual uint64_t MaxFrameSize() const { return 0xFFFFFFFFu; }

  virtual void FileHeader(Output& out, const RecordingOptions& o, const PlannedFrame& first) = 0;
  // The bytes the decoder receives for this frame.
  virtual Bytes Payload(const PlannedFrame& f) const { return f.encoded->data; }
  // Everything written between the previous record and the frame's bytes.
  virtual Bytes FrameHeader(const RecordingOptions& o, const PlannedFrame& f, uint32_t payloadSize) = 0;
  // Damage to a frame's header: where the header starts, counted back from
  // the frame's offset, and how many bytes it has. Default: the frame header
  // written right before the frame's bytes.
  virtual uint64_t HeaderBeforeFrame(const RecordingOptions& o) { return FrameHeader(o, PlannedFrame{}, 0).size(); }
  virtual uint64_t HeaderLength(const RecordingOptions& o) { return HeaderBeforeFrame(o); }
  // Written after the frame's bytes (never after the last frame).
  virtual Bytes FrameTrailer(const PlannedFrame&) { return {}; }
  // Records the reader steps over, written before frame f.
  virtual void Filler(Output&, const RecordingOptions&, const PlannedFrame&) {}
  // Junk the reader passes over while looking for its marker.
  virtual void Garbage(Output&) {}
  virtual bool HasGarbage() const { return false; }

  // Layouts written whole by a library muxer (standard containers): writes
  // the planned frames to path and fills r.index, r.fileSize or r.error;
  // returns true. False: the file is written record by record through the
  // hooks above.
  virtual bool WriteWholeFile(const RecordingOptions&, const std::vector<PlannedFrame>&, const std::string&,
                              WrittenRecording&) {
    return false;
  }
};

// The layout of formatId from whichever family writes it, or null.
std::unique_ptr<Layout> NewLayout(int formatId);
// One per layout family.
std::unique_ptr<Layout> NewFixedHeaderLayout(int formatId);
std::unique_ptr<Layout> NewClockChunkLayout(int formatId);
std::unique_ptr<Layout> NewSingleLayoutLayout(int formatId);
std::unique_ptr<Layout> NewPacketChainLayout(int formatId);
std::unique_ptr<Layout> NewDatedLayout(int formatId);
std::unique_ptr<Layout> NewMultiLayoutLayout(int formatId);
std::unique_ptr<Layout> NewContainerLayout(int formatId);
std::unique_ptr<Layout> NewMakerDecoderLayout(int formatId);
std::unique_ptr<Layout> NewAsfLayout(int formatId);

// Recording time of frame f: seconds since 1970 (UTC).
inline int64_t RecordedAt(const RecordingOptions& o, const PlannedFrame& f) {
  return o.startDate + int64_t(f.number) * o.frameIntervalMs / 1000;
}

}  // namespace samplegen::layout

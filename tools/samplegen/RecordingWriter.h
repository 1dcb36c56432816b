#pragma once
// Sample recordings in the layouts the library has readers for, around real
// encoded video, with the skipped records the layouts allow and optional
// damage. The result lists the frame
// index a correct reader builds from the file.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/samplegen/IndexTable.h"
#include "tools/samplegen/VideoEncoder.h"

namespace samplegen {

struct RecordingOptions {
  int formatId = 1;
  int frames = 25;   // frames of the recording proper (after any leading delta frames)
  int width = 352;
  int height = 288;
  int gop = 12;      // key frame every gop frames
  // B-frames between reference frames. Frames are stored in decode order:
  // sourceIndex then counts encoded frames, while sources stay in display order.
  int bFrames = 0;
  // Encode only this many frames and repeat them (rounded up to whole GOPs);
  // 0 encodes every frame. For large files.
  int uniqueFrames = 0;
  // Own-clock layouts (1, 3, 5, 6, 11, 13, 15, 19): time of the first frame
  // written and the step between frames.
  uint32_t startTimeMs = 1000;
  uint32_t frameIntervalMs = 40;

  // Layout choices.
  bool filler = true;          // records the reader steps over: FormatId 7 audio packets (stream 1),
                               // FormatId 6 kind-3 marker records, other kinds elsewhere, trailing
                               // extra data in FormatId 19; never after the last frame
  bool longVariant = false;    // FormatId 15: 8-byte header extension in every packet
  bool headerless = false;     // FormatId 15: no "HVXI" file header, packets from offset 0
  bool defaultPacketOffset = false;  // FormatId 16: offset field 0, first packet at 416
  uint32_t leadingPadding = 0; // FormatId 4: gap after the file header; FormatId 18: bytes before
                               // the first frame (multiple of 4)

  // Damage.
  int leadingDeltaFrames = 0;       // delta frames written before the first key frame
  uint32_t truncateLastFrameBy = 0; // bytes cut from the end of the last frame (at most its size)
  bool garbage = false;             // FormatIds 7 and 16: junk between packets

  // FormatId 52 (ASF).
  bool asfH264 = false;         // H.264 video with the code "KDH4" instead of MPEG-4 with "M4S2"
  int asfAudioStreams = 0;      // audio streams before the video stream, a packet each before every frame
  uint32_t asfPacketSize = 0;   // data packet size; 0 keeps the muxer's 3200

  bool keepSources = false;  // fill WrittenRecording::sources
};

// One frame as a correct reader indexes it.
struct WrittenFrame {
  uint64_t offset = 0;
  uint32_t size = 0;
  uint32_t time = 0;          // own clock, or 0, 40, 80 ... per indexed frame
  bool key = false;
  uint32_t adler32 = 0;       // of the size bytes at offset
  int sourceIndex = 0;        // picture the frame was encoded from (TestPicture n / sources[n])
};

struct WrittenRecording {
  std::vector<WrittenFrame> index;  // the expected frame index, in file order
  uint64_t fileSize = 0;
  int32_t codecKind = 0;            // quorbel::kCodecMpeg4Xvid or kCodecH264
  int32_t width = 0;                // the picture size the reader reports (0: from the stream)
  int32_t height = 0;
  bool ownClock = false;
  std::vector<Picture> sources;     // with keepSources
  std::string error;                // set when nothing usable was written
  bool ok() const { return error.empty(); }
};

// The FormatIds with a reader in the library's probe table for which the
// writer has a layout, in probe-table order.
const std::vector<int>& WrittenFormats();
// Those of them that are fixed-header layouts.
const std::vector<int>& FixedHeaderFormats();
bool HasOwnClock(int formatId);

// Writes the recording to path. On failure the file is removed and error is
// set.
WrittenRecording WriteRecording(const RecordingOptions& options, const std::string& path);

}  // namespace samplegen

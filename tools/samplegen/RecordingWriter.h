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

// FormatId 36: the video of an AVI file and the code its headers give it.
enum class AviCodec {
  kMpeg4,  // MPEG-4 Part 2 as the muxer tags it ("FMP4")
  kXvid,   // MPEG-4 Part 2 tagged "XVID"
  kH264,   // H.264 tagged "H264"
  kGavc,   // H.264 tagged "GAVC": frames wrapped in marker, mask and trailer, pictures stored bottom-up
};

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

  // Packet chains and frame tables.
  bool alignedFrames = false;  // FormatId 17: records padded to 32 bytes, zero fills up to 64 KiB boundaries

  // Dated layouts (FormatIds 10, 12, 30, 40, 56): recording time of the
  // first frame in seconds since 1970 (UTC); frame n is recorded
  // n x frameIntervalMs later.
  int64_t startDate = 1773532790;  // 2026-03-14 23:59:50 UTC
  bool h264Subtype = false;        // FormatId 10: "264D" (H.264) instead of "MP4" (MPEG-4)

  // Multi-layout and packetised layouts (FormatIds 2, 21, 24, 27, 45, 53).
  // frameHeaderLayout: FormatId 2's frame-header layout, 0x10 (default), 0x20,
  // 0x30 and 0x40 (these three dated), 0x80 or 0x90; FormatId 53's headers,
  // 0x10 (64 bytes, a maker's decoder), 0x20 (44 bytes, default) or 0x30 (16).
  int frameHeaderLayout = 0;
  bool programFile = false;  // FormatId 2: the recording in the "video" section of a program file
  bool h264 = false;         // FormatIds 21 and 27: H.264 instead of MPEG-4

  // Layouts read by makers' decoder libraries.
  bool dycHikHeader = false;       // FormatId 20: "4HKH" header (DycHik decoder, two empty filler
                                   // entries after each delta frame) instead of "HBGKBMWH"
  bool makerFrameHeaders = false;  // FormatId 25: short variant, 12-byte maker frame headers
                                   // (HH5KDecoder; 352 x 288 or 704 x 576 only)

  // Damage.
  int leadingDeltaFrames = 0;       // delta frames written before the first key frame
  uint32_t truncateLastFrameBy = 0; // bytes cut from the end of the last frame (at most its size)
  bool garbage = false;             // FormatIds 7 and 16: junk between packets

  // Chunk layouts with recorder clocks (FormatIds 22, 29, 41, 44, 55). The
  // recorder clock of frame n (0-based over every frame written, leading
  // delta frames included), in microseconds: clockUs[n] where the list has
  // it, else (startTimeMs + n * frameIntervalMs) * 1000.
  // FormatId 41 stores it in 100 ns units, FormatId 44 as 32-bit milliseconds.
  std::vector<uint64_t> clockUs;
  int recorderName = 0;           // FormatId 22: 0 "MDVR96NT_2_R", 1 "DVRLOW8204_2", 2 "MDVRX11_2_RM" (704 wide)
  uint16_t videoChunkFiller = 0;  // FormatId 22: bytes between a video chunk's header and its frame
  int zeroRecordAt = -1;          // FormatId 41: frame n's record has offset 0, ending the table there
  int recordPastEndAt = -1;       // FormatId 41: frame n's record points past the end of the file

  // Further single-layout formats.
  std::string format28Tag = "264D";  // FormatId 28: "264D", "AVDE", "JUFE", or "FC" / "FD" for a file
                                     // that begins with its first record ("FD": a delta frame)
  bool format31XvidTag = false;      // FormatId 31: "XVID" in the header, whole payloads on a 40 ms clock
  bool format38CodecTag = true;      // FormatId 38: "H264" after every video chunk id

  // FormatId 52 (ASF).
  bool asfH264 = false;         // H.264 video with the code "KDH4" instead of MPEG-4 with "M4S2"
  int asfAudioStreams = 0;      // audio streams before the video stream, a packet each before every frame
  uint32_t asfPacketSize = 0;   // data packet size; 0 keeps the muxer's 3200

  // Standard containers (FormatIds 36, 37, 48, 54). FormatId 48 takes filler
  // as an audio-only pack before some frames.
  AviCodec aviCodec = AviCodec::kMpeg4;  // FormatId 36: the video and its code
  bool aviHandlerZero = false;           // FormatId 36: handler code 0 (the format's compression code decides)
  uint32_t aviRate = 25, aviScale = 1;   // FormatId 36: frames per second as rate / scale

  bool keepSources = false;  // fill WrittenRecording::sources
};

// One frame as a correct reader indexes it.
struct WrittenFrame {
  uint64_t offset = 0;
  uint32_t size = 0;
  uint32_t time = 0;          // own clock, or 0, 40, 80 ... per indexed frame
  bool key = false;
  uint32_t adler32 = 0;       // of the bytes a read returns
  uint32_t readSize = 0;      // bytes a read returns where the reader strips headers from them; 0: size
  int sourceIndex = 0;        // picture the frame was encoded from (TestPicture n / sources[n])
  int64_t recordedAt = 0;     // dated layouts: the recording time stored, seconds since 1970 (UTC)
};

struct WrittenRecording {
  std::vector<WrittenFrame> index;  // the expected frame index, in file order
  uint64_t fileSize = 0;
  int32_t codecKind = 0;            // quorbel::kCodecMpeg4Xvid or kCodecH264
  int32_t width = 0;                // the picture size the reader reports (0: from the stream)
  int32_t height = 0;
  bool ownClock = false;
  bool dated = false;               // frames carry recordedAt (the reader draws it over the picture)
  std::vector<Picture> sources;     // with keepSources
  std::string error;                // set when nothing usable was written
  bool ok() const { return error.empty(); }
};

// FormatId 2's dated layouts: the date each frame carries, a fixed moment
// plus the frame's time in whole seconds.
struct FrameDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
FrameDate Format2FrameDate(uint32_t timeMs);

// The FormatIds with a reader in the library's probe table for which the
// writer has a layout, in probe-table order.
const std::vector<int>& WrittenFormats();
// Those of them that are fixed-header layouts.
const std::vector<int>& FixedHeaderFormats();
bool HasOwnClock(int formatId);
// The fewest frames a recording of formatId needs for its probe to know it.
int FewestFrames(int formatId);

// Writes the recording to path. On failure the file is removed and error is
// set.
WrittenRecording WriteRecording(const RecordingOptions& options, const std::string& path);

}  // namespace samplegen

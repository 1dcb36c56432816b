#pragma once
// HS recordings (kind HS, variants OH and TH): packets that together hold an
// MPEG program stream (video, and a tone as MPEG audio layer II at 16000 Hz)
// or an H.264, H.265 or MPEG-4 elementary stream, in the two container layouts the
// converter's PlayCtrl stream back end indexes:
// - OH: a 48-byte file header, the 40-byte stream header, the packets, then
//   a table of 24-byte entries (type, size, offset);
// - TH: a 40-byte file header, then 48-byte packet records, each with its
//   data in sub-blocks of a 20-byte sub-header and at most 8 KiB.
// A key picture makes an `I` packet; the pictures after it go three to a `B`
// packet (a `P` packet takes one or two left over), so the frame total the
// index counts is the number of pictures.
#include <string>

#include "tools/samplegen/MakerRecordings.h"

namespace samplegen {

enum class HsLayout { OH, TH };

struct HsRecordingOptions {
  HsLayout layout = HsLayout::OH;
  Codec codec = Codec::H264;  // H264, H265 or MPEG4
  int frames = 25;            // 25 per second
  int width = 352;
  int height = 288;
  int gop = 13;
  bool sound = false;            // `A` packets with the tone (program stream only)
  bool embeddedHeaders = false;  // the stream header again before every key packet
  bool elementary = false;       // an elementary stream instead of a program stream
  bool keepSources = false;
};

MakerRecording WriteHsRecording(const HsRecordingOptions& options, const std::string& path);

}  // namespace samplegen

/*
 * Gives each format id a short readable description for messages. A constant table of id and text
 * pairs is searched in order, and any id not listed gets a fixed text.
 */
#include "player/readers/FormatNames.h"

namespace quorbel {
namespace {

struct NamedFormat {
  int32_t formatId;
  // Points to a string literal with static storage, so FormatName can hand it out directly.
  const char* name;
};

// clang-format off
constexpr NamedFormat kFormatNames[] = {
    {1, "time-stamped frames after a start-time header"},
    {2, "MPEG-4 behind a 28-byte header, also inside a program file"},
    {3, "big-endian \"NDPT\" frames"},
    {4, "\"RT4\" frames"},
    {5, "0xCAD3B6A6 frames"},
    {6, "\"HZQZ\" frames with marker records"},
    {7, "\"BVT2\" packets of several streams"},
    {8, "frame table with 6 at offset 4"},
    {9, "\"IVGT\" frame table"},
    {10, "\"DALI\" frames with dates"},
    {11, "00 00 01 C6 header, frame headers with odd-offset fields"},
    {12, "\"BLUESKY\" frames with dates"},
    {13, "0x189 frames with 16-bit lengths"},
    {14, "00 00 01 C6 header, 00 00 01 C7 packets"},
    {15, "\"HVXI\" or headerless 00 00 01 89 packets, short or long"},
    {16, "0x55AAAA55 packets with big-endian sizes"},
    {17, "makers' 12-byte frame headers within the first MiB"},
    {18, "\"mpxh\" with frames found by \"nwjkNWJK\""},
    {19, "\"F0HG\" H.264 packets"},
    {20, "\"TCFF\" for a maker's decoder"},
    {21, "GUID header with H264 or XVID"},
    {22, "\"MDVR\" chunks with recorder clocks"},
    {23, "\"Genetec Omnicast Archive\""},
    {24, "MPEG transport stream with H.264"},
    {25, "\"HHDV\" frames"},
    {26, "chain of 28-byte packet headers"},
    {27, "\"iVS8000@huawei-3com\""},
    {28, "\"264D\", \"AVDE\", \"JUFE\" or 00 00 01 FC/FD frames"},
    {29, "\"FHDR\" chunks with recorder clocks"},
    {30, "chain of 96-byte packet headers with dates"},
    {31, "\"UNIONSOFT\""},
    {32, "chain of 12-byte packet headers"},
    {34, "\"HikDec\" chunks"},
    {35, "\"XFHK\" with \"4HKH\""},
    {36, "RIFF AVI"},
    {37, "MPEG program stream with MPEG-4"},
    {38, "0x12345678 header with \"00dc\" chunks"},
    {39, "0x10000 offset table"},
    {40, "\"00db\" Motion JPEG chunks with dates"},
    {41, "0xFFAAFFBB Motion JPEG chunks"},
    {43, "\"KAERH.264\""},
    {44, "\"DVR\" chunks with recorder clocks"},
    {45, "\"6x4Orx4O\""},
    {46, "\"LAUNCHDIGITAL\" H.264"},
    {47, "\"LVFF\" video stream"},
    {48, "MPEG program stream with H.264"},
    {49, "0xA0A46801 chain of 24-byte headers"},
    {50, "00 00 01 68 chain of 32-byte headers"},
    {51, "00 00 01 0E or 0B at 123"},
    {52, "ASF"},
    {53, "0x19730614 frames"},
    {54, "raw H.264 elementary stream"},
    {55, "\">>>>\" 60-byte headers with recorder clocks"},
    {56, "FF FF chunks 0xE00001B3 with dates"},
    {kFallbackFormatId, "0x8765FEDC fallback"},
};
// clang-format on

}  // namespace

// Linear search that returns the first matching entry. The result must not be freed.
const char* FormatName(int32_t formatId) {
  for (const NamedFormat& f : kFormatNames)
    if (f.formatId == formatId) return f.name;
  // Used for every id absent from the table, including the gaps in its numbering.
  return "unknown format";
}

}  // namespace quorbel

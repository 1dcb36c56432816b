#include "player/readers/ProbeOrder.h"

#include <array>

#include "player/readers/AsfFormat.h"
#include "player/readers/ClockChunkFormats.h"
#include "player/readers/ContainerFormats.h"
#include "player/readers/DatedFormats.h"
#include "player/readers/DebugText.h"
#include "player/readers/FixedHeaderFormats.h"
#include "player/readers/MakerDecoderFormats.h"
#include "player/readers/MultiLayoutFormats.h"
#include "player/readers/PacketChainFormats.h"
#include "player/readers/SingleLayoutFormats.h"

namespace quorbel {

namespace {

constexpr bool kOpenOnly = true;

// The fixed order, by FormatId. It is part of the contract: a recording gets
// the same FormatId wherever it is probed, so rows never move; a family that
// gains its readers fills in their factories. Where two signatures can both
// hold, the earlier row wins; the comments name the overlaps we know.
// clang-format off
constexpr std::array kProbeTable = {
    // 1 has no magic (plausible sizes and a repeated time only), yet comes
    // first: files of 13 whose fields also satisfy it are read as 1.
    FormatRow{1, "time-stamped frames after a start-time header", &ProbeFormat1, &NewFormat1Reader, false},
    FormatRow{2, "MPEG-4 behind a 28-byte header, also inside a program file", &ProbeFormat2, &NewFormat2Reader, false},
    FormatRow{3, "big-endian \"NDPT\" frames", &ProbeFormat3, &NewFormat3Reader, false},
    FormatRow{4, "\"RT4\" frames", &ProbeFormat4, &NewFormat4Reader, false},
    FormatRow{5, "0xCAD3B6A6 frames", &ProbeFormat5, &NewFormat5Reader, false},
    FormatRow{6, "\"HZQZ\" frames with marker records", &ProbeFormat6, &NewFormat6Reader, false},
    FormatRow{7, "\"BVT2\" packets of several streams", &ProbeFormat7, &NewFormat7Reader, false},
    FormatRow{8, "frame table with 6 at offset 4", &ProbeFormat8, &NewFormat8Reader, false},
    FormatRow{9, "\"IVGT\" frame table", &ProbeFormat9, &NewFormat9Reader, false},
    FormatRow{10, "\"DALI\" frames with dates", &ProbeFormat10, &NewFormat10Reader, false},
    // 11 and 14 both start 00 00 01 C6; 14's first packet fails 11's size
    // test, so the order between them does not matter for real files.
    FormatRow{11, "00 00 01 C6 header, frame headers with odd-offset fields", &ProbeFormat11, &NewFormat11Reader, false},
    FormatRow{12, "\"BLUESKY\" frames with dates", &ProbeFormat12, &NewFormat12Reader, false},
    FormatRow{13, "0x189 frames with 16-bit lengths", &ProbeFormat13, &NewFormat13Reader, false},
    FormatRow{14, "00 00 01 C6 header, 00 00 01 C7 packets", &ProbeFormat14, &NewFormat14Reader, false},
    FormatRow{15, "\"HVXI\" or headerless 00 00 01 89 packets, short or long", &ProbeFormat15, &NewFormat15Reader, false},
    FormatRow{16, "0x55AAAA55 packets with big-endian sizes", &ProbeFormat16, &NewFormat16Reader, false},
    // 17 scans the first 1 MiB for makers' frame headers and so takes
    // MPEG-4 files of 25 and 51 before their own rows are reached.
    FormatRow{17, "makers' 12-byte frame headers within the first MiB", &ProbeFormat17, &NewFormat17Reader, false},
    FormatRow{18, "\"mpxh\" with frames found by \"nwjkNWJK\"", &ProbeFormat18, &NewFormat18Reader, false},
    FormatRow{19, "\"F0HG\" H.264 packets", &ProbeFormat19, &NewFormat19Reader, false},
    FormatRow{20, "\"TCFF\" for a maker's decoder", &ProbeFormat20, &NewFormat20Reader, false},
    FormatRow{21, "GUID header with H264 or XVID", &ProbeFormat21, &NewFormat21Reader, false},
    FormatRow{22, "\"MDVR\" chunks with recorder clocks", &ProbeFormat22, &NewFormat22Reader, false},
    // 23 only when opening (the Probe export never knows it); its signature
    // begins with 'G', the transport stream sync byte, so it sits before 24.
    FormatRow{23, "\"Genetec Omnicast Archive\"", &ProbeFormat23, &NewFormat23Reader, kOpenOnly},
    FormatRow{24, "MPEG transport stream with H.264", &ProbeFormat24, &NewFormat24Reader, false},
    FormatRow{25, "\"HHDV\" frames", &ProbeFormat25, &NewFormat25Reader, false},
    FormatRow{26, "chain of 28-byte packet headers", &ProbeFormat26, &NewFormat26Reader, false},
    FormatRow{27, "\"iVS8000@huawei-3com\"", &ProbeFormat27, &NewFormat27Reader, false},
    FormatRow{28, "\"264D\", \"AVDE\", \"JUFE\" or 00 00 01 FC/FD frames", &ProbeFormat28, &NewFormat28Reader, false},
    FormatRow{29, "\"FHDR\" chunks with recorder clocks", &ProbeFormat29, &NewFormat29Reader, false},
    FormatRow{30, "chain of 96-byte packet headers with dates", &ProbeFormat30, &NewFormat30Reader, false},
    FormatRow{31, "\"UNIONSOFT\"", &ProbeFormat31, &NewFormat31Reader, false},
    FormatRow{32, "chain of 12-byte packet headers", &ProbeFormat32, &NewFormat32Reader, false},
    FormatRow{34, "\"HikDec\" chunks", &ProbeFormat34, &NewFormat34Reader, false},
    FormatRow{35, "\"XFHK\" with \"4HKH\"", &ProbeFormat35, &NewFormat35Reader, false},
    FormatRow{36, "RIFF AVI", &ProbeFormat36, &NewFormat36Reader, false},
    // 37 and 48 are both program streams, told apart by their video (MPEG-4
    // for 37, H.264 for 48), so each keeps its own files.
    FormatRow{37, "MPEG program stream with MPEG-4", &ProbeFormat37, &NewFormat37Reader, false},
    FormatRow{38, "0x12345678 header with \"00dc\" chunks", &ProbeFormat38, &NewFormat38Reader, false},
    FormatRow{39, "0x10000 offset table", &ProbeFormat39, &NewFormat39Reader, false},
    FormatRow{40, "\"00db\" Motion JPEG chunks with dates", &ProbeFormat40, &NewFormat40Reader, false},
    FormatRow{41, "0xFFAAFFBB Motion JPEG chunks", &ProbeFormat41, &NewFormat41Reader, false},
    FormatRow{43, "\"KAERH.264\"", &ProbeFormat43, &NewFormat43Reader, false},
    FormatRow{44, "\"DVR\" chunks with recorder clocks", &ProbeFormat44, &NewFormat44Reader, false},
    FormatRow{45, "\"6x4Orx4O\"", &ProbeFormat45, &NewFormat45Reader, false},
    FormatRow{46, "\"LAUNCHDIGITAL\" H.264", &ProbeFormat46, &NewFormat46Reader, false},
    FormatRow{47, "\"LVFF\" video stream", &ProbeFormat47, &NewFormat47Reader, false},
    FormatRow{48, "MPEG program stream with H.264", &ProbeFormat48, &NewFormat48Reader, false},
    FormatRow{49, "0xA0A46801 chain of 24-byte headers", &ProbeFormat49, &NewFormat49Reader, false},
    FormatRow{50, "00 00 01 68 chain of 32-byte headers", &ProbeFormat50, &NewFormat50Reader, false},
    FormatRow{51, "00 00 01 0E or 0B at 123", &ProbeFormat51, &NewFormat51Reader, false},
    FormatRow{52, "ASF", &ProbeFormat52, &NewFormat52Reader, false},
    FormatRow{53, "0x19730614 frames", &ProbeFormat53, &NewFormat53Reader, false},
    FormatRow{54, "raw H.264 elementary stream", &ProbeFormat54, &NewFormat54Reader, false},
    FormatRow{55, "\">>>>\" 60-byte headers with recorder clocks", &ProbeFormat55, &NewFormat55Reader, false},
    FormatRow{56, "FF FF chunks 0xE00001B3 with dates", &ProbeFormat56, &NewFormat56Reader, false},
    // Last, when opening only: a layout no reader accepts, so its files fail
    // as unknown ones do.
    FormatRow{kFallbackFormatId, "0x8765FEDC fallback", &ProbeFallback, nullptr, kOpenOnly},
};
// clang-format on

const FormatRow* FirstMatch(ProbeSource& source, bool includeOpenOnly) {
  for (const FormatRow& row : kProbeTable) {
    if (row.openOnly && !includeOpenOnly) continue;
    if (row.probe(source)) return &row;
  }
  return nullptr;
}

}  // namespace

std::span<const FormatRow> ProbeTable() { return kProbeTable; }

const FormatRow* FindFormat(int32_t formatId) {
  for (const FormatRow& row : kProbeTable)
    if (row.formatId == formatId) return &row;
  return nullptr;
}

int32_t ProbeFormat(ProbeSource& source) {
  const FormatRow* row = FirstMatch(source, false);
  if (row) DebugText("quorbel: probe of FormatId %d (%s) matched\n", row->formatId, row->name);
  return row ? row->formatId : 0;
}

CreatedReader CreateReader(ProbeSource& source, int32_t portTag) {
  CreatedReader created;
  const FormatRow* row = FirstMatch(source, true);
  if (!row) {
    DebugText("quorbel: no probe matched\n");
    return created;
  }
  created.formatId = row->formatId;
  if (row->factory) created.reader = row->factory(portTag);
  DebugText("quorbel: probe of FormatId %d (%s) matched%s\n", row->formatId, row->name,
            row->factory ? "" : "; no reader is built for it");
  return created;
}

}  // namespace quorbel

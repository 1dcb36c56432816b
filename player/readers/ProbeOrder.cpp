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
// hold, the earlier row wins; the comments name the overlaps we know. What
// each FormatId is, in words: FormatNames.cpp.
// clang-format off
constexpr std::array kProbeTable = {
    // 1 has no magic (plausible sizes and a repeated time only), yet comes
    // first: files of 13 whose fields also satisfy it are read as 1.
    FormatRow{1, &ProbeFormat1, &NewFormat1Reader, false},
    FormatRow{2, &ProbeFormat2, &NewFormat2Reader, false},
    FormatRow{3, &ProbeFormat3, &NewFormat3Reader, false},
    FormatRow{4, &ProbeFormat4, &NewFormat4Reader, false},
    FormatRow{5, &ProbeFormat5, &NewFormat5Reader, false},
    FormatRow{6, &ProbeFormat6, &NewFormat6Reader, false},
    FormatRow{7, &ProbeFormat7, &NewFormat7Reader, false},
    FormatRow{8, &ProbeFormat8, &NewFormat8Reader, false},
    FormatRow{9, &ProbeFormat9, &NewFormat9Reader, false},
    FormatRow{10, &ProbeFormat10, &NewFormat10Reader, false},
    // 11 and 14 both start 00 00 01 C6; 14's first packet fails 11's size
    // test, so the order between them does not matter for real files.
    FormatRow{11, &ProbeFormat11, &NewFormat11Reader, false},
    FormatRow{12, &ProbeFormat12, &NewFormat12Reader, false},
    FormatRow{13, &ProbeFormat13, &NewFormat13Reader, false},
    FormatRow{14, &ProbeFormat14, &NewFormat14Reader, false},
    FormatRow{15, &ProbeFormat15, &NewFormat15Reader, false},
    FormatRow{16, &ProbeFormat16, &NewFormat16Reader, false},
    // 17 scans the first 1 MiB for makers' frame headers and so takes
    // MPEG-4 files of 25 and 51 before their own rows are reached.
    FormatRow{17, &ProbeFormat17, &NewFormat17Reader, false},
    FormatRow{18, &ProbeFormat18, &NewFormat18Reader, false},
    FormatRow{19, &ProbeFormat19, &NewFormat19Reader, false},
    FormatRow{20, &ProbeFormat20, &NewFormat20Reader, false},
    FormatRow{21, &ProbeFormat21, &NewFormat21Reader, false},
    FormatRow{22, &ProbeFormat22, &NewFormat22Reader, false},
    // 23 only when opening (the Probe export never knows it); its signature
    // begins with 'G', the transport stream sync byte, so it sits before 24.
    FormatRow{23, &ProbeFormat23, &NewFormat23Reader, kOpenOnly},
    FormatRow{24, &ProbeFormat24, &NewFormat24Reader, false},
    FormatRow{25, &ProbeFormat25, &NewFormat25Reader, false},
    FormatRow{26, &ProbeFormat26, &NewFormat26Reader, false},
    FormatRow{27, &ProbeFormat27, &NewFormat27Reader, false},
    FormatRow{28, &ProbeFormat28, &NewFormat28Reader, false},
    FormatRow{29, &ProbeFormat29, &NewFormat29Reader, false},
    FormatRow{30, &ProbeFormat30, &NewFormat30Reader, false},
    FormatRow{31, &ProbeFormat31, &NewFormat31Reader, false},
    FormatRow{32, &ProbeFormat32, &NewFormat32Reader, false},
    FormatRow{34, &ProbeFormat34, &NewFormat34Reader, false},
    FormatRow{35, &ProbeFormat35, &NewFormat35Reader, false},
    FormatRow{36, &ProbeFormat36, &NewFormat36Reader, false},
    // 37 and 48 are both program streams, told apart by their video (MPEG-4
    // for 37, H.264 for 48), so each keeps its own files.
    FormatRow{37, &ProbeFormat37, &NewFormat37Reader, false},
    FormatRow{38, &ProbeFormat38, &NewFormat38Reader, false},
    FormatRow{39, &ProbeFormat39, &NewFormat39Reader, false},
    FormatRow{40, &ProbeFormat40, &NewFormat40Reader, false},
    FormatRow{41, &ProbeFormat41, &NewFormat41Reader, false},
    FormatRow{43, &ProbeFormat43, &NewFormat43Reader, false},
    FormatRow{44, &ProbeFormat44, &NewFormat44Reader, false},
    FormatRow{45, &ProbeFormat45, &NewFormat45Reader, false},
    FormatRow{46, &ProbeFormat46, &NewFormat46Reader, false},
    FormatRow{47, &ProbeFormat47, &NewFormat47Reader, false},
    FormatRow{48, &ProbeFormat48, &NewFormat48Reader, false},
    FormatRow{49, &ProbeFormat49, &NewFormat49Reader, false},
    FormatRow{50, &ProbeFormat50, &NewFormat50Reader, false},
    FormatRow{51, &ProbeFormat51, &NewFormat51Reader, false},
    FormatRow{52, &ProbeFormat52, &NewFormat52Reader, false},
    FormatRow{53, &ProbeFormat53, &NewFormat53Reader, false},
    FormatRow{54, &ProbeFormat54, &NewFormat54Reader, false},
    FormatRow{55, &ProbeFormat55, &NewFormat55Reader, false},
    FormatRow{56, &ProbeFormat56, &NewFormat56Reader, false},
    // Last, when opening only: a layout no reader accepts, so its files fail
    // as unknown ones do.
    FormatRow{kFallbackFormatId, &ProbeFallback, nullptr, kOpenOnly},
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
  if (row) DebugText("quorbel: probe of FormatId %d (%s) matched\n", row->formatId, FormatName(row->formatId));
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
  DebugText("quorbel: probe of FormatId %d (%s) matched%s\n", row->formatId, FormatName(row->formatId),
            row->factory ? "" : "; no reader is built for it");
  return created;
}

}  // namespace quorbel

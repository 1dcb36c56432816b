#include "player/readers/ProbeOrder.h"

#include <array>

#include "player/readers/FixedHeaderReaders.h"
#include "player/readers/Probes.h"

namespace quorbel {

namespace {

using Probe = bool (*)(ProbeSource&);
using ReaderFactory = std::unique_ptr<FileReader> (*)(int32_t formatId, int32_t portTag);

struct ProbeRow {
  int32_t formatId;
  Probe probe;
  ReaderFactory factory;  // null while no reader is built for the format
  bool openOnly;          // tried when a file is opened, never by the Probe export
};

constexpr ReaderFactory kFixedHeader = &NewFixedHeaderReader;
constexpr ReaderFactory kNone = nullptr;

// The fixed order: the first probe that matches decides the format.
// clang-format off
constexpr std::array kProbeOrder = {
    ProbeRow{1, &ProbeFormat1, kFixedHeader, false},
    ProbeRow{2, &ProbeFormat2, kNone, false},
    ProbeRow{3, &ProbeFormat3, kFixedHeader, false},
    ProbeRow{4, &ProbeFormat4, kFixedHeader, false},
    ProbeRow{5, &ProbeFormat5, kFixedHeader, false},
    ProbeRow{6, &ProbeFormat6, kFixedHeader, false},
    ProbeRow{7, &ProbeFormat7, kFixedHeader, false},
    ProbeRow{8, &ProbeFormat8, kNone, false},
    ProbeRow{9, &ProbeFormat9, kNone, false},
    ProbeRow{10, &ProbeFormat10, kNone, false},
    ProbeRow{11, &ProbeFormat11, kFixedHeader, false},
    ProbeRow{12, &ProbeFormat12, kNone, false},
    ProbeRow{13, &ProbeFormat13, kFixedHeader, false},
    ProbeRow{14, &ProbeFormat14, kFixedHeader, false},
    ProbeRow{15, &ProbeFormat15, kFixedHeader, false},
    ProbeRow{16, &ProbeFormat16, kFixedHeader, false},
    ProbeRow{17, &ProbeFormat17, kNone, false},
    ProbeRow{18, &ProbeFormat18, kFixedHeader, false},
    ProbeRow{19, &ProbeFormat19, kFixedHeader, false},
    ProbeRow{20, &ProbeFormat20, kNone, false},
    ProbeRow{21, &ProbeFormat21, kNone, false},
    ProbeRow{22, &ProbeFormat22, kNone, false},
    ProbeRow{23, &ProbeFormat23, kNone, true},
    ProbeRow{24, &ProbeFormat24, kNone, false},
    ProbeRow{25, &ProbeFormat25, kNone, false},
    ProbeRow{26, &ProbeFormat26, kNone, false},
    ProbeRow{27, &ProbeFormat27, kNone, false},
    ProbeRow{28, &ProbeFormat28, kNone, false},
    ProbeRow{29, &ProbeFormat29, kNone, false},
    ProbeRow{30, &ProbeFormat30, kNone, false},
    ProbeRow{31, &ProbeFormat31, kNone, false},
    ProbeRow{32, &ProbeFormat32, kNone, false},
    ProbeRow{34, &ProbeFormat34, kNone, false},
    ProbeRow{35, &ProbeFormat35, kNone, false},
    ProbeRow{36, &ProbeFormat36, kNone, false},
    ProbeRow{37, &ProbeFormat37, kNone, false},
    ProbeRow{38, &ProbeFormat38, kNone, false},
    ProbeRow{39, &ProbeFormat39, kNone, false},
    ProbeRow{40, &ProbeFormat40, kNone, false},
    ProbeRow{41, &ProbeFormat41, kNone, false},
    ProbeRow{43, &ProbeFormat43, kNone, false},
    ProbeRow{44, &ProbeFormat44, kNone, false},
    ProbeRow{45, &ProbeFormat45, kNone, false},
    ProbeRow{46, &ProbeFormat46, kNone, false},
    ProbeRow{47, &ProbeFormat47, kNone, false},
    ProbeRow{48, &ProbeFormat48, kNone, false},
    ProbeRow{49, &ProbeFormat49, kNone, false},
    ProbeRow{50, &ProbeFormat50, kNone, false},
    ProbeRow{51, &ProbeFormat51, kNone, false},
    ProbeRow{52, &ProbeFormat52, kNone, false},
    ProbeRow{53, &ProbeFormat53, kNone, false},
    ProbeRow{54, &ProbeFormat54, kNone, false},
    ProbeRow{55, &ProbeFormat55, kNone, false},
    ProbeRow{56, &ProbeFormat56, kNone, false},
};
// clang-format on

// The first row in order that matches, or null.
const ProbeRow* FirstMatch(ProbeSource& source, bool includeOpenOnly) {
  for (const ProbeRow& row : kProbeOrder) {
    if (row.openOnly && !includeOpenOnly) continue;
    if (row.probe(source)) return &row;
  }
  return nullptr;
}

}  // namespace

int32_t ProbeFormat(ProbeSource& source) {
  const ProbeRow* row = FirstMatch(source, false);
  return row ? row->formatId : 0;
}

CreatedReader CreateReader(ProbeSource& source, int32_t portTag) {
  CreatedReader created;
  if (const ProbeRow* row = FirstMatch(source, true)) {
    created.formatId = row->formatId;
    if (row->factory) created.reader = row->factory(row->formatId, portTag);
  } else if (ProbeFallback(source)) {
    // The fallback layout's header is never one a reader accepts: the open
    // fails as for an unknown file.
    created.formatId = -1;
  }
  return created;
}

}  // namespace quorbel

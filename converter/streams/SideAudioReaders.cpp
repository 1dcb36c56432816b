/*
 * Picks the side audio reader for a kind and variant from a fixed table and makes a new one on
 * each call. The first matching row wins; kinds without a row get null.
 */
#include "converter/streams/SideAudioReaders.h"

#include "converter/streams/DhAudioReader.h"
#include "converter/streams/HeAudioReader.h"
#include "converter/streams/JpAudioReader.h"
#include "converter/streams/TeAudioReader.h"
#include "converter/streams/TkAudioReader.h"
#include "converter/streams/TmAudioReader.h"

namespace trelvix {

namespace {

constexpr BackendVariant kAnyVariant = 0;

struct SideReaderRow {
  BackendKind kind;
  BackendVariant variant;  // kAnyVariant: every variant of the kind
  std::unique_ptr<SideAudioReader> (*make)();
};

// One factory per reader type lets the table hold plain function pointers.
template <typename Reader>
std::unique_ptr<SideAudioReader> Make() {
  return std::make_unique<Reader>();
}

// The TK row matches kVariantT6 only, so other TK variants get no reader.
constexpr SideReaderRow kSideReaders[] = {
    {kKindDH, kAnyVariant, Make<DhAudioReader>}, {kKindHE, kAnyVariant, Make<HeAudioReader>},
    {kKindJP, kAnyVariant, Make<JpAudioReader>}, {kKindTE, kAnyVariant, Make<TeAudioReader>},
    {kKindTM, kAnyVariant, Make<TmAudioReader>}, {kKindTK, kVariantT6, Make<TkAudioReader>},
};

}  // namespace

std::unique_ptr<SideAudioReader> NewSideAudioReader(BackendKind kind, BackendVariant variant) {
  for (const SideReaderRow& row : kSideReaders) {
    if (row.kind == kind && (row.variant == kAnyVariant || row.variant == variant)) return row.make();
  }
  return nullptr;
}

}  // namespace trelvix

/*
 * Holds the default encoder choice that layouts inherit, and the lookup that asks each layout
 * family's factory for a FormatId, returning the first layout made or null.
 */
#include "tools/samplegen/LayoutWriter.h"

#include "player/readers/CodecKind.h"

namespace samplegen::layout {

// Only the H.264 and MJPEG kinds pick their own encoders; every other kind, the default Xvid kind
// included, encodes as MPEG-4.
Codec Layout::EncoderCodec() const {
  switch (CodecKind()) {
    case quorbel::kCodecH264: return Codec::H264;
    case quorbel::kCodecMjpeg: return Codec::MJPEG;
    default: return Codec::MPEG4;
  }
}

// Every layout family, each answering for its own FormatIds.
std::unique_ptr<Layout> NewLayout(int formatId) {
  using Factory = std::unique_ptr<Layout> (*)(int);
  static constexpr Factory kFamilies[] = {
      &NewFixedHeaderLayout,
      &NewClockChunkLayout,
      &NewSingleLayoutLayout,
      &NewPacketChainLayout,
      &NewDatedLayout,
      &NewMultiLayoutLayout,
      &NewContainerLayout,
      &NewMakerDecoderLayout,
      &NewAsfLayout,
  };
  // The first family to return a layout wins, so this order decides between families claiming the
  // same id.
  for (Factory family : kFamilies)
    if (std::unique_ptr<Layout> l = family(formatId)) return l;
  return nullptr;
}

}  // namespace samplegen::layout

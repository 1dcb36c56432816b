#pragma once
// The transport stream layout (FormatId 24), written by libavformat's muxer.
#include <memory>

#include "tools/samplegen/LayoutWriter.h"

namespace samplegen::layout {

std::unique_ptr<Layout> NewTransportStreamLayout();

}  // namespace samplegen::layout

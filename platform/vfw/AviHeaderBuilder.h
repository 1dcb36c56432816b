#pragma once
// The 'hdrl' list of an AVI file, built when the file is finished: main
// header, one 'strl' per stream (strh, strf, strn, indx) and the OpenDML
// extended header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vfw/AviStreamRecord.h"

namespace vfw {

// Upper bounds that size the space reserved for the header at the start.
constexpr size_t kAviSuperIndexEntries = 1024;
constexpr size_t kAviMaxNameBytes = 64;

// The largest 'hdrl' list for AVIFILE_MAX_STREAMS streams.
size_t MaxHeaderListBytes();

void BuildHeaderList(std::vector<uint8_t>& out,
                     const std::vector<std::unique_ptr<AviStreamRecord>>& streams,
                     uint32_t firstRiffVideoFrames);

}  // namespace vfw

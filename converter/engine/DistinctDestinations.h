#pragma once
// Destinations of a list that never overwrite one another nor a source: two
// recordings with one title (cam1.264, cam1.mp4) would otherwise both write
// cam1.avi, and a recording named like another's output would be overwritten
// before its turn.
#include <cstddef>
#include <string>
#include <vector>

#include "converter/engine/ConversionJob.h"

namespace trelvix {

// "dir/cam1.avi", 2 -> "dir/cam1 (2).avi".
std::string NumberedDestination(const std::string& destination, int number);

// Gives every job that may still run (Pending, Converting, Stopped) a
// destination that no other job of the list writes and that is no source of
// the list, by path or, for existing files, by device and inode: the first
// job keeps cam1.avi, a later one gets "cam1 (2).avi". The destinations of
// jobs that ended are kept and taken. Returns the rows whose destination
// changed.
std::vector<size_t> GiveDistinctDestinations(std::vector<ConversionJob>& jobs);

}  // namespace trelvix

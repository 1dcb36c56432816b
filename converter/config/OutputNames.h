#pragma once
// The names of outputs that are not finished conversions: the hidden file a
// job writes until it is Done, and the file an interrupted job's pictures are
// kept in. Neither is ever taken for a finished output or for a recording.
#include <string>

namespace trelvix {

// A new candidate for the file a job writes before it is Done, beside its
// destination: "/out/cam1.avi" -> "/out/.cam1.avi.trelvix-k3Xq9Z" (the six
// characters random on each call). Created exclusively by the caller.
std::string TemporaryOutputPath(const std::string& destination);

// Where an interrupted job keeps what it wrote: "cam1.avi" ->
// "cam1.partial.avi" (a destination not ending in ".avi" gets
// ".partial.avi" appended).
std::string PartialOutputPath(const std::string& destination);

// True for a path that TemporaryOutputPath or PartialOutputPath could have
// made: a hidden name holding ".trelvix-", or a name ending in
// ".partial.avi" in any case.
bool IsUnfinishedOutput(const std::string& path);

}  // namespace trelvix

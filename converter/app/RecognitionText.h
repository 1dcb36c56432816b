#pragma once
// Why a file is not converted, in words, from what source recognition said.
#include <string>

namespace trelvix {

// The reason for a RecognitionResult other than kRecognised.
std::string RecognitionFailure(int result);

}  // namespace trelvix

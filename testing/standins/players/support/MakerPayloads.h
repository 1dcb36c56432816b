#pragma once
// Where the payload lies in each maker's layout that samplegen writes
// (tools/samplegen/MakerRecordings.cpp), as flavours of the open libraries'
// core: the demuxer that reads it and a finder that checks the maker's
// header and lists the payload's byte ranges. A playback-library stand-in
// starts from its layout's flavour and sets its picture and sound forms.
#include "openlibs/core/LibraryFlavour.h"

namespace players {

using openlibs::ByteRange;
using openlibs::LibraryFlavour;
using Payload = std::vector<ByteRange>;

bool HeMpg4Payload(const platform::File& file, uint64_t size, Payload& payload);  // 32-byte header
bool HeCfPayload(const platform::File& file, uint64_t size, Payload& payload);    // 0xC7 packets
bool GvPayload(const platform::File& file, uint64_t size, Payload& payload);      // 0x89 packets
bool HbPayload(const platform::File& file, uint64_t size, Payload& payload);      // 64-byte header
bool JpPayload(const platform::File& file, uint64_t size, Payload& payload);      // 32-byte frame headers
bool TkPayload(const platform::File& file, uint64_t size, Payload& payload);      // T6, T9: 32-byte header
bool TkT7Payload(const platform::File& file, uint64_t size, Payload& payload);    // 128-byte "TRKS" header
bool TePayload(const platform::File& file, uint64_t size, Payload& payload);      // 16-byte block headers
bool YhPayload(const platform::File& file, uint64_t size, Payload& payload);      // 64 bytes, then a program stream
bool TmPayload(const platform::File& file, uint64_t size, Payload& payload);      // 160-byte header
bool LmPayload(const platform::File& file, uint64_t size, Payload& payload);      // "00dc" chunks after 2048 bytes
bool JvPayload(const platform::File& file, uint64_t size, Payload& payload);      // 16-byte header

inline constexpr LibraryFlavour kHeMpg4{.demuxer = "m4v", .findPayload = &HeMpg4Payload};
inline constexpr LibraryFlavour kHeCf{.demuxer = "m4v", .findPayload = &HeCfPayload};
inline constexpr LibraryFlavour kGv{.demuxer = "m4v", .findPayload = &GvPayload};
inline constexpr LibraryFlavour kHb{.demuxer = "h264", .findPayload = &HbPayload};
inline constexpr LibraryFlavour kJp{.demuxer = "h264", .findPayload = &JpPayload};
inline constexpr LibraryFlavour kTk{.demuxer = "m4v", .findPayload = &TkPayload};
inline constexpr LibraryFlavour kTkT7{.demuxer = "m4v", .findPayload = &TkT7Payload};
inline constexpr LibraryFlavour kTe{.demuxer = "m4v", .findPayload = &TePayload};
inline constexpr LibraryFlavour kYh{.demuxer = "mpeg", .findPayload = &YhPayload};
inline constexpr LibraryFlavour kTm{.demuxer = "m4v", .findPayload = &TmPayload};
inline constexpr LibraryFlavour kLm{.demuxer = "m4v", .findPayload = &LmPayload};
inline constexpr LibraryFlavour kJv{.demuxer = "h264", .findPayload = &JvPayload};

}  // namespace players

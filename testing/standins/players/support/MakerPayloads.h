#pragma once
// Where the payload lies in each maker's layout that samplegen writes
// (tools/samplegen/MakerRecordings.cpp), as flavours of the open libraries'
// core: the demuxer that reads it and a finder that checks the maker's
// header and lists the payload's byte ranges (sound records left out). The
// record layouts are those the converter's side audio readers read too, so
// a recording with sound records plays here and gives its sound there; the
// layouts whose libraries decode their sound also list the sound records. A
// playback-library stand-in starts from its layout's flavour and sets its
// picture and sound forms.
#include "openlibs/core/LibraryFlavour.h"

namespace players {

using openlibs::ByteRange;
using openlibs::LibraryFlavour;
using openlibs::RecordSound;
using Payload = std::vector<ByteRange>;
using SoundRecords = std::vector<openlibs::SoundRecord>;

bool HeMpg4Payload(const platform::File& file, uint64_t size, Payload& payload);  // 18-byte 0xC7 records
bool HeCfPayload(const platform::File& file, uint64_t size, Payload& payload);    // 40-byte 0xC7 records
bool GvPayload(const platform::File& file, uint64_t size, Payload& payload);      // 0x89 packets
bool HbPayload(const platform::File& file, uint64_t size, Payload& payload);      // 64-byte header (records with sound)
bool JpPayload(const platform::File& file, uint64_t size, Payload& payload);      // 32-byte frame headers
bool TkPayload(const platform::File& file, uint64_t size, Payload& payload);      // T6, T9: 0xB7 records
bool TkT7Payload(const platform::File& file, uint64_t size, Payload& payload);    // 128-byte "TRKS" header
bool TePayload(const platform::File& file, uint64_t size, Payload& payload);      // 16-byte block headers
bool YhPayload(const platform::File& file, uint64_t size, Payload& payload);      // 64 bytes, then a program stream
bool TmPayload(const platform::File& file, uint64_t size, Payload& payload);      // 16-byte records
bool LmPayload(const platform::File& file, uint64_t size, Payload& payload);      // "00dc" chunks after 2048 bytes
bool JvPayload(const platform::File& file, uint64_t size, Payload& payload);      // 16-byte header

// Sound records of the layouts whose libraries decode their sound themselves.
void GvSound(const platform::File& file, uint64_t size, SoundRecords& records);  // 0x89 packets marked 1 at byte 6
void HbSound(const platform::File& file, uint64_t size, SoundRecords& records);  // records of type 2
void TkSound(const platform::File& file, uint64_t size, SoundRecords& records);  // 0xB7 records flagged sound
void LmSound(const platform::File& file, uint64_t size, SoundRecords& records);  // "01wb" chunks

// G.711 A-law at 8000 Hz, 40 ms a packet (GV); 16-bit PCM at 8000 Hz (HB) or 16000 Hz (TK:T9, LM).
inline constexpr RecordSound kGvSound{.find = &GvSound, .decoder = "pcm_alaw", .sampleRate = 8000};
inline constexpr RecordSound kHbSound{.find = &HbSound, .decoder = "pcm_s16le", .sampleRate = 8000};
inline constexpr RecordSound kTkT9Sound{.find = &TkSound, .decoder = "pcm_s16le", .sampleRate = 16000};
inline constexpr RecordSound kLmSound{.find = &LmSound, .decoder = "pcm_s16le", .sampleRate = 16000};

inline constexpr LibraryFlavour kHeMpg4{.demuxer = "m4v", .findPayload = &HeMpg4Payload};
inline constexpr LibraryFlavour kHeCf{.demuxer = "m4v", .findPayload = &HeCfPayload};
inline constexpr LibraryFlavour kGv{.demuxer = "m4v", .findPayload = &GvPayload, .recordSound = kGvSound};
inline constexpr LibraryFlavour kHb{.demuxer = "h264", .findPayload = &HbPayload, .recordSound = kHbSound};
inline constexpr LibraryFlavour kJp{.demuxer = "h264", .findPayload = &JpPayload};
inline constexpr LibraryFlavour kTk{.demuxer = "m4v", .findPayload = &TkPayload};  // T6: sound left to the side reader
inline constexpr LibraryFlavour kTkT9{.demuxer = "m4v", .findPayload = &TkPayload, .recordSound = kTkT9Sound};
inline constexpr LibraryFlavour kTkT7{.demuxer = "m4v", .findPayload = &TkT7Payload};
inline constexpr LibraryFlavour kTe{.demuxer = "m4v", .findPayload = &TePayload};
inline constexpr LibraryFlavour kYh{.demuxer = "mpeg", .findPayload = &YhPayload};
inline constexpr LibraryFlavour kTm{.demuxer = "m4v", .findPayload = &TmPayload};
inline constexpr LibraryFlavour kLm{.demuxer = "m4v", .findPayload = &LmPayload, .recordSound = kLmSound};
inline constexpr LibraryFlavour kJv{.demuxer = "h264", .findPayload = &JvPayload};

}  // namespace players

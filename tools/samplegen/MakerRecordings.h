#pragma once
// Recordings in the makers' layouts that source recognition tells apart,
// around real video (and sound) encoded on the spot:
// - a 40-byte "IMKH" header followed by an MPEG-2 program stream written by
//   libavformat's "vob" muxer (kind HK);
// - "DHAV" packets: a 24-byte header with its extension records, the frame,
//   and an 8-byte "dhav" trailer repeating the packet length (kind NH);
// - for every other maker's kind and variant, the maker's header (and frame
//   headers where the layout has them) around an MPEG-4 Part 2 or H.264
//   elementary stream (MakerRecordings.cpp has one small writer per layout).
// These are not layouts of the in-house library's probe table; they have a
// writer of their own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/samplegen/VideoEncoder.h"

namespace samplegen {

enum class MakerLayout {
  ImkhProgramStream,  // HK
  DhavPackets,        // NH
  HeMpg4,             // HE (variant H4): "MPG4" start, 0xC7 records of MPEG-4
  HeCf,               // HE:CF, 0xC7 packets of MPEG-4
  GvGx,               // GV (variant GX): 0x89 packets of MPEG-4
  GvG6,               // GV:G6, the same whose first video packet starts at a group of pictures
  HbHeader,           // HB: 64-byte "YINHEBMW" header, H.264
  JpJ7,               // JP (variant J7): 32-byte frame headers, H.264
  JpJ4,               // JP:J4
  TkT6,               // TK (variant T6): 0xB2 header, 0xB7 records of MPEG-4
  TkT7,               // TK:T7: "TRKS" header, MPEG-4
  TkT9,               // TK:T9
  TeBlocks,           // TE: 16-byte block headers, MPEG-4
  YhProgramStream,    // YH: pack, system and padding headers, then an MPEG-2 program stream of MPEG-4
  Tm4k,               // TM: 160-byte "TM4K" header, records of MPEG-4
  LmChunks,           // LM: 2048-byte "LEMAX.SH" header, "00dc" chunks of MPEG-4
  JvsHeader,          // JV: 16-byte "JVS" header, H.264
};

// The layout for a kind ("HE", its first variant) or "KIND:VARIANT" as
// source recognition names them; nullopt when samplegen has none.
std::optional<MakerLayout> FindMakerLayout(const std::string& name);
// "KIND:VARIANT" of a layout.
std::string MakerLayoutName(MakerLayout layout);
// Every layout, in the order of the enum.
std::vector<MakerLayout> AllMakerLayouts();

struct MakerRecordingOptions {
  MakerLayout layout = MakerLayout::ImkhProgramStream;
  // HK and NH: H264 (when not set), H265 or MPEG4. Every other layout holds
  // one codec of its own, which is also the one taken when not set.
  std::optional<Codec> codec;
  int frames = 25;            // 25 per second
  int width = 352;
  int height = 288;
  int gop = 12;
  // Sound beside the pictures: MPEG audio layer II, 16000 Hz, in the program
  // stream; G.711 A-law, 8000 Hz, in DHAV packets. A 440 Hz tone, mono.
  // HE, JP, TE, TK:T6 and TM: the tone at 8000 Hz as their sound records
  // (below), coded as the converter's side audio readers read them (G.726,
  // IMA ADPCM, mu-law, PCM). GV (both): A-law at 8000 Hz in sound packets;
  // HB: 16-bit PCM at 8000 Hz in sound records; TK:T9 and LM: 16-bit PCM at
  // 16000 Hz in sound records ("01wb" chunks for LM), coded as those makers'
  // libraries decode them.
  bool sound = false;
  // Layouts HE (both), GV (both), HB, TE, TK (T6, T9), TM, JP and LM: payloads written as the
  // layout's sound records after picture n (already coded as the layout
  // carries its sound; the stand-ins of GV, HB, TK:T9 and LM decode them, the
  // others leave them out and the converter's side audio readers read them).
  std::vector<std::vector<uint8_t>> soundAfterPicture;
  // TM: the 28-byte sound format of the header (zeros when empty).
  std::vector<uint8_t> soundFormat;
  bool keepSources = false;
};

struct MakerRecording {
  int frames = 0;                // pictures written
  int soundSampleRate = 0;       // 0 without sound
  std::vector<Picture> sources;  // with keepSources, in display order
  std::string error;
  bool ok() const { return error.empty(); }
};

MakerRecording WriteMakerRecording(const MakerRecordingOptions& options, const std::string& path);

// The 40-byte "IMKH" header with the picture size and the sound flag where
// source recognition reads them (le16 at 28 and 30; le32 at 12, nonzero with sound).
std::vector<uint8_t> ImkhHeader(int width, int height, bool sound);

}  // namespace samplegen

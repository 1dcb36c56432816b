/*
 * Builds the side audio test recordings. Each layout gets numbered picture payloads and a two-tone
 * signal coded by an oracle (IMA ADPCM, G.726, G.729, µ-law or raw PCM). The coded sound is split
 * into one piece per picture and wrapped by the samplegen layout writers. SideCases pairs each
 * layout's name, kind and variant with its maker. RecordingOf builds each recording once and
 * caches it by name. Drive replays a reader the way the engine does: one SkipPicture, then its
 * sound reads, decoding the output as 16-bit little-endian samples.
 */
#include "tests/streams/SideAudioCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "converter/engine/sound/ImaAdpcm.h"
#include "tools/samplegen/SideSoundLayouts.h"

namespace trelvix::sidetest {

namespace ss = samplegen::sidesound;
using testsound::G726Packing;
using testsound::ImaPacking;

namespace {

// 25 pictures × 320 samples = 8000 samples, one second at 8000 Hz.
Samples Source() { return testsound::TwoTones(kPictures * kSamplesPerPicture); }

std::vector<Bytes> Pictures() {
  std::vector<Bytes> pictures;
  // Sizes grow by 37 bytes: picture 0 is 600 bytes, picture 24 is 1488.
  for (size_t i = 0; i < kPictures; ++i) pictures.push_back(Picture(i, 600 + 37 * i));
  return pictures;
}

// One coded piece of `per` bytes after each picture.
ss::Interleave Interleaved(const Bytes& coded, size_t per) {
  ss::Interleave content{Pictures(), {}};
  for (size_t i = 0; i < kPictures; ++i)
    content.soundAfter.push_back({Bytes(coded.begin() + std::min(coded.size(), i * per),
                                        coded.begin() + std::min(coded.size(), (i + 1) * per))});
  return content;
}

ss::Interleave InterleavedBlocks(const std::vector<Bytes>& blocks) {
  ss::Interleave content{Pictures(), {}};
  // Needs at least kPictures blocks; block i follows picture i.
  for (size_t i = 0; i < kPictures; ++i) content.soundAfter.push_back({blocks[i]});
  return content;
}

Bytes PcmBytes(const Samples& samples) {
  Bytes out(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Little-endian 16-bit PCM: sample -2 (0xFFFE) becomes bytes FE FF.
    out[2 * i] = uint8_t(samples[i]);
    out[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
  }
  return out;
}

// Layout 15 halves the standard steps: the oracle codes twice the signal
// and the header predictor is halved.
std::vector<Bytes> Layout15Blocks() {
  auto blocks = testsound::ImaEncodeBlocks(ImaPacking::LowNibbleFirst, testsound::TwoTones(kPictures * kSamplesPerPicture, 2.0),
                                           kSamplesPerPicture);
  for (Bytes& block : blocks) {
    // Reads each block's first two bytes as a signed little-endian predictor and halves it with
    // integer division, which truncates toward zero (-7 becomes -3).
    const uint16_t half = uint16_t(int16_t(block[0] | (block[1] << 8)) / 2);
    block[0] = uint8_t(half);
    block[1] = uint8_t(half >> 8);
  }
  return blocks;
}

SideRecording Make(Bytes file, Samples expected, size_t per, size_t tolerance, double snr) {
  SideRecording r;
  r.file = std::move(file);
  r.expected = std::move(expected);
  r.samplesPerPicture = per;
  r.countTolerance = tolerance;
  r.minSnrDb = snr;
  return r;
}

SideRecording DhAdpcm() {
  // Tolerance 0: every picture must give exactly 320 samples.
  return Make(ss::DhFile(InterleavedBlocks(Layout15Blocks()), ss::kDhAdpcm), Source(), kSamplesPerPicture, 0, 22);
}

SideRecording DhRaw() {
  const Samples source = testsound::TwoTones(kPictures * 160);
  // 160 samples per 40 ms picture is 4000 Hz, hence the rate override. Each picture carries 320
  // PCM bytes and must come back bit-exact (SNR 100).
  SideRecording r = Make(ss::DhFile(Interleaved(PcmBytes(source), 320), ss::kDhRaw), source, 160, 0, 100);
  r.rate = 4000;
  return r;
}

SideRecording HeVersion1() {
  // At 24000 bit/s G.726 uses 3 bits per sample: 320 samples × 3 / 8 = 120 bytes per picture. Up
  // to 3 codes may carry over to the next picture.
  const Bytes coded = testsound::G726Encode(24000, G726Packing::LeastSignificantFirst, Source());
  return Make(ss::HeFile(1, Interleaved(coded, 120)), Source(), kSamplesPerPicture, 3, 23);
}

SideRecording HeVersion2() {
  // At 40000 bit/s G.726 uses 5 bits per sample: 320 × 5 / 8 = 200 bytes per picture.
  const Bytes coded = testsound::G726Encode(40000, G726Packing::LeastSignificantFirst, Source());
  return Make(ss::HeFile(2, Interleaved(coded, 200)), Source(), kSamplesPerPicture, 2, 38);
}

SideRecording HeVersion2Pcm() {
  return Make(ss::HeFile(2, Interleaved(PcmBytes(Source()), 640)), Source(), kSamplesPerPicture, 0, 100);
}

SideRecording JpG729(size_t fileHeader) {
  const auto frames = testsound::G729Encode(Source());
  Bytes coded;
  // Concatenates the 10-byte G.729 frames. Four frames (40 bytes) cover one 40 ms picture.
  for (const Bytes& frame : frames) coded.insert(coded.end(), frame.begin(), frame.end());
  // bcg729's own decoding is the reference: the codec does not keep the waveform.
  return Make(ss::JpFile(fileHeader, Interleaved(coded, 40)), testsound::G729Decode(frames), kSamplesPerPicture, 0,
              20);
}

SideRecording JpAdpcm(size_t fileHeader, bool form168) {
  // 168-byte payloads are the moved-header form; the 8-byte form carries
  // two blocks of 160 samples (88 bytes) per picture.
  const size_t perBlock = form168 ? kSamplesPerPicture : kSamplesPerPicture / 2;
  const auto blocks = testsound::ImaEncodeBlocks(ImaPacking::HighNibbleFirst, Source(), perBlock);
  ss::Interleave content{Pictures(), {}};
  for (size_t i = 0; i < kPictures; ++i) {
    if (form168)
      content.soundAfter.push_back({ss::JpAdpcm168Payload(blocks[i])});
    else
      content.soundAfter.push_back({ss::JpAdpcmPayload(blocks[2 * i]), ss::JpAdpcmPayload(blocks[2 * i + 1])});
  }
  return Make(ss::JpFile(fileHeader, content), Source(), kSamplesPerPicture, 0, 22);
}

SideRecording Te() {
  const Bytes coded = testsound::G726Encode(32000, G726Packing::LeastSignificantFirst, Source());
  // 32000 bit/s is 4 bits per sample: 160 bytes per picture, with one code of tolerance.
  return Make(ss::TeFile(Interleaved(coded, 160)), Source(), kSamplesPerPicture, 1, 30);
}

SideRecording TkG726() {
  const Bytes coded = testsound::G726Encode(32000, G726Packing::MostSignificantFirst, Source());
  ss::Interleave content = Interleaved(coded, 160);
  // Two sound records after each picture.
  for (auto& list : content.soundAfter) {
    const Bytes whole = list[0];
    // Splits each 160-byte piece into records of 60 and 100 bytes. The reader must join both
    // within the same picture's read.
    list = {Bytes(whole.begin(), whole.begin() + 60), Bytes(whole.begin() + 60, whole.end())};
  }
  return Make(ss::TkFile(content, ss::kTkCodecG726), Source(), kSamplesPerPicture, 0, 30);
}

SideRecording TkMulaw() {
  // µ-law is one byte per sample, so 320 bytes per picture.
  return Make(ss::TkFile(Interleaved(testsound::MulawEncode(Source()), 320), ss::kTkCodecMulaw), Source(),
              kSamplesPerPicture, 0, 30);
}

SideRecording Tm() {
  // 640 bytes are 320 16-bit samples, expected back bit-exact.
  return Make(ss::TmFile(ss::TmFormat(1, 8000, 16), Interleaved(PcmBytes(Source()), 640)), Source(),
              kSamplesPerPicture, 0, 100);
}

}  // namespace

Bytes Picture(size_t number, size_t size) {
  Bytes out(size);
  // Every byte has its top bit set, so no 00 00 01 sequence can occur. The low seven bits depend
  // on both the picture number and the position.
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(0x80 | ((number * 7 + i) & 0x7F));
  return out;
}

const std::vector<SideCase>& SideCases() {
  // Built once on first call. SideEdgeTest reads entry 2 by position and checks its name.
  static const std::vector<SideCase> kCases = {
      {"DhAdpcm", kKindDH, kVariantST, DhAdpcm},
      {"DhRaw", kKindDH, kVariantAT, DhRaw},
      {"HeVersion1G726", kKindHE, kVariantH4, HeVersion1},
      {"HeVersion2G726", kKindHE, kVariantH4, HeVersion2},
      {"HeVersion2Pcm", kKindHE, kVariantCF, HeVersion2Pcm},
      {"JpG729", kKindJP, kVariantJ4, [] { return JpG729(0); }},
      {"JpG729After21ByteHeader", kKindJP, kVariantJ4, [] { return JpG729(21); }},
      {"JpAdpcmAfter40ByteHeader", kKindJP, kVariantJ7, [] { return JpAdpcm(40, false); }},
      {"JpAdpcm168", kKindJP, kVariantJ7, [] { return JpAdpcm(0, true); }},
      {"TeG726", kKindTE, kVariantTE, Te},
      {"TkG726", kKindTK, kVariantT6, TkG726},
      {"TkMulaw", kKindTK, kVariantT6, TkMulaw},
      {"TmPcm", kKindTM, kVariantM4, Tm},
  };
  return kCases;
}

const SideRecording& RecordingOf(const SideCase& c) {
  static std::map<std::string, SideRecording> made;
  auto found = made.find(c.name);
  // make runs only on a name's first request. Later calls return the cached recording, and the
  // references stay valid because map nodes never move.
  if (found == made.end()) found = made.emplace(c.name, c.make()).first;
  return found->second;
}

ReadBack Drive(SideAudioReader& reader, BackendKind kind, size_t pictures) {
  ReadBack back;
  for (size_t picture = 0; picture < pictures; ++picture) {
    // Exactly one SkipPicture per picture, then only the sound up to the next picture is read.
    reader.SkipPicture();
    Samples got;
    // Only HE keeps reading until HasSound is false, capped at 1000 reads. Every other kind gets
    // one read per picture.
    for (int reads = 0; reads < 1000 && reader.HasSound(); ++reads) {
      const uint8_t* data = nullptr;
      int32_t size = 0;
      if (reader.ReadSound(data, size)) {
        EXPECT_GT(size, 0);
        // Decodes pairs of bytes as little-endian int16. An odd final byte is dropped.
        for (int32_t i = 0; i + 1 < size; i += 2) got.push_back(int16_t(data[i] | (data[i + 1] << 8)));
      }
      if (kind != kKindHE) break;
    }
    back.all.insert(back.all.end(), got.begin(), got.end());
    back.perPicture.push_back(std::move(got));
  }
  return back;
}

std::string WriteTemp(const std::string& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = folder + "/" + name;
  // The path is returned even if the write failed; the EXPECT records that failure.
  EXPECT_TRUE(ss::WriteFile(path, bytes));
  return path;
}

}  // namespace trelvix::sidetest

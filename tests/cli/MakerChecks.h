#pragma once
// What the makers' back-end tests share: a recording in a maker's layout with
// its source pictures kept, and the check that the AVI written for it holds
// those pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/MediaProbe.h"
#include "tools/samplegen/MakerRecordings.h"

namespace clitest {

inline samplegen::MakerRecording WriteMakerFile(samplegen::MakerLayout layout, const std::string& path, int width,
                                                int height, int frames = 25) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  samplegen::MakerRecordingOptions o;
  o.layout = layout;
  o.frames = frames;
  o.width = width;
  o.height = height;
  o.keepSources = true;
  samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, path);
  EXPECT_TRUE(r.ok()) << r.error;
  return r;
}

// The AVI holds one picture per source picture from `dropped` on (the ones a
// kind never writes), each within 30 dB PSNR of its source.
inline void ExpectSourcePictures(const std::string& avi, const samplegen::MakerRecording& recording, int width,
                                 int height, int dropped = 0) {
  const testsupport::VideoFacts facts = testsupport::ProbeVideo(avi);
  ASSERT_TRUE(facts.ok) << facts.errors;
  EXPECT_EQ(facts.width, width);
  EXPECT_EQ(facts.height, height);
  EXPECT_EQ(facts.frames, recording.frames - dropped);
  std::string err;
  const std::vector<std::vector<uint8_t>> pictures = testsupport::SplitPictures(
      testsupport::DecodeVideo(avi, err, testsupport::Timing::kAsStored), width, height);
  ASSERT_EQ(pictures.size() + size_t(dropped), recording.sources.size()) << err;
  for (size_t n = 0; n < pictures.size(); ++n)
    EXPECT_GE(samplegen::PsnrY(pictures[n].data(), recording.sources[n + size_t(dropped)].yuv.data(), width, height),
              30.0)
        << "picture " << n;
}

}  // namespace clitest

// Every decoder path through a real port, B-frames and odd picture sizes included.
// Covers the reader index, decoder selection by codec kind, the decode
// callback's record, the pictures themselves and seeks. The fixed-header
// layouts only carry codec kinds 4 and 7, so the recording here is a minimal
// layout of the test's own with the kind chosen per case.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/MessageLoop.h"
#include "player/api/PlayerPort.h"
#include "player/readers/CodecKind.h"
#include "testing/support/TempDir.h"
#include "tests/decoders/DecoderTestSupport.h"
#include "tools/samplegen/VideoEncoder.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kEndMessage = 1453;
constexpr int kFrames = 24;

// Records of [uint32 size][uint8 key][payload], 40 ms apart.
class MinimalReader : public quorbel::FileReader {
 public:
  MinimalReader(int32_t portTag, int32_t codecKind, int32_t width, int32_t height)
      : FileReader(portTag), kind_(codecKind), size_{width, height} {}
  ~MinimalReader() override { Close(); }

 protected:
  bool ParseHeader(platform::File&) override {
    codecKind_ = kind_;
    width_ = size_[0];  // as container headers give it; MS-MPEG4 streams do not carry the size
    height_ = size_[1];
    return true;
  }
  void ScanFrames(platform::File& file, uint64_t fileSize) override {
    uint64_t offset = 0;
    uint8_t header[5];
    while (offset + 5 <= fileSize && file.ReadAt(offset, header, 5) == 5) {
      const uint32_t size = bytes::U32LE(header);
      if (size > fileSize - offset - 5) return;
      if (!AddIndexEntry(offset + 5, size, 0, /*isDelta=*/header[4] != 0)) return;
      offset += 5 + size;
    }
  }

 private:
  int32_t kind_;
  int32_t size_[2];
};

struct Picture {
  int32_t stamp;
  DecFrameInfo info;
  int32_t size;
  double psnr;
};

std::mutex gMutex;
std::vector<Picture> gPictures;
const samplegen::EncodedVideo* gVideo = nullptr;
bool gFullRange = false;
std::atomic<bool> gIndexWhole{false};
int gSeekTarget = -1;  // the source a seek's picture shows; -1 while playing

void OnPicture(int32_t, const uint8_t* buffer, int32_t size, const DecFrameInfo* info) {
  std::lock_guard lock(gMutex);
  const size_t index = gSeekTarget >= 0 ? size_t(gSeekTarget) : gPictures.size();
  double psnr = 0;
  if (index < gVideo->sources.size() && info->width == gVideo->sources[index].width &&
      info->height == gVideo->sources[index].height)
    psnr = samplegen::PsnrY(buffer, decodertest::ExpectedPlanes(gVideo->sources[index], gFullRange).data(),
                            info->width, info->height);
  gPictures.push_back({info->stamp, *info, size, psnr});
}

struct CodecCase {
  const char* name;
  int32_t kind;
  samplegen::Codec codec;
  bool mjpeg422 = false;
  bool fullRange = false;
  int bFrames = 0;
  int width = 176, height = 144;
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class CodecPath : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecPath, EveryFrameArrivesAsAPictureOfTheSource) {
  const CodecCase& c = GetParam();
  samplegen::EncodeOptions options;
  options.codec = c.codec;
  options.width = c.width;
  options.height = c.height;
  options.bFrames = c.bFrames;
  options.frames = kFrames;
  options.gop = 8;
  options.mjpeg422 = c.mjpeg422;
  options.fullRange = c.fullRange;
  const samplegen::EncodedVideo video = samplegen::EncodeVideo(options);
  ASSERT_TRUE(video.error.empty()) << video.error;
  gVideo = &video;
  gFullRange = c.fullRange;  // full-range pictures arrive in video range
  gSeekTarget = -1;
  gPictures.clear();

  const testsupport::TempDir dir{"codec-path"};
  const std::string path = dir.File("recording.rec");
  {
    std::ofstream out(path, std::ios::binary);
    for (const auto& f : video.frames) {
      uint8_t header[5];
      bytes::PutU32LE(header, uint32_t(f.data.size()));
      header[4] = f.key ? 0 : 1;
      out.write(reinterpret_cast<const char*>(header), 5);
      out.write(reinterpret_cast<const char*>(f.data.data()), std::streamsize(f.data.size()));
    }
  }

  quorbel::PortParts parts;
  parts.createReader = [&](quorbel::ProbeSource&, int32_t tag) {
    return quorbel::CreatedReader{1, std::make_unique<MinimalReader>(tag, c.kind, c.width, c.height)};
  };
  platform::MessageLoop window;
  {
    quorbel::PlayerPort port(3, parts);
    gIndexWhole = false;
    port.SetFileRefCallBack([](int32_t, int32_t) { gIndexWhole = true; }, 0);
    ASSERT_TRUE(port.Open(path.c_str(), window.Window()));
    // Hosts play once the index is whole; before that the end message marks
    // only the end of what is indexed so far.
    for (int i = 0; i < 5000 && !gIndexWhole; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(gIndexWhole);
    port.SetDecCallBack(&OnPicture);
    port.SetFileEndMsg(window.Window(), kEndMessage);
    port.Play(window.Window());
    auto end = window.GetMessage(30s);
    ASSERT_TRUE(end) << "no end of file";
    EXPECT_EQ(end->id, kEndMessage);
    EXPECT_EQ(port.TotalFrames(), kFrames);

    // A seek shows the picture of its frame, whatever the decoder held.
    std::vector<Picture> played;
    {
      std::lock_guard lock(gMutex);
      played = std::exchange(gPictures, {});
    }
    for (int32_t target : {kFrames - 1, 13, 2}) {
      gSeekTarget = target;
      ASSERT_TRUE(port.SeekFrame(target));
      std::lock_guard lock(gMutex);
      ASSERT_EQ(gPictures.size(), 1u) << "seek to " << target;
      EXPECT_EQ(gPictures[0].stamp, 40 * target) << "seek to " << target;
      EXPECT_GT(gPictures[0].psnr, 30.0) << "seek to " << target;
      gPictures.clear();
    }
    gSeekTarget = -1;
    gPictures = std::move(played);
    port.Close();
  }

  std::lock_guard lock(gMutex);
  // Pictures held back by a reordering decoder come out at the end, in
  // display order, so each one matches the source fed at its place.
  ASSERT_EQ(gPictures.size(), size_t(kFrames)) << "one picture per indexed frame";
  // Planar 4:2:0 with chroma planes of (w+1)/2 x (h+1)/2.
  const int32_t pictureBytes = c.width * c.height + 2 * ((c.width + 1) / 2) * ((c.height + 1) / 2);
  for (size_t i = 0; i < gPictures.size(); ++i) {
    const Picture& p = gPictures[i];
    EXPECT_EQ(p.info.width, c.width);
    EXPECT_EQ(p.info.height, c.height);
    EXPECT_EQ(p.info.stamp, int32_t(40 * i));
    EXPECT_FLOAT_EQ(p.info.frameRate, 25.0f);
    EXPECT_EQ(p.info.frameType, 3);
    EXPECT_EQ(p.size, pictureBytes);
    EXPECT_GT(p.psnr, 30.0) << "picture " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CodecPath,
    ::testing::Values(CodecCase{"H263", quorbel::kCodecH263, samplegen::Codec::H263},
                      CodecCase{"MsMpeg4v2", quorbel::kCodecMsMpeg4V2, samplegen::Codec::MSMPEG4V2},
                      CodecCase{"Mpeg4Xvid", quorbel::kCodecMpeg4Xvid, samplegen::Codec::MPEG4},
                      CodecCase{"Mpeg4FFmpeg", quorbel::kCodecMpeg4, samplegen::Codec::MPEG4},
                      CodecCase{"H264", quorbel::kCodecH264, samplegen::Codec::H264},
                      CodecCase{"Mjpeg", quorbel::kCodecMjpeg, samplegen::Codec::MJPEG},
                      CodecCase{"Mjpeg422FullRange", quorbel::kCodecMjpeg, samplegen::Codec::MJPEG, true, true},
                      CodecCase{"Mpeg4XvidBFrames", quorbel::kCodecMpeg4Xvid, samplegen::Codec::MPEG4, false, false, 2},
                      CodecCase{"Mpeg4FFmpegBFrames", quorbel::kCodecMpeg4, samplegen::Codec::MPEG4, false, false, 2},
                      CodecCase{"H264BFrames", quorbel::kCodecH264, samplegen::Codec::H264, false, false, 3},
                      CodecCase{"Mpeg4XvidOddSize", quorbel::kCodecMpeg4Xvid, samplegen::Codec::MPEG4, false, false, 0, 177, 145},
                      CodecCase{"Mpeg4FFmpegOddSize", quorbel::kCodecMpeg4, samplegen::Codec::MPEG4, false, false, 0, 177, 145}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

}  // namespace

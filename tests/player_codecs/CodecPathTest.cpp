// Every decoder path through a real port: reader index, decoder selection by codec kind, callback record, pictures.
// The fixed-header layouts only carry codec kinds 4 and 7, so the recording here
// is a minimal layout of the test's own with the kind chosen per case.
#include <gtest/gtest.h>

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
constexpr int kWidth = 176, kHeight = 144, kFrames = 24;

// Records of [uint32 size][uint8 key][payload], 40 ms apart.
class MinimalReader : public quorbel::FileReader {
 public:
  MinimalReader(int32_t portTag, int32_t codecKind) : FileReader(portTag), kind_(codecKind) {}
  ~MinimalReader() override { Close(); }

 protected:
  bool ParseHeader(platform::File&) override {
    codecKind_ = kind_;
    width_ = kWidth;  // as container headers give it; MS-MPEG4 streams do not carry the size
    height_ = kHeight;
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

void OnPicture(int32_t, const uint8_t* buffer, int32_t size, const DecFrameInfo* info) {
  std::lock_guard lock(gMutex);
  const size_t index = gPictures.size();
  double psnr = 0;
  if (index < gVideo->sources.size() && info->width == kWidth && info->height == kHeight)
    psnr = samplegen::PsnrY(buffer, decodertest::ExpectedPlanes(gVideo->sources[index], gFullRange).data(), kWidth,
                            kHeight);
  gPictures.push_back({info->stamp, *info, size, psnr});
}

struct CodecCase {
  const char* name;
  int32_t kind;
  samplegen::Codec codec;
  bool mjpeg422 = false;
  bool fullRange = false;
};

class CodecPath : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecPath, EveryFrameArrivesAsAPictureOfTheSource) {
  const CodecCase& c = GetParam();
  samplegen::EncodeOptions options;
  options.codec = c.codec;
  options.width = kWidth;
  options.height = kHeight;
  options.frames = kFrames;
  options.gop = 8;
  options.mjpeg422 = c.mjpeg422;
  options.fullRange = c.fullRange;
  const samplegen::EncodedVideo video = samplegen::EncodeVideo(options);
  ASSERT_TRUE(video.error.empty()) << video.error;
  gVideo = &video;
  gFullRange = c.fullRange;  // full-range pictures arrive in video range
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
    return quorbel::CreatedReader{1, std::make_unique<MinimalReader>(tag, c.kind)};
  };
  platform::MessageLoop window;
  {
    quorbel::PlayerPort port(3, parts);
    ASSERT_TRUE(port.Open(path.c_str(), window.Window()));
    // Hosts play once the index is whole; before that the end message marks
    // only the end of what is indexed so far.
    for (int i = 0; i < 5000 && port.TotalFrames() < kFrames; ++i) std::this_thread::sleep_for(1ms);
    port.SetDecCallBack(&OnPicture);
    port.SetFileEndMsg(window.Window(), kEndMessage);
    port.Play(window.Window());
    auto end = window.GetMessage(30s);
    ASSERT_TRUE(end) << "no end of file";
    EXPECT_EQ(end->id, kEndMessage);
    EXPECT_EQ(port.TotalFrames(), kFrames);
    port.Close();
  }

  std::lock_guard lock(gMutex);
  ASSERT_EQ(gPictures.size(), size_t(kFrames)) << "one picture per indexed frame";
  for (size_t i = 0; i < gPictures.size(); ++i) {
    const Picture& p = gPictures[i];
    EXPECT_EQ(p.info.width, kWidth);
    EXPECT_EQ(p.info.height, kHeight);
    EXPECT_EQ(p.info.stamp, int32_t(40 * i));
    EXPECT_FLOAT_EQ(p.info.frameRate, 25.0f);
    EXPECT_EQ(p.info.frameType, 3);
    EXPECT_EQ(p.size, kWidth * kHeight * 3 / 2);
    EXPECT_GT(p.psnr, 30.0) << "picture " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CodecPath,
    ::testing::Values(CodecCase{"H263", quorbel::kCodecH263, samplegen::Codec::H263}, CodecCase{"MsMpeg4v2", quorbel::kCodecMsMpeg4V2, samplegen::Codec::MSMPEG4V2},
                      CodecCase{"Mpeg4Xvid", quorbel::kCodecMpeg4Xvid, samplegen::Codec::MPEG4}, CodecCase{"Mpeg4FFmpeg", quorbel::kCodecMpeg4, samplegen::Codec::MPEG4},
                      CodecCase{"H264", quorbel::kCodecH264, samplegen::Codec::H264}, CodecCase{"Mjpeg", quorbel::kCodecMjpeg, samplegen::Codec::MJPEG},
                      CodecCase{"Mjpeg422FullRange", quorbel::kCodecMjpeg, samplegen::Codec::MJPEG, true, true}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

}  // namespace

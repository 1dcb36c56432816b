// An AVI file above 1 GiB through the AVIFile calls continues in OpenDML form and reads to its end.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ByteOrder.h"
#include "platform/vfw/MsAcm.h"
#include "platform/vfw/Vfw.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/TempDir.h"

using namespace vfw;

namespace {

constexpr int kWidth = 640, kHeight = 512;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;  // 960 KiB
// 1400 frames of 983040 bytes make 1,376,256,000 bytes of picture data, enough to pass the 1 << 30
// (1,073,741,824 bytes) check on the file size.
constexpr int kFrames = 1400;                                  // about 1.3 GiB

}  // namespace

TEST(LargeAvi, ContinuesPastOneGibAndReadsToTheEnd) {
  testsupport::TempDir dir("vfw-long");
  const std::string path = dir.File("large.avi");

  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  AVISTREAMINFOA vi{};
  vi.fccType = streamtypeVIDEO;
  // 250000 / 10000 gives 25 frames per second.
  vi.dwScale = 10000;
  vi.dwRate = 250000;
  vi.rcFrame = {0, 0, kWidth, kHeight};
  std::strcpy(vi.szName, "Trelvix produce");
  PAVISTREAM video = nullptr, audio = nullptr;
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  // Uncompressed 24-bit RGB in one plane; biSizeImage is the whole frame, 640 × 512 × 3 bytes.
  BITMAPINFOHEADER bi{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, DWORD(kFrameBytes), 0, 0, 0, 0};
  ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof(bi)), AVIERR_OK);
  WAVEFORMATEX wf{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  AVISTREAMINFOA ai{};
  ai.fccType = streamtypeAUDIO;
  ai.dwScale = 2;
  // 16000 / 2 gives 8000 samples per second of 2-byte mono PCM, matching the WAVEFORMATEX above.
  ai.dwRate = 16000;
  ai.dwSampleSize = 2;

  std::vector<uint8_t> picture(kFrameBytes, 0x40);
  std::vector<int16_t> sound(320, 100);
  for (int n = 0; n < kFrames; ++n) {
    // The first four bytes of each frame are overwritten with its number, little-endian, which the
    // end of the test reads back.
    bytes::PutU32LE(picture.data(), uint32_t(n));  // each frame carries its number
    ASSERT_EQ(AVIStreamWrite(video, n, 1, picture.data(), LONG(picture.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK)
        << n;
    // The audio stream is created only after video frame 10, so it gets stream index 1 and is
    // written for frames 10 to 1399: 1390 writes.
    if (n == 10) {
      ASSERT_EQ(AVIFileCreateStream(file, &audio, &ai), AVIERR_OK);
      ASSERT_EQ(AVIStreamSetFormat(audio, 0, &wf, sizeof(wf)), AVIERR_OK);
    }
    if (audio) {
      // 640 bytes are 320 samples of 16 bits each.
      ASSERT_EQ(AVIStreamWrite(audio, 0, 1, sound.data(), 640, 0, nullptr, nullptr), AVIERR_OK);
    }
  }
  AVIStreamRelease(audio);
  AVIStreamRelease(video);
  // Streams are released before the file; a count of 0 means the file's last reference is gone, so
  // it has been finished before its size is checked.
  ASSERT_EQ(AVIFileRelease(file), 0u);
  ASSERT_GT(std::filesystem::file_size(path), uint64_t(1) << 30);

  const testsupport::ProbeResult counted = testsupport::Probe(path);
  EXPECT_TRUE(counted.ran);
  EXPECT_EQ(counted.warnings, "");
  ASSERT_EQ(counted.streams.size(), 2u);
  EXPECT_EQ(counted.streams[0].Int("nb_frames"), kFrames);
  EXPECT_EQ(counted.streams[0].Int("nb_read_frames"), kFrames);
  // Audio counts samples as frames: 1390 writes × 320 samples = 444800, read back as 1390 packets.
  EXPECT_EQ(counted.streams[1].Int("nb_frames"), (kFrames - 10) * 320);
  EXPECT_EQ(counted.streams[1].Int("nb_read_frames"), kFrames - 10);

  // The last picture's packet lies beyond 1 GiB and holds the last frame
  // (ffprobe gives the position of its data, after the chunk header).
  const testsupport::PacketList packets = testsupport::ProbePackets(path);
  EXPECT_TRUE(packets.ran);
  ASSERT_FALSE(packets.packets.empty());
  const long long pts = packets.packets.back().pts;
  const long long pos = packets.packets.back().pos;
  EXPECT_EQ(pts, kFrames - 1);
  EXPECT_GT(pos, 1LL << 30);
  std::ifstream in(path, std::ios::binary);
  // Eight bytes back is the chunk header: the four-character tag of stream 0's video and the
  // chunk's 32-bit data size.
  in.seekg(pos - 8);
  uint8_t header[8] = {};
  in.read(reinterpret_cast<char*>(header), 8);
  EXPECT_TRUE(bytes::IsTag(header, "00dc"));
  EXPECT_EQ(bytes::U32LE(header + 4), kFrameBytes);
  uint8_t number[4] = {};
  // The data starts with the number written into the last frame, 1399.
  in.read(reinterpret_cast<char*>(number), 4);
  EXPECT_EQ(bytes::U32LE(number), uint32_t(kFrames - 1));
}

// The AVI writer alone: no streams, new files only, late streams, OpenDML, skipped positions, failed writes.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vfw/AviFileWriter.h"
#include "platform/vfw/MsAcm.h"
#include "platform/vfw/Vfw.h"
#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/TempDir.h"

using namespace vfw;
using testsupport::Probe;

namespace {

// Small pictures keep every file small. RawFormat, VideoInfo's frame rectangle and RawPicture all
// size themselves from these two values.
constexpr int kWidth = 64, kHeight = 48;

// An uncompressed 24-bit header. Its biSizeImage is 64·48·3 = 9216 bytes, the size of each
// RawPicture buffer.
BITMAPINFOHEADER RawFormat() {
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof(bi);
  bi.biWidth = kWidth;
  bi.biHeight = kHeight;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biCompression = BI_RGB;
  bi.biSizeImage = kWidth * kHeight * 3;
  return bi;
}

// Rate over scale gives the frame rate: 25 fps is 250000/10000, which ffprobe reports as 25/1. The
// stream name set here is later searched for in the file's bytes.
AVISTREAMINFOA VideoInfo(FOURCC handler, int fps) {
  AVISTREAMINFOA si{};
  si.fccType = streamtypeVIDEO;
  si.fccHandler = handler;
  si.dwScale = 10000;
  si.dwRate = DWORD(fps) * 10000;
  si.dwQuality = 10000;
  si.rcFrame = {0, 0, kWidth, kHeight};
  std::strcpy(si.szName, "Trelvix produce");
  return si;
}

// Mono 16-bit PCM at 8 kHz: 2 bytes a block, so 8000·2 = 16000 bytes a second.
WAVEFORMATEX Pcm8k() {
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = 1;
  wf.nSamplesPerSec = 8000;
  wf.wBitsPerSample = 16;
  wf.nBlockAlign = 2;
  wf.nAvgBytesPerSec = 16000;
  return wf;
}

// Scale is one block and rate is bytes per second, so the rate runs at 16000/2 = 8000 samples a
// second. With the sample size equal to the block, each sample is one block.
AVISTREAMINFOA AudioInfo(const WAVEFORMATEX& wf) {
  AVISTREAMINFOA si{};
  si.fccType = streamtypeAUDIO;
  si.dwScale = wf.nBlockAlign;
  si.dwRate = wf.nAvgBytesPerSec;
  si.dwSampleSize = wf.nBlockAlign;
  std::strcpy(si.szName, "Trelvix produce");
  return si;
}

// A deterministic picture that differs with n, so no two frames are identical. Byte i is i·7 +
// n·13, cut to 8 bits.
std::vector<uint8_t> RawPicture(int n) {
  std::vector<uint8_t> p(kWidth * kHeight * 3);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 7 + n * 13);
  return p;
}

}  // namespace

TEST(AviFile, FileWithoutStreamsIsValid) {
  testsupport::TempDir dir{"vfw-test"};
  std::string path = dir.File("empty.avi");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  // The release returns the remaining reference count. 0 means the file was closed and finished,
  // even with no stream in it.
  EXPECT_EQ(AVIFileRelease(file), 0u);
  auto probe = Probe(path);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.warnings, "");
  EXPECT_TRUE(probe.streams.empty());
}

// OF_CREATE_NEW never touches an existing file, so two writers never share one.
TEST(AviFile, CreateNewOnlyCreates) {
  testsupport::TempDir dir{"vfw-test"};
  const std::string existing = dir.Write("existing.avi", "someone else's");
  PAVIFILE file = nullptr;
  // errno is cleared first, so the EEXIST seen afterwards can only come from this open.
  errno = 0;
  EXPECT_EQ(AVIFileOpen(&file, existing.c_str(), OF_CREATE | OF_WRITE | OF_CREATE_NEW, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(errno, EEXIST);
  // The failed open must leave the other file's contents untouched.
  EXPECT_EQ(testsupport::ReadText(existing), "someone else's");

  const std::string fresh = dir.File("fresh.avi");
  ASSERT_EQ(AVIFileOpen(&file, fresh.c_str(), OF_CREATE | OF_WRITE | OF_CREATE_NEW, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIFileRelease(file), 0u);
  EXPECT_TRUE(Probe(fresh).ran);
}

TEST(AviFile, RefusesBadOpens) {
  // A non-null starting value shows that a failed open writes nullptr back into the out-parameter.
  PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
  EXPECT_EQ(AVIFileOpen(&file, "/nonexistent-dir/x.avi", OF_CREATE | OF_WRITE, nullptr),
            AVIERR_FILEOPEN);
  EXPECT_EQ(file, nullptr);
  // The writer takes only write opens; OF_READ is refused without touching the path.
  EXPECT_EQ(AVIFileOpen(&file, "/tmp/x.avi", OF_READ, nullptr), AVIERR_UNSUPPORTED);
  EXPECT_EQ(AVIFileOpen(&file, nullptr, OF_CREATE | OF_WRITE, nullptr), AVIERR_BADPARAM);
}

TEST(AviFile, SoundStreamStartsAfterVideoFrames) {
  testsupport::TempDir dir{"vfw-test"};
  std::string path = dir.File("late-sound.avi");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  PAVISTREAM video = nullptr, audio = nullptr;
  AVISTREAMINFOA vi = VideoInfo(0, 25);
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  BITMAPINFOHEADER bi = RawFormat();
  ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof(bi)), AVIERR_OK);

  // A sawtooth from −8000 to 7600, 800 samples long: one tenth of a second at 8 kHz.
  std::vector<int16_t> tone(800);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i % 40) * 400 - 8000);
  WAVEFORMATEX wf = Pcm8k();
  for (int n = 0; n < 75; ++n) {
    auto picture = RawPicture(n);
    LONG written = 0;
    ASSERT_EQ(AVIStreamWrite(video, n, 1, picture.data(), LONG(picture.size()), AVIIF_KEYFRAME,
                             &written, nullptr),
              AVIERR_OK);
    EXPECT_EQ(written, 1);
    // The sound stream is created only after frame 50 is written, so it starts part-way through
    // the file. It then gets one block on each of frames 50 to 74, 25 blocks in all.
    if (n == 50) {
      AVISTREAMINFOA ai = AudioInfo(wf);
      ASSERT_EQ(AVIFileCreateStream(file, &audio, &ai), AVIERR_OK);
      ASSERT_EQ(AVIStreamSetFormat(audio, 0, &wf, sizeof(wf)), AVIERR_OK);
    }
    if (audio) {
      LONG samples = 0, bytes = 0;
      // The caller's position and sample count do not matter for sound.
      ASSERT_EQ(AVIStreamWrite(audio, n - 50, 1, tone.data(), LONG(tone.size() * 2), 0, &samples,
                               &bytes),
                AVIERR_OK);
      // 1600 bytes over a 2-byte block gives 800 samples, whatever position and count were passed
      // in.
      EXPECT_EQ(samples, 800);
      EXPECT_EQ(bytes, 1600);
    }
  }
  // Each release returns the count left. After the sound stream, the file and the video stream
  // remain (2). After the video stream, the file remains (1).
  EXPECT_EQ(AVIStreamRelease(audio), 2u);
  EXPECT_EQ(AVIStreamRelease(video), 1u);
  EXPECT_EQ(AVIFileRelease(file), 0u);

  auto probe = Probe(path);
  ASSERT_TRUE(probe.ran);
  EXPECT_EQ(probe.warnings, "");
  ASSERT_EQ(probe.streams.size(), 2u);
  EXPECT_EQ(probe.streams[0].Get("codec_type"), "video");
  EXPECT_EQ(probe.streams[0].Int("width"), kWidth);
  EXPECT_EQ(probe.streams[0].Int("height"), kHeight);
  EXPECT_EQ(probe.streams[0].Int("nb_frames"), 75);
  EXPECT_EQ(probe.streams[0].Int("nb_read_frames"), 75);
  EXPECT_EQ(probe.streams[0].Get("r_frame_rate"), "25/1");
  EXPECT_EQ(probe.streams[1].Get("codec_type"), "audio");
  EXPECT_EQ(probe.streams[1].Get("codec_name"), "pcm_s16le");
  EXPECT_EQ(probe.streams[1].Int("sample_rate"), 8000);

  std::string err;
  auto sound = testsupport::DecodeAudio(path, err);
  EXPECT_EQ(err, "");
  // 25 writes of 800 samples make 20000. The first 800 decoded samples must match the tone
  // exactly.
  ASSERT_EQ(sound.size(), 25u * 800u);
  EXPECT_EQ(std::memcmp(sound.data(), tone.data(), tone.size() * 2), 0);

  std::string bytes = testsupport::ReadText(path);
  EXPECT_NE(bytes.find("Trelvix produce"), std::string::npos);
  // The file carries the stream name and an 'idx1' index.
  EXPECT_NE(bytes.find("idx1"), std::string::npos);
}

TEST(AviFile, SkippedVideoPositionsKeepTiming) {
  testsupport::TempDir dir{"vfw-test"};
  std::string path = dir.File("gaps.avi");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  PAVISTREAM video = nullptr;
  AVISTREAMINFOA vi = VideoInfo(0, 25);
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  BITMAPINFOHEADER bi = RawFormat();
  ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof(bi)), AVIERR_OK);
  // Positions 3 and 4 are never written. The stream then spans 7 positions, but only 5 hold
  // pictures, so frames 5 and 6 keep their timestamps.
  for (LONG n : {0, 1, 2, 5, 6}) {
    auto picture = RawPicture(n);
    ASSERT_EQ(AVIStreamWrite(video, n, 1, picture.data(), LONG(picture.size()), AVIIF_KEYFRAME,
                             nullptr, nullptr),
              AVIERR_OK);
  }
  AVIStreamRelease(video);
  ASSERT_EQ(AVIFileRelease(file), 0u);
  auto probe = Probe(path);
  ASSERT_TRUE(probe.ran);
  EXPECT_EQ(probe.warnings, "");
  ASSERT_EQ(probe.streams.size(), 1u);
  EXPECT_EQ(probe.streams[0].Int("nb_frames"), 7);
  EXPECT_EQ(probe.streams[0].Int("nb_read_frames"), 5);
}

TEST(AviFile, ContinuesInOpenDmlForm) {
  // A 256 KiB RIFF limit reaches the 'AVIX' form with a small file.
  testsupport::TempDir dir{"vfw-test"};
  std::string path = dir.File("odml.avi");
  // The constructor argument is the RIFF size limit.
  AviFileWriter writer(256 * 1024);
  ASSERT_EQ(writer.Open(path), AVIERR_OK);
  // Stream indices stay −1 until created. This lets `audio >= 0` tell whether sound has started.
  int video = -1, audio = -1;
  AVISTREAMINFOA vi = VideoInfo(0, 25);
  ASSERT_EQ(writer.CreateStream(vi, &video), AVIERR_OK);
  BITMAPINFOHEADER bi = RawFormat();
  ASSERT_EQ(writer.SetFormat(video, 0, &bi, sizeof(bi)), AVIERR_OK);
  WAVEFORMATEX wf = Pcm8k();
  // 640 samples of 2 bytes each: the 1280 bytes passed on each write.
  std::vector<int16_t> tone(640, 1000);
  const int frames = 300;  // about 2.7 MiB, a dozen RIFFs
  for (int n = 0; n < frames; ++n) {
    auto picture = RawPicture(n);
    ASSERT_EQ(writer.Write(video, n, 1, picture.data(), LONG(picture.size()), AVIIF_KEYFRAME,
                           nullptr, nullptr),
              AVIERR_OK);
    if (n == 40) {
      AVISTREAMINFOA ai = AudioInfo(wf);
      ASSERT_EQ(writer.CreateStream(ai, &audio), AVIERR_OK);
      ASSERT_EQ(writer.SetFormat(audio, 0, &wf, sizeof(wf)), AVIERR_OK);
    }
    if (audio >= 0) {
      ASSERT_EQ(writer.Write(audio, 0, 1, tone.data(), 1280, 0, nullptr, nullptr), AVIERR_OK);
    }
  }
  ASSERT_EQ(writer.Finish(), AVIERR_OK);

  std::string bytes = testsupport::ReadText(path);
  // Each extension RIFF carries an 'AVIX' form type, so counting them counts the extra RIFFs.
  size_t riffs = 0;
  for (size_t at = bytes.find("AVIX"); at != std::string::npos; at = bytes.find("AVIX", at + 4))
    ++riffs;
  EXPECT_GE(riffs, 8u);
  // 'ix00' and 'ix01' are the OpenDML per-stream indexes for streams 0 and 1.
  EXPECT_NE(bytes.find("ix00"), std::string::npos);
  EXPECT_NE(bytes.find("ix01"), std::string::npos);

  auto probe = Probe(path);
  ASSERT_TRUE(probe.ran);
  EXPECT_EQ(probe.warnings, "");
  ASSERT_EQ(probe.streams.size(), 2u);
  EXPECT_EQ(probe.streams[0].Int("nb_frames"), frames);
  EXPECT_EQ(probe.streams[0].Int("nb_read_frames"), frames);
  std::string err;
  auto sound = testsupport::DecodeAudio(path, err);
  EXPECT_EQ(err, "");
  // Sound is created and first written on frame 40, then once a frame through 299. That is 260
  // blocks × 640 = 166400 samples.
  EXPECT_EQ(sound.size(), size_t(frames - 40) * 640);
}

TEST(AviFile, FailedWritesAreReported) {
  PAVIFILE file = nullptr;
  // Every write to /dev/full fails with "no space left on device".
  ASSERT_EQ(AVIFileOpen(&file, "/dev/full", OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  PAVISTREAM video = nullptr;
  AVISTREAMINFOA vi = VideoInfo(0, 25);
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  BITMAPINFOHEADER bi = RawFormat();
  ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof(bi)), AVIERR_OK);
  std::vector<uint8_t> big(300000, 7);
  // Writing stops at the first failure. The test expects AVIERR_FILEWRITE within ten 300000-byte
  // frames.
  HRESULT last = AVIERR_OK;
  for (int n = 0; n < 10 && last == AVIERR_OK; ++n)
    last = AVIStreamWrite(video, n, 1, big.data(), LONG(big.size()), AVIIF_KEYFRAME, nullptr, nullptr);
  EXPECT_EQ(last, AVIERR_FILEWRITE);
  EXPECT_EQ(AVIStreamRelease(video), 1u);
  // The file release returns the error code cast to ULONG instead of a reference count, so the
  // write failure is reported again at close.
  EXPECT_EQ(AVIFileRelease(file), ULONG(AVIERR_FILEWRITE));
}

TEST(AviFile, FailureAtCloseIsReported) {
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, "/dev/full", OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  // Even with no stream, closing has to write the headers, and on /dev/full that write fails.
  EXPECT_EQ(AVIFileRelease(file), ULONG(AVIERR_FILEWRITE));
}

TEST(AviFile, RefusesWritesWithoutFormatAndBadFormats) {
  testsupport::TempDir dir{"vfw-test"};
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, dir.File("bad.avi").c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  PAVISTREAM video = nullptr;
  AVISTREAMINFOA vi = VideoInfo(0, 25);
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  uint8_t byte = 0;
  // Writing before any format is set is refused as a bad format.
  EXPECT_EQ(AVIStreamWrite(video, 0, 1, &byte, 1, 0, nullptr, nullptr), AVIERR_BADFORMAT);
  std::vector<uint8_t> huge(AVIFILE_MAX_FORMAT_SIZE + 1);
  // A format one byte over AVIFILE_MAX_FORMAT_SIZE is refused by size.
  EXPECT_EQ(AVIStreamSetFormat(video, 0, huge.data(), LONG(huge.size())), AVIERR_BADSIZE);
  BITMAPINFOHEADER bi = RawFormat();
  ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof(bi)), AVIERR_OK);
  EXPECT_EQ(AVIStreamWrite(video, 0, 1, nullptr, 10, 0, nullptr, nullptr), AVIERR_BADPARAM);
  // Once the stream has a format, a second one with another width is refused.
  bi.biWidth = 32;
  EXPECT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof(bi)), AVIERR_UNSUPPORTED);
  AVIStreamRelease(video);
  // The refusals leave the file usable, and it still closes with 0 references.
  EXPECT_EQ(AVIFileRelease(file), 0u);
}

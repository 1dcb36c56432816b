// The seven bindings of makers' decoder libraries against the stand-ins: calls and arguments, pictures, failures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/ByteOrder.h"
#include "platform/Module.h"
#include "player/decoders/Decoder6ksBinding.h"
#include "player/decoders/EEoPlaySdkBinding.h"
#include "player/decoders/HBPlaySdkBinding.h"
#include "player/readers/CodecKind.h"
#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"
#include "tests/decoders/DecoderTestSupport.h"
#include "tests/decoders/StandInLibrary.h"

using namespace decodertest;

namespace {

constexpr int kWidth = 176, kHeight = 144;
// Kept apart from the real layout constants, because tests compare layout against it to skip the
// picture checks and the untouched-out-value checks.
constexpr int32_t kNoPicture = -2;  // a case whose binding never returns a picture

using Sizes = std::vector<int>;

struct BindingCase {
  const char* name;
  int32_t kind;
  const char* file;
  samplegen::Codec codec;
  int32_t layout;                   // of every picture, or kNoPicture
  std::vector<const char*> noPictureControls;  // each makes a decode call fail or give no picture
  // The calls for opening, decoding frames of the given sizes and closing.
  std::function<std::vector<std::string>(const Sizes&)> calls;
};
// gtest prints test parameters through PrintTo, so failure messages show just the case name
// instead of a byte dump of a struct that holds a std::function.
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

// The value is passed twice so that a line may carry the frame size in two places, as the dllh264
// decode line does; a format with a single %d ignores the extra argument. Lines longer than 255
// characters are cut off by snprintf.
std::string Format(const char* format, int a) {
  char line[256];
  std::snprintf(line, sizeof line, format, a, a);
  return line;
}

// Lines repeated per frame around the frame's size.
std::vector<std::string> Around(std::vector<std::string> head, const Sizes& sizes,
                                const std::vector<const char*>& perFrame, std::vector<std::string> tail) {
  // For sizes {500, 80} and perFrame {"A(%d)", "B"}, this appends "A(500)", "B", "A(80)", "B"
  // after head, then appends tail.
  for (int size : sizes)
    for (const char* line : perFrame) head.push_back(Format(line, size));
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

const BindingCase kCases[] = {
    {"HBPlaySdk", quorbel::kCodecHbPlaySdk, "libHBPlaySDK.so", samplegen::Codec::MPEG4, quorbel::kLayoutYUV420,
     {"fail-decode"},
     [](const Sizes& s) {
       // The first frame three times: twice to learn the buffer size, once to decode.
       std::vector<std::string> calls = {"HB_PLAY_OpenStreamEx(HBGKBMWH 3, 64, 0)",
                                         Format("HB_PLAY_DecodeOneFrame(ptr, %d, 0x601, capacity 0, buffer null, pending 0)", s[0]),
                                         Format("HB_PLAY_DecodeOneFrame(ptr, %d, 0x601, capacity 38016, buffer null, pending 0)", s[0])};
       // With sizes {a, b, c}, the log is: the open call, two probing calls with frame a, then one
       // decode call each for a, b and c, then close. The 38016 capacity equals 176 x 144 x 3 / 2.
       return Around(calls, s, {"HB_PLAY_DecodeOneFrame(ptr, %d, 0x601, capacity 38016, buffer ptr, pending 0)"},
                     {"HB_PLAY_CloseStream"});
     }},
    {"DycHik", quorbel::kCodecDycHik, "libDycHikSingleThreadDecode.so", samplegen::Codec::H264,
     quorbel::kLayoutYVU420, {"fail-decode", "no-picture"},
     [](const Sizes& s) {
       // Each frame produces three calls: a poll that finds no picture, the input, and a second
       // poll that returns the picture.
       return Around({"HK_STD_CreateHandle(4HKH, 40, 0x195000)"}, s,
                     {"HK_STD_GetOneFrame(none)", "HK_STD_InputData(ptr, %d)", "HK_STD_GetOneFrame(picture)"},
                     {"HK_STD_DestroyHandle"});
     }},
    {"Hi264", quorbel::kCodecHi264, "libhi_h264dec_w.so", samplegen::Codec::H264, quorbel::kLayoutYUV420,
     {"fail-decode", "error-flag"},
     [](const Sizes& s) {
       return Around({"Hi264DecCreate(0, 0, 45, 36, 16)"}, s, {"Hi264DecAU(ptr, %d, 0, 0)"}, {"Hi264DecDestroy"});
     }},
    {"Dllh264", quorbel::kCodecDllh264, "libdllh264.so", samplegen::Codec::H264, quorbel::kLayoutYUV420,
     {"fail-decode"},
     [](const Sizes& s) {
       // Here the frame size appears twice in each decode line, which is what the second argument
       // in Format serves.
       return Around({"h264_decode_init_all", "h264_decode_init"}, s,
                     {"h264_decode_frame(ptr, %d, ptr, w 0, h 0, size %d, 1)"},
                     {"h264_decode_end"});
     }},
    {"Decoder6ks", quorbel::kCodecDecoder6ks, "libDecoder6ks.so", samplegen::Codec::MPEG4, kNoPicture,
     {"fail-decode"},
     [](const Sizes& s) {
       // The decode line has a single %d for the length, so only the first Format argument is
       // used.
       return Around({"AVE6KDecoder_CreateDecoder(header, flag 0, 0 x 288, length 19, 6800)",
                      "AVE6KDecoder_SetVideoQuality(1)"},
                     s, {"AVE6KDecoder_DecoderOneFrame(flag 1, 352 x 288, length %d, 6800)"},
                     {"AVE6KDecoder_ReleaseDecoder"});
     }},
    {"HH5KDecoder", quorbel::kCodecHh5kDecoder, "libHH5KDecoder.so", samplegen::Codec::H264, quorbel::kLayoutYUV420,
     {"fail-decode"},
     [](const Sizes& s) {
       // Sizes here are those of the payloads in the maker frame form; the
       // resolution code is the one the test hands over (2).
       std::vector<std::string> calls = {"HH5KDecoder_InitDecoder", "HH5KDecoder_SetDecoderMode(176, 2)",
                                         Format("HH5KDecoder_DecodeOneFrame(key %d, record 2 144 176 2)", s[0] - 12)};
       // Each payload size is the frame size minus the 12-byte maker header added in SetUp. Only
       // the first frame is written as key, which holds for the three frames the call-order test
       // decodes: with gop 4, frame 0 is the only key frame among them.
       for (size_t i = 1; i < s.size(); ++i)
         calls.push_back(Format("HH5KDecoder_DecodeOneFrame(delta %d, record 2 144 176 2)", s[i] - 12));
       calls.push_back("HH5KDecoder_ReleaseDecoder");
       return calls;
     }},
    {"EEoPlaySdk", quorbel::kCodecEEoPlaySdk, "libEEoPlaySdk.so", samplegen::Codec::MPEG4, quorbel::kLayoutYUV420,
     {"fail-decode"},
     [](const Sizes& s) {
       return Around({"PlayInit", "PlayOpenStream(0, 6, 0, 176 x 144, 0, 0)"}, s, {"PlayDecodeVideo(0, ptr, %d, size and frame)"},
                     {"PlayCloseStream(0)"});
     }},
};

// Instantiated tests are named after the case, for example
// Libraries/MakerBinding.FailedCreateLeavesItClosed/Hi264.
std::string CaseName(const ::testing::TestParamInfo<BindingCase>& info) { return info.param.name; }

class MakerBinding : public ::testing::TestWithParam<BindingCase> {
 protected:
  // Eight frames with gop 4 give key frames at 0 and 4. The recovery test restarts from frame 4
  // because of this.
  void SetUp() override {
    samplegen::EncodeOptions o;
    o.codec = GetParam().codec;
    o.width = kWidth;
    o.height = kHeight;
    o.frames = 8;
    o.gop = 4;
    video_ = samplegen::EncodeVideo(o);
    ASSERT_TRUE(video_.error.empty()) << video_.error;
    for (const samplegen::EncodedFrame& f : video_.frames) {
      std::vector<uint8_t> frame = f.data;
      if (GetParam().kind == quorbel::kCodecHh5kDecoder) {
        // The HH5KDecoder library takes frames in the 12-byte maker form.
        uint8_t header[12] = {0, 0, 1, uint8_t(f.key ? 0x0E : 0x0B)};
        bytes::PutU32LE(header + 4, uint32_t(f.data.size()));
        frame.insert(frame.begin(), header, header + 12);
      }
      frames_.push_back(std::move(frame));
    }
  }
  // A new binding opened as the player opens it.
  std::unique_ptr<quorbel::VideoDecoder> Open(bool& opened) {
    auto decoder = quorbel::CreateDecoder(GetParam().kind);
    // The first byte, 2, is the resolution code that the HH5K binding passes on, as seen in
    // "SetDecoderMode(176, 2)" and "record 2 ..." above. Every other binding gets the same four
    // bytes as well.
    static const uint8_t kCifCode[4] = {2, 0, 0, 0};
    // The result of CreateDecoder is used without a null check, so every case's kind must have a
    // binding.
    opened = decoder->OpenDecoder(GetParam().kind, kWidth, kHeight, kCifCode, sizeof kCifCode);
    return decoder;
  }
  // Decodes every frame; each must give no picture with the out values untouched.
  void ExpectNoPictures(quorbel::VideoDecoder& decoder) {
    for (const std::vector<uint8_t>& frame : frames_) {
      int32_t size = -1, width = -1, height = -1, layout = -1;
      EXPECT_EQ(decoder.DecodeFrame(frame.data(), int32_t(frame.size()), size, width, height, layout), nullptr);
      // A kNoPicture binding may write to the out values even when it returns null (Decoder6ks
      // zeroes them, see its own test), so only real-picture cases must leave them at -1.
      if (GetParam().layout != kNoPicture) {
        EXPECT_EQ(size, -1);
        EXPECT_EQ(width, -1);
      }
    }
  }

  samplegen::EncodedVideo video_;
  std::vector<std::vector<uint8_t>> frames_;
};

}  // namespace

TEST_P(MakerBinding, CallsTheLibraryInItsOrderWithItsArguments) {
  const BindingCase& c = GetParam();
  StandInLibrary library(c.file);
  ASSERT_TRUE(library.Loaded());
  {
    bool opened = false;
    auto decoder = Open(opened);
    ASSERT_TRUE(opened);
    Sizes sizes;
    for (size_t i = 0; i < 3; ++i) {
      DecodedPicture picture;
      // The decode results are ignored because only the call log matters here. Sizes are recorded
      // as given, which for HH5K includes its 12-byte header.
      Decode(*decoder, frames_[i], picture);
      sizes.push_back(int(frames_[i].size()));
    }
    // Closing explicitly puts the close call into the first log. Anything called later, on
    // destruction, lands in the second log.
    decoder->CloseDecoder();
    EXPECT_EQ(library.TakeCalls(), c.calls(sizes));
  }
  // Destruction: only dllh264 has a call of its own for it.
  EXPECT_EQ(library.TakeCalls(), std::vector<std::string>(c.kind == quorbel::kCodecDllh264 ? 1 : 0,
                                                          "h264_decode_clean_all"));
}

TEST_P(MakerBinding, PicturesMatchTheSourceWithinThirtyDecibels) {
  const BindingCase& c = GetParam();
  bool opened = false;
  auto decoder = Open(opened);
  ASSERT_TRUE(opened);
  for (size_t i = 0; i < frames_.size(); ++i) {
    DecodedPicture picture;
    const bool got = Decode(*decoder, frames_[i], picture);
    if (c.layout == kNoPicture) {
      // The library decoded it, but the picture is not taken from it.
      EXPECT_FALSE(got) << i;
      continue;
    }
    ASSERT_TRUE(got) << i;
    EXPECT_EQ(picture.layout, c.layout);
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    // The check is at least, not equal, because a library may hand back a larger buffer than 176 x
    // 144 x 3 / 2 (HBPlaySdk can give 608256).
    EXPECT_GE(picture.size, kWidth * kHeight * 3 / 2);
    // Only the luma plane is compared with the source picture.
    EXPECT_GE(samplegen::PsnrY(picture.yuv.data(), video_.sources[i].yuv.data(), kWidth, kHeight), 30.0) << i;
  }
}

TEST_P(MakerBinding, FailedCreateLeavesItClosed) {
  const BindingCase& c = GetParam();
  StandInLibrary library(c.file);
  library.Set("fail-create", 1);
  bool opened = true;
  auto decoder = Open(opened);
  EXPECT_FALSE(opened);
  ExpectNoPictures(*decoder);
  decoder->CloseDecoder();
  decoder.reset();
  // Nothing that was never created may be torn down: no call naming Destroy, Release, Close or end
  // is allowed, which also rules out dllh264's h264_decode_end.
  for (const std::string& call : library.TakeCalls()) {
    EXPECT_EQ(call.find("Destroy"), std::string::npos) << call;
    EXPECT_EQ(call.find("Release"), std::string::npos) << call;
    EXPECT_EQ(call.find("Close"), std::string::npos) << call;
    EXPECT_EQ(call.find("end"), std::string::npos) << call;
  }
}

TEST_P(MakerBinding, DecodeFailureOrNoPictureGivesNull) {
  const BindingCase& c = GetParam();
  for (const char* control : c.noPictureControls) {
    StandInLibrary library(c.file);
    bool opened = false;
    auto decoder = Open(opened);
    ASSERT_TRUE(opened);
    library.Set(control, 1);
    SCOPED_TRACE(control);
    ExpectNoPictures(*decoder);
    // The next good frame decodes again.
    library.Set(control, 0);
    DecodedPicture picture;
    // Frame 4 is a key frame, so decoding can restart after the failed frames; kNoPicture cases
    // still expect false.
    EXPECT_EQ(Decode(*decoder, frames_[4], picture), c.layout != kNoPicture);
  }
}

TEST_P(MakerBinding, LibraryWithoutItsDecodeEntryGivesNoPicture) {
  testsupport::ScopedEnv path("TRELVIX_LIBRARY_PATH", std::string(STANDIN_LIBRARY_DIR) + "/without-decode-entry");
  bool opened = false;
  auto decoder = Open(opened);
  ExpectNoPictures(*decoder);
  decoder->CloseDecoder();
}

TEST_P(MakerBinding, MissingLibraryGivesNoPictureAndIsNoted) {
  const BindingCase& c = GetParam();
  testsupport::TempDir empty;
  testsupport::ScopedEnv path("TRELVIX_LIBRARY_PATH", empty.Path());
  // Clears the missing-module record first, so that the comparison below sees only the misses from
  // this Open.
  platform::TakeMissingModules();
  bool opened = true;
  auto decoder = Open(opened);
  EXPECT_FALSE(opened);
  ExpectNoPictures(*decoder);
  // Closing a binding that never opened returns 0.
  EXPECT_EQ(decoder->CloseDecoder(), 0);
  // Exactly one miss is noted, and it is the case's library file name.
  EXPECT_EQ(platform::TakeMissingModules(), std::vector<std::string>{c.file});
}

INSTANTIATE_TEST_SUITE_P(Libraries, MakerBinding, ::testing::ValuesIn(kCases), CaseName);

// --- What single bindings rely on ---------------------------------------------

namespace {

// Four frames with gop 4 leave frame 0 as the only key frame, which the single-binding tests below
// decode first.
samplegen::EncodedVideo Encode(samplegen::Codec codec) {
  samplegen::EncodeOptions o;
  o.codec = codec;
  o.width = kWidth;
  o.height = kHeight;
  o.frames = 4;
  o.gop = 4;
  return samplegen::EncodeVideo(o);
}

}  // namespace

TEST(HBPlaySdkBinding, PendingPicturesAreFetchedWithoutData) {
  StandInLibrary library("libHBPlaySDK.so");
  library.Set("pending", 2);
  const samplegen::EncodedVideo video = Encode(samplegen::Codec::MPEG4);
  quorbel::HBPlaySdkBinding binding;
  ASSERT_TRUE(binding.OpenDecoder(101, 0, 0, nullptr, 0));
  // Drops the open calls so the indices below count from the first decode. Calls 0 to 2 handle
  // frame 0 (two probes and the decode); calls 3 and 4 fetch the held pictures with null data and
  // size 0, while pending counts down from 2 to 1.
  library.TakeCalls();
  DecodedPicture picture;
  ASSERT_TRUE(Decode(binding, video.frames[0].data, picture));
  const std::vector<std::string> calls = library.TakeCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[3], "HB_PLAY_DecodeOneFrame(null, 0, 0x601, capacity 38016, buffer ptr, pending 2)");
  EXPECT_EQ(calls[4], "HB_PLAY_DecodeOneFrame(null, 0, 0x601, capacity 38016, buffer ptr, pending 1)");
}

TEST(HBPlaySdkBinding, NoStatedCapacityGivesTheDefaultBuffer) {
  StandInLibrary library("libHBPlaySDK.so");
  library.Set("capacity-zero", 1);
  const samplegen::EncodedVideo video = Encode(samplegen::Codec::MPEG4);
  quorbel::HBPlaySdkBinding binding;
  ASSERT_TRUE(binding.OpenDecoder(101, 0, 0, nullptr, 0));
  for (const samplegen::EncodedFrame& frame : video.frames) {
    DecodedPicture picture;
    ASSERT_TRUE(Decode(binding, frame.data, picture));
    // When the library states no capacity, the binding falls back to its default buffer: 608256 =
    // 704 x 576 x 3 / 2. The width still reports the real 176.
    EXPECT_EQ(picture.size, 608256);
    EXPECT_EQ(picture.width, kWidth);
  }
}

TEST(DycHikBinding, EmptyFrameShowsTheLastPictureAgain) {
  StandInLibrary library("libDycHikSingleThreadDecode.so");
  const samplegen::EncodedVideo video = Encode(samplegen::Codec::H264);
  auto binding = quorbel::CreateDecoder(quorbel::kCodecDycHik);
  ASSERT_TRUE(binding->OpenDecoder(102, 0, 0, nullptr, 0));
  DecodedPicture first, again;
  ASSERT_TRUE(Decode(*binding, video.frames[0].data, first));
  library.TakeCalls();
  // Null data of size 0 is still passed to the library as input. Unlike a normal frame, no empty
  // GetOneFrame poll comes before the input.
  ASSERT_TRUE(Decode(*binding, nullptr, 0, again));
  EXPECT_EQ(library.TakeCalls(), (std::vector<std::string>{"HK_STD_InputData(null, 0)", "HK_STD_GetOneFrame(picture)"}));
  EXPECT_EQ(again.yuv, first.yuv);
  EXPECT_EQ(again.layout, quorbel::kLayoutYVU420);
}

TEST(HH5KDecoderBinding, WithoutExtraBytesTheResolutionCodeStaysZero) {
  StandInLibrary library("libHH5KDecoder.so");
  const samplegen::EncodedVideo video = Encode(samplegen::Codec::H264);
  auto binding = quorbel::CreateDecoder(quorbel::kCodecHh5kDecoder);
  ASSERT_TRUE(binding->OpenDecoder(106, 0, 0, nullptr, 0));
  // A key-frame maker header with zeros in bytes 4 to 7, which PutU32LE then fills with the
  // payload length. The binding was opened with no extra bytes, so it has no resolution code.
  std::vector<uint8_t> frame = {0, 0, 1, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0};
  bytes::PutU32LE(frame.data() + 4, uint32_t(video.frames[0].data.size()));
  frame.insert(frame.end(), video.frames[0].data.begin(), video.frames[0].data.end());
  DecodedPicture picture;
  ASSERT_TRUE(Decode(*binding, frame, picture));
  // Size 0 from the reader keeps the stored 704 x 576; the out size is the library's picture.
  EXPECT_EQ(picture.width, 704);
  EXPECT_EQ(picture.height, 576);
  // The out size comes from the picture the library produced: 176 x 144 x 3 / 2 = 38016, even
  // though the width and height report 704 x 576.
  EXPECT_EQ(picture.size, kWidth * kHeight * 3 / 2);
  const std::vector<std::string> calls = library.TakeCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "HH5KDecoder_SetDecoderMode(704, 2)");
  EXPECT_EQ(calls[2], "HH5KDecoder_DecodeOneFrame(key " + std::to_string(video.frames[0].data.size()) +
                          ", record 0 576 704 0)");
}

TEST(HH5KDecoderBinding, FrameShorterThanItsMakerHeaderSaysIsNotPassedOn) {
  StandInLibrary library("libHH5KDecoder.so");
  auto binding = quorbel::CreateDecoder(quorbel::kCodecHh5kDecoder);
  ASSERT_TRUE(binding->OpenDecoder(106, kWidth, kHeight, nullptr, 0));
  library.TakeCalls();
  // The header claims a payload of 0xFFFF = 65535 bytes, but only 3 bytes follow it.
  const std::vector<uint8_t> cut = {0, 0, 1, 0x0E, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 2, 3};
  DecodedPicture picture;
  EXPECT_FALSE(Decode(*binding, cut, picture));
  // Five bytes are shorter than the 12-byte maker header itself, and this frame must not reach the
  // library either.
  EXPECT_FALSE(Decode(*binding, cut.data(), 5, picture));
  // Neither of the cut frames caused a library call.
  EXPECT_TRUE(library.TakeCalls().empty());
}

TEST(Decoder6ksBinding, DecodedFrameSetsTheOutValuesToZero) {
  StandInLibrary library("libDecoder6ks.so");
  const samplegen::EncodedVideo video = Encode(samplegen::Codec::MPEG4);
  quorbel::Decoder6ksBinding binding;
  ASSERT_TRUE(binding.OpenDecoder(105, 0, 0, nullptr, 0));
  int32_t size = -1, width = -1, height = -1, layout = -1;
  EXPECT_EQ(binding.DecodeFrame(video.frames[0].data.data(), int32_t(video.frames[0].data.size()), size, width,
                                height, layout),
            nullptr);
  // Unlike the other bindings, this one writes zero into every out value even though it returns no
  // picture.
  EXPECT_EQ(size, 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(layout, 0);
}

TEST(MakerBindings, DecodeBeforeOpenGivesNull) {
  // The seven maker binding kinds 101 to 107 are exercised, each freshly created and never opened.
  for (int32_t kind = 101; kind <= 107; ++kind) {
    auto decoder = quorbel::CreateDecoder(kind);
    ASSERT_TRUE(decoder) << kind;
    // The first four bytes match a maker key-frame header, and the remaining twelve are zero.
    const uint8_t frame[16] = {0, 0, 1, 0x0E};
    int32_t size = -1, width = -1, height = -1, layout = -1;
    EXPECT_EQ(decoder->DecodeFrame(frame, sizeof frame, size, width, height, layout), nullptr) << kind;
    // A decode before opening must leave the out values untouched.
    EXPECT_EQ(size, -1) << kind;
  }
}

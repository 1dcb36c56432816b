// samplegen: writes a sample recording in one of the layouts the library reads.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "player/readers/ProbeOrder.h"
#include "tools/samplegen/Damage.h"
#include "tools/samplegen/HsRecordings.h"
#include "tools/samplegen/IndexTable.h"
#include "tools/samplegen/MakerRecordings.h"
#include "tools/samplegen/RecordingWriter.h"
#include "tools/samplegen/StreamRecordings.h"

namespace {

// Printed for --help, after an unknown option or a bad --maker kind, and when no FormatId or no
// output path is given; the parser accepts every option whatever the format.
const char kUsage[] =
    "usage: samplegen --format N [options] OUT\n"
    "       samplegen --maker KIND[:VARIANT] [--mpeg4|--h265] [--sound] [--frames K] [--size WxH] [--gop G] OUT\n"
    "Writes a recording of FormatId N around encoded video (MPEG-4 Part 2,\n"
    "H.264 or Motion JPEG, as the layout holds it), or a maker's recording that\n"
    "the open playback libraries read. --help lists the FormatIds.\n"
    "  --frames K            frames of the recording (default 25)\n"
    "  --size WxH            picture size (default 352x288)\n"
    "  --gop G               key frame every G frames (default 12)\n"
    "  --unique-frames U     encode only U frames and repeat them (large files)\n"
    "  --start-time MS       own clock: time of the first frame (default 1000)\n"
    "  --interval MS         own clock: step between frames (default 40)\n"
    "  --no-filler           no skipped records (sound packets, markers ...)\n"
    "  --long                FormatId 15: long packets (8-byte header extension)\n"
    "  --headerless          FormatId 15: no HVXI file header\n"
    "  --default-offset      FormatId 16: first packet at 416\n"
    "  --aligned             FormatId 17: records padded to 32 bytes, zero fills to 64 KiB\n"
    "  --start-date WHEN     dated layouts (10, 12, 30, 40, 56): recording time of the first\n"
    "                        frame, YYYY-MM-DDThh:mm:ss (UTC) or seconds since 1970\n"
    "  --264d                FormatId 10: subtype \"264D\" (H.264) instead of \"MP4\"\n"
    "  --dychik              FormatId 20: \"4HKH\" header (DycHik decoder, empty fillers)\n"
    "  --maker-frames        FormatId 25: short variant with 12-byte maker frame headers\n"
    "  --padding BYTES       FormatId 4: gap before the first frame; 18: bytes before it\n"
    "  --recorder-name N     FormatId 22: 0 MDVR96NT_2_R, 1 DVRLOW8204_2, 2 MDVRX11_2_RM\n"
    "  --chunk-filler BYTES  FormatId 22: bytes between a video chunk's header and its frame\n"
    "  --tag T               FormatId 28: 264D (default), AVDE, JUFE, or FC / FD: no tag,\n"
    "                        records from 0 (FD: a delta frame first, with --damage first-delta)\n"
    "  --xvid-tag            FormatId 31: \"XVID\" in the header (whole payloads, 40 ms clock)\n"
    "  --no-codec-tag        FormatId 38: no \"H264\" after the video chunk ids\n"
    "  --header-layout L     FormatId 2: frame headers 16, 32, 48, 64 (dated), 128 or 144\n"
    "                        (0x10 ... 0x90); FormatId 53: 16 (64-byte), 32 (44-byte), 48 (16-byte)\n"
    "  --program-file        FormatId 2: inside the \"video\" section of a program file\n"
    "  --h264                FormatIds 21 and 27: H.264 instead of MPEG-4\n"
    "  --avi-codec C         FormatId 36: mpeg4 (default, \"FMP4\"), xvid, h264 or gavc\n"
    "  --avi-handler-zero    FormatId 36: handler code 0 in the stream header\n"
    "  --avi-rate R/S        FormatId 36: R / S frames per second (default 25/1)\n"
    "  --asf-h264            FormatId 52: H.264 with the code KDH4 (default MPEG-4, M4S2)\n"
    "  --asf-audio N         FormatId 52: N audio streams before the video stream\n"
    "  --asf-packet BYTES    FormatId 52: data packet size (default 3200)\n"
    "  --damage first-delta[:N]   N delta frames before the first key frame (default 3)\n"
    "  --damage truncate[:BYTES]  cut BYTES off the last frame (default 100)\n"
    "  --damage garbage           junk between packets (FormatIds 7 and 16)\n"
    "  --damage header[:N]        afterwards, break the header of indexed frame N (default: the\n"
    "                             middle one); --table then lists what a reader still indexes\n"
    "  --damage junk[:BYTES]      afterwards, junk over BYTES (default 20480) from the first\n"
    "                             frame header at a third of the file\n"
    "  --maker HK            a 40-byte IMKH header and an MPEG-2 program stream (H.264)\n"
    "  --maker NH            DHAV packets (H.264)\n"
    "  --maker KIND[:VARIANT]  the layout source recognition gives that kind and variant:\n"
    "                        HE[:H4|:CF] GV[:GX|:G6] HB JP[:J7|:J4] TK[:T6|:T7|:T9] TE YH TM LM JV\n"
    "                        (each around the one codec the layout holds)\n"
    "  --mpeg4, --h265       --maker HK|NH: MPEG-4 Part 2 or H.265 instead of H.264\n"
    "  --sound               --maker HK|NH: a tone beside the pictures; --maker HE, JP, TE,\n"
    "                        TK:T6, TM: the tone as their sound records; --maker GV, HB,\n"
    "                        TK:T9, LM: the tone as the sound records their libraries decode\n"
    "  --dh ST|AT[5|3|?]     kind DH: a DAHUA header and an MPEG-4 stream (ST), or MPEG-4\n"
    "                        pictures in chunks tagged 51dc (AT, AT5), 31dc (AT3) or ?1dc (AT?);\n"
    "                        with --sound the tone as IMA ADPCM sound records after the pictures\n"
    "  --raw-sound           --dh with --sound: the tone as 16-bit samples at 4000 Hz\n"
    "  --hs OH|TH            an HS recording: packets of a program stream (H.264) in\n"
    "                        layout OH or TH (--mpeg4, --h265, --sound, --frames, --size, --gop)\n"
    "  --hs-headers          --hs: the stream header again before every key packet\n"
    "  --elementary          --hs: an elementary stream instead of a program stream\n"
    "  --table               print the expected frame index:\n"
    "                        index, offset, size, time, key, adler32\n";

// Accepts only a whole decimal integer in [min, max]: from_chars must consume all the text, so
// "25x" or " 25" fail, and value is left untouched on failure.
bool ParseInt(std::string_view text, long long min, long long max, long long& value) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
  value = v;
  return true;
}

// UTC date and time or seconds since 1970.
bool ParseDate(std::string_view text, long long& seconds) {
  // Integers up to 2^40 either way are taken as seconds. Other text must be consumed entirely by
  // strptime, and timegm reads its fields as UTC.
  if (ParseInt(text, -(1ll << 40), 1ll << 40, seconds)) return true;
  std::tm tm{};
  const std::string s(text);
  const char* end = strptime(s.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  if (!end || *end != '\0') return false;
  seconds = timegm(&tm);
  return true;
}

// Prints to stderr and returns 2, the same status as a bare usage error, so main can return
// Fail(...) directly.
int Fail(const std::string& message) {
  std::fprintf(stderr, "samplegen: %s\n", message.c_str());
  return 2;
}

}  // namespace

// One pass fills four option sets: o for FormatIds, m for --maker, d for --dh and hs for --hs.
// Options may come in any order, and a repeated option overwrites the earlier value. Afterwards
// the first of --dh, --hs or --maker given together with an output path wins; only without them
// are --format and the damage options used.
int main(int argc, char** argv) {
  samplegen::RecordingOptions o;
  bool formatGiven = false;
  bool table = false;
  // Damage done to the written file: a frame header (frame number, -1 the
  // middle one) or junk over that many bytes.
  long long damagedHeader = -2, junkBytes = 0;
  // maker, dh and hsLayout record which writer was chosen; dh and hsLayout also keep the variant
  // text for the final message.
  bool maker = false;
  samplegen::MakerRecordingOptions m;
  const char* dh = nullptr;
  samplegen::DhRecordingOptions d;
  const char* hsLayout = nullptr;
  samplegen::HsRecordingOptions hs;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as this option's value by advancing i; if the option is the last
    // argument it returns false, v stays unset, and the caller fails.
    auto value = [&](std::string_view& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string_view v;
    long long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::puts("FormatIds:");
      // Lists the FormatIds this tool writes, each with the library's name for it.
      for (int id : samplegen::WrittenFormats()) std::printf("  %2d  %s\n", id, quorbel::FormatName(id));
      return 0;
    } else if (arg == "--format") {
      // Only the range 1 to 99 is checked here.
      if (!value(v) || !ParseInt(v, 1, 99, n)) return Fail("--format needs a FormatId");
      o.formatId = int(n);
      formatGiven = true;
    } else if (arg == "--frames") {
      if (!value(v) || !ParseInt(v, 1, 100000000, n)) return Fail("--frames needs a count of 1 or more");
      o.frames = int(n);
    } else if (arg == "--size") {
      long long w = 0, h = 0;
      // value(v) runs inside the condition, so a missing value gives npos and the same message;
      // "640x480" splits at the x into 640 and 480.
      const size_t x = value(v) ? v.find('x') : std::string_view::npos;
      if (x == std::string_view::npos || !ParseInt(v.substr(0, x), 16, 4096, w) ||
          !ParseInt(v.substr(x + 1), 16, 4096, h))
        return Fail("--size needs WxH, 16 to 4096 pixels a side");
      o.width = int(w);
      o.height = int(h);
    } else if (arg == "--gop") {
      if (!value(v) || !ParseInt(v, 1, 10000, n)) return Fail("--gop needs a frame count");
      o.gop = int(n);
    } else if (arg == "--unique-frames") {
      if (!value(v) || !ParseInt(v, 1, 100000000, n)) return Fail("--unique-frames needs a frame count");
      o.uniqueFrames = int(n);
    } else if (arg == "--start-time") {
      // The bound is the largest 32-bit value, so the cast to uint32_t keeps every accepted value.
      if (!value(v) || !ParseInt(v, 0, 0xFFFFFFFFll, n)) return Fail("--start-time needs milliseconds");
      o.startTimeMs = uint32_t(n);
    } else if (arg == "--interval") {
      if (!value(v) || !ParseInt(v, 0, 100000, n)) return Fail("--interval needs milliseconds");
      o.frameIntervalMs = uint32_t(n);
    } else if (arg == "--no-filler") {
      o.filler = false;
    } else if (arg == "--long") {
      o.longVariant = true;
    } else if (arg == "--headerless") {
      o.headerless = true;
    } else if (arg == "--dychik") {
      o.dycHikHeader = true;
    } else if (arg == "--maker-frames") {
      o.makerFrameHeaders = true;
    } else if (arg == "--default-offset") {
      o.defaultPacketOffset = true;
    } else if (arg == "--aligned") {
      o.alignedFrames = true;
    } else if (arg == "--start-date") {
      // Negative seconds are accepted too, down to -2^40.
      if (!value(v) || !ParseDate(v, n)) return Fail("--start-date needs YYYY-MM-DDThh:mm:ss or seconds since 1970");
      o.startDate = n;
    } else if (arg == "--264d") {
      o.h264Subtype = true;
    } else if (arg == "--header-layout") {
      // Only the byte range is checked; what each value means is up to the writer.
      if (!value(v) || !ParseInt(v, 0, 0xFF, n)) return Fail("--header-layout needs a layout number");
      o.frameHeaderLayout = int(n);
    } else if (arg == "--program-file") {
      o.programFile = true;
    } else if (arg == "--h264") {
      o.h264 = true;
    } else if (arg == "--padding") {
      // At most 1 << 24 bytes, which fits the uint32_t field.
      if (!value(v) || !ParseInt(v, 0, 1 << 24, n)) return Fail("--padding needs a byte count");
      o.leadingPadding = uint32_t(n);
    } else if (arg == "--recorder-name") {
      if (!value(v) || !ParseInt(v, 0, 2, n)) return Fail("--recorder-name needs 0, 1 or 2");
      o.recorderName = int(n);
    } else if (arg == "--chunk-filler") {
      if (!value(v) || !ParseInt(v, 0, 0xFFFF, n)) return Fail("--chunk-filler needs a byte count");
      o.videoChunkFiller = uint16_t(n);
    } else if (arg == "--tag") {
      // The text is stored as given; no check against the listed tags happens here.
      if (!value(v)) return Fail("--tag needs 264D, AVDE, JUFE, FC or FD");
      o.format28Tag = std::string(v);
    } else if (arg == "--xvid-tag") {
      o.format31XvidTag = true;
    } else if (arg == "--no-codec-tag") {
      o.format38CodecTag = false;
    } else if (arg == "--avi-codec") {
      if (!value(v)) return Fail("--avi-codec needs mpeg4, xvid, h264 or gavc");
      if (v == "mpeg4") {
        o.aviCodec = samplegen::AviCodec::kMpeg4;
      } else if (v == "xvid") {
        o.aviCodec = samplegen::AviCodec::kXvid;
      } else if (v == "h264") {
        o.aviCodec = samplegen::AviCodec::kH264;
      } else if (v == "gavc") {
        o.aviCodec = samplegen::AviCodec::kGavc;
      } else {
        return Fail("--avi-codec needs mpeg4, xvid, h264 or gavc");
      }
    } else if (arg == "--avi-handler-zero") {
      o.aviHandlerZero = true;
    } else if (arg == "--avi-rate") {
      long long rate = 0, scale = 0;
      // Parsed like --size but split at the slash: "30000/1001" gives rate 30000 and scale 1001,
      // both at least 1.
      const size_t slash = value(v) ? v.find('/') : std::string_view::npos;
      if (slash == std::string_view::npos || !ParseInt(v.substr(0, slash), 1, 1 << 30, rate) ||
          !ParseInt(v.substr(slash + 1), 1, 1 << 30, scale))
        return Fail("--avi-rate needs RATE/SCALE, e.g. 30000/1001");
      o.aviRate = uint32_t(rate);
      o.aviScale = uint32_t(scale);
    } else if (arg == "--asf-h264") {
      o.asfH264 = true;
    } else if (arg == "--asf-audio") {
      if (!value(v) || !ParseInt(v, 0, 126, n)) return Fail("--asf-audio needs a stream count up to 126");
      o.asfAudioStreams = int(n);
    } else if (arg == "--asf-packet") {
      if (!value(v) || !ParseInt(v, 100, 65536, n)) return Fail("--asf-packet needs a size from 100 to 65536");
      o.asfPacketSize = uint32_t(n);
    } else if (arg == "--damage") {
      if (!value(v)) return Fail("--damage needs first-delta, truncate or garbage");
      // Without a colon, substr(0, npos) keeps the whole text as the kind and hasCount is false,
      // so each kind falls back to its default.
      const size_t colon = v.find(':');
      const std::string_view kind = v.substr(0, colon);
      const bool hasCount = colon != std::string_view::npos;
      if (kind == "first-delta") {
        if (hasCount && !ParseInt(v.substr(colon + 1), 1, 1000, n)) return Fail("first-delta:N needs 1 to 1000");
        // The defaults are 3 leading delta frames and 100 bytes cut from the last frame; both go
        // into the write options.
        o.leadingDeltaFrames = hasCount ? int(n) : 3;
      } else if (kind == "truncate") {
        if (hasCount && !ParseInt(v.substr(colon + 1), 1, 0xFFFFFFFFll, n)) return Fail("truncate:BYTES needs a byte count");
        o.truncateLastFrameBy = hasCount ? uint32_t(n) : 100;
      } else if (kind == "garbage" && !hasCount) {
        o.garbage = true;
      } else if (kind == "header") {
        if (hasCount && !ParseInt(v.substr(colon + 1), 1, 1 << 30, n)) return Fail("header:N needs a frame number from 1");
        // -1 means the middle frame, chosen after writing once the index size is known; the
        // initial -2 means no header damage.
        damagedHeader = hasCount ? n : -1;
      } else if (kind == "junk") {
        if (hasCount && !ParseInt(v.substr(colon + 1), 1, 1 << 30, n)) return Fail("junk:BYTES needs a byte count");
        // Header and junk damage change the file after it is written.
        junkBytes = hasCount ? n : 20480;
      } else {
        return Fail("unknown damage '" + std::string(v) +
                    "' (first-delta[:N], truncate[:BYTES], garbage, header[:N], junk[:BYTES])");
      }
    } else if (arg == "--maker") {
      // FindMakerLayout parses KIND[:VARIANT]; a missing value skips the lookup and gives nullopt,
      // so both cases print the usage.
      const auto layout = value(v) ? samplegen::FindMakerLayout(std::string(v)) : std::nullopt;
      if (!layout) return Fail("--maker needs a kind such as HK, NH or HE:CF\n" + std::string(kUsage));
      m.layout = *layout;
      maker = true;
    } else if (arg == "--dh") {
      if (!value(v) || !(v == "ST" || v == "AT" || v == "AT5" || v == "AT3" || v == "AT?"))
        return Fail("--dh needs ST, AT, AT5, AT3 or AT?");
      // dh keeps only ST or AT for the message. The third character of AT5, AT3 or AT? goes to
      // chunkDigit; plain AT leaves chunkDigit as it was.
      dh = v == "ST" ? "ST" : "AT";
      d.variant = v == "ST" ? samplegen::DhVariant::ST : samplegen::DhVariant::AT;
      if (v.size() == 3) d.chunkDigit = v[2];
    } else if (arg == "--mpeg4") {
      // m.codec and m.sound are shared: --hs reads the codec, and --dh and --hs read the sound
      // flag.
      m.codec = samplegen::Codec::MPEG4;
    } else if (arg == "--h265") {
      m.codec = samplegen::Codec::H265;
    } else if (arg == "--sound") {
      m.sound = true;
    } else if (arg == "--raw-sound") {
      d.rawSound = true;
    } else if (arg == "--hs") {
      if (!value(v) || (v != "OH" && v != "TH")) return Fail("--hs needs OH or TH");
      hsLayout = v == "OH" ? "OH" : "TH";
      hs.layout = v == "OH" ? samplegen::HsLayout::OH : samplegen::HsLayout::TH;
    } else if (arg == "--hs-headers") {
      hs.embeddedHeaders = true;
    } else if (arg == "--elementary") {
      hs.elementary = true;
    } else if (arg == "--table") {
      table = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail("unknown option " + std::string(arg) + "\n" + kUsage);
    } else if (out.empty()) {
      out = arg;
    } else {
      return Fail("only one output file, please");
    }
  }
  // The shared frame count, size, gop and sound flag are copied in only after parsing, so their
  // position relative to --dh does not matter.
  if (dh && !out.empty()) {
    d.frames = o.frames;
    d.width = o.width;
    d.height = o.height;
    d.gop = o.gop;
    d.sound = m.sound;
    const samplegen::StreamRecording r = samplegen::WriteDhRecording(d, out);
    if (!r.ok()) return Fail(r.error);
    std::fprintf(stderr, "samplegen: wrote %s: kind DH, variant %s, %d pictures\n", out.c_str(), dh, r.frames);
    return 0;
  }
  if (hsLayout && !out.empty()) {
    // Without --mpeg4 or --h265 the optional codec is empty, so HS recordings use H.264.
    hs.codec = m.codec.value_or(samplegen::Codec::H264);
    hs.sound = m.sound;
    hs.frames = o.frames;
    hs.width = o.width;
    hs.height = o.height;
    hs.gop = o.gop;
    const samplegen::MakerRecording r = samplegen::WriteHsRecording(hs, out);
    if (!r.ok()) return Fail(r.error);
    std::fprintf(stderr, "samplegen: wrote %s: kind HS, variant %s, %d pictures\n", out.c_str(), hsLayout, r.frames);
    return 0;
  }
  // The shared picture options are copied into m here as well.
  if (maker && !out.empty()) {
    m.frames = o.frames;
    m.width = o.width;
    m.height = o.height;
    m.gop = o.gop;
    const samplegen::MakerRecording r = samplegen::WriteMakerRecording(m, out);
    if (!r.ok()) return Fail(r.error);
    std::fprintf(stderr, "samplegen: wrote %s: %s, %d pictures\n", out.c_str(),
                 samplegen::MakerLayoutName(m.layout).c_str(), r.frames);
    return 0;
  }
  // Reached only when no other writer ran.
  if (!formatGiven || out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  samplegen::WrittenRecording r = samplegen::WriteRecording(o, out);
  if (!r.ok()) return Fail(r.error);
  // Junk wins when both kinds are given, starting at a third of the file size. Otherwise frame N
  // gets a broken header, or the middle one for -1, such as index 12 of 25 frames.
  if (damagedHeader != -2 || junkBytes > 0) {
    const size_t frame = damagedHeader == -1 ? r.index.size() / 2 : size_t(std::max(0ll, damagedHeader));
    const samplegen::DamagedRecording d = junkBytes > 0
                                              ? samplegen::OverwriteWithJunk(r, o, out, r.fileSize / 3, uint64_t(junkBytes))
                                              : samplegen::DamageFrameHeader(r, o, out, frame);
    if (!d.ok()) return Fail(d.error);
    // The index becomes what a reader still finds after the damage, so --table prints that instead
    // of the frames as written.
    r.index = d.index;
    std::fprintf(stderr, "samplegen: damaged %s: %llu bytes from %llu are to be skipped\n", out.c_str(),
                 static_cast<unsigned long long>(d.skippedBytes), static_cast<unsigned long long>(d.firstSkipped));
  }
  if (table) {
    for (size_t i = 0; i < r.index.size(); ++i) {
      const samplegen::WrittenFrame& f = r.index[i];
      // The size a read returns, as qzdump prints it.
      const uint32_t size = f.readSize ? f.readSize : f.size;
      // Rows go to stdout and status messages to stderr, so the table can be redirected on its
      // own.
      std::printf("%s\n", samplegen::IndexTableLine(uint32_t(i), f.offset, size, f.time, f.key, f.adler32).c_str());
    }
  }
  // Even without --table, the summary gives the file size and the number of indexed frames.
  std::fprintf(stderr, "samplegen: wrote %s: FormatId %d (%s), %llu bytes, %zu frames indexed\n", out.c_str(),
               o.formatId, quorbel::FormatName(o.formatId), static_cast<unsigned long long>(r.fileSize), r.index.size());
  return 0;
}

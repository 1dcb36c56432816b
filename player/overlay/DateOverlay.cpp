#include "player/overlay/DateOverlay.h"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace quorbel::overlay {

namespace {

// Glyph order: the ten digits, then ':', '/', '-', blank.
constexpr int kGlyphs = 14;
constexpr int kColon = 10, kDash = 12, kBlank = 13;

constexpr uint8_t kTransparent = 0, kWhite = 255, kDarkEdge = 63;

// Strokes of each glyph as polylines through points of a grid 4 units wide
// (digits) or 2 units wide (separators) and 6 units high, written as
// "xy xy ..." with '|' between polylines; a single point is a dot.
constexpr std::array<std::string_view, kGlyphs> kStrokes = {
    "10 30 41 45 36 16 05 01 10",                          // 0
    "11 20 26|16 36",                                      // 1
    "01 10 30 41 42 06 46",                                // 2
    "01 10 30 41 42 33 13|33 44 45 36 16 05",              // 3
    "36 30 04 44",                                         // 4
    "40 00 03 33 44 45 36 16 05",                          // 5
    "31 20 10 01 05 16 36 45 44 33 03",                    // 6
    "00 40 41 26",                                         // 7
    "10 30 41 42 33 13 02 01 10|13 04 05 16 36 45 44 33",  // 8
    "43 13 02 01 10 30 41 45 36 16",                       // 9
    "12|14",                                               // :
    "20 06",                                               // /
    "03 23",                                               // -
    "",                                                    // blank
};

struct Point {
  float x, y;
};

float DistanceToSegment(Point p, Point a, Point b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float lengthSquared = dx * dx + dy * dy;
  float t = lengthSquared == 0 ? 0.0f : ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared;
  t = std::fmin(1.0f, std::fmax(0.0f, t));
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

struct Font {
  int rows = 0;
  int digitWidth = 0;
  int separatorWidth = 0;
  std::array<std::vector<uint8_t>, kGlyphs> glyphs;  // rows x width, row by row

  int WidthOf(int glyph) const { return glyph < kColon ? digitWidth : separatorWidth; }
};

// Rasterises the strokes: pixels within strokeRadius of a stroke are white,
// those within one more pixel form the dark edge, the rest is transparent.
// Dots are drawn a little rounder than strokes so that they stay visible.
std::vector<uint8_t> RenderGlyph(std::string_view strokes, int width, int rows, int gridWidth, float strokeRadius,
                                 float dotRadius) {
  const float margin = strokeRadius + 1.0f;
  const float scaleX = (float(width) - 2 * margin) / float(gridWidth);
  const float scaleY = (float(rows) - 2 * margin) / 6.0f;
  auto toPixels = [&](char x, char y) {
    return Point{margin + float(x - '0') * scaleX, margin + float(y - '0') * scaleY};
  };

  struct Segment {
    Point a, b;
    float radius;
  };
  std::vector<Segment> segments;
  size_t begin = 0;
  while (begin < strokes.size()) {
    size_t end = strokes.find('|', begin);
    if (end == std::string_view::npos) end = strokes.size();
    std::vector<Point> points;
    for (size_t i = begin; i + 1 < end; i += 3) points.push_back(toPixels(strokes[i], strokes[i + 1]));
    if (points.size() == 1) segments.push_back({points[0], points[0], dotRadius});
    for (size_t i = 1; i < points.size(); ++i) segments.push_back({points[i - 1], points[i], strokeRadius});
    begin = end + 1;
  }

  std::vector<uint8_t> glyph(size_t(width * rows), kTransparent);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      const Point centre{float(x) + 0.5f, float(y) + 0.5f};
      float nearest = 1e9f;  // distance outside the nearest stroke's edge
      for (const Segment& s : segments) nearest = std::fmin(nearest, DistanceToSegment(centre, s.a, s.b) - s.radius);
      if (nearest <= 0.0f) {
        glyph[size_t(y * width + x)] = kWhite;
      } else if (nearest <= 1.0f) {
        glyph[size_t(y * width + x)] = kDarkEdge;
      }
    }
  }
  return glyph;
}

Font MakeFont(int rows, int digitWidth, int separatorWidth, float strokeRadius, float dotRadius) {
  Font font;
  font.rows = rows;
  font.digitWidth = digitWidth;
  font.separatorWidth = separatorWidth;
  for (int g = 0; g < kGlyphs; ++g) {
    const bool digit = g < kColon;
    font.glyphs[size_t(g)] =
        RenderGlyph(kStrokes[size_t(g)], font.WidthOf(g), rows, digit ? 4 : 2, strokeRadius, dotRadius);
  }
  return font;
}

const Font& SmallFont() {
  static const Font font = MakeFont(14, 8, 6, 0.75f, 1.0f);
  return font;
}

const Font& LargeFont() {
  static const Font font = MakeFont(20, 14, 11, 1.1f, 1.5f);
  return font;
}

// The 19 glyphs of "YYYY-MM-DD hh:mm:ss".
std::array<int, 19> TimestampGlyphs(const DateTime& dt) {
  auto two = [](uint32_t v, int* out) {
    out[0] = int((v / 10) % 10);
    out[1] = int(v % 10);
  };
  std::array<int, 19> g{};
  g[0] = int((dt.year / 1000) % 10);
  g[1] = int((dt.year / 100) % 10);
  g[2] = int((dt.year / 10) % 10);
  g[3] = int(dt.year % 10);
  g[4] = kDash;
  two(dt.month, &g[5]);
  g[7] = kDash;
  two(dt.day, &g[8]);
  g[10] = kBlank;
  two(dt.hour, &g[11]);
  g[13] = kColon;
  two(dt.minute, &g[14]);
  g[16] = kColon;
  two(dt.second, &g[17]);
  return g;
}

}  // namespace

void DrawDateTime(uint8_t* picture, int32_t width, int32_t height, int32_t layout, const DateTime& when) {
  if (!picture || width <= 0 || height <= 0) return;
  // Luma samples: a plane of width bytes per line, or every other byte of a
  // packed Y0 U Y1 V line.
  constexpr int32_t kPackedYuyv = 2;
  const size_t step = layout == kPackedYuyv ? 2 : 1;
  const size_t lineBytes = size_t(width) * step;

  const Font& font = width < 576 ? SmallFont() : LargeFont();
  const int32_t top = height - font.rows - 2;
  int32_t left = 4;
  for (int g : TimestampGlyphs(when)) {
    const int32_t glyphWidth = font.WidthOf(g);
    const std::vector<uint8_t>& glyph = font.glyphs[size_t(g)];
    for (int32_t gy = 0; gy < font.rows; ++gy) {
      const int32_t y = top + gy;
      if (y < 0 || y >= height) continue;
      for (int32_t gx = 0; gx < glyphWidth; ++gx) {
        const int32_t x = left + gx;
        const uint8_t value = glyph[size_t(gy * glyphWidth + gx)];
        if (x < width && value != kTransparent) picture[size_t(y) * lineBytes + size_t(x) * step] = value;
      }
    }
    left += glyphWidth;
    if (left >= width) break;
  }
}

}  // namespace quorbel::overlay

/*
 * Checks line stepping, outline inversion and bitmap copying against simple brute-force models.
 * Line points are collected in call order and compared with literal lists or with the geometry of
 * the ideal line. Outlines are drawn into a copy of a patterned picture; the pixels that changed
 * must match both a plain model of the box border and the pixel list computed without a picture.
 * The copy tests map each result pixel back to source coordinates to find its expected colour.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Raster.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

// Keeps the points in callback order, so a comparison sees direction and repeats as well as
// coverage.
Points walk(int x1, int y1, int x2, int y2) {
  Points out;
  LineDDA(x1, y1, x2, y2, [&](int x, int y) { out.push_back({x, y}); });
  return out;
}

// A picture where every pixel differs from its neighbours, so a wrong pixel shows.
QImage patterned(int w, int h) {
  // Neighbours differ by 17 in red across and by 29 in green down, modulo 256.
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 17 % 256, y * 29 % 256, (x * y) % 256));
  return img;
}

// Pixels where a and b differ.
std::set<std::pair<int, int>> changed(const QImage& a, const QImage& b) {
  std::set<std::pair<int, int>> out;
  // The bounds come from a alone, so both pictures must have the same size.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) out.insert({x, y});
  return out;
}

// A set drops order and repeats; the clip rectangle test compares the vector itself to cover
// those.
std::set<std::pair<int, int>> asSet(const std::vector<TPoint>& pts) {
  std::set<std::pair<int, int>> out;
  for (const TPoint& p : pts) out.insert({p.X, p.Y});
  return out;
}

// The border pixels of the closed box spanned by two corners, inside w x h.
std::set<std::pair<int, int>> boxBorder(int x1, int y1, int x2, int y2, int w, int h) {
  std::set<std::pair<int, int>> out;
  // The loops scan the whole box, so the corners must stay small. For huge coordinates the tests
  // pass an equivalent box here, such as -100 to 100.
  const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x)
      if ((x == l || x == r || y == t || y == b) && x >= 0 && y >= 0 && x < w && y < h) out.insert({x, y});
  return out;
}

}  // namespace

TEST(LineDDA, VisitsFromStartToEndExcludingTheEnd) {
  struct Case {
    int x1, y1, x2, y2;
    Points expected;
  };
  // Ties on the minor axis stay on the start's side: from 0,0 to 4,2 the ideal y at x = 1 is 0.5
  // and the point is {1, 0}; at x = 3 it is 1.5 and the point is {3, 1}. A line from a point to
  // itself visits nothing.
  const std::vector<Case> cases = {
      {0, 0, 5, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {5, 2, 1, 2, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
      {3, 0, 3, -3, {{3, 0}, {3, -1}, {3, -2}}},
      {7, 7, 7, 7, {}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {0, 0, -2, 4, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}}},
      {-1, -1, 0, -1, {{-1, -1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(walk(c.x1, c.y1, c.x2, c.y2), c.expected)
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
}

TEST(LineDDA, StepsOnePixelAtATimeAndStaysOnTheLine) {
  const std::vector<std::pair<int, int>> ends = {{13, 5}, {-9, 20}, {30, -30}, {-17, -4}, {1, 11}};
  for (auto [ex, ey] : ends) {
    const Points pts = walk(0, 0, ex, ey);
    // One point per step of the longer axis, the end left out: 20 points for the end {-9, 20}.
    ASSERT_EQ(int(pts.size()), std::max(std::abs(ex), std::abs(ey)));
    for (size_t i = 0; i < pts.size(); ++i) {
      if (i > 0) {
        EXPECT_LE(std::abs(pts[i].first - pts[i - 1].first), 1);
        EXPECT_LE(std::abs(pts[i].second - pts[i - 1].second), 1);
      }
      // Distance from the ideal line, measured along the minor axis, at most half a pixel.
      const double cross = double(pts[i].first) * ey - double(pts[i].second) * ex;
      // Dividing the cross product by the longer extent gives the offset along the minor axis. For
      // the end {13, 5}, the point {1, 0} gives 5 / 13 = 0.38, while {1, 1} would give 8 / 13 =
      // 0.62 and fail. The 1e-9 leaves room for exact halves.
      EXPECT_LE(std::abs(cross) / std::max(std::abs(ex), std::abs(ey)), 0.5 + 1e-9);
      EXPECT_NE(pts[i], std::make_pair(ex, ey));
    }
  }
}

TEST(LineDDA, LongLinesDoNotOverflow) {
  int64_t count = 0;
  int lastX = 0;
  LineDDA(INT_MAX - 3, 0, INT_MAX, 0, [&](int x, int) {
    ++count;
    lastX = x;
  });
  // INT_MAX - 3, - 2 and - 1 are visited. Stepping beyond the end, or computing end + 1, would
  // overflow a signed int.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(lastX, INT_MAX - 1);
}

TEST(InvertedOutline, FlipsTheBorderOfTheClosedBoxOnce) {
  struct Case {
    TPoint p1, p2;
  };
  const std::vector<Case> cases = {
      {{2, 3}, {6, 7}}, {{6, 7}, {2, 3}}, {{6, 3}, {2, 7}},   {{2, 7}, {6, 3}},  {{2, 3}, {3, 5}},
      {{2, 3}, {3, 4}}, {{0, 0}, {9, 9}}, {{-5, -5}, {3, 4}}, {{4, 4}, {40, 2}}, {{-100, 5}, {100, 8}},
  };
  const QImage original = patterned(10, 10);
  for (const Case& c : cases) {
    QImage img = original;
    InvertRectOutline(img, c.p1, c.p2);
    const auto expected = boxBorder(c.p1.X, c.p1.Y, c.p2.X, c.p2.Y, 10, 10);
    // A corner inverted twice would look untouched and be missing from the changed set, so this
    // also proves that the sides don't overlap at the corners.
    EXPECT_EQ(changed(original, img), expected) << c.p1.X << "," << c.p1.Y << " " << c.p2.X << "," << c.p2.Y;
    EXPECT_EQ(asSet(InvertedRectOutlinePixels(c.p1, c.p2, {0, 0, 10, 10})), expected);
    // Every changed pixel is the exact inverse of the original.
    for (auto [x, y] : expected) EXPECT_EQ(img.pixel(x, y) & 0xffffffu, ~original.pixel(x, y) & 0xffffffu);
    InvertRectOutline(img, c.p1, c.p2);
    EXPECT_EQ(img, original) << "drawing twice restores";
  }
}

TEST(InvertedOutline, DegenerateBoxesLeaveOnlyTheEndPixels) {
  // A zero-width or zero-height band: the two lines along it cover the same
  // pixels twice except each one's start, so only the two end pixels flip.
  struct Case {
    TPoint p1, p2;
    std::set<std::pair<int, int>> expected;
  };
  // For {2, 3} to {2, 7}, the line down covers y = 3 to 6 and the line back covers y = 7 to 4.
  // Rows 4 to 6 flip twice and cancel, leaving 3 and 7. A single point has four empty lines, and
  // an end above the picture is simply clipped away.
  const std::vector<Case> cases = {
      {{2, 3}, {2, 7}, {{2, 3}, {2, 7}}}, {{2, 7}, {2, 3}, {{2, 3}, {2, 7}}},
      {{2, 3}, {6, 3}, {{2, 3}, {6, 3}}}, {{6, 3}, {2, 3}, {{2, 3}, {6, 3}}},
      {{2, 3}, {2, 4}, {{2, 3}, {2, 4}}}, {{5, 5}, {5, 5}, {}},
      {{5, -4}, {5, 3}, {{5, 3}}},
  };
  const QImage original = patterned(10, 10);
  for (const Case& c : cases) {
    QImage img = original;
    InvertRectOutline(img, c.p1, c.p2);
    EXPECT_EQ(changed(original, img), c.expected)
        << c.p1.X << "," << c.p1.Y << " " << c.p2.X << "," << c.p2.Y;
    EXPECT_EQ(asSet(InvertedRectOutlinePixels(c.p1, c.p2, {0, 0, 10, 10})), c.expected);
  }
}

TEST(InvertedOutline, FarOutsideCornersAreClippedCheaply) {
  QImage img = patterned(8, 6);
  const QImage original = img;
  // Huge coordinates: must clip instead of walking billions of pixels.
  InvertRectOutline(img, {INT_MIN + 1, INT_MIN + 1}, {INT_MAX - 1, 3});
  // Only the bottom side, y = 3, crosses the picture; the other three lie outside it.
  EXPECT_EQ(changed(original, img), boxBorder(-100, -100, 100, 3, 8, 6));
  // Rows 1 and 2 across 8 columns make 16 pixels. The box is 4,000,000,000 wide, more than an int
  // can hold.
  EXPECT_EQ(InvertedRectOutlinePixels({-2000000000, 1}, {2000000000, 2}, {0, 0, 8, 6}).size(), 16u);
  // Entirely outside: nothing changes.
  InvertRectOutline(img, {20, 20}, {30, 30});
  InvertRectOutline(img, {-30, -30}, {-20, 5});
  // Still the result of the first call, so neither outside box touched a pixel.
  EXPECT_EQ(changed(original, img), boxBorder(-100, -100, 100, 3, 8, 6));
  QImage empty;
  InvertRectOutline(empty, {0, 0}, {5, 5});
  EXPECT_TRUE(empty.isNull());
}

TEST(InvertedOutline, ClipRectangleSelectsAndSortsThePixels) {
  const std::vector<TPoint> pts = InvertedRectOutlinePixels({0, 0}, {4, 3}, {1, 0, 3, 4});
  // The clip's right and bottom are exclusive: x runs over 1 and 2, y over 0 to 3. The box's left
  // and right sides fall outside it, so only the top and bottom rows remain, listed row by row
  // from the left.
  const std::vector<TPoint> expected = {{1, 0}, {2, 0}, {1, 3}, {2, 3}};
  EXPECT_EQ(pts, expected);
}

TEST(InvertedOutline, OtherImageFormatsAreFlippedToo) {
  // Three bytes per pixel, so code that assumes 32-bit pixels would invert the wrong bytes.
  QImage img(6, 6, QImage::Format_RGB888);
  img.fill(qRgb(10, 20, 30));
  InvertRectOutline(img, {1, 1}, {4, 4});
  EXPECT_EQ(img.pixel(1, 1) & 0xffffffu, qRgb(245, 235, 225) & 0xffffffu);
  EXPECT_EQ(img.pixel(2, 2) & 0xffffffu, qRgb(10, 20, 30) & 0xffffffu);
}

TEST(CopyArea, CopiesOneToOneAndBlackensWhatLiesOutside) {
  const TBitmap src(patterned(10, 8));
  struct Case {
    TRect area;
  };
  const std::vector<Case> cases = {{{2, 3, 7, 5}},  {{-3, -2, 4, 3}},   {{8, 6, 13, 12}},
                                   {{0, 0, 10, 8}}, {{-5, -5, 20, 20}}, {{20, 20, 25, 22}}};
  for (const Case& c : cases) {
    const TBitmap out = CopyArea(src, c.area);
    // The result has the size of the area even where the source doesn't reach: {8, 6, 13, 12}
    // gives 5 x 6 pixels, of which only the top left 2 x 2 come from the source.
    ASSERT_EQ(out.Width(), c.area.Width());
    ASSERT_EQ(out.Height(), c.area.Height());
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x) {
        const int sx = c.area.Left + x, sy = c.area.Top + y;
        const bool inside = sx >= 0 && sy >= 0 && sx < 10 && sy < 8;
        ASSERT_EQ(out.Pixel(x, y) & 0xffffffu, inside ? src.Pixel(sx, sy) & 0xffffffu : 0u)
            << "area " << c.area.Left << "," << c.area.Top << " at " << x << "," << y;
      }
  }
  // Zero width and reversed edges both give an empty bitmap, whereas an empty source still gives
  // one of the requested size.
  EXPECT_TRUE(CopyArea(src, {4, 4, 4, 9}).Empty());
  EXPECT_TRUE(CopyArea(src, {5, 5, 2, 2}).Empty());
  EXPECT_TRUE(CopyArea(TBitmap(), {0, 0, 3, 3}).Width() == 3);
}

TEST(CopyPixels, ClipsBothSidesAndKeepsTheRest) {
  const TBitmap src(patterned(6, 6));
  TBitmap dst(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) dst.SetPixel(x, y, 0x00ff00);
  // Source rectangle partly outside src, destination partly outside dst.
  CopyPixels(dst, 3, -1, src, {-1, 2, 4, 5});
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      // Source corner (-1, 2) lands on (3, -1), a shift of +4 and -3. Only (4, 0) and (4, 1)
      // receive pixels, from (0, 3) and (0, 4). Column 3 maps to source x = -1 and must stay
      // green, not turn black as in CopyArea.
      const int sx = x - 3 - 1, sy = y + 1 + 2;  // undo the shift
      const bool copied = sx >= 0 && sx < 4 && sy >= 2 && sy < 5;
      EXPECT_EQ(dst.Pixel(x, y) & 0xffffffu, copied ? src.Pixel(sx, sy) & 0xffffffu : 0x00ff00u)
          << x << "," << y;
    }
}

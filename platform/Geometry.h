#pragma once
// Plain value types for screen geometry. Coordinates are physical pixels;
// rectangles are half-open: Right and Bottom lie just outside, as in GDI.

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  static TRect FromSize(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
  }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  TRect Intersected(const TRect& o) const;
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect TRect::Intersected(const TRect& o) const {
  TRect r{Left > o.Left ? Left : o.Left, Top > o.Top ? Top : o.Top, Right < o.Right ? Right : o.Right,
          Bottom < o.Bottom ? Bottom : o.Bottom};
  if (r.IsEmpty()) return {};
  return r;
}

// The shape rasteriser: outlines of shapes as closed contours, and their
// coverage on a window of the output (pixel-centre rule or exact area).
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/bitmap.h"

namespace gfx {

struct PointF {
    double x, y;
};
// A closed polygon; the last point joins the first.
using Contour = std::vector<PointF>;

// Outlines, in output coordinates where pixel (i, j) is the square
// [i, i + 1) × [j, j + 1). Each appends to `out`.
// A box with the corner radii (top-left, top-right, bottom-right,
// bottom-left, clockwise), each at most half the shorter side.
void addRoundedBox(std::vector<Contour>& out, double x, double y, double w, double h, const double radii[4]);
// An ellipse filling the box (x, y, w, h).
void addEllipse(std::vector<Contour>& out, double x, double y, double w, double h);
// A thick stroke along the path: one quad per segment and a round join at
// every inner vertex (and at the ends of a closed path); an open path gets
// square caps reaching half the width past its ends. Every piece winds the
// same way, so overlaps stay covered.
void addStroke(std::vector<Contour>& out, const std::vector<PointF>& path, bool closed, double width);
// The points of an elliptic arc around (cx, cy) from angle `from` sweeping
// `sweep` degrees (positive: clockwise on the screen; 0 is 3 o'clock).
std::vector<PointF> arcPoints(double cx, double cy, double rx, double ry, double from, double sweep);
// Reverses the contour: a hole inside an outer contour winds the other way.
void reverseContour(Contour& c);
// Bounds of all points; false when there are none.
bool contourBounds(const std::vector<Contour>& contours, double& minX, double& minY, double& maxX, double& maxY);

// The part of the output a shape's image covers.
struct RasterWindow {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Writes the coverage of the contours (non-zero winding) into `out`, whose
// pixel (0, 0) is the window's top-left pixel; contours are shifted by
// (dx, dy) first. Without antialiasing a pixel is covered (255) when its
// centre is inside, points on a left or top edge counting as inside; with
// antialiasing each pixel gets the exact area of it that the shape covers
// (a box filter), accumulated as signed areas per cell and summed along the
// row. Geometry outside the window costs nothing beyond its edges. `out`
// must come cleared (pixels outside the shape are not written).
void rasterizeContours(const std::vector<Contour>& contours, double dx, double dy, bool antialias, AlphaChannel& out);
// The pixel-centre rule straight into the bits of a cleared mask.
void rasterizeToMask(const std::vector<Contour>& contours, double dx, double dy, Mask& out);
// The same by the first, plainer span finder, for tests.
void rasterizeToMaskReference(const std::vector<Contour>& contours, double dx, double dy, Mask& out);

}  // namespace gfx

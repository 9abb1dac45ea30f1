// The shape rasteriser against independent oracles: the pixel-centre rule
// against a winding-number test of every pixel centre, and antialiased
// coverage against the exact area of the shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "graphics/draw_raster.h"

namespace gfx {
namespace {

// Winding number of the point for closed contours (crossings of a ray to the right).
int winding(const std::vector<Contour>& contours, double px, double py) {
    int w = 0;
    for (const Contour& c : contours)
        for (size_t i = 0, n = c.size(); i < n; ++i) {
            const PointF &a = c[i], &b = c[(i + 1) % n];
            if (a.y <= py && b.y > py && (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y) > 0) ++w;
            else if (a.y > py && b.y <= py && (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y) < 0) --w;
        }
    return w;
}

double area(const Contour& c) {
    double sum = 0;
    for (size_t i = 0, n = c.size(); i < n; ++i) sum += c[i].x * c[(i + 1) % n].y - c[(i + 1) % n].x * c[i].y;
    return std::abs(sum) / 2;
}

// Random polygons, some crossing themselves, partly outside the window.
std::vector<Contour> randomShapes(std::mt19937& rng, int count) {
    std::uniform_real_distribution<double> coord(-20, 80);
    std::vector<Contour> shapes;
    for (int s = 0; s < count; ++s) {
        Contour c;
        int points = 3 + static_cast<int>(rng() % 9);
        for (int i = 0; i < points; ++i) c.push_back({coord(rng), coord(rng)});
        shapes.push_back(c);
    }
    return shapes;
}

TEST(DrawRasterTest, PixelCentreRuleAgreesWithTheWindingNumber) {
    std::mt19937 rng(11);
    for (const Contour& shape : randomShapes(rng, 40)) {
        std::vector<Contour> contours{shape};
        auto plane = AllocAlphaChannel(61, 47, true);
        auto mask = AllocMask(61, 47, true);
        rasterizeContours(contours, 0, 0, false, *plane);
        rasterizeToMask(contours, 0, 0, *mask);
        for (int32_t y = 0; y < 47; ++y)
            for (int32_t x = 0; x < 61; ++x) {
                bool inside = winding(contours, x + 0.5, y + 0.5) != 0;
                ASSERT_EQ(plane->row(y)[x] == 255, inside) << x << "," << y;
                ASSERT_EQ(mask->bit(x, y), inside) << x << "," << y;
            }
    }
}

// The span finder against its first, plainer form on the cases where ties
// decide: points on half and whole pixels (centres exactly on edges and
// vertices), horizontal and coincident edges, shapes separated by empty
// rows (skipped), shifted windows, geometry above, below and beside them.
TEST(DrawRasterTest, SpanFinderEqualsTheReference) {
    std::mt19937 rng(23);
    for (int round = 0; round < 300; ++round) {
        const int32_t w = 1 + static_cast<int32_t>(rng() % 90), h = 1 + static_cast<int32_t>(rng() % 120);
        std::vector<Contour> contours;
        for (int s = 1 + static_cast<int>(rng() % 4); s > 0; --s) {
            Contour c;
            const double top = static_cast<double>(rng() % 160) - 20;
            for (int i = 3 + static_cast<int>(rng() % 12); i > 0; --i) {
                double x = static_cast<double>(rng() % 220) / 2 - 10, y = top + static_cast<double>(rng() % 60) / 2;
                if (rng() % 4 == 0 && !c.empty()) y = c.back().y;  // a horizontal edge
                if (rng() % 8 == 0 && !c.empty()) x = c.back().x;  // a vertical one
                c.push_back({x, y});
            }
            if (rng() % 5 == 0) contours.push_back(c);  // the same outline twice: coincident edges
            if (rng() % 3 == 0) reverseContour(c);
            contours.push_back(c);
        }
        const double dx = static_cast<double>(rng() % 9) / 2 - 2, dy = static_cast<double>(rng() % 9) / 2 - 2;
        auto fast = AllocMask(w, h, true), reference = AllocMask(w, h, true);
        rasterizeToMask(contours, dx, dy, *fast);
        rasterizeToMaskReference(contours, dx, dy, *reference);
        for (int32_t y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(fast->row(y), reference->row(y), static_cast<size_t>(fast->bytesPerRow)), 0)
                << "round " << round << " row " << y;
    }
}

TEST(DrawRasterTest, AntialiasedCoverageAddsUpToTheArea) {
    // Convex polygons inside the window: the coverage is the area, up to
    // the rounding of each pixel to 1/255.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    for (int s = 0; s < 20; ++s) {
        Contour c;
        double cx = 30 + jitter(rng) * 10, cy = 25 + jitter(rng) * 10, r = 5 + s;
        for (int i = 0; i < 7; ++i) {
            double t = 2 * M_PI * (i + jitter(rng)) / 7;
            c.push_back({cx + r * std::cos(t) + 0.3, cy + 0.6 * r * std::sin(t) + 0.7});
        }
        auto plane = AllocAlphaChannel(64, 52, true);
        rasterizeContours({c}, 0, 0, true, *plane);
        double sum = 0;
        int edgePixels = 0;
        for (int32_t y = 0; y < 52; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                sum += plane->row(y)[x] / 255.0;
                edgePixels += plane->row(y)[x] != 0 && plane->row(y)[x] != 255;
            }
        EXPECT_NEAR(sum, area(c), 0.5 / 255 * edgePixels + 1e-3) << "polygon " << s;
    }
}

TEST(DrawRasterTest, HolesWindTheOtherWay) {
    std::vector<Contour> ring;
    addEllipse(ring, 2, 2, 40, 40);
    addEllipse(ring, 12, 12, 20, 20);
    reverseContour(ring.back());
    auto plane = AllocAlphaChannel(44, 44, true);
    rasterizeContours(ring, 0, 0, true, *plane);
    EXPECT_EQ(plane->row(22)[22], 0);    // the hole
    EXPECT_EQ(plane->row(22)[6], 255);   // the ring
    EXPECT_EQ(plane->row(0)[0], 0);      // outside
}

}  // namespace
}  // namespace gfx

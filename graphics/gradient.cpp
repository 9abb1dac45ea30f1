// The gradient renderer: the two-colour linear path in integer steps, and
// the general path (stop lists, linear at any angle, radial, conical) in
// 16.16 positions with 16-bit channels.
#include "graphics/gradient.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/error_codes.h"

namespace gfx {
namespace {

constexpr int32_t kOne = 65536;  // 1.0 as a 16.16 position

// The visible part of the rectangle (x, y, w, h), in target coordinates with
// exclusive ends.
struct Visible {
    int32_t left, top, right, bottom;
};

bool visiblePart(const Bitmap& target, int32_t x, int32_t y, int32_t w, int32_t h, Visible& v) {
    int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(int64_t{x} + w, target.width);
    int64_t bottom = std::min<int64_t>(int64_t{y} + h, target.height);
    if (left >= right || top >= bottom) return false;
    v = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
         static_cast<int32_t>(bottom)};
    return true;
}

// A script may pass any double; whole degrees in 0..359, NaN as 0.
int32_t wholeDegrees(double angle) {
    if (!std::isfinite(angle)) return 0;
    int32_t a = static_cast<int32_t>(std::fmod(std::trunc(angle), 360.0));
    return a < 0 ? (360 - (-a % 360)) % 360 : a;
}

double finiteDegrees(double angle) { return std::isfinite(angle) ? std::fmod(angle, 360.0) : 0.0; }

double unitOr(double v, double fallback) { return std::isnan(v) ? fallback : std::clamp(v, 0.0, 1.0); }

// The rows of the two-colour path for one pixel size. Along a row t is kept
// as quotient and remainder of V / D, so a pixel costs adds and a table load;
// a row of one t (angles 0 and 180) is one colour.
template <int Bpp>
void linearRows(const PixelLock& lock, const Visible& vis, int32_t x, int32_t y, int64_t h, int64_t V0, int64_t stepX,
                int64_t stepY, int64_t D, int64_t qx, int64_t rx, const std::vector<uint32_t>& colors) {
    const int32_t n = vis.right - vis.left;
    for (int32_t row = vis.top; row < vis.bottom; ++row) {
        uint8_t* p = lock.row(row) + static_cast<size_t>(vis.left) * Bpp;
        int64_t v = V0 + stepY * (row - y) + stepX * (vis.left - x);
        int64_t last = v + stepX * (n - 1);
        if (v < 0 || last < 0) {  // truncation is not floor below 0: divide each pixel
            for (int32_t i = 0; i < n; ++i, v += stepX, p += Bpp)
                storePixel(p, Bpp, colors[static_cast<size_t>(std::clamp<int64_t>(v / D, 0, h))]);
            continue;
        }
        int64_t t = v / D, r = v % D;
        if (stepX == 0) {
            const uint32_t c = colors[static_cast<size_t>(std::min(t, h))];
            for (int32_t i = 0; i < n; ++i, p += Bpp) storePixel(p, Bpp, c);
            continue;
        }
        for (int32_t i = 0; i < n; ++i, p += Bpp) {
            storePixel(p, Bpp, colors[static_cast<size_t>(std::min(t, h))]);
            t += qx;
            r += rx;
            if (r >= D) r -= D, ++t;
        }
    }
}

// Two colours, LINEAR, no stops. For pixel (i, j) of the rectangle
// t = V / D with V = V0 + i × stepX + j × stepY, and each channel is
// start + (end − start) × t / h. The products reach w × h × 255, past 32
// bits for large rectangles, so all of it is 64-bit.
void drawTwoColorLinear(const PixelLock& lock, const Visible& vis, int32_t x, int32_t y, int32_t w, int32_t h,
                        const Gradient& g) {
    int32_t a = wholeDegrees(g.angle);
    float radians = static_cast<float>(a) * (std::numbers::pi_v<float> / 180.0f);
    int64_t S = static_cast<int32_t>(255.0f * std::sin(radians));
    int64_t K = static_cast<int32_t>(-255.0f * std::cos(radians));
    int64_t H, X0, Y0, sign;
    if (a <= 90 || (a >= 181 && a <= 270)) H = h, X0 = 0;
    else H = -h, X0 = h;
    if (a >= 91 && a <= 270) sign = -1, X0 = h - X0, Y0 = h;
    else sign = 1, Y0 = 0;
    int64_t D = S * w - K * H;  // never 0: |S| + |K| > 0 and the quadrant gives both terms one sign
    int64_t V0 = X0 * S * w - K * H * Y0;
    int64_t stepX = sign * S * H, stepY = -sign * K * H;
    if (D < 0) D = -D, V0 = -V0, stepX = -stepX, stepY = -stepY;  // same quotients, positive divisor

    std::vector<uint32_t> colors(static_cast<size_t>(h) + 1);
    int64_t start[3] = {(g.startColor >> 16) & 255, (g.startColor >> 8) & 255, g.startColor & 255};
    int64_t end[3] = {(g.endColor >> 16) & 255, (g.endColor >> 8) & 255, g.endColor & 255};
    for (int64_t t = 0; t <= h; ++t) {
        uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c) rgb = rgb << 8 | static_cast<uint32_t>(start[c] + (end[c] - start[c]) * t / h);
        colors[static_cast<size_t>(t)] = ColorToPixel(lock.format, rgb);
    }

    const int64_t qx = stepX >= 0 ? stepX / D : -((-stepX + D - 1) / D);  // floor
    const int64_t rx = stepX - qx * D;                                   // 0 <= rx < D
    switch (lock.bytesPerPixel) {
    case 2: linearRows<2>(lock, vis, x, y, h, V0, stepX, stepY, D, qx, rx, colors); break;
    case 3: linearRows<3>(lock, vis, x, y, h, V0, stepX, stepY, D, qx, rx, colors); break;
    default: linearRows<4>(lock, vis, x, y, h, V0, stepX, stepY, D, qx, rx, colors); break;
    }
}

struct Stop16 {
    int32_t position;  // 16.16
    int32_t channel[3];  // 16 bit: c × 257
};

Stop16 stop16(uint32_t color, double position) {
    int32_t pos = static_cast<int32_t>(unitOr(position, 0.0) * kOne);
    return {pos, {static_cast<int32_t>((color >> 16) & 255) * 257, static_cast<int32_t>((color >> 8) & 255) * 257,
                  static_cast<int32_t>(color & 255) * 257}};
}

// The stops as given (in position order), or the ones the style implies.
std::vector<Stop16> stopList(const Gradient& g) {
    std::vector<Stop16> list;
    if (!g.stops.empty()) {
        for (const GradientStop& s : g.stops) list.push_back(stop16(s.color, s.position));
        std::stable_sort(list.begin(), list.end(), [](const Stop16& a, const Stop16& b) { return a.position < b.position; });
    } else if (g.style == GRADIENT_CONICAL) {
        list = {stop16(g.endColor, 0.0), stop16(g.startColor, unitOr(g.balance, 0.5)), stop16(g.endColor, 1.0)};
    } else {
        list = {stop16(g.startColor, 0.0), stop16(g.endColor, 1.0)};
    }
    return list;
}

uint32_t colorOnStops(const std::vector<Stop16>& stops, int32_t p) {
    auto pack = [](const int32_t c[3]) {
        return static_cast<uint32_t>(c[0] >> 8) << 16 | static_cast<uint32_t>(c[1] >> 8) << 8 |
               static_cast<uint32_t>(c[2] >> 8);
    };
    if (p <= stops.front().position) return pack(stops.front().channel);
    if (p >= stops.back().position) return pack(stops.back().channel);
    size_t i = 0;
    while (stops[i + 1].position <= p) ++i;  // stops[i].position <= p < stops[i + 1].position
    const Stop16 &a = stops[i], &b = stops[i + 1];
    int32_t c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = a.channel[k] + static_cast<int32_t>(int64_t{b.channel[k] - a.channel[k]} * (p - a.position) /
                                                   (b.position - a.position));
    return pack(c);
}

// Pixel values by 16.16 position; a table when the rectangle has more pixels
// than the table has entries, else computed per pixel (the same numbers).
class ColorRamp {
public:
    ColorRamp(const Gradient& g, PixelFormat format, int64_t pixels) : stops_(stopList(g)), format_(format) {
        if (pixels > kOne) {
            table_.resize(kOne + 1);
            for (int32_t p = 0; p <= kOne; ++p) table_[static_cast<size_t>(p)] = ColorToPixel(format, colorOnStops(stops_, p));
        }
    }
    uint32_t at(int64_t p) const {
        int32_t q = static_cast<int32_t>(std::clamp<int64_t>(p, 0, kOne));
        return table_.empty() ? ColorToPixel(format_, colorOnStops(stops_, q)) : table_[static_cast<size_t>(q)];
    }

private:
    std::vector<Stop16> stops_;
    PixelFormat format_;
    std::vector<uint32_t> table_;
};

// 16.16 position from a distance or angle in doubles, clamped before the
// conversion so that no value is out of range for it.
int64_t toPosition(double v) { return static_cast<int64_t>(std::clamp(v, -1.0, 2.0) * kOne); }

// The general path. LINEAR: the line through the centre (w / 2, h / 2),
// from the rotated top centre to the rotated bottom centre, pixels measured
// at their top-left corner so that angle 0 gives row j the position j / h;
// positions are 32.32 fixed point and advance by integer adds. RADIAL and
// CONICAL measure at the pixel centre.
void drawGeneral(const PixelLock& lock, const Visible& vis, int32_t x, int32_t y, int32_t w, int32_t h,
                 const Gradient& g) {
    const int bpp = lock.bytesPerPixel;
    ColorRamp ramp(g, lock.format, int64_t{vis.right - vis.left} * (vis.bottom - vis.top));
    const double cxUnit = unitOr(g.centerX, 0.5), cyUnit = unitOr(g.centerY, 0.5);
    const double ccx = cxUnit * w, ccy = cyUnit * h;
    const double pi = std::numbers::pi;

    if (g.style == GRADIENT_LINEAR) {
        double radians = finiteDegrees(g.angle) * pi / 180.0;
        double sinA = std::sin(radians), cosA = std::cos(radians);
        double cx = w / 2, cy = h / 2;
        double p0x = cx - cy * sinA, p0y = cy - cy * cosA;  // the rotated top centre
        const double scale = 4294967296.0 / h;
        int64_t fx = std::llround(sinA * scale), fy = std::llround(cosA * scale);
        int64_t f0 = std::llround((-p0x * sinA - p0y * cosA) * scale);
        for (int32_t row = vis.top; row < vis.bottom; ++row) {
            uint8_t* p = lock.row(row) + static_cast<size_t>(vis.left) * bpp;
            int64_t f = f0 + fy * (row - y) + fx * (vis.left - x);
            for (int32_t col = vis.left; col < vis.right; ++col, f += fx, p += bpp) storePixel(p, bpp, ramp.at(f >> 16));
        }
        return;
    }

    double radius = 0;
    if (g.style == GRADIENT_RADIAL) {
        double border = unitOr(g.border, 0.0);
        if (border >= 1.0) border = 0.99;
        double reach = std::max(std::abs(0.5 - cxUnit), std::abs(0.5 - cyUnit)) + 0.5;
        radius = (1.0 - border) * reach * std::sqrt(double(w) * w + double(h) * h);
    }
    const double turnStart = finiteDegrees(g.angle) * pi / 180.0;
    for (int32_t row = vis.top; row < vis.bottom; ++row) {
        uint8_t* p = lock.row(row) + static_cast<size_t>(vis.left) * bpp;
        double dy = (row - y) + 0.5 - ccy;
        for (int32_t col = vis.left; col < vis.right; ++col, p += bpp) {
            double dx = (col - x) + 0.5 - ccx;
            double position;
            if (g.style == GRADIENT_RADIAL) {
                position = std::sqrt(dx * dx + dy * dy) / radius;
            } else {  // conical: 0 points up, clockwise on the screen, one turn = 0..1
                double turn = std::atan2(dx, -dy) - turnStart;
                turn = std::fmod(turn, 2 * pi);
                if (turn < 0) turn += 2 * pi;
                position = turn / (2 * pi);
            }
            storePixel(p, bpp, ramp.at(toPosition(position)));
        }
    }
}

}  // namespace

int32_t checkGradient(const Gradient& g) {
    if (g.style != GRADIENT_LINEAR && g.style != GRADIENT_RADIAL && g.style != GRADIENT_CONICAL) return ERR_WRONGUSAGE;
    if (g.stops.size() > kMaxGradientStops) return ERR_INTERNAL;
    if (g.stops.size() == 1) return ERR_WRONGUSAGE;
    for (const GradientStop& s : g.stops)
        if (!(s.position >= 0.0 && s.position <= 1.0)) return ERR_WRONGUSAGE;
    return ERR_NONE;
}

uint32_t gradientColorAt(const Gradient& gradient, int32_t position) {
    return colorOnStops(stopList(gradient), std::clamp(position, 0, kOne));
}

int32_t drawGradient(Bitmap& target, int32_t x, int32_t y, int32_t width, int32_t height, const Gradient& gradient) {
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    if (int32_t err = checkGradient(gradient)) return err;
    Visible vis;
    if (!visiblePart(target, x, y, width, height, vis)) return ERR_NONE;
    ScopedLock lock(target);
    if (!lock.ok()) return ERR_NONE;
    if (gradient.style == GRADIENT_LINEAR && gradient.stops.empty())
        drawTwoColorLinear(lock.get(), vis, x, y, width, height, gradient);
    else
        drawGeneral(lock.get(), vis, x, y, width, height, gradient);
    return ERR_NONE;
}

}  // namespace gfx

// The shape rasteriser: outlines as contours, and coverage by the
// pixel-centre rule or by exact area (antialiasing).
#include "graphics/draw_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace gfx {
namespace {

constexpr double kPi = std::numbers::pi;
// Largest distance of a flattened curve from the true one, in pixels.
constexpr double kFlatness = 0.125;

// Segments for a full turn of a curve of radius r.
int segmentsForTurn(double r) {
    if (!(r > kFlatness)) return 8;
    double step = 2 * std::acos(1 - kFlatness / r);
    return static_cast<int>(std::clamp(std::ceil(2 * kPi / step), 8.0, 8192.0));
}

double signedArea(const Contour& c) {
    double sum = 0;
    for (size_t i = 0, n = c.size(); i < n; ++i) {
        const PointF &p = c[i], &q = c[(i + 1) % n];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

// Screen-clockwise (a positive area with y pointing down).
void addPositive(std::vector<Contour>& out, Contour c) {
    if (signedArea(c) < 0) reverseContour(c);
    out.push_back(std::move(c));
}

void addDisc(std::vector<Contour>& out, PointF centre, double r) {
    int n = std::max(8, segmentsForTurn(r) / 2);
    Contour c;
    for (int i = 0; i < n; ++i) {
        double t = 2 * kPi * i / n;
        c.push_back({centre.x + r * std::cos(t), centre.y + r * std::sin(t)});
    }
    addPositive(out, std::move(c));
}

struct Edge {
    double x0, y0, x1, y1;  // y0 < y1
    double dxdy;
    float dir;  // +1 downwards, -1 upwards
};

// Edges of the shifted contours, cut at the window's left and right side:
// a piece outside becomes a vertical edge on that side, which covers (or
// uncovers) the window's cells as the piece would have.
std::vector<Edge> buildEdges(const std::vector<Contour>& contours, double dx, double dy, double width, double height) {
    std::vector<Edge> edges;
    auto addPiece = [&](double x0, double y0, double x1, double y1) {
        if (y0 == y1) return;
        float dir = 1;
        if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1), dir = -1;
        if (y1 <= 0 || y0 >= height) return;
        edges.push_back({x0, y0, x1, y1, (x1 - x0) / (y1 - y0), dir});
    };
    for (const Contour& c : contours) {
        for (size_t i = 0, n = c.size(); i < n; ++i) {
            double x0 = c[i].x + dx, y0 = c[i].y + dy;
            double x1 = c[(i + 1) % n].x + dx, y1 = c[(i + 1) % n].y + dy;
            // Split at x = 0 and x = width, then clamp each piece.
            double cuts[4] = {0, 1, 1, 1};
            int count = 1;
            for (double side : {0.0, width})
                if ((x0 < side) != (x1 < side) && x0 != x1) cuts[count++] = (side - x0) / (x1 - x0);
            cuts[count++] = 1;
            if (count == 4 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
            for (int k = 0; k + 1 < count; ++k) {
                double ta = cuts[k], tb = cuts[k + 1];
                if (tb <= ta) continue;
                double ax = std::clamp(x0 + (x1 - x0) * ta, 0.0, width), ay = y0 + (y1 - y0) * ta;
                double bx = std::clamp(x0 + (x1 - x0) * tb, 0.0, width), by = y0 + (y1 - y0) * tb;
                if (tb == 1) by = y1;
                addPiece(ax, ay, bx, by);
            }
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    return edges;
}

// Adds the signed area that the part of an edge inside one row leaves in
// each cell to its right (cells are summed along the row afterwards).
void accumulateRow(const Edge& e, int32_t row, double width, float* acc) {
    double ya = std::max(e.y0, double(row)), yb = std::min(e.y1, double(row) + 1);
    if (yb <= ya) return;
    // Rounding may step a hair outside the edge's clamped span.
    double x = std::clamp(e.x0 + (ya - e.y0) * e.dxdy, 0.0, width);
    double xnext = std::clamp(e.x0 + (yb - e.y0) * e.dxdy, 0.0, width);
    float d = static_cast<float>(yb - ya) * e.dir;
    double x0 = std::min(x, xnext), x1 = std::max(x, xnext);
    double x0floor = std::floor(x0), x1ceil = std::ceil(x1);
    int32_t x0i = static_cast<int32_t>(x0floor), x1i = static_cast<int32_t>(x1ceil);
    if (x1i <= x0i + 1) {
        float xmf = static_cast<float>(0.5 * (x + xnext) - x0floor);
        acc[x0i] += d - d * xmf;
        acc[x0i + 1] += d * xmf;
        return;
    }
    float s = static_cast<float>(1.0 / (x1 - x0));
    float x0f = static_cast<float>(x0 - x0floor);
    float a0 = 0.5f * s * (1 - x0f) * (1 - x0f);
    float x1f = static_cast<float>(x1 - x1ceil + 1);
    float am = 0.5f * s * x1f * x1f;
    acc[x0i] += d * a0;
    if (x1i == x0i + 2) {
        acc[x0i + 1] += d * (1 - a0 - am);
    } else {
        float a1 = s * (1.5f - x0f);
        acc[x0i + 1] += d * (a1 - a0);
        for (int32_t xi = x0i + 2; xi < x1i - 1; ++xi) acc[xi] += d * s;
        float a2 = a1 + static_cast<float>(x1i - x0i - 3) * s;
        acc[x1i - 1] += d * (1 - a2 - am);
    }
    acc[x1i] += d * am;
}

}  // namespace

void reverseContour(Contour& c) { std::reverse(c.begin(), c.end()); }

bool contourBounds(const std::vector<Contour>& contours, double& minX, double& minY, double& maxX, double& maxY) {
    bool any = false;
    for (const Contour& c : contours)
        for (const PointF& p : c) {
            if (!any) minX = maxX = p.x, minY = maxY = p.y, any = true;
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    return any;
}

std::vector<PointF> arcPoints(double cx, double cy, double rx, double ry, double from, double sweep) {
    int n = std::max(2, static_cast<int>(std::ceil(segmentsForTurn(std::max(rx, ry)) * std::abs(sweep) / 360.0)));
    std::vector<PointF> points;
    points.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        double t = (from + sweep * i / n) * kPi / 180;
        points.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
    return points;
}

void addEllipse(std::vector<Contour>& out, double x, double y, double w, double h) {
    std::vector<PointF> p = arcPoints(x + w / 2, y + h / 2, w / 2, h / 2, 0, 360);
    p.pop_back();  // the closing point repeats the first
    out.push_back(std::move(p));
}

void addRoundedBox(std::vector<Contour>& out, double x, double y, double w, double h, const double radii[4]) {
    // Corner centres, clockwise from the top-left; each corner sweeps 90°.
    const double cx[4] = {x + radii[0], x + w - radii[1], x + w - radii[2], x + radii[3]};
    const double cy[4] = {y + radii[0], y + radii[1], y + h - radii[2], y + h - radii[3]};
    Contour c;
    for (int k = 0; k < 4; ++k) {
        double from = 180 + 90 * k;
        if (radii[k] <= 0) {  // the box corner itself
            c.push_back({cx[k], cy[k]});
            continue;
        }
        std::vector<PointF> arc = arcPoints(cx[k], cy[k], radii[k], radii[k], from, 90);
        c.insert(c.end(), arc.begin(), arc.end());
    }
    out.push_back(std::move(c));
}

void addStroke(std::vector<Contour>& out, const std::vector<PointF>& path, bool closed, double width) {
    const double hw = width / 2;
    size_t n = path.size();
    if (n == 0) return;
    bool moved = false;
    for (size_t i = 1; i < n; ++i)
        if (path[i].x != path[0].x || path[i].y != path[0].y) moved = true;
    if (!moved) {  // a dot: a square of the width around it
        const PointF& p = path[0];
        out.push_back({{p.x - hw, p.y - hw}, {p.x + hw, p.y - hw}, {p.x + hw, p.y + hw}, {p.x - hw, p.y + hw}});
        return;
    }
    size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        PointF p = path[i], q = path[(i + 1) % n];
        double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
        if (len == 0) continue;
        double ux = dx / len, uy = dy / len;
        if (!closed && i == 0) p.x -= ux * hw, p.y -= uy * hw;
        if (!closed && i + 1 == segments) q.x += ux * hw, q.y += uy * hw;
        double nx = -uy * hw, ny = ux * hw;
        addPositive(out, {{p.x + nx, p.y + ny}, {q.x + nx, q.y + ny}, {q.x - nx, q.y - ny}, {p.x - nx, p.y - ny}});
    }
    for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) addDisc(out, path[i], hw);
}

namespace {

// Walks the rows of the window with their active edges: edges enter when
// they reach the row and leave when they end above it.
template <typename RowFn>
void forEachRow(std::vector<Edge>& edges, int32_t height, RowFn rowFn) {
    std::vector<const Edge*> active;
    size_t next = 0;
    for (int32_t row = 0; row < height; ++row) {
        while (next < edges.size() && edges[next].y0 < row + 1) active.push_back(&edges[next++]);
        std::erase_if(active, [row](const Edge* e) { return e->y1 <= row; });
        if (active.empty()) {
            if (next == edges.size()) break;
            continue;
        }
        rowFn(row, active);
    }
}

// std::ceil for values well inside the int32_t range (the callers limit
// them to -1..width first): truncation rounds towards zero, so one step up
// where it fell below.
inline int32_t ceilInRange(double v) {
    int32_t t = static_cast<int32_t>(v);
    return t + static_cast<int32_t>(t < v);
}

// The pixel-centre rule: the row's centre line crosses the edges; pixels
// whose centres lie where the winding is not 0 are covered, a centre on a
// left edge counting as inside and one on a right edge as outside.
// The crossings stay in one list from row to row, still in the previous
// row's order, so sorting them again is nearly linear; each crossing is
// computed afresh from its edge, never stepped, so the result does not
// depend on the order in which rows are visited.
template <typename SpanFn>
void forEachSpan(const std::vector<Contour>& contours, double dx, double dy, int32_t width, int32_t height,
                 SpanFn spanFn) {
    std::vector<Edge> edges = buildEdges(contours, dx, dy, width, height);
    struct Crossing {
        double x;
        int dir;
        const Edge* edge;
        bool operator<(const Crossing& o) const { return x < o.x || (x == o.x && dir < o.dir); }
    };
    std::vector<Crossing> crossings;
    size_t next = 0;
    for (int32_t row = 0; row < height; ++row) {
        const double yc = row + 0.5;
        if (crossings.empty()) {
            if (next == edges.size()) break;
            // Nothing until the next edge reaches a row centre.
            if (edges[next].y0 > yc) {
                row = static_cast<int32_t>(std::min<double>(height, std::ceil(edges[next].y0 - 0.5))) - 1;
                continue;
            }
        }
        // One pass drops the edges that ended, computes the others' crossings
        // and sorts them by insertion (in place: slot j <= kept <= i).
        size_t kept = 0;
        for (size_t i = 0; i < crossings.size(); ++i) {
            Crossing c = crossings[i];
            if (c.edge->y1 <= yc) continue;
            c.x = c.edge->x0 + (yc - c.edge->y0) * c.edge->dxdy;
            size_t j = kept++;
            for (; j > 0 && c < crossings[j - 1]; --j) crossings[j] = crossings[j - 1];
            crossings[j] = c;
        }
        crossings.resize(kept);
        for (; next < edges.size() && edges[next].y0 <= yc; ++next) {
            const Edge& e = edges[next];
            if (!(yc < e.y1)) continue;
            Crossing c{e.x0 + (yc - e.y0) * e.dxdy, e.dir > 0 ? 1 : -1, &e};
            crossings.push_back(c);
            size_t j = crossings.size() - 1;
            for (; j > 0 && c < crossings[j - 1]; --j) crossings[j] = crossings[j - 1];
            crossings[j] = c;
        }
        int winding = 0;
        double start = 0;
        for (const Crossing& c : crossings) {
            int before = winding;
            winding += c.dir;
            if (before == 0 && winding != 0) start = c.x;
            if (before != 0 && winding == 0) {
                int32_t from = ceilInRange(std::max(0.0, start - 0.5));
                int32_t to = ceilInRange(std::min(double(width), c.x - 0.5));
                if (to > from) spanFn(row, from, to);
            }
        }
    }
}

// The first form of the pixel-centre rule, kept as the reference for
// tests: the active edges per row, their crossings sorted afresh.
template <typename SpanFn>
void forEachSpanReference(const std::vector<Contour>& contours, double dx, double dy, int32_t width, int32_t height,
                          SpanFn spanFn) {
    std::vector<Edge> edges = buildEdges(contours, dx, dy, width, height);
    std::vector<std::pair<double, int>> crossings;
    forEachRow(edges, height, [&](int32_t row, const std::vector<const Edge*>& active) {
        const double yc = row + 0.5;
        crossings.clear();
        for (const Edge* e : active)
            if (e->y0 <= yc && yc < e->y1) crossings.push_back({e->x0 + (yc - e->y0) * e->dxdy, e->dir > 0 ? 1 : -1});
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        double start = 0;
        for (const auto& [x, dir] : crossings) {
            int before = winding;
            winding += dir;
            if (before == 0 && winding != 0) start = x;
            if (before != 0 && winding == 0) {
                int32_t from = static_cast<int32_t>(std::max(0.0, std::ceil(start - 0.5)));
                int32_t to = static_cast<int32_t>(std::min(double(width), std::ceil(x - 0.5)));
                if (to > from) spanFn(row, from, to);
            }
        }
    });
}

}  // namespace

void rasterizeContours(const std::vector<Contour>& contours, double dx, double dy, bool antialias, AlphaChannel& out) {
    const int32_t width = out.width, height = out.height;
    if (!antialias) {
        forEachSpan(contours, dx, dy, width, height,
                    [&](int32_t row, int32_t from, int32_t to) { std::fill(out.row(row) + from, out.row(row) + to, uint8_t{255}); });
        return;
    }
    std::vector<Edge> edges = buildEdges(contours, dx, dy, width, height);
    std::vector<float> acc(static_cast<size_t>(width) + 2, 0.0f);
    forEachRow(edges, height, [&](int32_t row, const std::vector<const Edge*>& active) {
        // Cells left of the leftmost edge stay 0, and right of the rightmost
        // the windings of closed contours have summed to 0 again (a part
        // past the window's right side is an edge on that side).
        int32_t first = width, last = 0;
        for (const Edge* e : active) {
            accumulateRow(*e, row, width, acc.data());
            first = std::min(first, static_cast<int32_t>(std::max(0.0, std::floor(std::min(e->x0, e->x1)))));
            last = std::max(last, static_cast<int32_t>(std::min(double(width), std::ceil(std::max(e->x0, e->x1)) + 1)));
        }
        uint8_t* dst = out.row(row);
        float sum = 0;
        for (int32_t x = first; x < last; ++x) {
            sum += acc[static_cast<size_t>(x)];
            acc[static_cast<size_t>(x)] = 0;
            float a = std::min(std::abs(sum), 1.0f);
            dst[x] = static_cast<uint8_t>(a * 255.0f + 0.5f);
        }
        acc[static_cast<size_t>(width)] = acc[static_cast<size_t>(width) + 1] = 0;
    });
}

namespace {

// One span into the mask by itself (the reference's way).
void setMaskSpan(Mask& out, int32_t row, int32_t from, int32_t to) {
    uint8_t* bits = out.row(row);
    int32_t first = from >> 3, last = (to - 1) >> 3;
    uint8_t head = static_cast<uint8_t>(0xFF >> (from & 7));
    uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((to - 1) & 7)));
    if (first == last) {
        bits[first] |= head & tail;
        return;
    }
    bits[first] |= head;
    std::fill(bits + first + 1, bits + last, uint8_t{0xFF});
    bits[last] |= tail;
}

// Spans arrive row by row from left to right, and neighbours may share a
// byte: the byte at a span's right end stays in a register until a span
// starts in another byte, so each byte is read and written once.
class MaskSpanWriter {
public:
    explicit MaskSpanWriter(Mask& out) : out_(out) {}
    ~MaskSpanWriter() { flush(); }

    void span(int32_t row, int32_t from, int32_t to) {
        const int32_t first = from >> 3, last = (to - 1) >> 3;
        const uint8_t head = static_cast<uint8_t>(0xFF >> (from & 7));
        const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((to - 1) & 7)));
        if (row != row_ || first != at_) {
            flush();
            row_ = row, at_ = first, bits_ = 0, rowBits_ = out_.row(row);
        }
        if (first == last) {
            bits_ |= head & tail;
            return;
        }
        rowBits_[first] |= bits_ | head;
        uint8_t* inner = rowBits_ + first + 1;
        const int32_t n = last - first - 1;
        if (n >= 8) {
            std::memset(inner, 0xFF, static_cast<size_t>(n));
        } else if (n >= 4) {  // most spans are a few bytes long: no call for those
            const uint32_t ones = ~0u;
            std::memcpy(inner, &ones, 4);
            std::memcpy(inner + n - 4, &ones, 4);
        } else {
            if (n > 0) inner[0] = 0xFF;
            if (n > 1) inner[1] = 0xFF;
            if (n > 2) inner[2] = 0xFF;
        }
        at_ = last, bits_ = tail;
    }

    void flush() {
        if (at_ >= 0) rowBits_[at_] |= bits_;
        at_ = -1;
    }

private:
    Mask& out_;
    uint8_t* rowBits_ = nullptr;
    int32_t row_ = -1, at_ = -1;
    uint8_t bits_ = 0;
};

}  // namespace

void rasterizeToMask(const std::vector<Contour>& contours, double dx, double dy, Mask& out) {
    MaskSpanWriter writer(out);
    forEachSpan(contours, dx, dy, out.width, out.height,
                [&](int32_t row, int32_t from, int32_t to) { writer.span(row, from, to); });
}

void rasterizeToMaskReference(const std::vector<Contour>& contours, double dx, double dy, Mask& out) {
    forEachSpanReference(contours, dx, dy, out.width, out.height,
                         [&](int32_t row, int32_t from, int32_t to) { setMaskSpan(out, row, from, to); });
}

}  // namespace gfx

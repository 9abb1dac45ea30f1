// Colour reduction for the GIF writer: a two-pass quantiser in the design
// of the IJG library's (histogram, median cut, lazily filled inverse map,
// Floyd–Steinberg dithering with an error limiter).
#include <algorithm>
#include <cstring>

#include "graphics/picture_save.h"

namespace gfx {
namespace {

// Cells: red and blue by their top 5 bits, green by its top 6 bits.
constexpr int kShiftR = 3, kShiftG = 2, kShiftB = 3;
constexpr int kCellsR = 32, kCellsG = 64, kCellsB = 32;
// Distances weigh green most and blue least, as the eye does.
constexpr int kScaleR = 2, kScaleG = 3, kScaleB = 1;

struct Box {
    int r0, r1, g0, g1, b0, b1;
    int64_t volume;
    int64_t count;
};

class Histogram {
public:
    Histogram() : cells_(size_t{kCellsR} * kCellsG * kCellsB, 0) {}
    uint32_t& at(int r, int g, int b) { return cells_[(size_t(r) * kCellsG + g) * kCellsB + b]; }

private:
    std::vector<uint32_t> cells_;
};

// Shrinks the box to the cells it really holds and computes volume and count.
void updateBox(Histogram& h, Box& box) {
    auto occupied = [&](int r0, int r1, int g0, int g1, int b0, int b1) {
        for (int r = r0; r <= r1; ++r)
            for (int g = g0; g <= g1; ++g)
                for (int b = b0; b <= b1; ++b)
                    if (h.at(r, g, b)) return true;
        return false;
    };
    while (box.r0 < box.r1 && !occupied(box.r0, box.r0, box.g0, box.g1, box.b0, box.b1)) ++box.r0;
    while (box.r1 > box.r0 && !occupied(box.r1, box.r1, box.g0, box.g1, box.b0, box.b1)) --box.r1;
    while (box.g0 < box.g1 && !occupied(box.r0, box.r1, box.g0, box.g0, box.b0, box.b1)) ++box.g0;
    while (box.g1 > box.g0 && !occupied(box.r0, box.r1, box.g1, box.g1, box.b0, box.b1)) --box.g1;
    while (box.b0 < box.b1 && !occupied(box.r0, box.r1, box.g0, box.g1, box.b0, box.b0)) ++box.b0;
    while (box.b1 > box.b0 && !occupied(box.r0, box.r1, box.g0, box.g1, box.b1, box.b1)) --box.b1;
    int64_t dr = int64_t(box.r1 - box.r0) << kShiftR << 0, dg = int64_t(box.g1 - box.g0) << kShiftG,
            db = int64_t(box.b1 - box.b0) << kShiftB;
    dr *= kScaleR;
    dg *= kScaleG;
    db *= kScaleB;
    box.volume = dr * dr + dg * dg + db * db;
    box.count = 0;
    for (int r = box.r0; r <= box.r1; ++r)
        for (int g = box.g0; g <= box.g1; ++g)
            for (int b = box.b0; b <= box.b1; ++b)
                if (h.at(r, g, b)) ++box.count;
}

// Splits until there are `wanted` boxes: by population while fewer than
// half are made, then by volume. The old box keeps the lower half.
std::vector<Box> medianCut(Histogram& h, int wanted) {
    std::vector<Box> boxes{{0, kCellsR - 1, 0, kCellsG - 1, 0, kCellsB - 1, 0, 0}};
    updateBox(h, boxes[0]);
    while (static_cast<int>(boxes.size()) < wanted) {
        Box* pick = nullptr;
        bool byCount = static_cast<int>(boxes.size()) * 2 <= wanted;
        for (Box& b : boxes) {
            if (b.volume <= 0) continue;
            if (!pick || (byCount ? b.count > pick->count : b.volume > pick->volume)) pick = &b;
        }
        if (!pick) break;
        Box split = *pick;
        int lr = ((pick->r1 - pick->r0) << kShiftR) * kScaleR, lg = ((pick->g1 - pick->g0) << kShiftG) * kScaleG,
            lb = ((pick->b1 - pick->b0) << kShiftB) * kScaleB;
        if (lg >= lr && lg >= lb) {
            int mid = (pick->g0 + pick->g1) / 2;
            pick->g1 = mid;
            split.g0 = mid + 1;
        } else if (lr >= lb) {
            int mid = (pick->r0 + pick->r1) / 2;
            pick->r1 = mid;
            split.r0 = mid + 1;
        } else {
            int mid = (pick->b0 + pick->b1) / 2;
            pick->b1 = mid;
            split.b0 = mid + 1;
        }
        updateBox(h, *pick);
        updateBox(h, split);
        boxes.push_back(split);
    }
    return boxes;
}

// The population-weighted mean of the cell centres.
uint32_t boxColor(Histogram& h, const Box& box) {
    uint64_t total = 0, sr = 0, sg = 0, sb = 0;
    for (int r = box.r0; r <= box.r1; ++r)
        for (int g = box.g0; g <= box.g1; ++g)
            for (int b = box.b0; b <= box.b1; ++b)
                if (uint64_t n = h.at(r, g, b)) {
                    total += n;
                    sr += n * ((r << kShiftR) + (1 << kShiftR >> 1));
                    sg += n * ((g << kShiftG) + (1 << kShiftG >> 1));
                    sb += n * ((b << kShiftB) + (1 << kShiftB >> 1));
                }
    if (!total) return 0;
    return uint32_t((sr + total / 2) / total) << 16 | uint32_t((sg + total / 2) / total) << 8 | uint32_t((sb + total / 2) / total);
}

// The error limiter: errors up to 16 pass unchanged, up to 48 at half
// slope, larger ones are held at the limit.
int limitError(int e) {
    int a = e < 0 ? -e : e, out;
    if (a < 16) out = a;
    else if (a < 48) out = 16 + (a - 16) / 2;
    else out = 32;
    return e < 0 ? -out : out;
}

}  // namespace

bool quantize(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, const std::vector<uint8_t>& transparent,
              int32_t maxColors, bool dither, Quantized& out) {
    size_t count = static_cast<size_t>(width) * height;
    if (pixels.size() < count || maxColors < 2 || maxColors > 256) return false;
    bool anyTransparent = std::find(transparent.begin(), transparent.end(), 1) != transparent.end();
    Histogram histogram;
    for (size_t i = 0; i < count; ++i) {
        if (anyTransparent && transparent[i]) continue;
        uint32_t c = pixels[i];
        uint32_t& cell = histogram.at(int(c >> 16 & 0xFF) >> kShiftR, int(c >> 8 & 0xFF) >> kShiftG, int(c & 0xFF) >> kShiftB);
        if (cell != UINT32_MAX) ++cell;
    }
    int wanted = anyTransparent ? maxColors - 1 : maxColors;
    std::vector<Box> boxes = medianCut(histogram, std::max(wanted, 1));
    out.palette.clear();
    for (const Box& b : boxes) out.palette.push_back(boxColor(histogram, b));
    if (anyTransparent) {
        out.transparentIndex = static_cast<int32_t>(out.palette.size());
        out.palette.push_back(0);
    }
    int colors = static_cast<int>(boxes.size());

    // The inverse map: the histogram cells become palette index + 1 on first use.
    Histogram& inverse = histogram;
    auto lookup = [&](int r, int g, int b) {
        uint32_t& cell = inverse.at(r >> kShiftR, g >> kShiftG, b >> kShiftB);
        if (cell & 0x80000000u) return static_cast<int>(cell & 0xFF);
        int cr = ((r >> kShiftR) << kShiftR) + (1 << kShiftR >> 1), cg = ((g >> kShiftG) << kShiftG) + (1 << kShiftG >> 1),
            cb = ((b >> kShiftB) << kShiftB) + (1 << kShiftB >> 1);
        int best = 0;
        int64_t bestDistance = INT64_MAX;
        for (int i = 0; i < colors; ++i) {
            uint32_t p = out.palette[i];
            int64_t dr = (int(p >> 16 & 0xFF) - cr) * kScaleR, dg = (int(p >> 8 & 0xFF) - cg) * kScaleG, db = (int(p & 0xFF) - cb) * kScaleB;
            int64_t d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) { bestDistance = d; best = i; }
        }
        cell = 0x80000000u | static_cast<uint32_t>(best);
        return best;
    };
    // Cells still holding counts are marked unfilled.
    for (int r = 0; r < kCellsR; ++r)
        for (int g = 0; g < kCellsG; ++g)
            for (int b = 0; b < kCellsB; ++b) inverse.at(r, g, b) = 0;

    out.indices.assign(count, 0);
    if (!dither) {
        for (size_t i = 0; i < count; ++i) {
            if (anyTransparent && transparent[i]) { out.indices[i] = static_cast<uint8_t>(out.transparentIndex); continue; }
            uint32_t c = pixels[i];
            out.indices[i] = static_cast<uint8_t>(lookup(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF));
        }
        return true;
    }
    // Floyd–Steinberg: errors ×16 per channel for the row below, two spare
    // entries at the ends; rows alternate direction.
    std::vector<int> errors(static_cast<size_t>(width + 2) * 3, 0);
    for (int32_t y = 0; y < height; ++y) {
        bool leftToRight = (y & 1) == 0;
        int dir = leftToRight ? 1 : -1;
        int x = leftToRight ? 0 : width - 1;
        int cur[3] = {0, 0, 0}, belowErr[3] = {0, 0, 0}, belowPrevErr[3] = {0, 0, 0};
        for (int32_t n = 0; n < width; ++n, x += dir) {
            size_t i = static_cast<size_t>(y) * width + x;
            // This column's slot holds the error from the row above; the
            // previous column's slot collects for the row below.
            int* slot = &errors[static_cast<size_t>(x + 1) * 3];
            int* prevSlot = &errors[static_cast<size_t>(x + 1 - dir) * 3];
            if (anyTransparent && transparent[i]) {
                out.indices[i] = static_cast<uint8_t>(out.transparentIndex);
                for (int c = 0; c < 3; ++c) {
                    prevSlot[c] = belowPrevErr[c];
                    belowPrevErr[c] = belowErr[c];
                    belowErr[c] = 0;
                    cur[c] = 0;
                }
                continue;
            }
            uint32_t p = pixels[i];
            int value[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
            for (int c = 0; c < 3; ++c) {
                int e = (cur[c] + slot[c] + 8) >> 4;
                value[c] = std::clamp(value[c] + limitError(e), 0, 255);
            }
            int index = lookup(value[0], value[1], value[2]);
            out.indices[i] = static_cast<uint8_t>(index);
            uint32_t q = out.palette[index];
            int chosen[3] = {int(q >> 16 & 0xFF), int(q >> 8 & 0xFF), int(q & 0xFF)};
            for (int c = 0; c < 3; ++c) {
                int e = value[c] - chosen[c];
                prevSlot[c] = belowPrevErr[c] + e * 3;  // below, behind: 3/16
                belowPrevErr[c] = belowErr[c] + e * 5;  // directly below: 5/16
                belowErr[c] = e;                         // below-right: 1/16
                cur[c] = e * 7;                          // right: 7/16
            }
        }
        // The last pixel's share below.
        int* slot = &errors[static_cast<size_t>(x + 1 - dir) * 3];
        for (int c = 0; c < 3; ++c) slot[c] = belowPrevErr[c];
    }
    return true;
}

}  // namespace gfx

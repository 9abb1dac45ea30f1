// Drawing speed beside cairo (image surface, ARGB32): the two-colour linear
// gradient, a 100-point polygon and 1000 antialiased circles, all on a
// 640×480 output, in milliseconds per frame.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/draw_shape.h"
#include "graphics/gradient.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times the same drawing jobs in our renderer and in cairo, each on its own 640x480 surface. main
// prepares the shapes, race alternates the two sides and keeps the fastest average, and row prints
// both times with their ratio. Antialiasing for our side is a shared setting outside the jobs, so
// it must be set before each race.
double secondsPerCall(const std::function<void()>& call, double seconds) {
    int64_t calls = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
        call();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    // Divides by the time really spent, including the overrun of the last call: 3 calls in 0.09 s
    // give 0.03 s. The loop runs at least once, so calls is never zero.
    return elapsed / static_cast<double>(calls);
}

// The machine is shared: the contenders take turns in short stretches and
// the best stretch of each counts.
std::pair<double, double> race(const std::function<void()>& ours, const std::function<void()>& theirs) {
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 8; ++round) {
        best[0] = std::min(best[0], secondsPerCall(ours, 0.08));
        best[1] = std::min(best[1], secondsPerCall(theirs, 0.08));
    }
    // Seconds become milliseconds here, the unit that row prints.
    return {best[0] * 1e3, best[1] * 1e3};
}

void row(const char* what, const char* cairoWhat, std::pair<double, double> ms) {
    // A ratio below 1 means our side is faster.
    std::printf("| %-44s | %8.3f | %-28s | %8.3f | %6.2f |\n", what, ms.first, cairoWhat, ms.second, ms.first / ms.second);
}

struct Circle {
    double x, y, r;
    uint32_t color;
};

}  // namespace

int main() {
    using namespace gfx;
    const int32_t W = 640, H = 480;
    auto bitmap = AllocBitmap(W, H, PF_ARGB32);
    OutputDevice output;
    output.kind = OUTPUT_BRUSH;
    output.bitmap = bitmap.get();
    output.width = W;
    output.height = H;
    // The output is a local of main and is deregistered at the end, before it goes out of scope.
    setCurrentOutput(&output);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(surface);

    std::printf("| row | ours ms | cairo | cairo ms | ours/cairo |\n|---|---:|---|---:|---:|\n");

    for (int angle : {0, 30}) {
        Gradient g;
        // The two colours equal cairo's stops below up to rounding: 0x80 / 255 is about 0.5, 0x40
        // / 255 about 0.25 and 0xC0 / 255 about 0.75.
        g.startColor = 0xFF8000;
        g.endColor = 0x0040C0;
        g.angle = angle;
        double rad = angle * M_PI / 180;
        // cairo's line along the same direction over the rectangle.
        double dx = std::sin(rad), dy = std::cos(rad);
        // Half the rectangle's extent along the gradient direction, so that the end colours fall
        // on its outermost points. At 0 degrees it is 240 and the line runs from (320, 0) to (320,
        // 480); at 30 degrees it is (320 + 415.7) / 2, about 368.
        double half = (std::abs(dx) * W + std::abs(dy) * H) / 2;
        cairo_pattern_t* pattern = cairo_pattern_create_linear(W / 2.0 - dx * half, H / 2.0 - dy * half, W / 2.0 + dx * half,
                                                               H / 2.0 + dy * half);
        cairo_pattern_add_color_stop_rgb(pattern, 0, 1, 0.5, 0);
        cairo_pattern_add_color_stop_rgb(pattern, 1, 0, 0.25, 0.75);
        char name[64];
        std::snprintf(name, sizeof name, "two-colour linear gradient 640x480, %d°", angle);
        row(name, "linear pattern, paint", race([&] { drawGradient(*bitmap, 0, 0, W, H, g); },
                                               [&] {
                                                   cairo_set_source(cr, pattern);
                                                   cairo_paint(cr);
                                               }));
        // cr holds its own reference to the pattern it has as source, so this only gives up ours.
        cairo_pattern_destroy(pattern);
    }

    // One seeded generator feeds the polygon and then the circles, so changing the number of draws
    // here also changes the circles.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<PointF> polygon;
    for (int i = 0; i < 100; ++i) {  // a spiky ring around the centre, crossing itself now and then
        // The radius lies between 60 and 230, below the 240 from the centre to the top edge, so
        // the ring stays inside the output.
        double t = 2 * M_PI * i / 100, r = 60 + 170 * unit(rng);
        polygon.push_back({std::round(W / 2.0 + r * std::cos(t)), std::round(H / 2.0 + r * std::sin(t))});
    }
    auto ourPolygon = [&](bool aa) {
        // The style is set when the job is made, not when the returned function runs. Each polygon
        // must therefore be raced before ourPolygon is called again with the other style.
        shapeState().formStyle = aa ? FORM_ANTIALIAS : FORM_NORMAL;
        ShapeJob job;
        job.type = SHAPE_POLYGON;
        job.color = 0x3060A0;
        job.body.push_back(polygon);
        job.boxX = 0, job.boxY = 0, job.boxWidth = W, job.boxHeight = H;
        // job is copied into the lambda because it ends with this call, while output lives in main
        // and is taken by reference.
        return [&output, job] { renderShape(output, job); };
    };
    auto cairoPolygon = [&](bool aa) {
        // aa is a parameter and has to be captured by value, as the returned function outlives it.
        return [&, aa] {
            cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            // The same colour as 0x3060A0: 0.19 * 255 is about 48, or 0x30.
            cairo_set_source_rgb(cr, 0.19, 0.38, 0.63);
            cairo_move_to(cr, polygon[0].x, polygon[0].y);
            for (const PointF& p : polygon) cairo_line_to(cr, p.x, p.y);
            cairo_close_path(cr);
            // cairo_fill also clears the path, so the next call starts with an empty one.
            cairo_fill(cr);
        };
    };
    {
        auto ours = ourPolygon(false);
        row("100-point polygon, filled", "fill, ANTIALIAS_NONE", race(ours, cairoPolygon(false)));
    }
    {
        auto ours = ourPolygon(true);
        row("100-point polygon, filled, ANTIALIAS", "fill, ANTIALIAS_DEFAULT", race(ours, cairoPolygon(true)));
    }

    std::vector<Circle> circles;
    for (int i = 0; i < 1000; ++i)
        circles.push_back({unit(rng) * W, unit(rng) * H, 2 + 28 * unit(rng), static_cast<uint32_t>(rng() & 0xFFFFFF)});
    // The outlines are built before the race, so our timed call covers renderShape alone.
    std::vector<ShapeJob> jobs;
    for (const Circle& c : circles) {
        ShapeJob job;
        job.type = SHAPE_CIRCLE;
        job.color = c.color;
        // Centre and radius are cut to whole pixels and the box gets an odd side: centre 10.9 with
        // radius 2.7 gives r = 2, x = 8 and a width of 5.
        int32_t r = static_cast<int32_t>(c.r), x = static_cast<int32_t>(c.x) - r, y = static_cast<int32_t>(c.y) - r;
        addEllipse(job.body, x, y, 2.0 * r + 1, 2.0 * r + 1);
        job.boxX = x, job.boxY = y, job.boxWidth = 2 * r + 1, job.boxHeight = 2 * r + 1;
        jobs.push_back(std::move(job));
    }
    // The jobs hold no style, so it is set once for the whole race.
    shapeState().formStyle = FORM_ANTIALIAS;
    row("1000 circles (r 2..30), ANTIALIAS", "arc + fill, ANTIALIAS_DEFAULT",
        race([&] { for (const ShapeJob& job : jobs) renderShape(output, job); },
             [&] {
                 cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
                 for (const ShapeJob& job : jobs) {
                     // Takes the circle from the job's box, not from circles, so both sides draw
                     // the same rounded shape: a width of 5 at x = 8 gives radius 2.5 around 10.5.
                     double r = job.boxWidth / 2.0;
                     cairo_set_source_rgb(cr, ((job.color >> 16) & 255) / 255.0, ((job.color >> 8) & 255) / 255.0,
                                          (job.color & 255) / 255.0);
                     cairo_arc(cr, job.boxX + r, job.boxY + r, r, 0, 2 * M_PI);
                     cairo_fill(cr);
                 }
             }));

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    setCurrentOutput(nullptr);
    return 0;
}

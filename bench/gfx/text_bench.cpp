// Text rendering speed beside SDL2_ttf: 10 000 lines of 40 characters in
// Vera Sans 16, each rendered into an ARGB image of its own, anti-aliased
// (against TTF_RenderText_Blended) and monochrome (against
// TTF_RenderText_Solid, 8-bit palette). SDL_ttf gets the pixel size that our
// inbuilt engine sets on the face, so both draw the same glyphs. Best of
// five runs each, in one process. A second table adds our SAFEBLT into an
// output device, beside SDL2_ttf's surfaces blitted with SDL_BlitSurface.
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/output.h"
#include "text/embedded_fonts.h"
#include "text/font_cache.h"
#include "text/layout.h"
#include "text/render.h"
#include "text/tags.h"
#include "text/text_ops.h"
#include "text/utf8.h"

namespace {

// Times 10000 lines of random text through our renderer and through SDL2_ttf, first rendered only,
// then also drawn into a 640x480 target. The lines are made once from a fixed seed and shared by
// every measurement, and bestOf keeps the fastest of five passes over them. Our side runs first,
// and its opened font supplies the pixel size for the SDL2_ttf font, so it has to be open before
// that. Values read from the results go into one checksum, printed at the end, so that the
// compiler cannot drop the rendering as unused.
std::vector<std::string> makeLines() {
    std::mt19937 rng(42);
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; ++i) {
        std::string line;
        while (line.size() < 40) {
            // Words have 2 to 9 letters, but the inner loop cuts the last one so that the line is
            // exactly 40 characters. A word ending at 39 is followed by a space.
            int word = 2 + static_cast<int>(rng() % 8);
            for (int k = 0; k < word && line.size() < 40; ++k)
                line += static_cast<char>((k == 0 && rng() % 4 == 0 ? 'A' : 'a') + rng() % 26);
            if (line.size() < 40) line += ' ';
        }
        lines.push_back(line);
    }
    return lines;
}

// The minimum is the run least disturbed by other processes, and a cost that only the first run
// pays, such as filling a cache, drops out.
template <typename F>
double bestOf(F&& f) {
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main() {
    std::vector<std::string> lines = makeLines();
    text::FontHandle* font = nullptr;
    if (text::openFont(text::kSansDefault, 16, text::FONTENGINE_INBUILT, true, font)) return 1;
    uint64_t checksum = 0;
    auto ours = [&](uint32_t style) {
        return bestOf([&] {
            // Declared outside the line loop, so one set of buffers serves all lines of a run and
            // the vector keeps its capacity.
            text::TextAttributes a;
            a.font = font;
            a.style = style;
            std::vector<uint32_t> chars;
            text::StyledText styled;
            text::TextLayout layout;
            text::TextImage image;
            for (const std::string& line : lines) {
                // Each step feeds the next: bytes to characters, characters to styled text, then a
                // layout, then pixels. The order cannot change.
                text::decodeText(line, 0, chars);
                text::parseTags(chars, a, true, nullptr, styled);
                text::layoutText(styled, {}, layout);
                text::renderText(styled, layout, image);
                // The middle pixel exists only if the image is not empty, which 40 characters per
                // line ensure.
                checksum += image.pixels[image.pixels.size() / 2];
            }
        });
    };
    double oursAa = ours(text::STYLE_ANTIALIAS), oursMono = ours(text::STYLE_NORMAL);

    // The whole TextOut: the same work plus SAFEBLT into a 640 x 480 output.
    std::unique_ptr<gfx::Bitmap> screen = gfx::AllocBitmap(640, 480, gfx::PF_ARGB32);
    gfx::OutputDevice output;
    output.kind = gfx::OUTPUT_LAYER;
    // A borrowed pointer: the bitmap and the device must stay alive until the current output is
    // reset below.
    output.bitmap = screen.get();
    output.width = 640;
    output.height = 480;
    gfx::setCurrentOutput(&output);
    // The request in textOut names no font or style, so both are set in the shared settings.
    text::textSettings().attributes.font = font;
    auto textOut = [&](uint32_t style) {
        text::textSettings().attributes.style = style;
        return bestOf([&] {
            text::TextRequest r;
            for (size_t i = 0; i < lines.size(); ++i) {
                r.bytes = lines[i];
                text::textOutAt(0, static_cast<int32_t>(i % 30) * 16, r, nullptr);
            }
        });
    };
    double blitAa = textOut(text::STYLE_ANTIALIAS), blitMono = textOut(text::STYLE_NORMAL);
    gfx::setCurrentOutput(nullptr);

    if (TTF_Init()) return 1;
    std::span<const uint8_t> vera = text::veraFontData(text::VeraFace::Sans);
    // SDL reads the font data in place, so it must stay valid until the font is closed. The 1
    // hands the stream to the font, which closes it.
    TTF_Font* ttf = TTF_OpenFontRW(SDL_RWFromConstMem(vera.data(), static_cast<int>(vera.size())), 1, font->pixelSize);
    if (!ttf) return 1;
    auto theirs = [&](bool blended) {
        return bestOf([&] {
            SDL_Color white{255, 255, 255, 255};
            for (const std::string& line : lines) {
                SDL_Surface* s = blended ? TTF_RenderText_Blended(ttf, line.c_str(), white)
                                         : TTF_RenderText_Solid(ttf, line.c_str(), white);
                checksum += s ? static_cast<uint64_t>(s->w) : 0;
                // SDL accepts null here, so a failed render needs no branch.
                SDL_FreeSurface(s);
            }
        });
    };
    double ttfBlended = theirs(true), ttfSolid = theirs(false);
    // The same lines rendered and blitted (SDL_BlitSurface, blending the
    // Blended surfaces' alpha, the Solid ones through their colour key) at
    // the positions our TextOut rows use, into a 640 x 480 ARGB surface.
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!target) return 1;
    auto theirsBlitted = [&](bool blended) {
        return bestOf([&] {
            SDL_Color white{255, 255, 255, 255};
            for (size_t i = 0; i < lines.size(); ++i) {
                SDL_Surface* s = blended ? TTF_RenderText_Blended(ttf, lines[i].c_str(), white)
                                         : TTF_RenderText_Solid(ttf, lines[i].c_str(), white);
                if (!s) continue;
                // Built anew for each line, because SDL_BlitSurface overwrites the rectangle with
                // the clipped one.
                SDL_Rect at{0, static_cast<int>(i % 30) * 16, s->w, s->h};
                SDL_BlitSurface(s, nullptr, target, &at);
                SDL_FreeSurface(s);
            }
        });
    };
    double ttfBlendedBlit = theirsBlitted(true), ttfSolidBlit = theirsBlitted(false);
    // Byte 40 of row 8 belongs to pixel 10. Reading it makes the blits count as used.
    checksum += static_cast<const uint8_t*>(target->pixels)[640 * 4 * 8 + 40];
    SDL_FreeSurface(target);
    // The font has to be closed before the library shuts down.
    TTF_CloseFont(ttf);
    TTF_Quit();

    std::printf("10000 lines x 40 characters, Vera Sans 16 (face pixel size %d), best of 5, ms\n", font->pixelSize);
    std::printf("| mode | ours | SDL2_ttf | SDL2_ttf / ours |\n|---|---|---|---|\n");
    // Their time over ours, so a value above 1 means ours is faster.
    std::printf("| anti-aliased (Blended) | %.1f | %.1f | %.2f |\n", oursAa, ttfBlended, ttfBlended / oursAa);
    std::printf("| monochrome (Solid) | %.1f | %.1f | %.2f |\n", oursMono, ttfSolid, ttfSolid / oursMono);
    std::printf("\nWhole TextOut (the same plus SAFEBLT into a 640 x 480 ARGB output) beside SDL2_ttf's render plus\n"
                "SDL_BlitSurface into a 640 x 480 ARGB surface, ms\n");
    std::printf("| mode | ours | SDL2_ttf render + blit | SDL2_ttf / ours | SDL2_ttf surface only | surface only / ours |\n"
                "|---|---|---|---|---|---|\n");
    // The last ratio sets their rendering without a blit against our rendering with one.
    std::printf("| anti-aliased | %.1f | %.1f | %.2f | %.1f | %.2f |\n", blitAa, ttfBlendedBlit, ttfBlendedBlit / blitAa,
                ttfBlended, ttfBlended / blitAa);
    std::printf("| monochrome | %.1f | %.1f | %.2f | %.1f | %.2f |\n", blitMono, ttfSolidBlit, ttfSolidBlit / blitMono,
                ttfSolid, ttfSolid / blitMono);
    // Sent to stderr to keep the table on stdout free of it.
    std::fprintf(stderr, "checksum %llu\n", static_cast<unsigned long long>(checksum));
    return 0;
}

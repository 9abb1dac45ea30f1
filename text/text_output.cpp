// The text cursor, the text settings and the connection to the output.
#include "text/text_output.h"

#include "base/error_codes.h"

namespace text {
namespace {

TextSettings gSettings;
TextCursor gCursor;
TextOutputHooks gHooks;

}  // namespace

TextSettings& textSettings() { return gSettings; }
TextCursor& textCursor() { return gCursor; }
void setTextOutputHooks(const TextOutputHooks& hooks) { gHooks = hooks; }

TextImage& headlessPage() {
    static TextImage page = [] {
        TextImage p;
        p.width = 640, p.height = 480;
        p.pixels.assign(640 * 480, 0xFF000000);
        return p;
    }();
    return page;
}

void outputSize(int32_t& width, int32_t& height) {
    if (gHooks.size && gHooks.size(width, height)) return;
    width = headlessPage().width;
    height = headlessPage().height;
}

int32_t drawTextImage(const TextImage& image, int32_t x, int32_t y, TextDrawKind kind) {
    if (gHooks.draw) return gHooks.draw(image, x - image.originX, y - image.originY, kind);
    TextImage& page = headlessPage();
    int32_t left = x - image.originX, top = y - image.originY;
    for (int32_t iy = 0; iy < image.height; ++iy) {
        int32_t py = top + iy;
        if (py < 0 || py >= page.height) continue;
        for (int32_t ix = 0; ix < image.width; ++ix) {
            int32_t px = left + ix;
            if (px < 0 || px >= page.width) continue;
            uint32_t s = image.at(ix, iy);
            if (s >> 24) blendPixel(page.pixels[static_cast<size_t>(py) * page.width + px], s & 0xFFFFFF, s >> 24);
        }
    }
    return ERR_NONE;
}

void resetTextState() {
    FontHandle* font = gSettings.attributes.font;
    gSettings = TextSettings{};
    gSettings.attributes.font = font;
    gCursor = TextCursor{};
    int32_t w, h;
    outputSize(w, h);
    gCursor.rightMargin = w - 1;
}

}  // namespace text

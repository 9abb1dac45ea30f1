// The text cursor, the text settings and the connection to the output device.
#include "text/text_output.h"

#include <algorithm>

#include "base/error_codes.h"
#include "display/display.h"
#include "graphics/bitmap.h"
#include "graphics/draw_shape.h"
#include "graphics/draw_state.h"
#include "graphics/output.h"
#include "graphics/pixel_format.h"

namespace text {
namespace {

// Holds the text settings and sends finished text images to whatever is the current output. An
// image becomes a layer on an output with layers, is blitted onto any other output, and is blended
// into an in-memory page when there is no output. Cursor, margins and size follow the same choice,
// with page values as the fallback. Layout and drawing therefore have to run under the same
// current output.
TextSettings gSettings;
// Used only when there is neither a display as output nor a current display.
TextCursor gPageCursor;
// 639 is the last column of the 640 pixel page.
int32_t gPageMarginLeft = 0, gPageMarginRight = 639;
// Layer types of text objects, TextOut and Print (object type numbers).
constexpr int32_t kTextObjectLayer = 8, kTextOutLayer = 9, kPrintLayer = 11;

int32_t layerTypeOf(TextDrawKind kind) {
    switch (kind) {
    case TextDrawKind::Print: return kPrintLayer;
    case TextDrawKind::TextObject: return kTextObjectLayer;
    default: return kTextOutLayer;
    }
}

// The image as a bitmap of the output's format with an alpha channel or a
// mask, then SAFEBLT: the one way pixels enter the output.
int32_t blitImage(const TextImage& image, int32_t left, int32_t top, TextDrawKind kind,
                  std::shared_ptr<const gfx::LayerParams> params) {
    // Not tested for null here; drawTextImage comes this way only when there is an output.
    gfx::OutputDevice* out = gfx::currentOutput();
    // Taking over the bitmap's own format spares a colour conversion in the blit; an output
    // without a bitmap uses the process format.
    gfx::PixelFormat format = out->bitmap ? out->bitmap->format : gfx::processPixelFormat();
    gfx::ShapeImage planes;
    if (int32_t err = textImagePlanes(image, format, planes)) return err;
    // On a display with layers, Print, TextOut and DisplayTextObject leave a
    // layer of their kind.
    if (out->layersOn && gfx::drawHooks().layerSink) {
        // The sink receives the pixels, their kind and corner, and the text record from which the
        // layer can be drawn again.
        planes.type = layerTypeOf(kind);
        planes.x = left;
        planes.y = top;
        planes.params = std::move(params);
        return gfx::drawHooks().layerSink(*out, planes, gfx::DrawTags{});
    }
    gfx::SafeBltArgs args;
    // The blit borrows raw pointers from planes, which owns the bitmaps until this function
    // returns.
    args.src = planes.bitmap.get();
    args.dx = left;
    args.dy = top;
    args.width = image.width;
    args.height = image.height;
    // One of the two is null: antialiased images bring an alpha channel, others a mask.
    args.alpha = planes.alpha.get();
    args.mask = planes.mask.get();
    // Like the drawing commands: into a display's background, then shown.
    args.flags = gfx::SB_BACKGROUND;
    gfx::SAFEBLT(args);
    return ERR_NONE;
}

void drawOnPage(const TextImage& image, int32_t left, int32_t top) {
    TextImage& page = headlessPage();
    // Starts inside the image when it hangs over the top or left edge: with top at -3 the first
    // row drawn is 3, and it lands on page row 0.
    for (int32_t iy = std::max(0, -top); iy < image.height && top + iy < page.height; ++iy) {
        for (int32_t ix = std::max(0, -left); ix < image.width && left + ix < page.width; ++ix) {
            uint32_t s = image.at(ix, iy);
            if (s >> 24) blendPixel(page.pixels[static_cast<size_t>(top + iy) * page.width + left + ix], s & 0xFFFFFF, s >> 24);
        }
    }
}

}  // namespace

// Splits an image into a colour bitmap and its transparency. out is written only at the end, so an
// ERR_MEM leaves it untouched.
int32_t textImagePlanes(const TextImage& image, gfx::PixelFormat format, gfx::ShapeImage& out) {
    std::unique_ptr<gfx::Bitmap> bitmap = gfx::AllocBitmap(image.width, image.height, format);
    if (!bitmap) return ERR_MEM;
    std::unique_ptr<gfx::AlphaChannel> alpha;
    std::unique_ptr<gfx::Mask> mask;
    if (image.antialiased) alpha = gfx::AllocAlphaChannel(image.width, image.height, true);
    else mask = gfx::AllocMask(image.width, image.height, true);
    // Exactly one of the two was requested, so both being null means that allocation failed.
    if (!alpha && !mask) return ERR_MEM;
    const int bpp = bitmap->bytesPerPixel;
    // In 0xAARRGGBB bitmaps a colour is its own pixel value (A byte 0).
    const bool argb = format == gfx::PF_ARGB32 && gfx::ColorToPixel(format, 0x123456) == 0x123456;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint32_t* src = image.pixels.data() + static_cast<size_t>(y) * image.width;
        uint8_t* dst = bitmap->row(y);
        // Fills alpha or mask for the row, and in the direct format the colours too; otherwise the
        // loop below converts them.
        splitImageRow(src, image.width, alpha ? alpha->row(y) : nullptr, mask ? mask->row(y) : nullptr,
                      argb ? reinterpret_cast<uint32_t*>(dst) : nullptr);
        if (argb) continue;
        // Text mostly repeats one colour, so the last conversion is kept. The pair starts out
        // matching, with black and its pixel value, so a black first pixel is right without a
        // conversion.
        uint32_t lastColor = 0, lastPixel = gfx::ColorToPixel(format, 0);
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t p = src[x];
            // Fully transparent pixels are not stored, as the mask or alpha channel hides them.
            if (!(p >> 24)) continue;
            uint32_t rgb = p & 0xFFFFFF;
            if (rgb != lastColor) lastColor = rgb, lastPixel = gfx::ColorToPixel(format, rgb);
            gfx::storePixel(dst + static_cast<size_t>(x) * bpp, bpp, lastPixel);
        }
    }
    out.bitmap = std::move(bitmap);
    out.mask = std::move(mask);
    out.alpha = std::move(alpha);
    return ERR_NONE;
}

// Tests the same conditions as blitImage, so a text record is built only when a layer will take
// it.
bool textLayersOn() {
    gfx::OutputDevice* out = gfx::currentOutput();
    return out && out->layersOn && gfx::drawHooks().layerSink;
}

TextSettings& textSettings() { return gSettings; }
// While a bitmap is the output, this still gives the current display's cursor. The result is a
// reference, so callers change the cursor in place, and it belongs to whichever output is current
// at the call.
TextCursor& textCursor() {
    gfx::OutputDevice* out = gfx::currentOutput();
    if (out && out->kind == gfx::OUTPUT_DISPLAY) return out->textCursor;
    if (disp::Display* d = disp::currentDisplay()) return d->output.textCursor;
    return gPageCursor;
}

int32_t cursorTextRefusal() {
    if (int32_t err = gfx::displayOnlyRefusal()) return err;
    const gfx::OutputDevice* out = gfx::currentOutput();
    // The checks below apply only to a display that owns the output; elsewhere printing at the
    // cursor is allowed.
    if (!out || out->kind != gfx::OUTPUT_DISPLAY || !out->owner) return ERR_NONE;
    const disp::Display& d = *static_cast<const disp::Display*>(out->owner);
    if (d.doubleBuffer) return ERR_ENDDOUBLEBUFFER;
    if (d.refreshMode) return ERR_BEGINREFRESH;
    return ERR_NONE;
}

// Built on first use as 640 x 480 opaque black and kept until the program ends, so drawings on it
// add up.
TextImage& headlessPage() {
    static TextImage page = [] {
        TextImage p;
        p.width = 640, p.height = 480;
        p.pixels.assign(640 * 480, 0xFF000000);
        return p;
    }();
    return page;
}

void textMargins(int32_t& left, int32_t& right) {
    if (gfx::OutputDevice* out = gfx::currentOutput()) {
        left = out->textMarginLeft, right = out->textMarginRight;
        // An output whose margins were never set spans its whole width.
        if (right <= left) left = 0, right = out->width - 1;
        return;
    }
    left = gPageMarginLeft, right = gPageMarginRight;
}

// Stores the values as given; clamping is up to the caller, and a right margin not beyond the left
// makes textMargins report the full width.
void setTextMargins(int32_t left, int32_t right) {
    if (gfx::OutputDevice* out = gfx::currentOutput()) {
        out->textMarginLeft = left, out->textMarginRight = right;
        return;
    }
    gPageMarginLeft = left, gPageMarginRight = right;
}

void outputSize(int32_t& width, int32_t& height) {
    if (gfx::OutputDevice* out = gfx::currentOutput()) {
        width = out->width, height = out->height;
        return;
    }
    width = headlessPage().width;
    height = headlessPage().height;
}

void outputEdge(int32_t& x, int32_t& y) {
    gfx::OutputDevice* out = gfx::currentOutput();
    x = out && out->clip ? out->clip->x : 0;
    y = out && out->clip ? out->clip->y : 0;
}


// (x, y) is where the block's origin goes, so the image's own origin is subtracted to find its
// corner.
int32_t drawTextImage(const TextImage& image, int32_t x, int32_t y, TextDrawKind kind,
                      std::shared_ptr<const gfx::LayerParams> params) {
    if (image.width <= 0 || image.height <= 0) return ERR_NONE;
    // Calculated in 64 bits, because an x near INT32_MIN minus a positive origin would overflow 32
    // bits.
    int64_t left = int64_t{x} - image.originX, top = int64_t{y} - image.originY;
    // Half the range leaves room to add image sizes to the corner in 32 bits. Text that far out is
    // dropped without an error.
    if (left < INT32_MIN / 2 || left > INT32_MAX / 2 || top < INT32_MIN / 2 || top > INT32_MAX / 2) return ERR_NONE;
    if (gfx::currentOutput()) return blitImage(image, static_cast<int32_t>(left), static_cast<int32_t>(top), kind, std::move(params));
    drawOnPage(image, static_cast<int32_t>(left), static_cast<int32_t>(top));
    return ERR_NONE;
}

void resetTextState() {
    // The font pointer survives the reset, so text can still be drawn afterwards without another
    // SetFont.
    FontHandle* font = gSettings.attributes.font;
    gSettings = TextSettings{};
    gSettings.attributes.font = font;
    gPageCursor = TextCursor{};
    // The page cursor was cleared above; this clears the cursor in use, which can belong to a
    // display.
    textCursor() = TextCursor{};
    gPageMarginLeft = 0;
    gPageMarginRight = headlessPage().width - 1;
}

}  // namespace text

// Text and font object records, and the scaling and rotation of text images.
#include "text/text_object.h"

#include <cmath>

#include "base/error_codes.h"
#include "display/layer_content.h"

namespace text {

// Keeps the lists of text and font objects, frees their records, and computes the scaled and
// turned pictures of text. An object holds its image as rendered and, when scale or angle call for
// it, a second transformed one. That second image is always computed from the first, so repeated
// turns do not add up losses.
fw::ObjectList& textObjectList() {
    static fw::ObjectList list;
    return list;
}

fw::ObjectList& fontObjectList() {
    static fw::ObjectList list;
    return list;
}

// The layers are told first, while the object's number can still be read. A null L skips only the
// script data.
void freeTextObject(vm::VmState* L, TextObject* object) {
    // Layers keep their own picture of it, no longer under its number.
    disp::forgetLayerSourceId(disp::LT_TEXTOBJECT, object->header.id);
    fw::unlinkObject(textObjectList(), &object->header);
    if (L) fw::freeObjectData(L, object->header.objectData);
    delete object;
}

void freeFontObject(vm::VmState* L, FontObject* object) {
    fw::unlinkObject(fontObjectList(), &object->header);
    if (L) fw::freeObjectData(L, object->header.objectData);
    delete object;
}

// Each call unlinks the current head, which is what moves the loops forward.
void freeAllTextAndFontObjects(vm::VmState* L) {
    while (fw::ObjectHeader* h = textObjectList().head) freeTextObject(L, asTextObject(h));
    while (fw::ObjectHeader* h = fontObjectList().head) freeFontObject(L, asFontObject(h));
}

int32_t transformImage(const TextImage& src, int32_t width, int32_t height, double angle, TextImage& out) {
    // Emptied before src is read, so out must not be the source image.
    out = TextImage{};
    if (width <= 0 || height <= 0 || src.width <= 0 || src.height <= 0) return ERR_NONE;
    double rad = angle * M_PI / 180.0, c = std::cos(rad), s = std::sin(rad);
    // The box around the turned rectangle: 8 x 4 at 90 degrees needs 4 x 8.
    double bw = std::fabs(width * c) + std::fabs(height * s), bh = std::fabs(width * s) + std::fabs(height * c);
    int64_t ow = std::max<int64_t>(1, std::llround(bw)), oh = std::max<int64_t>(1, std::llround(bh));
    // The limit on each side is tested before the area; 65536 x 65536 passes the first and fails
    // on the pixel count.
    if (ow > 65536 || oh > 65536 || ow * oh > kMaxTextImagePixels) return ERR_MEM;
    out.width = static_cast<int32_t>(ow);
    out.height = static_cast<int32_t>(oh);
    out.antialiased = src.antialiased;
    out.pixels.assign(static_cast<size_t>(ow * oh), 0);
    double sx = static_cast<double>(src.width) / width, sy = static_cast<double>(src.height) / height;
    double cx = ow / 2.0, cy = oh / 2.0;
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            // Back from the output pixel centre into the scaled, unrotated box.
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // With a 4 x 2 image at 90 degrees, output pixel (0, 0) has dx -0.5 and dy -1.5,
            // giving ux 3.5 and uy 0.5: the right end of the top row.
            double ux = dx * c - dy * s + width / 2.0, uy = dx * s + dy * c + height / 2.0;
            // Corners of the box outside the turned text stay fully transparent.
            if (ux < 0 || uy < 0 || ux >= width || uy >= height) continue;
            int32_t px = std::min(src.width - 1, static_cast<int32_t>(ux * sx));
            int32_t py = std::min(src.height - 1, static_cast<int32_t>(uy * sy));
            out.pixels[static_cast<size_t>(y) * out.width + x] = src.at(px, py);
        }
    }
    // The block origin moves with the scale; rotated images are placed by their box.
    out.originX = angle == 0 ? static_cast<int32_t>(src.originX / sx) : 0;
    out.originY = angle == 0 ? static_cast<int32_t>(src.originY / sy) : 0;
    return ERR_NONE;
}

int32_t transformAsObject(const TextImage& image, int32_t scaledWidth, int32_t scaledHeight, double angle,
                          TextImage& out) {
    out = TextImage{};
    bool scaled = scaledWidth > 0 && (scaledWidth != image.width || scaledHeight != image.height);
    // Whole turns such as 720 degrees count as no rotation.
    if (!scaled && std::fmod(angle, 360.0) == 0) return ERR_NONE;
    int32_t w = scaledWidth > 0 ? scaledWidth : image.width;
    int32_t h = scaledHeight > 0 ? scaledHeight : image.height;
    return transformImage(image, w, h, angle, out);
}

// On ERR_MEM transformed is left empty, so shown() falls back to the untransformed image.
int32_t updateTransformed(TextObject& o) {
    return transformAsObject(o.image, o.scaledWidth, o.scaledHeight, o.angle, o.transformed);
}

}  // namespace text

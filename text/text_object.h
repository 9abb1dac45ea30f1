// Text objects: text rendered once into an image that is drawn, rotated,
// scaled and copied like a picture; and font objects.
#pragma once

#include <cstdint>
#include <string>

#include "framework/objects.h"
#include "text/font.h"
#include "text/layout.h"
#include "text/render.h"

namespace text {

struct TextObject {
    fw::ObjectHeader header;  // first member
    std::string text;
    TextAttributes attributes;  // as it was made
    LayoutRequest layout;
    int32_t encoding = 0;
    TextImage image;        // as rendered
    TextImage transformed;  // image after scale and rotation (empty: none)
    double angle = 0;
    int32_t scaledWidth = 0, scaledHeight = 0;  // 0: unscaled
    bool locked = false;  // held by a running effect or move (layers keep their own picture)

    // The image to draw: transformed when scaled or rotated.
    const TextImage& shown() const { return transformed.width > 0 ? transformed : image; }
};

struct FontObject {
    fw::ObjectHeader header;  // first member
    FontHandle* font = nullptr;  // lives in the font cache
};

fw::ObjectList& textObjectList();
fw::ObjectList& fontObjectList();
inline TextObject* asTextObject(fw::ObjectHeader* h) { return reinterpret_cast<TextObject*>(h); }
inline FontObject* asFontObject(fw::ObjectHeader* h) { return reinterpret_cast<FontObject*>(h); }

void freeTextObject(vm::VmState* L, TextObject* object);
void freeFontObject(vm::VmState* L, FontObject* object);
void freeAllTextAndFontObjects(vm::VmState* L);

// Scales the image to width x height (nearest pixel), then rotates it by
// angle degrees (counter-clockwise) about its centre into the smallest box
// that holds it. ERR_MEM beyond the image size cap.
int32_t transformImage(const TextImage& source, int32_t width, int32_t height, double angle, TextImage& out);
// The image as an object with that scale (0: none) and angle shows it; out
// stays empty when neither changes it. ERR_MEM as transformImage.
int32_t transformAsObject(const TextImage& image, int32_t scaledWidth, int32_t scaledHeight, double angle,
                          TextImage& out);
// Rebuilds object.transformed from its image, scale and angle.
int32_t updateTransformed(TextObject& object);

}  // namespace text

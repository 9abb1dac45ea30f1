// Fuzzer: a font file of arbitrary bytes (as a font inside an applet would
// arrive) opened with the inbuilt engine, its glyphs rendered in every mode,
// and a short text laid out and drawn with it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "text/font_cache.h"
#include "text/layout.h"
#include "text/render.h"
#include "text/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int32_t pixelSize = 1 + data[0] % 64;
    auto source = std::make_shared<text::FaceSource>();
    source->owned.assign(data + 1, data + size);
    source->data = source->owned.data();
    source->size = source->owned.size();
    // No measurement cache across inputs: the key must name these bytes.
    source->key = "";
    std::unique_ptr<text::FontHandle> font;
    if (text::openInbuiltFace(source, pixelSize, true, font) != 0) return 0;
    static const uint32_t kCodes[] = {'A', 'g', 0xC4, 0x20AC, 0x1F600, 0};
    for (uint32_t style : {0u, 16u, 2u, 4u, 22u})
        for (uint32_t code : kCodes) text::getGlyph(*font, code, style);
    text::fontKerning(*font, 'A', 'V');
    text::setFontScale(*font, 1.5, 0.5);
    text::TextAttributes a;
    a.font = font.get();
    a.style = text::STYLE_ANTIALIAS | text::STYLE_EDGE | text::STYLE_SHADOW | text::STYLE_UNDERLINED;
    text::StyledText styled;
    std::vector<uint32_t> chars = {'W', 'a', ' ', 'g', '\t', 0xE9, '\n', 'x'};
    if (text::parseTags(chars, a, false, nullptr, styled) != 0) return 0;
    text::LayoutRequest request;
    request.wrap = 40;
    text::TextLayout layout;
    if (text::layoutText(styled, request, layout) != 0) return 0;
    text::TextImage image;
    text::renderText(styled, layout, image);
    return 0;
}

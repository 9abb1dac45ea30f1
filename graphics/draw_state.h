// The drawing state of the draw library (fill style, line width, gradient,
// texture, form styles with shadow and edge, default draw tags) and the
// hooks through which brushes and layers join the shape renderer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "framework/args.h"
#include "graphics/bitmap.h"
#include "graphics/gradient.h"
#include "graphics/output.h"

namespace gfx {

enum FillStyle : int32_t { FILLNONE = 0, FILLCOLOR = 1, FILLGRADIENT = 2, FILLTEXTURE = 3 };

enum FormStyleFlag : uint32_t { FORM_NORMAL = 1, FORM_ANTIALIAS = 16, FORM_SHADOW = 32, FORM_EDGE = 64 };

enum ShadowDirection : int32_t {
    SHDWNORTH = 0, SHDWNORTHEAST, SHDWEAST, SHDWSOUTHEAST, SHDWSOUTH, SHDWSOUTHWEST, SHDWWEST, SHDWNORTHWEST,
};

constexpr int32_t kMaxShadowDistance = 64;
constexpr int32_t kMaxEdgeSize = 64;

// Insert and transformation options that drawing commands take from their
// last table argument, or from SetDrawTagsDefault. Only the anchor moves a
// shape drawn straight into the output; the rest waits for the layers.
struct DrawTags {
    double anchorX = 0, anchorY = 0;
    double rotate = 0;
    double scaleX = 1, scaleY = 1;
    int32_t insertPos = 0;
    bool hidden = false;
    int32_t transparency = 0;
    std::string name;
    int32_t tint = 0;  // 0..255
    uint32_t tintColor = 0;
    bool smooth = false;
    std::optional<std::array<double, 4>> transform;
    // Sizes in pixels (negative: percent of the picture), for scalex and scaley.
    std::optional<int32_t> width, height;
    // The layer's shadow and border keys; those given override what the
    // form style gives the layer.
    struct Outline {
        std::optional<bool> shadow, border;
        std::optional<uint32_t> shadowColor, borderColor;
        std::optional<int32_t> shadowDir, shadowSize, borderSize;
        std::optional<double> shadowRadius, shadowSigma;
    } outline;
    bool identity() const { return rotate == 0 && scaleX == 1 && scaleY == 1 && !transform && !width && !height; }
};

// Process-wide; shared by all displays. Invariants: lineWidth >= 1;
// shadowDistance and edgeSize in 1..64; shadowDirection in 0..7; formStyle
// is FORM_NORMAL alone or a combination of the other three flags.
struct ShapeState {
    int32_t fillStyle = FILLCOLOR;
    int32_t lineWidth = 1;
    Gradient gradient;
    fw::ObjectRef textureBrush;
    int32_t textureX = 0, textureY = 0;
    uint32_t formStyle = FORM_NORMAL;
    uint32_t shadowColor = 0;
    int32_t shadowDistance = 5;
    int32_t shadowDirection = SHDWSOUTHEAST;
    uint32_t edgeColor = 0;
    int32_t edgeSize = 1;
    DrawTags defaultTags;
};
ShapeState& shapeState();
void resetShapeState();

// NORMAL clears the other styles; the others add to what is set.
void setFormNormal();
void setFormAntialias();
// Distance clamped to 1..64; a direction outside 0..7 becomes SHDWSOUTHEAST.
void setFormShadow(uint32_t color, int32_t distance, int32_t direction);
// Size clamped to 1..64.
void setFormEdge(uint32_t color, int32_t size);

// A brush's pixels as a texture (null: no such brush). The brush library
// fills this in; until it does, FILLTEXTURE finds no brush.
using TextureSource = const Bitmap* (*)(fw::ObjectRef brush);
// Where a finished shape becomes a layer instead of going into the output:
// called when the output is a display with layers on. Returns 0 or an error
// code. Until the layer system sets it, shapes go through SAFEBLT.
struct ShapeImage;
using ShapeLayerSink = int32_t (*)(OutputDevice& output, const ShapeImage& image, const DrawTags& tags);
// Cls on a display (sprites off, the BGPic's set back into the buffers,
// layers removed); set by the display code. Returns 0 or an error code.
using DisplayClear = int32_t (*)(OutputDevice& output);
// Called before the first drawing into a selected brush, mask or alpha
// channel (the brush library sets its modified flag).
using OutputPrepare = void (*)(OutputDevice& output);

struct DrawHooks {
    TextureSource texture = nullptr;
    ShapeLayerSink layerSink = nullptr;
    DisplayClear clearDisplay = nullptr;
    OutputPrepare prepareOutput = nullptr;
};
void setDrawHooks(const DrawHooks& hooks);
const DrawHooks& drawHooks();

}  // namespace gfx

// The shape renderer: a shape's contours become an image (bitmap with mask
// or alpha channel, fill, edge and shadow) that goes into the output through
// SAFEBLT, or to the layer system; and the plain box fast path.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/draw_raster.h"
#include "graphics/draw_state.h"
#include "graphics/output.h"

namespace gfx {

// Shape types, as the script constants name them.
enum ShapeType : int32_t {
    SHAPE_BOX = 14, SHAPE_CIRCLE = 15, SHAPE_ELLIPSE = 16, SHAPE_LINE = 17, SHAPE_PLOT = 18, SHAPE_POLYGON = 27,
    SHAPE_ARC = 31,
};

// What a layer that draws its own content keeps to draw it again when a
// style key changes (a shape's parameters, or a text with its attributes).
struct LayerParams {
    virtual ~LayerParams() = default;
};

// A shape as its drawing command described it, with the drawing state it
// was drawn with. Positions are resolved output coordinates.
struct ShapeParams : LayerParams {
    int32_t type = SHAPE_BOX;
    int32_t x = 0, y = 0;           // top-left of the shape's box; Polygon: the vertices' origin
    int32_t width = 1, height = 1;  // Box
    int32_t rx = 1, ry = 1;         // Circle (rx = ry), Ellipse, Arc
    std::array<int32_t, 4> corners{};  // Box: roundness of each corner, 0..100
    double startAngle = 0, endAngle = 0;
    bool clockwise = true;           // Arc
    std::vector<PointF> vertices;    // Polygon, relative to (x, y)
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Line
    uint32_t color = 0;
    ShapeState state;  // lineWidth is a line's thickness and every outline's width
};

// A shape that becomes a layer hands its form style to the layer's own
// styles instead of drawing it into its picture: EDGE becomes the border,
// SHADOW the layer shadow, a FILLNONE outline thicker than one pixel (of a
// box, circle, ellipse or polygon, without EDGE) a border of half its width
// in the shape's colour around a 1-pixel outline, and an alpha byte of the
// colour the layer's transparency. So SetLayerStyle can change them later.
struct ShapeLayerStyles {
    bool border = false;
    uint32_t borderColor = 0;
    int32_t borderSize = 1;
    bool shadow = false;
    uint32_t shadowColor = 0;  // as SetFormStyle took it: 255 − alpha is the opacity
    int32_t shadowSize = 0, shadowDirection = SHDWSOUTHEAST;
    int32_t transparency = 0;  // 255 − the colour's alpha byte, 0 for opaque colours
    bool operator==(const ShapeLayerStyles&) const = default;
};
// The styles a shape's parameters give its layer, and the parameters its
// picture is drawn from (no edge, no shadow, a 1-pixel outline where the
// outline became a border, an opaque colour).
ShapeLayerStyles layerStylesOf(const ShapeParams& params);
ShapeParams layerPictureParams(const ShapeParams& params);
// The shadow radius and sigma a form-style shadow gets as a layer shadow:
// the least radius the layer shadow takes, so that it stays as sharp as
// the shadow drawn without layers.
constexpr double kFormShadowRadius = 1.0;
constexpr double kFormShadowSigma = static_cast<float>(kFormShadowRadius) / 3.0f;

// A finished shape. Exactly one of mask and alpha is set. (x, y) is where
// pixel (0, 0) goes in the output.
struct ShapeImage {
    int32_t type = SHAPE_BOX;
    int32_t x = 0, y = 0;
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Mask> mask;
    std::unique_ptr<AlphaChannel> alpha;
    // The parameters the picture was drawn from, for layers that draw it again.
    std::shared_ptr<const LayerParams> params;
    // A shape drawn for a layer: the styles its layer takes over.
    std::optional<ShapeLayerStyles> styles;
};

struct ShapeJob {
    int32_t type = SHAPE_BOX;
    // What the shape covers (the fill, or its outline for FILLNONE), in
    // output coordinates.
    std::vector<Contour> body;
    // The shape's box: gradients and textures are laid over it.
    int32_t boxX = 0, boxY = 0, boxWidth = 1, boxHeight = 1;
    // 0xAARRGGBB; an alpha byte of 1..254 makes the whole shape translucent
    // (0, no alpha given, and 255 are opaque).
    uint32_t color = 0;
    // Plot: a solid colour whatever the fill and form styles say.
    bool plain = false;
    DrawTags tags;
    // The drawing state to use (null: the current one).
    const ShapeState* state = nullptr;
    // Handed on with the image to the layer sink.
    std::shared_ptr<const LayerParams> params;
    std::optional<ShapeLayerStyles> styles;
    // Set: the whole image goes here instead of into the output.
    ShapeImage* capture = nullptr;
};

// The contours and box of a shape from its parameters (sizes as the commands
// check them: ERR_WRONGUSAGE below 1). An arc with equal angles has no body.
int32_t buildShapeJob(const ShapeParams& params, ShapeJob& job);
// Draws a shape from its parameters into an image of its own: what a shape
// layer shows (its picture and, in out.styles, the styles its layer takes).
// An empty shape gives a 1 x 1 transparent image.
int32_t renderShapeImage(const ShapeParams& params, ShapeImage& out);
// A shape drawn while layers are on: its picture and styles go to the layer
// sink, with the parameters the layer keeps (the colour's alpha byte moved
// into the layer's transparency). An empty shape makes no layer.
int32_t drawShapeLayer(OutputDevice& output, const ShapeParams& params, const DrawTags& tags);

// Renders the job with the current drawing state into `output`. Returns 0,
// ERR_MEM when the image would pass the largest plane side or the pixel cap,
// ERR_FINDBRUSH for a texture brush that is not there, or a gradient's code.
int32_t renderShape(OutputDevice& output, const ShapeJob& job);

// The rectangle (or its 1-pixel outline) in a solid opaque colour, straight
// through SAFEBLT: only the visible part is ever allocated.
int32_t drawPlainBox(OutputDevice& output, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color,
                     bool outlineOnly);

// The offset of a shadow of `distance` in a direction 0..7 (north first,
// clockwise).
void shadowOffset(int32_t direction, int32_t distance, int32_t& dx, int32_t& dy);

}  // namespace gfx

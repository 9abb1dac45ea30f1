// Drawing primitives on a display with layers: each finished shape becomes
// a layer that owns its picture and keeps its parameters, so that its style
// keys can draw it again.
#include "display/layer_shape.h"

#include <algorithm>
#include <cmath>

#include "base/error_codes.h"
#include "display/layer.h"
#include "display/layer_content.h"
#include "display/layer_handlers.h"
#include "display/layer_redraw.h"
#include "display/layer_switch.h"
#include "framework/args.h"
#include "graphics/draw_args.h"
#include "graphics/draw_shape.h"
#include "graphics/gradient.h"

namespace disp {
namespace {

// Shapes become layers here, and the parameters behind such a layer can be read and changed
// through script tables. A finished picture enters through insertShapeLayer, which copies its
// planes, shares its parameters, merges the drawing tags into the layer's styles and state, and
// adds the layer to the display's target stack. A static object registers one function that pushes
// the parameters into a table and one that applies table keys to a copy of them and renders the
// result. takeShapeStyles compares the styles of the old parameters with the new ones, so it has
// to run while the layer still holds the old ones as its content.
const gfx::ShapeParams& paramsOf(const Layer& l) { return static_cast<const gfx::ShapeParams&>(*l.content); }

// Same order as ShapeParams::corners: index k names the key and the corner both when pushing and
// when reading.
const char* const kCornerKeys[4] = {"cornera", "cornerb", "cornerc", "cornerd"};

// Expects the receiving table on top of the stack and leaves it there. The list is flat and starts
// at index 0, x before y: the points (1,2) and (3,4) become 0:1, 1:2, 2:3, 3:4. readVertices looks
// for the same layout.
void pushVertices(vm::VmState* L, const gfx::ShapeParams& p) {
    vm::vmPushString(L, "vertices");
    vm::vmNewTable(L);
    int32_t k = 0;
    for (const gfx::PointF& v : p.vertices) {
        vm::vmPushNumber(L, v.x);
        vm::vmRawSetIndex(L, -2, k++);
        vm::vmPushNumber(L, v.y);
        vm::vmRawSetIndex(L, -2, k++);
    }
    vm::vmSetTable(L, -3);
}

void pushGradient(vm::VmState* L, const gfx::Gradient& g) {
    fw::setIntField(L, "gradientstyle", g.style);
    fw::setIntField(L, "gradientstartcolor", g.startColor);
    fw::setIntField(L, "gradientendcolor", g.endColor);
    fw::setNumberField(L, "gradientangle", g.angle);
    fw::setNumberField(L, "gradientcenterx", g.centerX);
    fw::setNumberField(L, "gradientcentery", g.centerY);
    fw::setNumberField(L, "gradientbalance", g.balance);
    fw::setNumberField(L, "gradientborder", g.border);
    vm::vmPushString(L, "gradientcolors");
    vm::vmNewTable(L);
    int32_t k = 0;
    // Stop i puts its colour at index 2i and its position at 2i+1, so the second stop fills 2 and
    // 3.
    for (const gfx::GradientStop& stop : g.stops) {
        vm::vmPushNumber(L, stop.color);
        vm::vmRawSetIndex(L, -2, k++);
        vm::vmPushNumber(L, stop.position);
        vm::vmRawSetIndex(L, -2, k++);
    }
    vm::vmSetTable(L, -3);
}

// Line ends and the translation are where the layer shows them now; the
// parameters keep them where the picture was drawn.
void pushShapeKeys(vm::VmState* L, const Layer& l) {
    const gfx::ShapeParams& p = paramsOf(l);
    const int32_t dx = movedX(l), dy = movedY(l);
    fw::setIntField(L, "color", p.color);
    fw::setIntField(L, "translatex", dx);
    fw::setIntField(L, "translatey", dy);
    switch (p.type) {
    case gfx::SHAPE_BOX:
        fw::setIntField(L, "sizex", p.width);
        fw::setIntField(L, "sizey", p.height);
        for (int k = 0; k < 4; ++k) fw::setIntField(L, kCornerKeys[k], p.corners[k]);
        break;
    case gfx::SHAPE_CIRCLE:
        fw::setIntField(L, "radius", p.rx);
        break;
    case gfx::SHAPE_ELLIPSE:
    case gfx::SHAPE_ARC:
        fw::setIntField(L, "radiusa", p.rx);
        fw::setIntField(L, "radiusb", p.ry);
        // An arc has the radii of an ellipse plus its angles and direction, so only the ellipse
        // ends here.
        if (p.type == gfx::SHAPE_ELLIPSE) break;
        fw::setNumberField(L, "startangle", p.startAngle);
        fw::setNumberField(L, "endangle", p.endAngle);
        fw::setIntField(L, "clockwise", p.clockwise);
        break;
    case gfx::SHAPE_LINE:
        // The sum is formed in 64 bits so that a far end plus the offset cannot overflow. An end
        // drawn at 10 on a layer moved by 5 shows as 15, and readGeometry takes the 5 off again
        // when 15 is written back.
        fw::setIntField(L, "x1", int64_t{p.x1} + dx);
        fw::setIntField(L, "y1", int64_t{p.y1} + dy);
        fw::setIntField(L, "x2", int64_t{p.x2} + dx);
        fw::setIntField(L, "y2", int64_t{p.y2} + dy);
        break;
    case gfx::SHAPE_POLYGON:
        fw::setIntField(L, "numvertices", static_cast<int64_t>(p.vertices.size()));
        pushVertices(L, p);
        break;
    default:
        break;
    }
    if (p.type == gfx::SHAPE_PLOT) return;  // a point is a solid colour whatever the styles say
    const gfx::ShapeState& s = p.state;
    fw::setIntField(L, "thickness", s.lineWidth);
    fw::setIntField(L, "formstyle", s.formStyle);
    fw::setIntField(L, "fillstyle", s.fillStyle);
    pushGradient(L, s.gradient);
    fw::setIntField(L, "texturebrush", s.textureBrush.id);
    fw::setIntField(L, "texturex", s.textureX);
    fw::setIntField(L, "texturey", s.textureY);
}

// A missing key is no error and leaves `any` alone. A value below 1 is already stored in `out`
// when the error comes back, so callers must give up the parameters they were filling.
int32_t readAtLeastOne(vm::VmState* L, int t, const char* key, int32_t& out, bool& any) {
    if (!fw::getIntField(L, t, key, out)) return ERR_NONE;
    any = true;
    return out < 1 ? ERR_WRONGUSAGE : ERR_NONE;
}

// The vertices table: every pair up to `numvertices`, or up to the first
// missing pair without it.
void readVertices(vm::VmState* L, int t, gfx::ShapeParams& p, bool& any) {
    int32_t count = 0;
    bool counted = fw::getIntField(L, t, "numvertices", count);
    if (counted && count < 1) fw::raiseError(L, ERR_WRONGUSAGE);
    vm::vmPushString(L, "vertices");
    // `t` has to be an absolute index: with the key pushed, an index relative to the top would
    // name another slot.
    vm::vmRawGet(L, t);
    const int list = vm::vmGetTop(L);
    if (vm::vmType(L, list) == vm::VT_NIL) {
        vm::vmSetTop(L, list - 1);
        // Without a table the count can only shorten the polygon: of 5 vertices, 3 keeps the first
        // three, 5 is no change and does not set `any`, and 6 is refused.
        if (!counted || size_t(count) == p.vertices.size()) return;
        // Fewer of the vertices it has; more need a table.
        if (size_t(count) > p.vertices.size()) fw::raiseError(L, ERR_WRONGUSAGE);
        p.vertices.resize(size_t(count));
        any = true;
        return;
    }
    if (vm::vmType(L, list) != vm::VT_TABLE) fw::raiseErrorText(L, ERR_TABEXPECTED2, "vertices");
    if (!counted) {
        // Only the x entry of each pair is probed. With entries 0 to 5 the probes at 0, 2 and 4
        // succeed and the one at 6 finds nil, which gives a count of 3.
        for (;; ++count) {
            vm::vmRawGetIndex(L, list, 2 * count);
            bool present = vm::vmType(L, -1) != vm::VT_NIL;
            // Drops the probed value, so that a long list does not fill the stack.
            vm::vmSetTop(L, list);
            if (!present) break;
        }
        if (count < 1) fw::raiseError(L, ERR_WRONGUSAGE);
    }
    // The new points are gathered apart and replace the old ones only after the whole list was
    // read without an error.
    std::vector<gfx::PointF> vertices;
    int32_t err = gfx::readPolygonVertices(L, list, count, vertices);
    vm::vmSetTop(L, list - 1);
    if (err) fw::raiseError(L, err);
    p.vertices = std::move(vertices);
    any = true;
}

void readGeometry(vm::VmState* L, int t, const Layer& l, gfx::ShapeParams& p, bool& any) {
    int32_t v;
    double n;
    switch (p.type) {
    case gfx::SHAPE_BOX:
        raiseIfError(L, readAtLeastOne(L, t, "sizex", p.width, any));
        raiseIfError(L, readAtLeastOne(L, t, "sizey", p.height, any));
        // The common level comes first so that single corner keys override it: roundlevel 50 with
        // cornerb 0 gives 50, 0, 50, 50.
        if (fw::getIntField(L, t, "roundlevel", v)) p.corners.fill(v), any = true;
        for (int k = 0; k < 4; ++k)
            if (fw::getIntField(L, t, kCornerKeys[k], p.corners[k])) any = true;
        // Out of range levels are pulled in, not refused: 150 becomes 100 and -5 becomes 0.
        for (int32_t& c : p.corners) c = std::clamp(c, 0, 100);
        break;
    case gfx::SHAPE_CIRCLE:
        raiseIfError(L, readAtLeastOne(L, t, "radius", p.rx, any));
        // A circle keeps both radii equal, and the script only has the one key.
        p.ry = p.rx;
        break;
    case gfx::SHAPE_ELLIPSE:
    case gfx::SHAPE_ARC:
        raiseIfError(L, readAtLeastOne(L, t, "radiusa", p.rx, any));
        raiseIfError(L, readAtLeastOne(L, t, "radiusb", p.ry, any));
        if (p.type == gfx::SHAPE_ELLIPSE) break;
        if (fw::getNumberField(L, t, "startangle", n)) p.startAngle = n, any = true;
        if (fw::getNumberField(L, t, "endangle", n)) p.endAngle = n, any = true;
        if (fw::getBoolField(L, t, "clockwise", p.clockwise)) any = true;
        // Tests the resulting angles, so an infinity or a NaN stops here before anything is drawn.
        if (!std::isfinite(p.startAngle) || !std::isfinite(p.endAngle)) fw::raiseError(L, ERR_WRONGUSAGE);
        break;
    case gfx::SHAPE_LINE: {
        // Given where the layer shows them now.
        const int32_t dx = movedX(l), dy = movedY(l);
        // The order alternates x and y, so an odd k takes the vertical offset and an even one the
        // horizontal.
        int32_t* ends[4] = {&p.x1, &p.y1, &p.x2, &p.y2};
        const char* keys[4] = {"x1", "y1", "x2", "y2"};
        for (int k = 0; k < 4; ++k) {
            if (!fw::getIntField(L, t, keys[k], v)) continue;
            // The limit leaves more than a thousand million of room in 32 bits for the offset that
            // is taken off next.
            if (v < -1000000000 || v > 1000000000) fw::raiseError(L, ERR_WRONGUSAGE);
            *ends[k] = v - (k % 2 ? dy : dx);
            any = true;
        }
        // The position is the upper left corner of the box around both ends and has to follow
        // them: ends (30,5) and (10,20) give (10,5).
        p.x = std::min(p.x1, p.x2), p.y = std::min(p.y1, p.y2);
        break;
    }
    case gfx::SHAPE_POLYGON:
        readVertices(L, t, p, any);
        break;
    default:
        break;
    }
}

// The form and fill keys, as SetFormStyle and SetFillStyle check them.
void readDrawingState(vm::VmState* L, int t, gfx::ShapeState& s, bool& any) {
    constexpr uint32_t kFormBits = gfx::FORM_NORMAL | gfx::FORM_ANTIALIAS | gfx::FORM_SHADOW | gfx::FORM_EDGE;
    int32_t v;
    raiseIfError(L, readAtLeastOne(L, t, "thickness", s.lineWidth, any));
    if (fw::getIntField(L, t, "formstyle", v)) {
        if (uint32_t(v) & ~kFormBits) fw::raiseError(L, ERR_WRONGUSAGE);
        // The normal form replaces all others. Any other value is added to the bits already set
        // and ends the normal form: shadow given to an antialiased shape makes it both.
        s.formStyle = uint32_t(v) & gfx::FORM_NORMAL ? gfx::FORM_NORMAL : (s.formStyle & ~gfx::FORM_NORMAL) | uint32_t(v);
        any = true;
    }
    // Handled after `formstyle`, so a table with both keys adds first and then clears.
    if (fw::getIntField(L, t, "formstyleclear", v)) {
        if (uint32_t(v) & ~kFormBits) fw::raiseError(L, ERR_WRONGUSAGE);
        s.formStyle &= ~uint32_t(v);
        // When no special form is left, the state falls back to normal instead of having no bit at
        // all.
        if (!(s.formStyle & ~gfx::FORM_NORMAL)) s.formStyle = gfx::FORM_NORMAL;
        any = true;
    }
    if (fw::getIntField(L, t, "fillstyle", v)) {
        if (v < gfx::FILLNONE || v > gfx::FILLTEXTURE) fw::raiseError(L, ERR_WRONGUSAGE);
        s.fillStyle = v;
        any = true;
    }
    if (gfx::readGradientFields(L, t, s.gradient)) {
        // The gradient is checked as a whole after the given fields are merged in, since fields
        // kept from before count too.
        raiseIfError(L, gfx::checkGradient(s.gradient));
        any = true;
    }
    fw::ObjectRef ref;
    if (fw::getObjectRefField(L, t, "texturebrush", ref)) s.textureBrush = ref, any = true;
    if (fw::getIntField(L, t, "texturex", s.textureX)) any = true;
    if (fw::getIntField(L, t, "texturey", s.textureY)) any = true;
}

// Works on a copy of the parameters, so the layer's own stay as they are whether this succeeds,
// fails or finds no key. False means that no key asked for a change; then nothing is rendered and
// `out` is left alone.
bool readShapeKeys(vm::VmState* L, int t, const Layer& l, gfx::ShapeImage& out) {
    auto p = std::make_shared<gfx::ShapeParams>(paramsOf(l));
    bool any = false;
    double n;
    // Read as a number because a colour with its top byte set, such as 0xFF000000, is beyond a
    // signed 32-bit integer.
    if (fw::getNumberField(L, t, "color", n)) p->color = static_cast<uint32_t>(static_cast<int64_t>(n)), any = true;
    readGeometry(L, t, l, *p, any);
    if (p->type != gfx::SHAPE_PLOT) readDrawingState(L, t, p->state, any);
    if (!any) return false;
    // Has to come before the mask below: rendering still needs the alpha byte. A colour of
    // 0x80FF0000 is kept as 0x00FF0000 afterwards.
    raiseIfError(L, gfx::renderShapeImage(*p, out));
    // The colour's alpha byte is the layer's transparency now (out.styles).
    p->color &= 0xFFFFFF;
    out.params = std::move(p);
    return true;
}

// The constructor runs during static initialisation, so no setup call is needed. One pair of
// functions serves all these types because both branch on the type in the parameters.
struct ShapeKeysRegistration {
    ShapeKeysRegistration() {
        ContentKeys keys;
        keys.push = pushShapeKeys;
        keys.read = readShapeKeys;
        for (int32_t type : {LT_BOX, LT_CIRCLE, LT_ELLIPSE, LT_LINE, LT_PLOT, LT_POLYGON, LT_ARC}) setContentKeys(type, keys);
    }
} gShapeKeys;

// When the border is off its colour and size stay as they are on the layer; only the switch
// changes.
void setBorder(Layer& l, const gfx::ShapeLayerStyles& s) {
    l.border.on = s.border;
    if (!s.border) return;
    l.border.color = s.borderColor;
    l.border.size = s.borderSize;
}

void setShadow(Layer& l, const gfx::ShapeLayerStyles& s) {
    l.shadow.on = s.shadow;
    if (!s.shadow) return;
    l.shadow.color = s.shadowColor;
    l.shadow.size = s.shadowSize;
    l.shadow.direction = s.shadowDirection;
    // Radius and sigma are fixed for a form shadow, so takeShapeStyles has no need to compare
    // them.
    l.shadow.radius = gfx::kFormShadowRadius;
    l.shadow.sigma = gfx::kFormShadowSigma;
}

}  // namespace

void takeShapeStyles(Layer& layer, const gfx::ShapeLayerStyles& now) {
    // Content that is missing or is not a shape counts as having had the default styles.
    const auto* old = dynamic_cast<const gfx::ShapeParams*>(layer.content.get());
    const gfx::ShapeLayerStyles before = old ? gfx::layerStylesOf(*old) : gfx::ShapeLayerStyles{};
    // Border and shadow are each taken over as one group: a new border colour writes the size
    // again as well.
    if (now.border != before.border || now.borderColor != before.borderColor || now.borderSize != before.borderSize)
        setBorder(layer, now);
    if (now.shadow != before.shadow || now.shadowColor != before.shadowColor || now.shadowSize != before.shadowSize ||
        now.shadowDirection != before.shadowDirection)
        setShadow(layer, now);
    if (now.transparency != before.transparency) layer.transparency = now.transparency;
}

int32_t insertShapeLayer(gfx::OutputDevice& output, const gfx::ShapeImage& image, const gfx::DrawTags& tags) {
    // The output is the current display, or a BGPic in layer mode on it.
    (void)output;
    Display* d = currentDisplay();
    // Having no display or no picture is not an error; nothing is added.
    if (!d || !image.bitmap) return ERR_NONE;
    if (tags.insertPos < 0) return ERR_INVINSERT;
    // The drawing code keeps its picture: the layer gets copies.
    gfx::ShapeImage own;
    own.type = image.type;
    own.x = image.x;
    own.y = image.y;
    // The parameters are shared, not cloned. That works because readShapeKeys copies them before
    // it changes anything.
    own.params = image.params;
    if (!(own.bitmap = gfx::copyBitmap(*image.bitmap))) return ERR_MEM;
    if (image.mask && !(own.mask = gfx::copyMask(*image.mask))) return ERR_MEM;
    if (image.alpha && !(own.alpha = gfx::copyAlpha(*image.alpha))) return ERR_MEM;
    // The layer belongs to this function until addLayer takes it, so each early return below frees
    // it and leaves the stack untouched.
    std::unique_ptr<Layer> layer;
    if (int32_t err = makeContentLayer(own, layer)) return err;
    layer->hidden = tags.hidden;
    layer->transparency = std::clamp(tags.transparency, 0, 255);
    if (image.styles) {
        // The shape's form style becomes the layer's border and shadow, its
        // colour's alpha byte the transparency (unless the tags give one).
        setBorder(*layer, *image.styles);
        setShadow(*layer, *image.styles);
        // A transparency of 0 in the tags counts as not given, and the colour's value is used.
        if (layer->transparency == 0) layer->transparency = image.styles->transparency;
    }
    // The tags' own shadow and border keys come last.
    const gfx::DrawTags::Outline& o = tags.outline;
    ShadowStyle& sh = layer->shadow;
    BorderStyle& b = layer->border;
    // Each tag overrides one field alone: with only a shadow size given, the switch, colour and
    // direction from the form style remain.
    sh.on = o.shadow.value_or(sh.on);
    sh.color = o.shadowColor.value_or(sh.color);
    sh.direction = o.shadowDir.value_or(sh.direction);
    sh.size = o.shadowSize.value_or(sh.size);
    sh.radius = o.shadowRadius.value_or(sh.radius);
    sh.sigma = o.shadowSigma.value_or(sh.sigma);
    b.on = o.border.value_or(b.on);
    b.color = o.borderColor.value_or(b.color);
    b.size = o.borderSize.value_or(b.size);
    // Checked after merging, because the valid combination depends on both sources.
    if (int32_t err = shadowStyleError(sh)) return err;
    if (int32_t err = borderStyleError(b)) return err;
    layer->name = tags.name;
    LayerState& s = layer->state;
    s.x = image.x;
    s.y = image.y;
    s.rotate = tags.rotate;
    // Zero, negative and NaN scales fall back to 1 here, but a width or height tag below replaces
    // the result.
    s.scaleX = tags.scaleX > 0 ? tags.scaleX : 1;
    s.scaleY = tags.scaleY > 0 ? tags.scaleY : 1;
    // A size in pixels (or a negative percentage) is a scale of the picture.
    auto factor = [](int32_t size, int32_t picture) { return size < 0 ? -size / 100.0 : double(size) / picture; };
    // For a picture 100 wide, 200 gives a scale of 2 and -50 gives 0.5. A width of 0 gives 0,
    // which the next check refuses.
    if (tags.width) s.scaleX = factor(*tags.width, image.bitmap->width);
    if (tags.height) s.scaleY = factor(*tags.height, image.bitmap->height);
    // Written as a negated condition so that a NaN scale fails as well.
    if (!(s.scaleX > 0 && s.scaleY > 0 && std::isfinite(s.rotate))) return ERR_WRONGUSAGE;
    if (tags.transform) {
        const auto& m = *tags.transform;
        if (!std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); })) return ERR_WRONGUSAGE;
        s.matrix = {m[0], m[1], m[2], m[3]};
    }
    s.smooth = tags.smooth;
    s.tint = tags.tint;
    s.tintColor = tags.tintColor;
    LayerStack& stack = layerTargetStack(*d);
    return addLayer(*d, stack, std::move(layer), tags.insertPos);
}

}  // namespace disp

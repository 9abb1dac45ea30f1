// Drawing state commands: SetFillStyle, SetFormStyle, SetLineWidth and
// SetDrawTagsDefault.
#include "base/error_codes.h"
#include "framework/args.h"
#include "graphics/draw_args.h"
#include "graphics/draw_handlers.h"
#include "graphics/draw_state.h"

namespace gfx {
namespace {

// Gradient types of SetFillStyle: 0 and 1 are the old names of LINEAR at
// 0 and 90 degrees.
int32_t readFillGradient(VmState* L, Gradient& g) {
    int32_t type = fw::checkInteger(L, 2);
    // Starts from defaults, so nothing of an earlier gradient stays in g.
    g = Gradient();
    g.startColor = static_cast<uint32_t>(fw::checkInteger(L, 3));
    g.endColor = static_cast<uint32_t>(fw::checkInteger(L, 4));
    int optionsAt = 5;
    switch (type) {
    case 0: case 1:
        g.style = GRADIENT_LINEAR;
        g.angle = type == 0 ? 0 : 90;
        break;
    case GRADIENT_LINEAR: case GRADIENT_CONICAL:
        g.style = type;
        // A table in fifth place means that the angle was left out: g.angle keeps its default and
        // the table is read as options. Anything else there is read as the angle, which moves the
        // options to argument 6.
        if (fw::hasArg(L, 5) && vm::vmType(L, 5) != vm::VT_TABLE) {
            g.angle = fw::checkNumber(L, 5);
            optionsAt = 6;
        }
        break;
    case GRADIENT_RADIAL:
        g.style = type;
        break;
    default:
        return ERR_WRONGUSAGE;
    }
    if (fw::hasArg(L, optionsAt)) {
        fw::checkTable(L, optionsAt);
        readGradientOptions(L, optionsAt, g);
    }
    return ERR_NONE;
}

}  // namespace

int cmdSetFillStyle(VmState* L) {
    // The widest range over the styles; each valid style then checks its own, narrower one.
    fw::checkArgCount(L, 1, 6);
    ShapeState& state = shapeState();
    switch (int32_t style = fw::checkInteger(L, 1)) {
    case FILLNONE:
        fw::checkArgCount(L, 1, 2);
        if (fw::hasArg(L, 2)) {
            int32_t thickness = fw::checkInteger(L, 2);
            // Returns before any state is written, so a bad thickness leaves the fill style as it
            // was too.
            if (thickness < 1) return ERR_WRONGUSAGE;
            state.lineWidth = thickness;
        }
        state.fillStyle = style;
        return 0;
    case FILLCOLOR:
        fw::checkArgCount(L, 1, 1);
        state.fillStyle = style;
        return 0;
    case FILLGRADIENT: {
        fw::checkArgCount(L, 4, 6);
        // Filled as a local and moved in only on success: a wrong gradient type leaves the old
        // gradient and fill style in force.
        Gradient g;
        if (int32_t err = readFillGradient(L, g)) return err;
        state.gradient = std::move(g);
        state.fillStyle = style;
        return 0;
    }
    case FILLTEXTURE:
        fw::checkArgCount(L, 2, 4);
        state.textureBrush = fw::readObjectRef(L, 2);
        // Offsets left out go back to 0 rather than keeping their last values.
        state.textureX = fw::optInteger(L, 3, 0);
        state.textureY = fw::optInteger(L, 4, 0);
        state.fillStyle = style;
        return 0;
    default:
        return ERR_WRONGUSAGE;
    }
}

int cmdSetFormStyle(VmState* L) {
    fw::checkArgCount(L, 1, 4);
    // Compares the whole value, so one call sets one style and a sum such as 48 is an error.
    // Styles are combined by further calls: ANTIALIAS, then SHADOW, gives 16 | 32 = 48.
    switch (fw::checkInteger(L, 1)) {
    case FORM_NORMAL:
        fw::checkArgCount(L, 1, 1);
        setFormNormal();
        return 0;
    case FORM_ANTIALIAS:
        fw::checkArgCount(L, 1, 1);
        setFormAntialias();
        return 0;
    case FORM_SHADOW: {
        fw::checkArgCount(L, 2, 4);
        uint32_t color = static_cast<uint32_t>(fw::checkInteger(L, 2));
        // A distance or direction left out keeps its current value. A distance of 100 is no error:
        // setFormShadow makes it 64.
        setFormShadow(color, fw::optInteger(L, 3, shapeState().shadowDistance),
                      fw::optInteger(L, 4, shapeState().shadowDirection));
        return 0;
    }
    case FORM_EDGE: {
        fw::checkArgCount(L, 2, 3);
        uint32_t color = static_cast<uint32_t>(fw::checkInteger(L, 2));
        setFormEdge(color, fw::optInteger(L, 3, shapeState().edgeSize));
        return 0;
    }
    default:
        return ERR_WRONGUSAGE;
    }
}

int cmdSetLineWidth(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t width = fw::checkInteger(L, 1);
    // Refused, not clamped as the edge size is; this keeps lineWidth at 1 or more.
    if (width < 1) return ERR_WRONGUSAGE;
    shapeState().lineWidth = width;
    return 0;
}

int cmdSetDrawTagsDefault(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    fw::checkTable(L, 1);
    // Read into a local, so the defaults are replaced in one step once the whole table has been
    // read.
    DrawTags tags;
    readDrawTags(L, 1, tags);
    shapeState().defaultTags = std::move(tags);
    return 0;
}

}  // namespace gfx

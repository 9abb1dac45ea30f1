// Defaults of preload declarations.
#include "runtime/declaration.h"

#include "runtime/launch_records.h"

namespace rt {

// Overrides the struct's defaults to give an active 640 by 480 display, filled with plain colour
// 0; arg1 is -1, meaning none.
Declaration defaultDisplayDeclaration() {
    Declaration d;
    d.kind = DECL_DISPLAY;
    d.id = 1;
    d.title = "Lumivista";
    d.displayX = d.displayY = -100000;
    d.displayWidth = 640;
    d.displayHeight = 480;
    d.flags = DF_ACTIVE;
    d.flagMask = 0;
    d.fillStyle = 1;
    d.color = d.fillColor = 0;
    d.arg1 = -1;
    return d;
}

}  // namespace rt

// The bgpic library's command table and registration.
#include <span>
#include <string_view>

#include "base/error_codes.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "graphics/brush_handlers.h"
#include "graphics/output_select.h"

namespace gfx {
namespace {

// Binds command names to handlers and sets the library up in a VM. The table goes to the VM first
// and then to the library list; constants, the object list and a shutdown step follow. The first
// error returned ends the sequence, and nothing here undoes the earlier steps.
const fw::CommandRow kBGPicCommands[] = {
    {"CreateBGPic", cmdCreateBGPic},
    {"LoadBGPic", cmdLoadBGPic},
    {"CreateGradientBGPic", cmdCreateGradientBGPic},
    {"CreateRainbowBGPic", cmdCreateGradientBGPic},
    {"CreateTexturedBGPic", cmdCreateTexturedBGPic},
    {"CopyBGPic", cmdCopyBGPic},
    {"FreeBGPic", cmdFreeBGPic},
    {"ScaleBGPic", cmdScaleBGPic},
    {"SelectBGPic", cmdSelectBGPic},
    {"EndSelect", cmdEndSelect},
};

// The first library whose name matches wins; an unknown name gives an empty span.
std::span<const fw::ConstantRow> constantsOf(std::string_view library) {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == library) return {lib.rows, lib.count};
    return {};
}

}  // namespace

int32_t registerBGPicLibrary(VmState* L) {
    fw::registerCommands(L, nullptr, kBGPicCommands);
    if (int32_t err = fw::addLibraryEntry(kBGPicCommands, "bgpic")) return err;
    if (int32_t err = fw::registerConstants(L, constantsOf("bgpic"), false)) return err;
    if (int32_t err = fw::registerObjectList(&bgpicList())) return err;
    // Added last, so it exists only once the steps above have succeeded. The selection ends before
    // the BGPics are freed, and L must still be valid when the step runs.
    fw::addShutdownStep(fw::ShutdownStage::BGPic, [L] {
        if (selectionActive()) endSelect();
        freeAllBGPics(L);
    });
    return ERR_NONE;
}

}  // namespace gfx

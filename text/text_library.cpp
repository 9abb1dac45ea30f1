// The text library's command table and registration.
#include "text/text_library.h"
#include "text/text_layer.h"

#include "base/error_codes.h"
#include "display/layer_content.h"
#include "framework/constant_tables.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "text/font_cache.h"
#include "text/text_handlers.h"
#include "text/text_object.h"
#include "text/text_output.h"

namespace text {
namespace {

// Connects the text commands to the script machine and to the framework's start and shutdown.
// Registration enters the command table and the constants, announces the object lists, resets the
// text state and hooks text layers into the display code. It also queues two shutdown steps, one
// for the objects and one for the fonts. A failing step returns its error at once and leaves the
// earlier registrations in place.
const fw::CommandRow kTextCommands[] = {
    {"SetFont", cmdSetFont},
    {"OpenFont", cmdOpenFont},
    {"UseFont", cmdUseFont},
    {"CloseFont", cmdCloseFont},
    {"FreeGlyphCache", cmdFreeGlyphCache},
    {"AddFontPath", cmdAddFontPath},
    {"GetAvailableFonts", cmdGetAvailableFonts},
    {"GetKerningPair", cmdGetKerningPair},
    {"Print", cmdPrint},
    {"NPrint", cmdNPrint},
    {"TextOut", cmdTextOut},
    {"Locate", cmdLocate},
    {"SetMargins", cmdSetMargins},
    {"AddTab", cmdAddTab},
    {"ResetTabs", cmdResetTabs},
    {"SetFontColor", cmdSetFontColor},
    {"SetFontStyle", cmdSetFontStyle},
    {"SetDefaultEncoding", cmdSetDefaultEncoding},
    {"TextWidth", cmdTextWidth},
    {"TextHeight", cmdTextHeight},
    {"TextExtent", cmdTextExtent},
    {"CreateTextObject", cmdCreateTextObject},
    {"DisplayTextObject", cmdDisplayTextObject},
    {"RotateTextObject", cmdRotateTextObject},
    {"ScaleTextObject", cmdScaleTextObject},
    {"CopyTextObject", cmdCopyTextObject},
    {"FreeTextObject", cmdFreeTextObject},
    {"InKeyStr", cmdInKeyStr},
};

// Picks the constant set named \"text\" from the built-in ones; finding none counts as success.
int32_t registerTextConstants(vm::VmState* L) {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "text") return fw::registerConstants(L, {lib.rows, lib.count}, false);
    return ERR_NONE;
}

}  // namespace

int32_t registerTextLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kTextCommands);
    if (int32_t err = fw::addLibraryEntry(kTextCommands, "text")) return err;
    if (int32_t err = registerTextConstants(L)) return err;
    // The framework is given the address of the list, which stays valid because the list is a
    // function-local static.
    if (int32_t err = fw::registerObjectList(&textObjectList())) return err;
    if (int32_t err = fw::registerObjectList(&fontObjectList())) return err;
    resetTextState();
    registerTextLayerKeys();
    // Lets the display code make a layer from a text object without calling the text library by
    // name.
    disp::setObjectLayerMaker(disp::LT_TEXTOBJECT, insertedTextObjectLayer);
    // Captures the raw L, so the machine must still exist when the Text stage runs.
    fw::addShutdownStep(fw::ShutdownStage::Text, [L] { freeAllTextAndFontObjects(L); });
    fw::addShutdownStep(fw::ShutdownStage::Fonts, [] {
        // The settings must let go of their font before the cache is released, or they would keep
        // a pointer to a freed handle.
        textSettings().attributes.font = nullptr;
        releaseFontCache();
    });
    return ERR_NONE;
}

}  // namespace text

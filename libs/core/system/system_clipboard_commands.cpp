// System commands for the clipboard. Linux clipboards reach the player as
// text; pictures on the clipboard are reported as contents of unknown type.
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/error_report.h"
#include "framework/objects.h"
#include "libs/core/system/system_handlers.h"
#include "platform/clipboard.h"

namespace core {
namespace {

// Passes text between scripts and the platform clipboard and tells scripts what it holds. Setting
// depends on the type argument, which decides how the second argument is read. Reading and peeking
// both fetch the clipboard text and judge by it alone: no text is reported as empty, other content
// as text. A failed write reaches the script as an error code.
enum ClipboardType : int32_t {
    CLIPBOARD_EMPTY = 0, CLIPBOARD_TEXT = 1, CLIPBOARD_IMAGE = 2, CLIPBOARD_SOUND = 3, CLIPBOARD_UNKNOWN = 4,
};

}  // namespace

int cmdSetClipboard(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t type = fw::checkInteger(L, 1);
    if (type == CLIPBOARD_TEXT) {
        std::string text(fw::checkStringView(L, 2));
        if (!platform::setClipboardText(text)) return ERR_CLIPWRITE;
        return 0;
    }
    if (type == CLIPBOARD_IMAGE) {
        fw::ObjectRef ref = fw::readObjectRef(L, 2);
        // The brush is looked up first, so a wrong reference gets its own error. A reference by
        // handle has no number to show; for one by identifier the number is stored before
        // returning, to go with the error.
        if (!fw::findObject(fw::OT_BRUSH, ref)) {
            if (ref.handle) return ERR_FINDARRAY;
            fw::setErrorNumber(ref.id);
            return ERR_FINDBRUSH;
        }
        // The platform clipboard carries no pictures yet.
        return ERR_CLIPWRITE;
    }
    // Sound and the remaining types can't be set, and neither can the empty type.
    return ERR_WRONGUSAGE;
}

int cmdGetClipboard(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    std::string text = platform::clipboardText();
    // An empty clipboard gives one result, the type alone; with text there are two, type and
    // content.
    if (text.empty()) {
        vm::vmPushNumber(L, CLIPBOARD_EMPTY);
        return 1;
    }
    vm::vmPushNumber(L, CLIPBOARD_TEXT);
    vm::vmPushBytes(L, text.data(), text.size());
    return 2;
}

int cmdPeekClipboard(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    // Fetches the text just as cmdGetClipboard does, so both commands agree on what is empty.
    vm::vmPushNumber(L, platform::clipboardText().empty() ? CLIPBOARD_EMPTY : CLIPBOARD_TEXT);
    return 1;
}

int cmdClearClipboard(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    if (!platform::setClipboardText(" ")) return ERR_CLIPWRITE;
    return 0;
}

}  // namespace core

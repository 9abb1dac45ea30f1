// Pointer objects and the pointer of a display's window.
#include "display/pointer.h"

#include "base/error_codes.h"
#include "display/display.h"
#include "platform/backend.h"

namespace disp {

fw::ObjectList& pointerList() {
    static fw::ObjectList list;
    return list;
}

Pointer* findPointer(fw::ObjectRef ref) { return reinterpret_cast<Pointer*>(fw::findInList(pointerList(), ref)); }

Pointer* createPointer(fw::ObjectIdArg id, int32_t kind, platform::PointerImage image) {
    auto* p = new Pointer;
    p->kind = kind;
    p->image = std::move(image);
    fw::linkNewObject(pointerList(), &p->header, OT_POINTER, id);
    return p;
}

int32_t freePointer(Pointer& p) {
    if (p.users > 0) return ERR_FREECURPOINTER;
    fw::unlinkObject(pointerList(), &p.header);
    delete &p;
    return ERR_NONE;
}

void freeAllPointers() {
    while (fw::ObjectHeader* h = pointerList().head) {
        fw::unlinkObject(pointerList(), h);
        delete reinterpret_cast<Pointer*>(h);
    }
}

void releasePointerUse(Pointer* p) {
    if (p && p->users > 0) --p->users;
}

void setDisplayPointer(Display& d, Pointer* p) {
    if (p) ++p->users;
    releasePointerUse(d.pointer);
    d.pointer = p;
    applyPointer(d);
}

void applyPointer(Display& d) {
    if (d.state == DISPSTATE_CLOSED || !d.window) return;
    platform::WindowSystem& w = platform::activeBackend().window();
    const Pointer* p = d.pointer;
    if (p && p->kind == STDPTR_CUSTOM) w.setPointer(d.window, &p->image, platform::SystemPointer::Arrow);
    else w.setPointer(d.window, nullptr, p && p->kind == STDPTR_BUSY ? platform::SystemPointer::Busy : platform::SystemPointer::Arrow);
    w.showPointer(d.window, !(d.pointerHidden || (d.settings.flags & DISP_HIDEPOINTER)));
}

void setPointerHidden(Display& d, bool hidden) {
    d.pointerHidden = hidden;
    if (!hidden) d.settings.flags &= ~DISP_HIDEPOINTER;
    applyPointer(d);
}

}  // namespace disp

// Value-to-text conversion.
#include "framework/value_text.h"

#include <cstdio>

namespace fw {
namespace {

// Turns a VM value into text according to its type. Tables and full userdata first try a
// "__tostring" metamethod and fall back to a label with their address; the other types are
// formatted directly. The two functions can call each other, since a metamethod's result may
// itself need converting.
std::string pointerText(const char* label, const void* p) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%s: %p", label, p);
    return buffer;
}

// Calls the "__tostring" metamethod of the value, if any. Returns false when
// there is none.
bool callToString(vm::VmState* L, int index, std::string& out) {
    int top = vm::vmGetTop(L);
    if (!vm::vmGetMetatable(L, index)) return false;
    vm::vmPushString(L, "__tostring");
    vm::vmRawGet(L, -2);
    if (vm::vmType(L, -1) != vm::VT_FUNCTION) {
        vm::vmSetTop(L, top);
        return false;
    }
    // The function is already on top, and the value goes above it as the single argument. index
    // must not be relative to the top here, since the stack has grown.
    vm::vmPushValue(L, index);
    vm::vmCall(L, 1, 1);
    size_t length = static_cast<size_t>(vm::vmStringLength(L, -1));
    const char* text = vm::vmToString(L, -1);
    // A result without a string form is converted by valueToText in turn.
    out = text ? std::string(text, length) : valueToText(L, vm::vmGetTop(L));
    vm::vmSetTop(L, top);
    return true;
}

}  // namespace

std::string numberToText(double number) {
    char buffer[64];
    // Fourteen significant digits hide binary rounding noise: 0.1 + 0.2 gives 0.3, and 3.0 gives
    // 3.
    snprintf(buffer, sizeof buffer, "%.14g", number);
    return buffer;
}

std::string valueToText(vm::VmState* L, int index) {
    // A relative index is resolved now because callToString pushes values before using it: with
    // four values on the stack, -2 becomes 3.
    if (index < 0 && index > vm::REGISTRY_INDEX) index = vm::vmGetTop(L) + index + 1;
    std::string text;
    switch (vm::vmType(L, index)) {
    case vm::VT_NIL:
    case vm::VT_NONE:
        return "Nil";
    case vm::VT_BOOLEAN:
        return vm::vmToBoolean(L, index) ? "true" : "false";
    case vm::VT_NUMBER:
        return numberToText(vm::vmToNumber(L, index));
    case vm::VT_STRING:
        return std::string(vm::vmToString(L, index), static_cast<size_t>(vm::vmStringLength(L, index)));
    case vm::VT_TABLE:
        if (callToString(L, index, text)) return text;
        return pointerText("Table", vm::vmToPointer(L, index));
    case vm::VT_FUNCTION:
        return pointerText("Function", vm::vmToPointer(L, index));
    case vm::VT_USERDATA:
        if (callToString(L, index, text)) return text;
        return pointerText("UserData", vm::vmToPointer(L, index));
    case vm::VT_LIGHTUSERDATA:
        return pointerText("UserData", vm::vmToUserdata(L, index));
    default:
        return pointerText("Thread", vm::vmToPointer(L, index));
    }
}

}  // namespace fw

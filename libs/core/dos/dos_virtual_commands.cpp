// Virtual files: windows of bigger files and strings held by the VM.
#include <mutex>
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_state.h"
#include "io/virtual_names.h"

namespace core {

namespace {

// Registry table that keeps the strings of ":::chunkS" names alive, keyed by reference.
constexpr const char* kStringTable = "dosvirtualstrings";

void pushName(VmState* L, const std::string& name) { vm::vmPushBytes(L, name.data(), name.size()); }

}  // namespace

int cmdDefineVirtualFile(VmState* L) {
    fw::checkArgCount(L, 4, 4);
    std::string container = io::resolveLinkedName(checkText(L, 1));
    double offset = fw::checkNumber(L, 2);
    double length = fw::checkNumber(L, 3);
    std::string name = checkText(L, 4);
    if (container.empty() || !(length >= 1) || !(offset >= 0) || offset + length > 9.0e18) return ERR_WRONGUSAGE;
    auto start = static_cast<uint64_t>(offset);
    auto size = static_cast<uint64_t>(length);
    if (!io::isChunkName(container)) {
        pushName(L, io::makeChunkName(start, size, name, container));
        return 1;
    }
    // Inside a virtual file the offset is relative to its window, which the new one must not leave.
    io::ChunkName outer;
    if (!io::parseChunkName(container, outer) || start > outer.size || size > outer.size - start) return ERR_WRONGUSAGE;
    if (outer.isString) {
        // A string name always starts at the string's first byte.
        if (start != 0) return ERR_WRONGUSAGE;
        pushName(L, io::makeStringChunkName(outer.reference, reinterpret_cast<const void*>(outer.address), size, name));
        return 1;
    }
    pushName(L, io::makeChunkName(outer.offset + start, size, name, outer.container));
    return 1;
}

int cmdDefineVirtualFileFromString(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    size_t length = 0;
    const char* data = fw::checkString(L, 1, &length);
    std::string name = checkText(L, 2);
    if (length == 0) return ERR_WRONGUSAGE;
    DosState& state = dosState();
    int reference = state.nextStringReference;
    if (reference == INT32_MAX) return ERR_MEM;
    // The registry keeps the string (slot 1 holds it as a string now), and
    // the VM never moves the bytes of a live string.
    vm::vmPushRegistryTable(L, kStringTable);
    vm::vmPushValue(L, 1);
    vm::vmRawSetIndex(L, -2, reference);
    ++state.nextStringReference;
    {
        std::lock_guard<std::mutex> guard(state.stringsLock);
        state.strings[reference] = VirtualString{data, length};
    }
    pushName(L, io::makeStringChunkName(reference, data, length, name));
    return 1;
}

int cmdUndefineVirtualStringFile(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string name = checkText(L, 1);
    io::ChunkName chunk;
    if (!io::parseChunkName(name, chunk) || !chunk.isString) return ERR_WRONGUSAGE;
    DosState& state = dosState();
    {
        std::lock_guard<std::mutex> guard(state.stringsLock);
        auto it = state.strings.find(chunk.reference);
        if (it == state.strings.end() || reinterpret_cast<uintptr_t>(it->second.data) != chunk.address)
            return ERR_WRONGUSAGE;
        // A stream still reads these bytes: releasing them now would leave it reading freed memory.
        if (io::openStringStreams(chunk.reference) > 0) return ERR_LOCKEDOBJ;
        state.strings.erase(it);
    }
    vm::vmPushRegistryTable(L, kStringTable);
    vm::vmPushNil(L);
    vm::vmRawSetIndex(L, -2, chunk.reference);
    return 0;
}

bool resolveVirtualString(int reference, const char*& data, size_t& size) {
    DosState& state = dosState();
    std::lock_guard<std::mutex> guard(state.stringsLock);
    auto it = state.strings.find(reference);
    if (it == state.strings.end()) return false;
    data = it->second.data;
    size = it->second.size;
    return true;
}

}  // namespace core

// Fuzzer: arbitrary bytes as a function file ("LVF0" binary or "LVF1"
// Base64 record) must load a function or give an error code.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libs/core/dos/function_stream.h"
#include "io/stream.h"
#include "vm/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vm::VmState* L = [] {
        vm::VmState* s = vm::vmNewState();
        vm::vmSetMemoryLimit(s, 256u << 20);
        return s;
    }();
    vm::vmSetTop(L, 0);
    // As ReadFunction does: the magic chooses the record's form.
    if (size < 4) return 0;
    bool text;
    if (memcmp(data, core::kFunctionMagicBinary, 4) == 0) text = false;
    else if (memcmp(data, core::kFunctionMagicText, 4) == 0) text = true;
    else return 0;
    io::StreamPtr in(io::openMemoryStream(data + 4, size - 4));
    int32_t err = core::readFunctionRecord(L, in.get(), text);
    if (vm::vmGetTop(L) != (err == 0 ? 1 : 0)) abort();
    if (err == 0 && vm::vmType(L, 1) != vm::VT_FUNCTION) abort();
    vm::vmSetTop(L, 0);
    return 0;
}

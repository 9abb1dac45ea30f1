// Fuzzer: arbitrary bytes as a table stream must give a table or an error
// code; a table that was read must write and read back again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/stream.h"
#include "libs/core/dos/table_stream.h"
#include "platform/platform.h"
#include "vm/vm.h"

namespace {

// The file that a table read is written to, removed at exit.
struct CopyFile {
    std::string path = platform::createTempFile("lv_table_fuzz_");
    ~CopyFile() { platform::deleteFile(path); }
};

vm::VmState* state() {
    static vm::VmState* L = [] {
        vm::VmState* s = vm::vmNewState();
        vm::vmSetMemoryLimit(s, 256u << 20);
        return s;
    }();
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CopyFile copy;
    const std::string& copyPath = copy.path;
    vm::VmState* L = state();
    vm::vmSetTop(L, 0);
    io::StreamPtr in(io::openMemoryStream(data, size));
    if (core::readTableStream(L, in.get()) != 0) {
        if (vm::vmGetTop(L) != 0) abort();  // a failure pushes nothing
        return 0;
    }
    if (vm::vmGetTop(L) != 1) abort();
    {
        io::StreamPtr out(io::openStream(copyPath, io::StreamMode::Write));
        if (!out || core::writeTableStream(L, 1, out.get(), false) != 0 || !io::flushStream(out.get())) abort();
    }
    io::StreamPtr back(io::openStream(copyPath, io::StreamMode::Read));
    if (!back || core::readTableStream(L, back.get()) != 0) abort();
    vm::vmSetTop(L, 0);
    return 0;
}

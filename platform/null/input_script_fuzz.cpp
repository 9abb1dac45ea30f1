// Fuzzes the input-script line parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/null/input_script.h"

// Splits the fuzzer's bytes at newlines and parses each piece, reusing one result and error
// string; `start <= size` also feeds empty input and the empty piece after a final newline.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::ScriptedLine out;
    std::string error;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        platform::parseInputScriptLine(text.substr(start, end - start), out, error);
        start = end + 1;
    }
    return 0;
}

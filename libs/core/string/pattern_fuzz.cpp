// Fuzzer: any subject, pattern and replacement run through the iteration of
// PatternFindStr and the scan of PatternReplaceStr must end, give matches
// inside the subject, or an error code; never a crash or a hang.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/core/string/pattern.h"

namespace {

// A small budget keeps every input fast; the limits are what is fuzzed.
constexpr uint64_t kBudget = 200'000;

void checkValues(const core::PatternMatcher& m, std::string_view subject, size_t start, size_t end) {
    if (start > end || end > subject.size()) std::abort();
    for (int i = 0; i < m.valueCount(); ++i) {
        core::CaptureValue v;
        if (m.value(i, start, end, v) != 0) continue;
        if (v.isPosition ? (v.position < 1 || v.position > subject.size() + 1)
                         : (v.text.data() < subject.data() || v.text.data() + v.text.size() > subject.data() + subject.size()))
            std::abort();
    }
}

// As PatternFindStr: every call continues behind the previous match.
void iterate(std::string_view subject, std::string_view pattern) {
    size_t pos = 0, rounds = 0;
    while (pos <= subject.size()) {
        core::PatternMatcher m(subject, pattern, kBudget);
        if (m.anchored() && pos > 0) break;
        size_t start = 0, end = 0;
        int32_t r = m.find(pos, start, end);
        if (r != 1) break;
        checkValues(m, subject, start, end);
        pos = end + (end == start);
        if (++rounds > subject.size() + 1) std::abort();
    }
}

// As PatternReplaceStr.
void replace(std::string_view subject, std::string_view pattern, std::string_view replacement) {
    core::PatternMatcher m(subject, pattern, kBudget);
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t end = 0;
        int32_t r = m.matchAt(pos, end);
        if (r > 1) return;
        if (r == 1) {
            checkValues(m, subject, pos, end);
            if (m.appendReplacement(replacement, pos, end, out) != 0) return;
        }
        if (r == 1 && end > pos) pos = end;
        else if (pos < subject.size()) out += subject[pos++];
        else break;
        if (m.anchored()) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    std::string pattern = fdp.ConsumeRandomLengthString(300);
    std::string replacement = fdp.ConsumeRandomLengthString(50);
    std::string subject = fdp.ConsumeRemainingBytesAsString();
    iterate(subject, pattern);
    replace(subject, pattern, replacement);
    return 0;
}

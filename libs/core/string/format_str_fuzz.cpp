// Fuzzer: any format text with any values must give a text or
// ERR_WRONGUSAGE; nothing invalid may reach the C library.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "base/error_codes.h"
#include "libs/core/string/format_str.h"

namespace {

class FuzzArgs final : public core::FormatArgs {
public:
    explicit FuzzArgs(FuzzedDataProvider& fdp) : fdp_(fdp) {}
    double number(int) override {
        switch (fdp_.ConsumeIntegralInRange(0, 2)) {
        case 0: return fdp_.ConsumeFloatingPoint<double>();
        case 1: return static_cast<double>(fdp_.ConsumeIntegral<int64_t>());
        default: return fdp_.ConsumeIntegralInRange(-300, 300);
        }
    }
    uint32_t unsignedInt(int) override { return fdp_.ConsumeIntegral<uint32_t>(); }
    std::string_view text(int) override {
        texts_.push_back(fdp_.ConsumeRandomLengthString(400));
        return texts_.back();
    }

private:
    FuzzedDataProvider& fdp_;
    std::deque<std::string> texts_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    std::string format = fdp.ConsumeRandomLengthString(200);
    FuzzArgs args(fdp);
    std::string out;
    int32_t err = core::formatString(format, args, out);
    if (err != ERR_NONE && err != ERR_WRONGUSAGE) std::abort();
    // A conversion (two or more format bytes) writes at most 4 bytes per
    // byte of a 400-byte text (%q) or a 410-byte floating value; literal
    // bytes are copied once.
    if (out.size() > format.size() * 1000) std::abort();
    return 0;
}

// Fuzzer: any expression text, with a few variables, must give a number or
// one of Eval's error codes; never a crash or native stack exhaustion.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "libs/core/string/eval.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    std::vector<core::EvalVariable> variables;
    for (int n = fdp.ConsumeIntegralInRange(0, 3); n > 0; --n) {
        core::EvalVariable v;
        v.name = fdp.ConsumeRandomLengthString(8);
        v.value = fdp.ConsumeFloatingPoint<double>();
        if (core::isValidEvalName(v.name)) variables.push_back(v);
    }
    std::string text = fdp.ConsumeRemainingBytesAsString();
    double result = 0;
    switch (core::evaluateExpression(text, variables, result)) {
    case ERR_NONE:
    case ERR_VALUEEXPECTED:
    case ERR_UNMPARENTHESES:
    case ERR_WRONGOPCST:
    case ERR_ZERODIVISION:
    case ERR_SYNTAXERROR:
    case ERR_COMPLEXEXPR:
        break;
    default:
        std::abort();
    }
    return 0;
}

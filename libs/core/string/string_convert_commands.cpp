// String commands: conversions, padding, checksums and FormatStr.
#include <zlib.h>

#include <cmath>
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/value_text.h"
#include "libs/core/string/format_str.h"
#include "libs/core/math/math_ops.h"
#include "libs/core/common/md5.h"
#include "libs/core/string/string_handlers.h"
#include "libs/core/string/string_number.h"
#include "libs/core/string/string_ops.h"

namespace core {
namespace {

// FormatStr's values are the arguments after the format.
class StackFormatArgs final : public FormatArgs {
public:
    explicit StackFormatArgs(VmState* L) : L_(L) {}
    // The format is argument 1 and n counts from 0, so value 0 is at stack index 2. Values are
    // read when the format asks for them.
    double number(int n) override { return fw::checkNumber(L_, n + 2); }
    // The value is read as signed and reinterpreted, so -1 becomes 4294967295.
    uint32_t unsignedInt(int n) override { return static_cast<uint32_t>(fw::checkInteger(L_, n + 2)); }
    std::string_view text(int n) override { return fw::checkStringView(L_, n + 2); }

private:
    VmState* L_;
};

}  // namespace

int cmdVal(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    double value = 0;
    size_t used = 0;
    // Both results are reset on failure, so a script can tell text without a number (0 bytes used)
    // from a real 0 such as "0" (1 byte used).
    if (parseNumberPrefix(fw::checkStringView(L, 1), value, used) != ERR_NONE) value = 0, used = 0;
    vm::vmPushNumber(L, value);
    vm::vmPushNumber(L, static_cast<double>(used));
    return 2;
}

int cmdToNumber(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    int32_t base = fw::optInteger(L, 2, 10);
    if (base != 10 && (base < 2 || base > 36)) return ERR_WRONGUSAGE;
    double value = 0;
    if (vm::vmType(L, 1) == vm::VT_NUMBER && base == 10) {
        value = vm::vmToNumber(L, 1);  // not through its text, which keeps 14 digits
    } else {
        std::string_view s = fw::checkStringView(L, 1);
        // Text that is not a number in the given base gives 0 and no error, so the result alone
        // does not distinguish it from a real zero. "ff" in base 16 gives 255.
        if (base == 10) value = vm::vmIsNumber(L, 1) ? vm::vmToNumber(L, 1) : 0;
        else if (!parseUnsignedInBase(s, base, value)) value = 0;
    }
    vm::vmPushNumber(L, value);
    return 1;
}

int cmdToString(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    pushText(L, fw::valueToText(L, 1));
    return 1;
}

int cmdStrStr(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    double x = fw::checkNumber(L, 1);
    pushText(L, numberToDecimals(x, fw::optInteger(L, 2, 2)));
    return 1;
}

int cmdHexStr(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    pushText(L, hexText(static_cast<uint32_t>(fw::checkInteger(L, 1))));
    return 1;
}

int cmdBinStr(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    uint32_t value = static_cast<uint32_t>(fw::checkInteger(L, 1));
    // A width of 0 means the type has no bit width to print, and the result is then empty text.
    int bits = widthOfType(fw::optInteger(L, 2, kTypeLong));
    pushText(L, bits ? binaryText(value, bits) : std::string());
    return 1;
}

int cmdPadNum(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    double n = std::trunc(fw::checkNumber(L, 1));
    int32_t digits = fw::checkInteger(L, 2);
    // Written as a negation so that NaN is refused too. The lower bound on digits also keeps the
    // cast to size_t below from wrapping.
    if (!(n >= 0) || digits < 1) return ERR_WRONGUSAGE;
    if (static_cast<size_t>(digits) > textLimit(L)) return ERR_MEM;
    // 9.2e18 lies just under 2^63. Converting a larger double to int64_t would be undefined, so
    // from there on, infinity included, the number becomes INT64_MAX.
    pushText(L, paddedNumber(n >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(n), static_cast<size_t>(digits)));
    return 1;
}

int cmdCRC32Str(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string_view s = fw::checkStringView(L, 1);
    if (s.empty()) return ERR_WRONGUSAGE;
    // crc32_z takes a size_t length, where plain crc32 takes an unsigned int. The checksum has 32
    // bits, which a double holds exactly.
    uLong crc = crc32_z(0L, reinterpret_cast<const Bytef*>(s.data()), s.size());
    vm::vmPushNumber(L, static_cast<double>(crc));
    return 1;
}

int cmdMD5Str(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    pushText(L, md5Hex(fw::checkStringView(L, 1)));
    return 1;
}

int cmdFormatStr(VmState* L) {
    fw::checkArgCount(L, 1, -1);
    std::string_view format = fw::checkStringView(L, 1);
    StackFormatArgs args(L);
    std::string out;
    // On an error the text built so far is dropped and only the code is returned.
    if (int32_t err = formatString(format, args, out)) return err;
    pushText(L, out);
    return 1;
}

}  // namespace core

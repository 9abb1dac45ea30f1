// FormatStr: C-style formatting of script values under a format text that
// comes from the script. Every conversion is validated against the grammar
// below before anything reaches the C library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Supplies the values of the conversions; n counts from 0 (the first value
// after the format). A supplier may raise through the VM when a value is
// missing or of the wrong type.
class FormatArgs {
public:
    virtual double number(int n) = 0;         // d, i, c (truncated) and e, E, f, g, G
    virtual uint32_t unsignedInt(int n) = 0;  // o, u, x, X (32 bits)
    virtual std::string_view text(int n) = 0; // s, q
protected:
    ~FormatArgs() = default;
};

// A conversion is "%", any of the flags "-+ #0", at most two width digits,
// optionally "." and at most two precision digits, then one of the letters
// d i c o u x X e E f g G s q; at most 18 characters. "%%" is "%". Appends
// the result to out; returns 0 or ERR_WRONGUSAGE for a conversion outside
// that grammar.
int32_t formatString(std::string_view format, FormatArgs& args, std::string& out);

}  // namespace core

// Conversions between numbers and text for the string library: the player's
// number syntax, fixed-digit and binary forms, and parsing in other bases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The player's number syntax at the start of text: an optional "-", then "$"
// or "0x"/"0X" with hexadecimal digits, "%" with binary digits, or a decimal
// number that may begin with "." (no exponent). `used` receives the bytes
// taken. Returns 0, ERR_SYNTAXERROR (a prefix without digits) or
// ERR_VALUEEXPECTED (no number at all).
int32_t parseNumberPrefix(std::string_view text, double& value, size_t& used);

// "%.14g" of x with the fraction cut: decimals 0 drops the point and the
// fraction, > 0 keeps at most that many digits, < 0 keeps the point alone. An
// exponent stays in place.
std::string numberToDecimals(double x, int32_t decimals);

// "$" and the upper-case hexadecimal digits of the 32-bit value.
std::string hexText(uint32_t value);
// The lowest `bits` bits of value, most significant first.
std::string binaryText(uint32_t value, int bits);
// n in decimal with leading zeros up to `digits` characters (n >= 0).
std::string paddedNumber(int64_t n, size_t digits);

// The unsigned integer in base 2..36 at the start of s (after blanks, with an
// optional sign and, for base 16, "0x"), 32 bits, saturating; false when
// anything but white space follows it.
bool parseUnsignedInBase(std::string_view s, int base, double& value);

}  // namespace core

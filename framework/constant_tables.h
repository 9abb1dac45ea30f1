// The built-in script constants ("#CENTER", "#ERR_MEM", ...) as data. The
// player registers them at start-up; the applet compiler resolves "#NAME"
// from the same tables, so both always agree.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace fw {

// One constant: a number, or a text when `text` is not null.
struct ConstantRow {
    const char* name;  // upper case
    double number;
    const char* text;
};

struct ConstantLibrary {
    const char* library;  // name of the library that registers the rows
    const ConstantRow* rows;
    std::size_t count;
};

// Libraries with constants, in registration order. The error-code constants
// (registered by the system library) come from the error table instead.
std::span<const ConstantLibrary> builtinConstantLibraries();

struct ConstantValue {
    bool isText;
    double number;
    std::string_view text;
};

// Case-insensitive lookup of a built-in constant name without the leading "#",
// error-code constants included.
std::optional<ConstantValue> findBuiltinConstant(std::string_view name);

}  // namespace fw

// Built-in constant tables and their lookup by name.
#include "framework/constant_tables.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>

#include "base/error_table.h"

namespace fw {
namespace {

#include "framework/constant_tables_data.inc"

// Resolves constant names through a hash index that is built once, on the first lookup. buildIndex
// copies in the library rows and then the error table, with names exactly as spelt there;
// findBuiltinConstant converts only the requested name to upper case, so a table name containing
// lower-case letters could not be found.
std::string upperAscii(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

using ConstantIndex = std::unordered_map<std::string, ConstantValue>;

ConstantIndex buildIndex() {
    ConstantIndex index;
    for (const ConstantLibrary& lib : kConstantLibraries)
        for (std::size_t i = 0; i < lib.count; ++i) {
            const ConstantRow& row = lib.rows[i];
            // emplace keeps the first entry of a name, so earlier libraries win over later ones
            // and all of them win over the error codes added below.
            index.emplace(row.name, row.text ? ConstantValue{true, 0, row.text}
                                             : ConstantValue{false, row.number, {}});
        }
    for (const base::ErrorInfo* e = base::errorTableBegin(); e != base::errorTableEnd(); ++e)
        index.emplace(e->name, ConstantValue{false, static_cast<double>(e->code), {}});
    return index;
}

}  // namespace

std::span<const ConstantLibrary> builtinConstantLibraries() { return kConstantLibraries; }

std::optional<ConstantValue> findBuiltinConstant(std::string_view name) {
    static const ConstantIndex index = buildIndex();
    auto it = index.find(upperAscii(name));
    if (it == index.end()) return std::nullopt;
    return it->second;
}

}  // namespace fw

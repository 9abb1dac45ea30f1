// Library registration, constants and runtime options.
#include "framework/registry.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "base/error_codes.h"
#include "framework/error_report.h"

namespace fw {
namespace {

// Keeps the process-wide library list and runtime options, and fills VM tables with commands and
// constants. Names are folded by normalizeName both when stored and when looked up, which makes
// them case-insensitive. Registering commands in the VM and adding their table to the library list
// are separate steps; the second one feeds the command export and the documented names. Options
// the framework owns are answered from fields here, and other numbers are offered to the added
// handlers.
struct LibraryEntry {
    std::span<const CommandRow> commands;
    std::string name;
};

std::vector<LibraryEntry>& libraryList() {
    static std::vector<LibraryEntry> list;
    return list;
}

struct RuntimeOptions {
    intptr_t eventTimeout = 1500;
    intptr_t quiet = 0;
    intptr_t preloading = 0;
    intptr_t callbackNesting = 0;
    intptr_t exitOnError = 1;
    intptr_t reportPosition = 0;
    std::vector<RuntimeOptionSetter> setters;
    std::vector<RuntimeOptionGetter> getters;
};

RuntimeOptions& options() {
    static RuntimeOptions o;
    return o;
}

// Maps an option to its field. Null marks an option the framework does not own, which sends set
// and get on to the handlers.
intptr_t* frameworkOption(int32_t option) {
    RuntimeOptions& o = options();
    switch (option) {
    case RTO_EVENTTIMEOUT: return &o.eventTimeout;
    case RTO_QUIET: return &o.quiet;
    case RTO_PRELOADING: return &o.preloading;
    case RTO_CALLBACKNESTING: return &o.callbackNesting;
    case RTO_EXITONERROR: return &o.exitOnError;
    case RTO_REPORTPOSITION: return &o.reportPosition;
    default: return nullptr;
    }
}

// The cast matters: a plain char above 0x7F may be negative, and std::isalpha is undefined for
// such values.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '!';
}

constexpr size_t kMaxConstantName = 64;

}  // namespace

std::string normalizeName(std::string_view name) {
    std::string out(name);
    for (char& ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        // For example 0x41 becomes 0x61 and 0xC4 becomes 0xE4, while 0xD7 stays, being the
        // multiplication sign in Latin-1. The result does not depend on the locale.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDD && c != 0xD7)) ch = static_cast<char>(c + 0x20);
    }
    return out;
}

void registerCommands(VmState* L, const char* tableName, std::span<const CommandRow> commands) {
    int top = vm::vmGetTop(L);
    int target = top;
    if (tableName) {
        std::string key = normalizeName(tableName);
        vm::vmPushBytes(L, key.data(), key.size());
        vm::vmRawGet(L, vm::GLOBALS_INDEX);
        // A missing global, or one of another type, is replaced by a new table. Either way one
        // table ends up at top + 1 and becomes the target.
        if (vm::vmType(L, -1) != vm::VT_TABLE) {
            vm::vmSetTop(L, top);
            vm::vmNewTable(L);
            vm::vmPushBytes(L, key.data(), key.size());
            vm::vmPushValue(L, -2);
            vm::vmRawSet(L, vm::GLOBALS_INDEX);
        }
        target = vm::vmGetTop(L);
    }
    for (const CommandRow& row : commands) {
        std::string key = normalizeName(row.name);
        vm::vmPushBytes(L, key.data(), key.size());
        vm::vmPushNativeClosure(L, row.handler, 0);
        vm::vmRawSet(L, target);
    }
    vm::vmSetTop(L, top);
}

int32_t addLibraryEntry(std::span<const CommandRow> commands, std::string_view name) {
    // The span is stored without copying the rows, so the command table must outlive the list.
    // Names longer than 63 bytes are cut.
    libraryList().push_back({commands, std::string(name.substr(0, 63))});
    return ERR_NONE;
}

void clearLibraryEntries() { libraryList().clear(); }

std::string documentedCommandName(std::string_view name) {
    std::string wanted = normalizeName(name);
    for (const LibraryEntry& entry : libraryList())
        for (const CommandRow& row : entry.commands)
            if (normalizeName(row.name) == wanted) return row.name;
    return std::string(name);
}

void registerConstant(VmState* L, std::string_view name, bool user, double number, const char* text) {
    vm::vmPushRegistryTable(L, user ? "userconstants" : "constants");
    std::string key = normalizeName(name);
    vm::vmPushBytes(L, key.data(), key.size());
    // A non-null text makes this a string constant, and number is then ignored.
    if (text) vm::vmPushString(L, text);
    else vm::vmPushNumber(L, number);
    vm::vmRawSet(L, -3);
    vm::vmSetTop(L, vm::vmGetTop(L) - 1);
}

int32_t registerConstants(VmState* L, std::span<const ConstantRow> rows, bool user) {
    vm::vmPushRegistryTable(L, user ? "userconstants" : "constants");
    int table = vm::vmGetTop(L);
    for (const ConstantRow& row : rows) {
        std::string key = normalizeName(row.name);
        vm::vmPushBytes(L, key.data(), key.size());
        if (row.text) vm::vmPushString(L, row.text);
        else vm::vmPushNumber(L, row.number);
        vm::vmRawSet(L, table);
    }
    vm::vmSetTop(L, table - 1);
    return ERR_NONE;
}

bool lookupConstant(VmState* L, std::string_view name, ConstantLookup& out) {
    std::string key = normalizeName(name);
    int top = vm::vmGetTop(L);
    // "constants" is searched first, so a user constant cannot hide an entry of the same name
    // there.
    for (const char* table : {"constants", "userconstants"}) {
        vm::vmPushRegistryTable(L, table);
        vm::vmPushBytes(L, key.data(), key.size());
        vm::vmRawGet(L, -2);
        int type = vm::vmType(L, -1);
        if (type != vm::VT_NIL) {
            // The reset drops text left from an earlier lookup. A stored value that is neither
            // number nor string still counts as found, with number 0.
            out = ConstantLookup{};
            if (type == vm::VT_NUMBER) out.number = vm::vmToNumber(L, -1);
            else if (type == vm::VT_STRING) {
                out.isText = true;
                out.text.assign(vm::vmToString(L, -1), static_cast<size_t>(vm::vmStringLength(L, -1)));
            }
            vm::vmSetTop(L, top);
            return true;
        }
        vm::vmSetTop(L, top);
    }
    return false;
}

int32_t parseConstantReference(VmState* L, std::string_view text, size_t& length, ConstantLookup& out) {
    if (text.empty() || text[0] != '#') return ERR_WRONGUSAGE;
    if (text.size() < 2 || !isNameStart(text[1])) return ERR_SYNTAXERROR;
    // The scan starts past the '#' and takes at most 64 name characters, so a longer name is
    // looked up by its first 64.
    size_t end = 1;
    while (end < text.size() && end - 1 < kMaxConstantName && isNameChar(text[end])) ++end;
    std::string_view name = text.substr(1, end - 1);
    if (!lookupConstant(L, name, out)) return ERR_FINDCST;
    length = name.size() + 2;
    return ERR_NONE;
}

void addRuntimeOptionSetter(RuntimeOptionSetter setter) { options().setters.push_back(setter); }
void addRuntimeOptionGetter(RuntimeOptionGetter getter) { options().getters.push_back(getter); }

void clearRuntimeOptionHandlers() {
    options().setters.clear();
    options().getters.clear();
}

bool setRuntimeOption(VmState* L, int32_t option, intptr_t value) {
    if (intptr_t* field = frameworkOption(option)) {
        // This option is a counter: a nonzero value adds a level, zero removes one, and it stops
        // at 0. Two enables therefore need two disables.
        if (option == RTO_CALLBACKNESTING) {
            if (value) ++*field;
            else if (*field > 0) --*field;
        } else {
            *field = value;
        }
        return true;
    }
    // Handlers are asked in the order they were added, and the first to accept ends the search.
    for (RuntimeOptionSetter setter : options().setters)
        if (setter(L, option, value)) return true;
    return false;
}

bool getRuntimeOption(VmState* L, int32_t option, intptr_t& value) {
    if (intptr_t* field = frameworkOption(option)) {
        value = *field;
        return true;
    }
    for (RuntimeOptionGetter getter : options().getters)
        if (getter(L, option, &value)) return true;
    return false;
}

intptr_t runtimeOption(int32_t option) {
    intptr_t* field = frameworkOption(option);
    return field ? *field : 0;
}

int32_t exportCommands(const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        setErrorText(path);
        return ERR_WRITEFILE;
    }
    bool ok = true;
    for (const LibraryEntry& entry : libraryList()) {
        // Each library writes "::name", its row count and then one command name per line. After a
        // failed write ok suppresses the later ones, but the loop still runs on to the close.
        ok = ok && fprintf(f, "::%s\n%zu\n", entry.name.c_str(), entry.commands.size()) > 0;
        for (const CommandRow& row : entry.commands) ok = ok && fprintf(f, "%s\n", row.name) > 0;
    }
    ok = ok && fprintf(f, "::end\n") > 0;
    // fclose stands first so that it runs even after a failure; it can also report buffered data
    // that could not be written.
    ok = (fclose(f) == 0) && ok;
    return ok ? ERR_NONE : ERR_WRITE;
}

int32_t exportConstants(VmState* L, const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        setErrorText(path);
        return ERR_WRITEFILE;
    }
    bool ok = true;
    vm::vmPushRegistryTable(L, "constants");
    int table = vm::vmGetTop(L);
    vm::vmPushNil(L);
    // The previous key must be on top for the next step, so each round drops just the value. Keys
    // that are not strings are skipped.
    while (vm::vmNext(L, table)) {
        if (vm::vmType(L, -2) == vm::VT_STRING) ok = ok && fprintf(f, "%s\n", vm::vmToString(L, -2)) > 0;
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    }
    vm::vmSetTop(L, table - 1);
    ok = (fclose(f) == 0) && ok;
    return ok ? ERR_NONE : ERR_WRITE;
}

}  // namespace fw

// System commands that describe the player, its run and the machine.
#include <cstdio>
#include <string>
#include <string_view>

#include "framework/args.h"
#include "framework/debug_device.h"
#include "base/error_codes.h"
#include "framework/error_report.h"
#include "libs/core/system/system_handlers.h"
#include "libs/core/system/system_info.h"
#include "platform/backend.h"
#include "platform/os/system_info.h"

namespace core {
namespace {

// cmdGetProgramInfo reports only the applet and program values; the script value exists for the
// numbering.
enum ProgramType : int32_t { PRGTYPE_SCRIPT = 0, PRGTYPE_APPLET = 1, PRGTYPE_PROGRAM = 2 };
enum MemoryKind : int32_t { CHIPMEMORY = 0, FASTMEMORY = 1 };
// The two unknown values lie just past the last table entries: 17 is the highest language and 37
// the highest country, so a new row must not reuse 18 or 38.
constexpr int32_t LANGUAGE_ENGLISH = 0, LANGUAGE_UNKNOWN = 18, COUNTRY_UNKNOWN = 38;
constexpr size_t kMaxPromptLine = 16384;

// One row of a code table. Several codes may share a value, as "no", "nb" and "nn" all give 10, so
// the mapping cannot be reversed.
struct CodeRow {
    const char* code;
    int32_t value;
};

// The LANGUAGE_ constants by ISO 639-1 code.
const CodeRow kLanguages[] = {
    {"en", 0}, {"de", 1}, {"nl", 2},  {"it", 3},  {"fr", 4},  {"es", 5},  {"pt", 6},  {"sv", 7},  {"da", 8},
    {"fi", 9}, {"no", 10}, {"nb", 10}, {"nn", 10}, {"pl", 11}, {"hu", 12}, {"el", 13}, {"cs", 14}, {"tr", 15},
    {"hr", 16}, {"ru", 17},
};

// The COUNTRY_ constants by ISO 3166 code.
const CodeRow kCountries[] = {
    {"GB", 0},  {"US", 1},  {"AU", 2},  {"BE", 3},  {"BG", 4},  {"BR", 5},  {"CA", 6},  {"CZ", 7},
    {"DK", 8},  {"DE", 9},  {"ES", 10}, {"FR", 11}, {"GR", 12}, {"IT", 13}, {"LI", 14}, {"LT", 15},
    {"LU", 16}, {"HU", 17}, {"MT", 18}, {"MC", 19}, {"NL", 20}, {"NO", 21}, {"PL", 22}, {"PT", 23},
    {"RO", 24}, {"RU", 25}, {"SM", 26}, {"SK", 27}, {"SI", 28}, {"CH", 29}, {"FI", 30}, {"SE", 31},
    {"TR", 32}, {"IE", 33}, {"AT", 34}, {"IS", 35}, {"AD", 36}, {"UA", 37},
};

// Linear search with an exact, case-sensitive comparison: "de" matches a language row, "DE" only a
// country row. N is deduced from the array, so added rows are searched without further changes.
template <size_t N>
int32_t lookupCode(const CodeRow (&rows)[N], const std::string& code, int32_t unknown) {
    for (const CodeRow& row : rows)
        if (code == row.code) return row.value;
    // An empty code matches no row and ends here too.
    return unknown;
}

void pushText(VmState* L, std::string_view text) { vm::vmPushBytes(L, text.data(), text.size()); }

// Stores the value on top of the stack under key in the table just below it and pops the value, so
// the table is on top again afterwards.
void setTableField(VmState* L, const char* key) {
    // table below the value
    vm::vmPushString(L, key);
    // The stack is table, value, key at this point. The swap gives table, key, value, the order
    // vmSetTable expects, with the table now at -3.
    vm::vmInsert(L, -2);
    vm::vmSetTable(L, -3);
}

}  // namespace

int cmdGetVersion(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    vm::vmNewTable(L);
    fw::setStringField(L, "application", "LumivistaPlayer");
    fw::setStringField(L, "version", "5.3");
    fw::setStringField(L, "version_date", "05.07.13");
    fw::setStringField(L, "kernel", "5.3");
    fw::setStringField(L, "kernel_date", "05.07.13");
    fw::setIntField(L, "beta", 0);
    fw::setStringField(L, "platform", "AROS");
    fw::setStringField(L, "cpu", "i386");
    // Built on top of the result table and then moved into it by setTableField, which leaves the
    // outer table as the single result.
    vm::vmNewTable(L);  // no plugin loader yet: no plugins
    setTableField(L, "plugins");
    return 1;
}

// Gives three results: a table of options with keys from 0, their count, and 1 or 0 for a start
// from a shell. Options "a" with value "5" and "b" without one give entry 0 as {arg="a",
// param="5"}, entry 1 as {arg="b", param=""}, and the count 2.
int cmdGetCommandLine(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    // One snapshot serves all three results, so the count and the table agree.
    LaunchInfo info = launchInfo();
    vm::vmNewTable(L);
    int n = 0;
    for (const LaunchInfo::Argument& argument : info.arguments) {
        vm::vmNewTable(L);
        fw::setStringField(L, "arg", argument.name);
        fw::setStringField(L, "param", argument.value);
        // The entry is on top and the outer table at -2. Storing pops the entry, so the outer
        // table is on top for the next round.
        vm::vmRawSetIndex(L, -2, n++);
    }
    vm::vmPushNumber(L, n);
    vm::vmPushNumber(L, info.fromShell ? 1 : 0);
    return 3;
}

int cmdGetProgramInfo(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    LaunchInfo info = launchInfo();
    // A linked applet has no file of its own, so the applet path is left out and the player's path
    // becomes the second result instead of the third.
    if (info.linked) {
        vm::vmPushNumber(L, PRGTYPE_PROGRAM);
        pushText(L, info.programPath);
        return 2;
    }
    vm::vmPushNumber(L, PRGTYPE_APPLET);
    pushText(L, info.appletPath);
    pushText(L, info.programPath);
    return 3;
}

int cmdGetSystemInfo(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    vm::vmNewTable(L);
    return 1;
}

int cmdGetPlugins(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    vm::vmNewTable(L);
    return 1;
}

int cmdGetMemoryInfo(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // A kind other than FASTMEMORY, including a number outside the enum, yields 0 rather than an
    // error.
    int32_t kind = fw::checkInteger(L, 1);
    // Linux has no chip memory; all memory counts as fast memory.
    double bytes = kind == FASTMEMORY ? static_cast<double>(platform::availableMemoryBytes()) : 0;
    vm::vmPushNumber(L, bytes);
    return 1;
}

int cmdGetSystemLanguage(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    std::string code = platform::userLanguageCode();
    // An empty code counts as English, whereas a code that is set but not in the table, such as
    // "ja", gives LANGUAGE_UNKNOWN.
    vm::vmPushNumber(L, code.empty() ? LANGUAGE_ENGLISH : lookupCode(kLanguages, code, LANGUAGE_UNKNOWN));
    return 1;
}

int cmdGetSystemCountry(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    vm::vmPushNumber(L, lookupCode(kCountries, platform::userCountryCode(), COUNTRY_UNKNOWN));
    return 1;
}

int cmdGetFileArgument(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    // The temporary LaunchInfo lives until the end of this statement, so the view pushText takes
    // of its string is still valid while the bytes are pushed. Keeping that view in a variable for
    // a later statement would leave it dangling.
    pushText(L, launchInfo().fileArgument);
    return 1;
}

// Writes the prompt, then blocks on standard input for one line. The line end is stripped, so
// "abc\r\n" gives "abc"; end of input before any character gives "".
int cmdDebugPrompt(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string_view prompt = fw::checkStringView(L, 1);
    if (!prompt.empty()) fw::writeDebugText(prompt);
    std::string line;
    // An int, because EOF must stay distinct from each of the byte values.
    int c = 0;
    // The size is tested before reading, so no character is lost at the limit: the rest of a
    // longer line stays in the input for the next call.
    while (line.size() < kMaxPromptLine && (c = fgetc(stdin)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    pushText(L, line);
    return 1;
}

int cmdOpenURL(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string url(fw::checkStringView(L, 1));
    // Without a desktop session there is no browser to hand the address to.
    std::string opener = platform::hasDesktop() ? platform::findProgram(platform::kUrlOpener) : std::string();
    // An empty opener covers both a missing desktop and a program that was not found. These cases
    // and a failed start report the same error, with the opener's name as its text.
    if (opener.empty() || !platform::startDetached(opener, {url})) {
        fw::setErrorText(platform::kUrlOpener);
        return ERR_OPENLIB;
    }
    return 0;
}

// Linux desktops have no icons of this kind: a file has no icon properties,
// and changing them or the player's own icon has nothing to act on.
int cmdGetIconProperties(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    fw::checkStringView(L, 1);
    vm::vmNewTable(L);
    return 1;
}

// The arguments are still checked, so a wrong call fails here as it would if there were icons to
// change.
int cmdSetIconProperties(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::checkStringView(L, 1);
    fw::checkTable(L, 2);
    return 0;
}

int cmdSetWBIcon(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    return 0;
}

}  // namespace core

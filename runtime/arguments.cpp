// Command-line tokenizer and option handling.
#include "runtime/arguments.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

#include "base/error_codes.h"
#include "base/memory_budget.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace rt {
namespace {

// Turns the command line into launch settings in two passes. buildCommandText joins argv into one
// quoted text; parseCommandText has tokenize sort that text into known options, script arguments
// and a script name, then chooses the applet path and calls applyOptions. Since the options sit in
// a map in between, their order on the command line does not matter, except that the last of a
// repeated option wins. applyOptions works in its own fixed order, and where two options set the
// same field the later step prevails. An error stops the work at once, and fields written before
// it keep their new values.
constexpr size_t kMaxCommandText = 4096;

// The values serve only as map keys that are looked up one by one, so the order of the names has
// no effect on parsing.
enum class Opt {
    Window, Borderless, Sizeable, Fixed, NoHide, FullScreen, FakeFullScreen, OwnScreen, ScrWidth, ScrHeight,
    Depth, HidePointer, NoModeSwitch, PubScreen, Backfill, StartColor, EndColor, BrushFile, Brush, ScalePicture,
    PicXPos, PicYPos, PicTrans, HideTitleBar, Compile, ExeType, Compress, Overwrite, LockSettings, LinkFiles,
    LinkFonts, Icon16, Icon24, Icon32, Icon48, Icon128, Icon256, Icon512, AutoScale, LayerScale, ScaleWidth,
    ScaleHeight, SmoothScale, KeepProportions, FitScale, ExportCommands, ExportConstants, ExportPlugins, Quiet,
    NoSound, SkipPlugins, MasterVolume, UseWpa, WpaMode, CxKey, DebugDevice, SoftTimer, Private3, ScriptAlias, Backend,
    MemoryBudget,
};

struct OptionRow {
    const char* name;
    Opt option;
    // Tells the tokenizer whether the next token belongs to this option. A wrong entry would make
    // a value look like the script name, or swallow the script name as a value.
    bool takesValue;
};

// Two names may share one Opt, as PRIVATE1 and EXPORTCOMMANDS do. They then fill the same map
// entry, so the one given last counts.
const OptionRow kOptions[] = {
    {"WINDOW", Opt::Window, false},           {"BORDERLESS", Opt::Borderless, false},
    {"SIZEABLE", Opt::Sizeable, false},       {"FIXED", Opt::Fixed, false},
    {"NOHIDE", Opt::NoHide, false},           {"FULLSCREEN", Opt::FullScreen, false},
    {"FAKEFULLSCREEN", Opt::FakeFullScreen, false}, {"OWNSCREEN", Opt::OwnScreen, false},
    {"SCRWIDTH", Opt::ScrWidth, true},        {"SCRHEIGHT", Opt::ScrHeight, true},
    {"DEPTH", Opt::Depth, true},              {"HIDEPOINTER", Opt::HidePointer, false},
    {"NOMODESWITCH", Opt::NoModeSwitch, false}, {"PUBSCREEN", Opt::PubScreen, true},
    {"BACKFILL", Opt::Backfill, true},         {"STARTCOLOR", Opt::StartColor, true},
    {"ENDCOLOR", Opt::EndColor, true},        {"BRUSHFILE", Opt::BrushFile, true},
    {"BRUSH", Opt::Brush, true},              {"SCALEPICTURE", Opt::ScalePicture, false},
    {"PICXPOS", Opt::PicXPos, true},          {"PICYPOS", Opt::PicYPos, true},
    {"PICTRANS", Opt::PicTrans, true},        {"HIDETITLEBAR", Opt::HideTitleBar, false},
    {"COMPILE", Opt::Compile, true},          {"EXETYPE", Opt::ExeType, true},
    {"COMPRESS", Opt::Compress, false},       {"OVERWRITE", Opt::Overwrite, false},
    {"LOCKSETTINGS", Opt::LockSettings, false}, {"LINKFILES", Opt::LinkFiles, true},
    {"LINKFONTS", Opt::LinkFonts, true},      {"ICON16X16", Opt::Icon16, true},
    {"ICON24X24", Opt::Icon24, true},         {"ICON32X32", Opt::Icon32, true},
    {"ICON48X48", Opt::Icon48, true},         {"ICON128X128", Opt::Icon128, true},
    {"ICON256X256", Opt::Icon256, true},      {"ICON512X512", Opt::Icon512, true},
    {"AUTOSCALE", Opt::AutoScale, false},     {"LAYERSCALE", Opt::LayerScale, false},
    {"SCALEWIDTH", Opt::ScaleWidth, true},    {"SCALEHEIGHT", Opt::ScaleHeight, true},
    {"SMOOTHSCALE", Opt::SmoothScale, false}, {"KEEPPROPORTIONS", Opt::KeepProportions, false},
    {"FITSCALE", Opt::FitScale, false},       {"EXPORTCOMMANDS", Opt::ExportCommands, true},
    {"PRIVATE1", Opt::ExportCommands, true},  {"EXPORTCONSTANTS", Opt::ExportConstants, true},
    {"PRIVATE2", Opt::ExportConstants, true}, {"EXPORTPLUGINS", Opt::ExportPlugins, true},
    {"QUIET", Opt::Quiet, false},             {"NOSOUND", Opt::NoSound, false},
    {"SKIPPLUGINS", Opt::SkipPlugins, true},  {"MASTERVOLUME", Opt::MasterVolume, true},
    {"USEWPA", Opt::UseWpa, false},           {"WPAMODE", Opt::WpaMode, true},
    {"CXKEY", Opt::CxKey, true},              {"DEBUGDEVICE", Opt::DebugDevice, true},
    {"SOFTTIMER", Opt::SoftTimer, false},     {"PRIVATE3", Opt::Private3, true},
    {"SCRIPTALIAS", Opt::ScriptAlias, true},
    // The player's own: which platform backend to run on ("sdl", "null").
    {"BACKEND", Opt::Backend, true},
    // The player's own: the memory budget ("512M", "2G", "unlimited").
    {"MEMORYBUDGET", Opt::MemoryBudget, true},
};

// The size test comes first because std::equal gets no end for `b` and would read past a shorter
// one. The casts are needed because toupper is undefined for negative char values.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Returns a pointer into the static table, so it stays valid for the whole run; nullptr means the
// name belongs to the script and not to the player.
const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : kOptions)
        if (equalsNoCase(row.name, name)) return &row;
    return nullptr;
}

bool isOptionNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The options given on the command line: flag options map to "", valued ones
// to their value. A repeated option keeps its last value.
using GivenOptions = std::map<Opt, std::string>;

// At most one of the two pending pointers is set at a time. A plain value goes to the waiting
// option, else to the waiting script argument, else it becomes the script name; a further one is
// ERR_ARGS. For example, "game.lva" -DEPTH 24 -level 3 gives the script name game.lva, DEPTH "24"
// and a script argument level with value "3".
int32_t tokenize(std::string_view text, GivenOptions& given, LaunchOptions& options, bool& haveScriptName) {
    const OptionRow* pendingOption = nullptr;
    // Points at the newest element of scriptArguments. It is cleared before another element is
    // added, so growth of the container cannot leave it pointing at old storage.
    ScriptArgument* pendingArgument = nullptr;
    size_t i = 0;
    while (true) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        // A dash opens an option name only outside quotes, so in this text a negative value has to
        // be quoted, as in -PICXPOS "-5".
        if (text[i] == '-') {
            if (pendingOption) return ERR_ARGS;  // an option where a value was due
            size_t start = ++i;
            while (i < text.size() && isOptionNameChar(text[i])) ++i;
            std::string_view name = text.substr(start, i - start);
            while (i < text.size() && text[i] != ' ') ++i;  // ignore anything glued to the name
            // A script argument still waiting at this point simply stays without a value; unlike
            // an option's value, it is not required.
            pendingArgument = nullptr;
            if (const OptionRow* row = findOption(name)) {
                if (row->takesValue) pendingOption = row;
                else given[row->option] = "";
            } else {
                // The name is kept as typed, without the dash and without a change of case.
                options.scriptArguments.push_back({std::string(name), false, {}});
                pendingArgument = &options.scriptArguments.back();
            }
            continue;
        }
        std::string value;
        if (text[i] == '"') {
            // There is no escape for a quote inside quotes: the next one ends the value. An empty
            // pair gives an empty value, which still counts as a value.
            size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) return ERR_ARGS;
            value.assign(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            size_t start = i;
            while (i < text.size() && text[i] != ' ') ++i;
            value.assign(text.substr(start, i - start));
        }
        if (pendingOption) {
            given[pendingOption->option] = value;
            pendingOption = nullptr;
        } else if (pendingArgument) {
            pendingArgument->hasValue = true;
            pendingArgument->value = value;
            pendingArgument = nullptr;
        } else if (!haveScriptName) {
            options.scriptName = value;
            haveScriptName = true;
        } else {
            return ERR_ARGS;
        }
    }
    // An option at the very end of the text that still waits for its value is an error.
    return pendingOption ? ERR_ARGS : ERR_NONE;
}

bool fileExists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// Reads a whole option value as an integer number.
int32_t optionInteger(const std::string& value, int64_t& out) {
    double number = 0;
    size_t end = 0;
    if (int32_t err = parseOptionNumber(value, number, end)) return err;
    // The cast drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2.
    out = static_cast<int64_t>(number);
    return ERR_NONE;
}

// SCALEWIDTH/SCALEHEIGHT: a number, or a number and "%" stored negated.
int32_t scaleValue(const std::string& value, int32_t& out) {
    double number = 0;
    size_t end = 0;
    if (int32_t err = parseOptionNumber(value, number, end)) return err;
    out = static_cast<int32_t>(number);
    // For "50%" the number ends at index 2, where the percent sign stands, so -50 is stored; plain
    // "50" stays 50. The sign is what later tells a percentage from a size.
    if (end < value.size() && value[end] == '%') out = -out;
    return ERR_NONE;
}

// Checks the combination of options first and writes to the applet only afterwards, so a refused
// mode leaves the backfill as it was.
int32_t applyBackfill(const GivenOptions& given, AppletRecord& applet) {
    auto has = [&](Opt o) { return given.count(o) != 0; };
    auto it = given.find(Opt::Backfill);
    // Without BACKFILL the color, brush and picture options are ignored, and their values are not
    // even parsed.
    if (it == given.end()) return ERR_NONE;
    const std::string& mode = it->second;
    // Checked before the mode is known, so giving both brush options is an error even for COLOR,
    // which uses neither.
    if (has(Opt::Brush) && has(Opt::BrushFile)) return ERR_BACKFILL;
    int32_t kind;
    if (equalsNoCase(mode, "COLOR")) {
        kind = BF_COLOR;
        if (!has(Opt::StartColor)) return ERR_BACKFILL;
    } else if (equalsNoCase(mode, "GRADIENT") || equalsNoCase(mode, "RAINBOW")) {
        kind = BF_GRADIENT;
        if (!has(Opt::StartColor) || !has(Opt::EndColor)) return ERR_BACKFILL;
    } else if (equalsNoCase(mode, "TEXTURE") || equalsNoCase(mode, "PICTURE")) {
        kind = equalsNoCase(mode, "TEXTURE") ? BF_TEXTURE : BF_PICTURE;
        if (!has(Opt::Brush) && !has(Opt::BrushFile)) return ERR_BACKFILL;
    } else {
        return ERR_BACKFILL;
    }
    Backfill& fill = applet.backfill;
    fill.kind = kind;
    // Ties each option to the field it fills, so that one loop can parse them all. Fields whose
    // option was not given keep their earlier value.
    struct NumberField {
        Opt option;
        int64_t* field;
    } numbers[] = {{Opt::Brush, &fill.brushId},   {Opt::StartColor, &fill.startColor},
                   {Opt::EndColor, &fill.endColor}, {Opt::PicXPos, &fill.x},
                   {Opt::PicYPos, &fill.y},       {Opt::PicTrans, &fill.transparentColor}};
    for (const NumberField& n : numbers)
        if (auto v = given.find(n.option); v != given.end())
            if (int32_t err = optionInteger(v->second, *n.field)) return err;
    if (auto v = given.find(Opt::BrushFile); v != given.end()) fill.pictureFile = v->second;
    fill.scalePicture = has(Opt::ScalePicture);
    return ERR_NONE;
}

// Applies the options in their fixed order.
int32_t applyOptions(const GivenOptions& given, LaunchOptions& options, AppletRecord& applet) {
    auto has = [&](Opt o) { return given.count(o) != 0; };
    // at() throws for a missing key, so callers test has() first.
    auto value = [&](Opt o) -> const std::string& { return given.at(o); };
    // Only ever sets bits; flags that are already in displayFlags stay there when the option is
    // absent.
    auto flag = [&](Opt o, uint32_t bit) {
        if (has(o)) applet.displayFlags |= bit;
    };
    // Leaves the field alone when the option is absent, so its default survives, and also when the
    // number does not parse.
    auto integer = [&](Opt o, int32_t& field) -> int32_t {
        if (!has(o)) return ERR_NONE;
        int64_t v = 0;
        if (int32_t err = optionInteger(value(o), v)) return err;
        field = static_cast<int32_t>(v);
        return ERR_NONE;
    };
    int32_t err = ERR_NONE;

    if ((err = integer(Opt::WpaMode, options.wpaMode))) return err;
    if (has(Opt::CxKey)) options.cxKey = value(Opt::CxKey);
    if (has(Opt::Compile)) {
        options.compileRequested = true;
        const std::string& out = value(Opt::Compile);
        // A name with a colon is kept as typed; others are made absolute so that a later change of
        // directory does not move the output.
        options.compileOutput = out.find(':') == std::string::npos ? platform::absolutePath(out) : out;
    }
    // displayMode is written in several places, and the last write wins: WINDOW, OWNSCREEN,
    // PUBSCREEN (which means a window), FAKEFULLSCREEN, FULLSCREEN. So -WINDOW together with
    // -FULLSCREEN ends as DM_FULLSCREEN.
    if (has(Opt::Window)) applet.displayMode = DM_WINDOW;
    if (has(Opt::HideTitleBar)) applet.hideTitleBar = 1;
    flag(Opt::Borderless, DF_BORDERLESS);
    flag(Opt::Sizeable, DF_SIZEABLE);
    flag(Opt::Fixed, DF_FIXED);
    flag(Opt::NoHide, DF_NOHIDE);
    flag(Opt::HidePointer, DF_HIDEPOINTER);
    flag(Opt::NoModeSwitch, DF_NOMODESWITCH);
    flag(Opt::KeepProportions, DF_KEEPPROPORTIONS);
    flag(Opt::FitScale, DF_FITSCALE);
    // The two ways of scaling exclude each other; this is tested before either bit is set.
    if (has(Opt::AutoScale) && has(Opt::LayerScale)) return ERR_ARGS;
    flag(Opt::AutoScale, DF_AUTOSCALE);
    flag(Opt::LayerScale, DF_LAYERSCALE);
    options.overwrite = has(Opt::Overwrite);
    options.lockSettings = has(Opt::LockSettings);
    // SMOOTHSCALE, SCALEWIDTH and SCALEHEIGHT mean something only with a scaling mode. Without one
    // they are passed over silently.
    if (has(Opt::AutoScale) || has(Opt::LayerScale)) {
        flag(Opt::SmoothScale, DF_SMOOTHSCALE);
        if (has(Opt::ScaleWidth) && (err = scaleValue(value(Opt::ScaleWidth), applet.scaleWidth))) return err;
        if (has(Opt::ScaleHeight) && (err = scaleValue(value(Opt::ScaleHeight), applet.scaleHeight))) return err;
    }
    if (has(Opt::OwnScreen)) applet.displayMode = DM_OWNSCREEN;
    if ((err = integer(Opt::Depth, applet.screenDepth))) return err;
    if ((err = integer(Opt::ScrWidth, applet.screenWidth))) return err;
    if ((err = integer(Opt::ScrHeight, applet.screenHeight))) return err;
    if ((err = applyBackfill(given, applet))) return err;
    options.quiet = has(Opt::Quiet);
    if (has(Opt::PubScreen)) {
        // The screen is looked up before its name is stored, so a missing one fails here rather
        // than when the display opens.
        if (!platform::publicScreenExists(value(Opt::PubScreen))) return ERR_PUBSCREEN;
        options.pubScreen = value(Opt::PubScreen);
        applet.displayMode = DM_WINDOW;
    }
    if ((err = integer(Opt::MasterVolume, options.masterVolume))) return err;
    options.noSound = has(Opt::NoSound);
    // Takes effect during parsing, unlike options that are merely stored; a name that the platform
    // does not accept is ERR_ARGS.
    if (has(Opt::Backend) && !platform::selectBackend(value(Opt::Backend))) return ERR_ARGS;
    if (has(Opt::MemoryBudget) && !base::parseMemoryBudget(value(Opt::MemoryBudget).c_str(), options.memoryBudget))
        return ERR_ARGS;
    if (has(Opt::ExeType) && (err = parseExeTypes(value(Opt::ExeType), options.exeTypes))) return err;
    if (has(Opt::ExportCommands)) options.exportCommands = value(Opt::ExportCommands);
    if (has(Opt::ExportConstants)) options.exportConstants = value(Opt::ExportConstants);
    if (has(Opt::ExportPlugins)) options.exportPlugins = value(Opt::ExportPlugins);
    if (has(Opt::SkipPlugins)) {
        const std::string& list = value(Opt::SkipPlugins);
        size_t start = 0;
        // Splits at each bar and drops empty names, so "a||b" gives a and b. The comparison is <=
        // because `start` equals the size after a trailing bar, where substr still returns an
        // empty string.
        while (start <= list.size()) {
            size_t bar = list.find('|', start);
            std::string name = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (!name.empty()) options.skipPlugins.push_back(name);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    if (has(Opt::Private3)) options.private3 = value(Opt::Private3);
    if (has(Opt::ScriptAlias)) options.scriptAlias = value(Opt::ScriptAlias);
    // Depends on the COMPILE step above having run, since the link lists are used only when
    // compiling.
    if (options.compileRequested) {
        if (has(Opt::LinkFiles)) options.linkFiles = value(Opt::LinkFiles);
        if (has(Opt::LinkFonts)) options.linkFonts = value(Opt::LinkFonts);
    }
    if (has(Opt::DebugDevice)) options.debugDevice = value(Opt::DebugDevice);
    options.softTimer = has(Opt::SoftTimer);
    options.compress = has(Opt::Compress);
    // Paths are added from the smallest icon to the largest, whatever order they were typed in.
    for (Opt icon : {Opt::Icon16, Opt::Icon24, Opt::Icon32, Opt::Icon48, Opt::Icon128, Opt::Icon256, Opt::Icon512}) {
        if (!has(icon)) continue;
        const std::string& path = value(icon);
        // Only a path that exists now is made absolute; any other text is passed on unchanged.
        options.iconPaths.push_back(fileExists(path) ? platform::absolutePath(path) : path);
    }
    // Each has() counts as 0 or 1, so a sum above 1 means that conflicting screen modes were
    // given. WINDOW is not part of the count.
    int modes = has(Opt::OwnScreen) + has(Opt::FakeFullScreen) + has(Opt::FullScreen);
    if (modes > 1) return ERR_ARGS;
    if (has(Opt::FakeFullScreen)) applet.displayMode = DM_FAKEFULLSCREEN;
    if (has(Opt::FullScreen)) applet.displayMode = DM_FULLSCREEN;
    return ERR_NONE;
}

// Returns -1 for a character that is not a hex digit, which is how digitsIn finds the end of the
// number.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Skips the program name and quotes each argument that has no leading dash, so that spaces in it
// survive tokenizing. The arguments my game.lva, -depth and 24 become "my game.lva" -depth "24".
std::string buildCommandText(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (!text.empty()) text += ' ';
        if (argv[i][0] == '-') text += argv[i];
        else text += std::string("\"") + argv[i] + "\"";
    }
    // If the cut leaves a quote open, tokenize finds no closing one and returns ERR_ARGS.
    if (text.size() > kMaxCommandText) text.resize(kMaxCommandText);
    return text;
}

// Accepts an optional minus and then $ or 0x for hex, % for binary, or a decimal number without
// exponent. `end` is the index of the first character not used, so callers can look at a suffix:
// "-$10" gives -16 and end 4. On an error neither output is written.
int32_t parseOptionNumber(std::string_view text, double& value, size_t& end) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    double result = 0;
    // Accumulates in a double, so long numbers lose precision instead of wrapping: "$1F" goes from
    // 1 to 1 * 16 + 15 = 31. Returns false when there was no digit at all.
    auto digitsIn = [&](int base) {
        size_t start = i;
        while (i < text.size()) {
            int d = base == 16 ? hexDigit(text[i]) : (text[i] == '0' || text[i] == '1') ? text[i] - '0' : -1;
            if (d < 0) break;
            result = result * base + d;
            ++i;
        }
        return i > start;
    };
    if (i < text.size() && text[i] == '$') {
        ++i;
        if (!digitsIn(16)) return ERR_SYNTAXERROR;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        if (!digitsIn(16)) return ERR_SYNTAXERROR;
    } else if (i < text.size() && text[i] == '%') {
        ++i;
        if (!digitsIn(2)) return ERR_SYNTAXERROR;
    } else {
        size_t start = i;
        // A number may start with a point if a digit follows, so ".5" is accepted and "." is not.
        bool leadingPoint = i < text.size() && text[i] == '.';
        if (leadingPoint && !(i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))))
            return ERR_VALUEEXPECTED;
        if (!leadingPoint && !(i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))))
            return ERR_VALUEEXPECTED;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        // The point is used up only when a digit follows it: "5." gives 5 with end at the point.
        if (i < text.size() && text[i] == '.' && i + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        }
        result = std::stod(std::string(text.substr(start, i - start)));
    }
    value = negative ? -result : result;
    end = i;
    return ERR_NONE;
}

// Reads names joined by "+" and combines their bits, so "WIN32+LINUX" sets both. Every piece has
// to match a whole name, and `bits` is written only when the entire text was accepted.
int32_t parseExeTypes(std::string_view text, uint32_t& bits) {
    static const std::pair<const char*, uint32_t> kTypes[] = {
        {"CLASSIC", EXE_CLASSIC},   {"CLASSIC881", EXE_CLASSIC881}, {"MORPHOS", EXE_MORPHOS},
        {"WARPOS", EXE_WARPOS},     {"AMIGAOS4", EXE_AMIGAOS4},     {"AROS", EXE_AROS},
        {"APPLET", EXE_APPLET},     {"WIN32", EXE_WIN32},           {"WIN32CONSOLE", EXE_WIN32CONSOLE},
        {"LINUX", EXE_LINUX},       {"LINUXPPC", EXE_LINUXPPC},     {"MACOS", EXE_MACOS},
        {"MACOS86", EXE_MACOS86},   {"ANDROID", EXE_ANDROID},       {"IOS", EXE_IOS},
    };
    uint32_t result = 0;
    size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        for (const auto& [name, bit] : kTypes) {
            size_t len = std::char_traits<char>::length(name);
            if (i + len > text.size() || !equalsNoCase(text.substr(i, len), name)) continue;
            if (i + len < text.size() && text[i + len] != '+') continue;  // a longer name, e.g. CLASSIC881
            result |= bit;
            // Steps over the name and, unless the text ends there, over the plus sign after it.
            i += len + (i + len < text.size() ? 1 : 0);
            matched = true;
            break;
        }
        if (!matched) return ERR_EXETYPE;
    }
    // Reached with 0 when the text is empty, since the loop then never runs.
    if (result == 0) return ERR_EXETYPE;
    bits = result;
    return ERR_NONE;
}

// A linked applet runs from the executable itself, so a script name is optional there and, if
// given, does not change appletPath. Without a linked applet a missing name ends in ERR_USERABORT
// before any option is applied.
int32_t parseCommandText(std::string_view text, bool linkedApplet, const std::string& executablePath,
                         LaunchOptions& options, AppletRecord& applet) {
    GivenOptions given;
    bool haveScriptName = false;
    if (int32_t err = tokenize(text, given, options, haveScriptName)) return err;
    if (haveScriptName) {
        options.appletPath = linkedApplet ? executablePath : options.scriptName;
    } else if (linkedApplet) {
        options.appletPath = executablePath;
    } else {
        return ERR_USERABORT;
    }
    if (int32_t err = applyOptions(given, options, applet)) return err;
    // Has to follow applyOptions, which sets `quiet` from the QUIET option and would overwrite it.
    if (linkedApplet) options.quiet = true;
    return ERR_NONE;
}

}  // namespace rt

// Command-line parsing: tokenizer, option values, conflicts and script arguments.
#include "runtime/arguments.h"

#include <gtest/gtest.h>

#include "base/error_codes.h"

namespace rt {
namespace {

// Checks the command-line functions in three layers: joining an argument vector into text, reading
// single values, and parsing a whole text into the two start-up records. The value tests run
// tables of cases and print the failing text. The parser tests go through one helper that hands
// back error code and records together, and they assert a zero error before they look at any
// field.
struct Parsed {
    int32_t error;
    LaunchOptions options;
    AppletRecord applet;
};

// Each call starts from fresh records, so a field that no option touches still shows its default.
// The fixed path stands for the running program and shows up in results only when linked is true.
Parsed parse(std::string_view text, bool linked = false) {
    Parsed p;
    p.error = parseCommandText(text, linked, "/opt/lv/lumivista", p.options, p.applet);
    return p;
}

TEST(CommandText, QuotesPlainArgumentsAndKeepsOptions) {
    // The first entry is the program name and does not appear in the expected text. The value 50%
    // is quoted like a file name, since only arguments taken as options stay bare.
    const char* argv[] = {"lumivista", "my game.lva", "-window", "-scalewidth", "50%"};
    EXPECT_EQ(buildCommandText(5, argv), "\"my game.lva\" -window -scalewidth \"50%\"");
}

TEST(CommandText, IsCutAt4096Bytes) {
    // With its two quotes the argument would need 5002 bytes, so the limit has to cut inside it.
    std::string longArg(5000, 'x');
    const char* argv[] = {"lumivista", longArg.c_str()};
    EXPECT_EQ(buildCommandText(2, argv).size(), 4096u);
}

TEST(OptionNumber, Syntax) {
    struct Case {
        const char* text;
        int32_t error;
        double value;
        size_t end;
    } cases[] = {
        {"42", 0, 42, 2},       {"-7", 0, -7, 2},        {"$FF0000", 0, 0xFF0000, 7}, {"0x1f", 0, 31, 4},
        {"0X1F", 0, 31, 4},     {"%101", 0, 5, 4},       {".5", 0, 0.5, 2},           {"2.25", 0, 2.25, 4},
        {"50%", 0, 50, 2},      {"-$10", 0, -16, 4},     {"0x", ERR_SYNTAXERROR, 0, 0}, {"$", ERR_SYNTAXERROR, 0, 0},
        {".", ERR_VALUEEXPECTED, 0, 0}, {"abc", ERR_VALUEEXPECTED, 0, 0}, {"", ERR_VALUEEXPECTED, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a successful call that leaves value unwritten fails the
        // comparison.
        double value = -1;
        size_t end = 0;
        EXPECT_EQ(parseOptionNumber(c.text, value, end), c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(value, c.value) << c.text;
            // The end position counts sign and prefix, 4 for "-$10", and stops before a trailing
            // percent sign, 2 for "50%", which lets a caller see that sign.
            EXPECT_EQ(end, c.end) << c.text;
        }
    }
}

TEST(ExeType, NamesJoinedByPlus) {
    struct Case {
        const char* text;
        int32_t error;
        uint32_t bits;
    } cases[] = {
        {"aros+win32", 0, 0xA0},       {"CLASSIC881", 0, 0x2},   {"classic", 0, 0x1},
        {"linux+linuxppc", 0, 0x4200}, {"macos86+MacOS", 0, 0xC00}, {"foo", ERR_EXETYPE, 0},
        {"aros+", 0, 0x20},            {"", ERR_EXETYPE, 0},     {"aros+foo", ERR_EXETYPE, 0},
    };
    for (const Case& c : cases) {
        // Starts with the AROS bit set to prove that the result replaces the old bits: "classic"
        // must give 0x1, not 0x21. Joined names are combined, as in 0x20 | 0x80 = 0xA0.
        uint32_t bits = 0x20;
        EXPECT_EQ(parseExeTypes(c.text, bits), c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(bits, c.bits) << c.text;
        }
    }
}

TEST(ParseCommandText, Errors) {
    struct Case {
        const char* text;
        int32_t error;
    } cases[] = {
        {"", ERR_USERABORT},
        {"-window", ERR_USERABORT},
        {"\"a.lva\" \"b.lva\"", ERR_ARGS},
        {"\"a.lva", ERR_ARGS},
        {"\"a.lva\" -scrwidth", ERR_ARGS},
        {"\"a.lva\" -scrwidth -window", ERR_ARGS},
        {"\"a.lva\" -ownscreen -fullscreen", ERR_ARGS},
        {"\"a.lva\" -fakefullscreen -ownscreen", ERR_ARGS},
        {"\"a.lva\" -autoscale -layerscale", ERR_ARGS},
        {"\"a.lva\" -backfill gradient -startcolor $FF0000", ERR_BACKFILL},
        {"\"a.lva\" -backfill color", ERR_BACKFILL},
        {"\"a.lva\" -backfill texture", ERR_BACKFILL},
        {"\"a.lva\" -backfill picture -brush 1 -brushfile x.png", ERR_BACKFILL},
        {"\"a.lva\" -backfill plaid -startcolor 1", ERR_BACKFILL},
        {"\"a.lva\" -exetype foo", ERR_EXETYPE},
        {"\"a.lva\" -scrwidth \"0x\"", ERR_SYNTAXERROR},
        {"\"a.lva\" -mastervolume \"loud\"", ERR_VALUEEXPECTED},
        {"\"a.lva\" -pubscreen \"NoSuchScreen\"", ERR_PUBSCREEN},
    };
    // An option without its value is an error even when another option follows: -scrwidth does not
    // swallow -window.
    for (const Case& c : cases) EXPECT_EQ(parse(c.text).error, c.error) << c.text;
}

TEST(ParseCommandText, DisplayOptions) {
    Parsed p = parse("\"a.lva\" -window -fullscreen -borderless -SIZEABLE -HidePointer -autoscale -smoothscale "
                     "-scalewidth \"50%\" -scaleheight \"300\" -scrwidth \"800\" -depth \"$18\"");
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.applet.displayMode, DM_FULLSCREEN);  // FULLSCREEN is applied last
    EXPECT_EQ(p.applet.displayFlags, DF_BORDERLESS | DF_SIZEABLE | DF_HIDEPOINTER | DF_AUTOSCALE | DF_SMOOTHSCALE);
    // A percentage is stored negated, so 50% becomes -50, while the plain 300 below stays
    // positive.
    EXPECT_EQ(p.applet.scaleWidth, -50);
    EXPECT_EQ(p.applet.scaleHeight, 300);
    EXPECT_EQ(p.applet.screenWidth, 800);
    EXPECT_EQ(p.applet.screenHeight, -1);
    // The depth was given in hexadecimal: $18 is 24.
    EXPECT_EQ(p.applet.screenDepth, 24);
    EXPECT_EQ(p.options.scriptName, "a.lva");
    EXPECT_EQ(p.options.appletPath, "a.lva");
}

// Without -autoscale or -layerscale the scaling options are accepted but leave no trace in the
// record.
TEST(ParseCommandText, ScalingNeedsAScaleEngine) {
    Parsed p = parse("\"a.lva\" -scalewidth \"50%\" -smoothscale");
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.applet.scaleWidth, 0);
    EXPECT_EQ(p.applet.displayFlags, 0u);
}

TEST(ParseCommandText, BackfillIsStoredWhenComplete) {
    Parsed p = parse("\"a.lva\" -backfill rainbow -startcolor $FF0000 -endcolor \"$0000FF\" -picxpos \"10\"");
    ASSERT_EQ(p.error, 0);
    // The name rainbow selects the gradient kind, which needs both colours to be complete.
    EXPECT_EQ(p.applet.backfill.kind, BF_GRADIENT);
    EXPECT_EQ(p.applet.backfill.startColor, 0xFF0000);
    EXPECT_EQ(p.applet.backfill.endColor, 0x0000FF);
    EXPECT_EQ(p.applet.backfill.x, 10);
    EXPECT_EQ(p.applet.backfill.y, -100000);
}

TEST(ParseCommandText, ScriptArgumentsKeepTheirValues) {
    Parsed p = parse("-myflag \"value one\" \"a.lva\" -other -quiet -last");
    ASSERT_EQ(p.error, 0);
    // Must stop the test on a mismatch, because the lines below index the vector. Only three
    // entries are expected: -quiet is a known option and is not kept for the script.
    ASSERT_EQ(p.options.scriptArguments.size(), 3u);
    EXPECT_EQ(p.options.scriptArguments[0].name, "myflag");
    EXPECT_TRUE(p.options.scriptArguments[0].hasValue);
    EXPECT_EQ(p.options.scriptArguments[0].value, "value one");
    EXPECT_EQ(p.options.scriptArguments[1].name, "other");
    // The word after -other is another option, so it gets no value, whereas -myflag took the
    // quoted text behind it.
    EXPECT_FALSE(p.options.scriptArguments[1].hasValue);
    EXPECT_FALSE(p.options.scriptArguments[2].hasValue);
    EXPECT_EQ(p.options.scriptName, "a.lva");
    EXPECT_TRUE(p.options.quiet);
}

TEST(ParseCommandText, SettingsAndLists) {
    Parsed p = parse("\"a.lva\" -exetype aros+win32 -mastervolume \"64\" -nosound -skipplugins \"a.lvp|b.lvp\" "
                     "-scriptalias \"Game\" -debugdevice @stdout -private1 \"cmds.txt\"");
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.options.exeTypes, 0xA0u);
    EXPECT_EQ(p.options.masterVolume, 64);
    EXPECT_TRUE(p.options.noSound);
    EXPECT_EQ(p.options.skipPlugins, (std::vector<std::string>{"a.lvp", "b.lvp"}));
    EXPECT_EQ(p.options.scriptAlias, "Game");
    EXPECT_EQ(p.options.debugDevice, "@stdout");
    EXPECT_EQ(p.options.exportCommands, "cmds.txt");
}

// The executable's own path becomes the applet path, and a name on the command line survives only
// as the script name. An empty text, otherwise ERR_USERABORT, succeeds here.
TEST(ParseCommandText, LinkedAppletWinsAndForcesQuiet) {
    Parsed withName = parse("\"other.lva\"", true);
    ASSERT_EQ(withName.error, 0);
    EXPECT_EQ(withName.options.appletPath, "/opt/lv/lumivista");
    EXPECT_EQ(withName.options.scriptName, "other.lva");
    EXPECT_TRUE(withName.options.quiet);
    Parsed noName = parse("", true);
    ASSERT_EQ(noName.error, 0);
    EXPECT_EQ(noName.options.appletPath, "/opt/lv/lumivista");
}

}  // namespace
}  // namespace rt

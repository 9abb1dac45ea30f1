// Error messages: placeholders, display names, registered texts, report layout.
#include "framework/error_report.h"

#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "base/error_table.h"

namespace fw {
namespace {

// Checks the built-in error table, the messages that formatError makes from it and the layout of
// reports. Most tests set the shared error argument or the registered texts and then compare
// complete strings. The expected wording is the built-in one, so the tests rely on no message
// catalogue being installed.
TEST(ErrorTable, EveryBuiltinCodeHasNameAndMessage) {
    int32_t previous = 0;
    for (const base::ErrorInfo* e = base::errorTableBegin(); e != base::errorTableEnd(); ++e) {
        // Strictly greater also rules out two entries with the same code.
        EXPECT_GT(e->code, previous) << "table must stay sorted";
        previous = e->code;
        EXPECT_GE(e->code, kFirstBuiltinError);
        EXPECT_LE(e->code, kLastBuiltinError);
        // Two of these codes use the error text as their message, and ERR_CONFIG2 is reported as
        // unknown, so none of the three has a message in the table.
        bool ownMessage = e->code != ERR_OPENFONT && e->code != ERR_ERRORCALLED && e->code != ERR_CONFIG2;
        EXPECT_EQ(e->message != nullptr, ownMessage) << e->name;
    }
}

TEST(FormatError, PlaceholdersAndArguments) {
    struct Case {
        int32_t code;
        const char* text;
        int64_t number;
        const char* expected;
    } cases[] = {
        {ERR_MEM, "", 0, "Out of memory!"},
        {ERR_FILEEXIST, "/tmp/x.lva", 0, "File /tmp/x.lva does not exist!"},
        {ERR_FILEEXIST, ":::chunk100:20*pic.png/data/app.lva", 0, "File pic.png does not exist!"},
        {ERR_READFILE, "/some/dir/file.iff", 0, "Cannot read file file.iff !"},
        {ERR_APPLETVERSION, "5.4", 0, "This applet requires at least Lumivista 5.4!"},
        {ERR_MALFORMPAT1, "", 0, "Malformed pattern! (ends with \"%\")"},
        {ERR_ERRORCALLED, "my own words", 0, "my own words"},
        {ERR_OPENFONT, "font text", 0, "font text"},
        {ERR_CONFIG2, "", 0, "Unknown error code!"},
        {999999, "", 0, "Unknown error code!"},
    };
    for (const Case& c : cases) {
        // Both parts are set for each case, because the argument keeps its value from the case
        // before.
        setErrorText(c.text);
        setErrorNumber(c.number);
        EXPECT_EQ(formatError(c.code), c.expected) << c.code;
    }
}

TEST(FormatError, IntegerPlaceholderTakesErrorNumber) {
    const char* raw = base::builtinMessage(1138);
    ASSERT_NE(raw, nullptr);
    std::string message = raw;
    size_t at = message.find("%ld");
    ASSERT_NE(at, std::string::npos);
    setErrorNumber(2);
    // The expected string is derived from the built-in message, so a change of its wording does
    // not break the test.
    message.replace(at, 3, "2");
    EXPECT_EQ(formatError(1138), message);
}

TEST(FormatError, ErrorTextIsCutAt1023Characters) {
    setErrorText(std::string(5000, 'a'));
    EXPECT_EQ(errorText().size(), 1023u);
}

TEST(FormatError, RegisteredTexts) {
    // The list is shared by the whole process; only when it is empty does the next text get code
    // 1512.
    clearRegisteredErrors();
    EXPECT_EQ(registerErrorText("Plugin trouble"), 1512);
    EXPECT_EQ(formatError(1512), "Plugin trouble");
    // One past the only registered text, which must give the unknown-error message rather than
    // read beyond the list.
    EXPECT_EQ(formatError(1513), "Unknown error code!");
    clearRegisteredErrors();
}

TEST(ReportText, Layouts) {
    ReportPosition none;
    EXPECT_EQ(composeReportText("Boom!", none), "Boom!");
    // The report cuts the path down to "game.lvs", and the command "----" leaves out the function
    // part.
    ReportPosition noCommand{true, "/src/game.lvs", 12, "----"};
    EXPECT_EQ(composeReportText("Boom!", noCommand), "Boom!\nFile: game.lvs (current line: 12)");
    ReportPosition withCommand{true, "game.lvs", 7, "LoadBrush"};
    EXPECT_EQ(composeReportText("Boom!", withCommand),
              "Boom!\nFile: game.lvs (current line: 7 - In function: LoadBrush)");
}

}  // namespace
}  // namespace fw

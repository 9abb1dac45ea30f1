// Built-in constants: values that commands and the compiler rely on.
#include "framework/constant_tables.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// Checks findBuiltinConstant against known values and against the tables themselves. The first
// test mixes upper and lower case and takes names from both the libraries and the error table; the
// second walks the library rows and looks up each text constant by its name.
TEST(ConstantTables, NumbersTextsAndErrorCodes) {
    struct Case {
        const char* name;
        double number;
        const char* text;
    } cases[] = {
        {"NOTRANSPARENCY", 4294967295.0, nullptr},
        {"pi", 3.141592653589793, nullptr},
        {"Center", -100000, nullptr},
        {"ERR_MEM", 1000, nullptr},
        {"err_beginrefresh", 1511, nullptr},
        {"MODE_READ", 1005, nullptr},
    };
    for (const Case& c : cases) {
        auto value = findBuiltinConstant(c.name);
        ASSERT_TRUE(value) << c.name;
        // The kind is checked as well, because a text constant would carry the number 0.
        EXPECT_FALSE(value->isText) << c.name;
        EXPECT_EQ(value->number, c.number) << c.name;
    }
    EXPECT_FALSE(findBuiltinConstant("NO_SUCH_CONSTANT"));
}

TEST(ConstantTables, TextConstantsStayTexts) {
    int texts = 0;
    for (const ConstantLibrary& lib : builtinConstantLibraries())
        for (std::size_t i = 0; i < lib.count; ++i)
            if (lib.rows[i].text) {
                auto value = findBuiltinConstant(lib.rows[i].name);
                ASSERT_TRUE(value);
                EXPECT_TRUE(value->isText);
                // One side is a string_view, so this compares characters, not addresses.
                EXPECT_EQ(value->text, lib.rows[i].text);
                ++texts;
            }
    // Without this count the test would also pass if the tables held no text constants at all.
    EXPECT_GT(texts, 0);
}

}  // namespace
}  // namespace fw

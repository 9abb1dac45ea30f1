// The catalogue file format: what is read, and every kind of broken file.
#include "framework/catalog.h"

#include <gtest/gtest.h>

#include "base/error_codes.h"

namespace fw {
namespace {

// Runs parseCatalog on texts held in memory, without touching the disk. One test reads a catalogue
// that mixes line endings, header lines, comments and escapes; the other feeds it broken texts and
// checks the code, the reported line and the untouched output.
TEST(CatalogTest, ReadsTextsVersionAndLanguage) {
    Catalog c;
    ASSERT_EQ(parseCatalog("LVCATALOG 1\r\nversion 7\nlanguage de\n\n# note\n94:OK\n-3:minus\n"
                           "217:Ja|Nein\n5:\n6:a\\tb\\\\c\\x41\n7:  spaced: colon  \n",
                           c),
              ERR_NONE);
    EXPECT_EQ(c.version, 7);
    EXPECT_EQ(c.language, "de");
    EXPECT_EQ(*c.find(94), "OK");
    EXPECT_EQ(*c.find(-3), "minus");
    EXPECT_EQ(*c.find(217), "Ja|Nein");
    // An entry with nothing after the colon is an empty text, not a missing one, so find must not
    // return nullptr here.
    EXPECT_EQ(*c.find(5), "");
    EXPECT_EQ(*c.find(6), "a\tb\\cA");
    EXPECT_EQ(*c.find(7), "  spaced: colon  ");
    EXPECT_EQ(c.find(8), nullptr);
}

TEST(CatalogTest, RefusesBrokenFilesNamingTheLine) {
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"", 0},
        {"LVCATALOG 2\n1:x\n", 1},
        {"1:x\n", 1},
        {"LVCATALOG 1\n1 x\n", 2},
        {"LVCATALOG 1\nx:1\n", 2},
        {"LVCATALOG 1\n1:a\n1:b\n", 3},
        {"LVCATALOG 1\n1:bad\\q\n", 2},
        {"LVCATALOG 1\n1:cut\\\n", 2},
        {"LVCATALOG 1\n1:hex\\x4\n", 2},
        {"LVCATALOG 1\nversion x\n", 2},
        {"LVCATALOG 1\n1234567890:too long\n", 2},
    };
    for (const Case& c : cases) {
        Catalog catalog;
        // Several cases define id 1 before their bad line, so a parser writing straight into the
        // output would change this text.
        catalog.texts[1] = "kept";
        // No parse reports -1, so the check also proves that the line was written, even for the
        // empty text that reports 0.
        int line = -1;
        EXPECT_EQ(parseCatalog(c.text, catalog, &line), ERR_READFILE) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(*catalog.find(1), "kept") << "a failed parse leaves the catalogue alone";
    }
}

}  // namespace
}  // namespace fw

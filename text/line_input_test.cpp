// InKeyStr's line input fed with scripted key presses.
#include <gtest/gtest.h>

#include "text/line_input.h"

namespace text {
namespace {

// Scripted keys go through LineInput, and the collected text, the echoes and the end of input are
// compared with expectations. The helper feed plays the role of the caller: it records an echo for
// each appended character, marks each removal and stops at Finished.
struct Fed {
    std::string text;
    std::string echoes;  // echoed characters, "<" for each removal
    bool finished = false;
};

Fed feed(LineInput& in, std::initializer_list<int32_t> keys) {
    Fed r;
    for (int32_t k : keys) {
        LineInput::Step s = in.feed(k);
        if (s == LineInput::Step::Appended) r.echoes += in.echo();
        if (s == LineInput::Step::Removed) r.echoes += '<';
        if (s == LineInput::Step::Finished) {
            r.finished = true;
            break;
        }
    }
    r.text = in.text();
    return r;
}

// Rejected keys leave no trace in the echoes: the leading backspace finds empty text and adds no
// "<", so that case gives "ab<c" for the text "ac". At a maximum of 2 the "c" is ignored, but
// Return still finishes.
TEST(LineInput, ClassesLimitsBackspaceAndPassword) {
    struct Case {
        int32_t inputClass, maxLength;
        bool password;
        std::initializer_list<int32_t> keys;
        const char* text;
        const char* echoes;
        const char* shown;
    } cases[] = {
        {INPUT_ALL, 0, false, {'a', KEY_SPACE, 'b', 258 /* RIGHT */, KEY_RETURN}, "a b", "a b", "a b"},
        {INPUT_NUMERICAL, 0, false, {'1', 'x', '2', KEY_TAB, '3', KEY_ENTER}, "12 3", "12 3", "12 3"},
        {INPUT_HEXNUMERICAL, 0, false, {'f', 'g', 'A', '9', KEY_RETURN}, "fA9", "fA9", "fA9"},
        {INPUT_ALPHABETICAL, 0, false, {'a', '1', 0xE4, KEY_RETURN}, "a\xE4", "a\xE4", "a\xE4"},
        {INPUT_ALPHANUMERICAL, 0, false, {'a', '1', '!', KEY_RETURN}, "a1", "a1", "a1"},
        {INPUT_ALL, 2, false, {'a', 'b', 'c', KEY_RETURN}, "ab", "ab", "ab"},
        {INPUT_ALL, 0, false, {KEY_BACKSPACE, 'a', 'b', KEY_BACKSPACE, 'c', KEY_RETURN}, "ac", "ab<c", "ac"},
        {INPUT_ALL, 0, true, {'p', 'w', KEY_RETURN}, "pw", "**", "**"},
    };
    for (const Case& c : cases) {
        LineInput in(c.inputClass, c.maxLength, c.password);
        Fed r = feed(in, c.keys);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.echoes, c.echoes);
        EXPECT_EQ(in.shownText(), c.shown);
    }
}

TEST(LineInput, TheBufferEndsInputAt1024Characters) {
    LineInput in(INPUT_ALL, 0, false);
    LineInput::Step last = LineInput::Step::Ignored;
    // The loop sends no Return, so Finished can come only from the full buffer; last keeps just
    // the step of the 1024th key.
    for (int i = 0; i < 1024; ++i) last = in.feed('x');
    EXPECT_EQ(last, LineInput::Step::Finished);
    EXPECT_EQ(in.text().size(), 1024u);
}

}  // namespace
}  // namespace text

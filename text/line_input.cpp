// InKeyStr's line input state machine.
#include "text/line_input.h"

#include <cctype>

namespace text {
namespace {

// Keys are fed one at a time and filtered by input class, and the accepted ones are collected as
// Latin-1 bytes. The caller acts on the returned step and fetches the echo after Appended. The key
// source is kept in one process-wide pointer, null until installed.
LineInputKeySource gKeySource = nullptr;

}  // namespace

bool LineInput::accepts(int32_t c) const {
    if (c == ' ') return true;
    // Latin-1 classification of the "C" locale plus the letters above 0xBF.
    bool latin1Letter = c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
    bool letter = std::isalpha(c) || latin1Letter;
    switch (class_) {
        case INPUT_ALPHANUMERICAL: return letter || std::isdigit(c);
        case INPUT_ALPHABETICAL: return letter;
        case INPUT_NUMERICAL: return std::isdigit(c);
        case INPUT_HEXNUMERICAL: return std::isxdigit(c);
        default: return (c > 32 && c < 127) || c >= 0xA0;
    }
}

LineInput::Step LineInput::feed(int32_t key) {
    if (key == KEY_RETURN || key == KEY_ENTER) return Step::Finished;
    if (key == KEY_BACKSPACE) {
        if (text_.empty()) return Step::Ignored;
        text_.pop_back();
        return Step::Removed;
    }
    // Must precede the range check, since both key codes lie above 255.
    if (key == KEY_TAB || key == KEY_SPACE) key = ' ';
    if (key < 0 || key > 255) return Step::Ignored;
    if (!accepts(key)) return Step::Ignored;
    if (max_ > 0 && text_.size() >= static_cast<size_t>(max_)) return Step::Ignored;
    text_ += static_cast<char>(key);
    echo_ = password_ ? '*' : static_cast<char>(key);
    // The character that fills the buffer is stored but reported as Finished, not Appended.
    return text_.size() >= kBufferSize ? Step::Finished : Step::Appended;
}

void setLineInputKeySource(LineInputKeySource source) { gKeySource = source; }
LineInputKeySource lineInputKeySource() { return gKeySource; }

}  // namespace text

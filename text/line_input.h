// InKeyStr's line input: which keys are taken, echoes, backspace and the
// end of input, as a state machine fed key by key.
//
// The keys come from the event queue, which lies above this subsystem: the
// runtime installs the source (setLineInputKeySource); without one InKeyStr
// fails. Echoes are prints at the cursor; removing one restores the cursor
// (with layers, the echo's PRINT layer is to be undone as well).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/vm.h"

namespace text {

enum InputClass : int32_t { INPUT_ALL = 0, INPUT_ALPHANUMERICAL = 1, INPUT_ALPHABETICAL = 2, INPUT_NUMERICAL = 3,
                            INPUT_HEXNUMERICAL = 4 };

// Key codes of the event library's key table.
enum KeyCode : int32_t { KEY_TAB = 272, KEY_ENTER = 273, KEY_RETURN = 274, KEY_SPACE = 276, KEY_BACKSPACE = 271 };

class LineInput {
public:
    LineInput(int32_t inputClass, int32_t maxLength, bool password)
        : class_(inputClass), max_(maxLength), password_(password) {}

    enum class Step { Ignored, Appended, Removed, Finished };
    // Feeds one key code; after Appended, echo() is the character to print.
    Step feed(int32_t key);
    char echo() const { return echo_; }
    const std::string& text() const { return text_; }
    // What is printed at the end: the text, or as many "*".
    std::string shownText() const { return password_ ? std::string(text_.size(), '*') : text_; }

    static constexpr size_t kBufferSize = 1024;

private:
    bool accepts(int32_t c) const;
    int32_t class_;
    int32_t max_;
    bool password_;
    std::string text_;
    char echo_ = 0;
};

// The next key press for line input: a key code, or -1 for a quit request
// (then *error holds the quit error). Returns false when no key can come.
using LineInputKeySource = bool (*)(vm::VmState* L, int32_t& key, int32_t& error);
void setLineInputKeySource(LineInputKeySource source);
LineInputKeySource lineInputKeySource();

}  // namespace text

// Message argument splitting.
#include "events/message_args.h"

namespace events {

// Splits a message at its first space into a command and the rest, then cuts the rest into
// arguments in one pass.
MessageArgs splitMessageArgs(std::string_view text) {
    MessageArgs a;
    size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        a.command = std::string(text);
        return a;
    }
    a.command = std::string(text.substr(0, space));
    a.rawArgs = std::string(text.substr(space + 1));
    std::string piece;
    bool quoted = false, inPiece = false;
    auto finish = [&] {
        if (!inPiece) return;
        // The NUL goes between pieces, not after the last: a "b c" gives a, NUL, b c, with argc 2.
        if (a.argc > 0) a.args += '\0';
        a.args += piece;
        ++a.argc;
        piece.clear();
        inPiece = false;
    };
    for (char c : a.rawArgs) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a piece even if it stays empty, so "" counts as an argument while repeated
            // spaces add none.
            inPiece = true;
        } else if (c == ' ' && !quoted) {
            finish();
        } else {
            piece += c;
            inPiece = true;
        }
    }
    finish();
    return a;
}

}  // namespace events

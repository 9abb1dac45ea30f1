// Error messages and report texts.
#include "framework/error_report.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/catalog.h"
#include "base/error_codes.h"
#include "base/error_table.h"

namespace fw {
namespace {

// Turns error codes into readable messages. Callers first store a text or number as the error
// argument; formatError then picks the message, from the registered texts or the message table,
// and puts the argument into its placeholder. composeReportText adds file, line and command when
// the position is known. The argument and the registered texts are process-wide, so a later
// setErrorText replaces what an earlier caller stored and formatting has to come first.
constexpr size_t kMaxErrorText = 1023;

// The text part lives in the VM's shared globals once a VM is bound, so
// that texts the VM sets itself (variable names) and texts commands set are
// one and the same; before that, in a buffer of its own.
struct ErrorArgument {
    char ownText[kMaxErrorText + 1] = {};
    char* text = ownText;
    size_t capacity = sizeof ownText;
    int64_t number = 0;
    std::string copy;  // what errorText() returns
};

ErrorArgument& errorArgument() {
    static ErrorArgument argument;
    return argument;
}

std::vector<std::string>& registeredErrors() {
    static std::vector<std::string> list;
    return list;
}

// The virtual-file name inside a text is shown by the file name it carries.
std::string carriedFileName(const std::string& text) {
    // ":::chunk100:20*pic.png/data/app.lva" yields "pic.png", the part between the "*" and the
    // next "/". Without a "*" the text is returned unchanged.
    if (text.rfind(":::chunk", 0) != 0) return text;
    size_t star = text.find('*');
    if (star == std::string::npos) return text;
    size_t slash = text.find('/', star + 1);
    return text.substr(star + 1, slash == std::string::npos ? std::string::npos : slash - star - 1);
}

// Messages of these codes show only the file name; for the others formatError keeps a full path as
// it is.
bool wantsDisplayName(int32_t code) {
    switch (code) {
    case ERR_LOADPICTURE: case ERR_READFILE: case ERR_OPENSOUND: case ERR_NOALPHA:
    case ERR_OPENANIM2: case ERR_OPENSOUND2: case ERR_LOADPICTURE2: case ERR_IMAGEERROR:
        return true;
    default:
        return false;
    }
}

// Fills the first placeholder ("%s", "%d" or "%ld") and turns "%%" into "%".
std::string fillPlaceholder(const std::string& message, const std::string& text, int64_t number) {
    // A "%s" anywhere gives the placeholder to the text, and a "%d" in the same message is then
    // copied literally.
    bool hasText = message.find("%s") != std::string::npos;
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        if (c != '%' || i + 1 >= message.size()) {
            out += c;
            continue;
        }
        char next = message[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
        } else if (!filled && next == 's' && hasText) {
            // The inserted text is not scanned again, so a "%" inside a file name stays as it is.
            out += text;
            filled = true;
            ++i;
        } else if (!filled && !hasText && (next == 'd' || (next == 'l' && i + 2 < message.size() && message[i + 2] == 'd'))) {
            out += std::to_string(number);
            filled = true;
            i += (next == 'l') ? 2 : 1;
        } else {
            // Copies only the "%"; the character after it is handled by the next round. A second
            // placeholder thus appears literally.
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string messageText(int32_t messageId) {
    // An empty translation still counts as found and hides the built-in text.
    if (const std::string* translated = messageCatalogText(messageId)) return *translated;
    const char* text = base::builtinMessage(messageId);
    return text ? text : "";
}

void bindErrorTextBuffer(char* buffer, size_t capacity) {
    ErrorArgument& arg = errorArgument();
    if (buffer && capacity > 0) {
        arg.text = buffer;
        arg.capacity = capacity;
    } else {
        arg.text = arg.ownText;
        arg.capacity = sizeof arg.ownText;
    }
    // The old text is not carried over, so an error text set before the switch is lost.
    arg.text[0] = 0;
}

void setErrorText(std::string_view text) {
    ErrorArgument& arg = errorArgument();
    // Leaves room for the terminating zero. capacity is at least 1, because bindErrorTextBuffer
    // ignores a buffer of size 0.
    size_t n = std::min({text.size(), kMaxErrorText, arg.capacity - 1});
    memcpy(arg.text, text.data(), n);
    arg.text[n] = 0;
}

void setErrorNumber(int64_t number) { errorArgument().number = number; }

const std::string& errorText() {
    ErrorArgument& arg = errorArgument();
    // Copied anew on each call, since the VM may have written to the buffer itself. A reference
    // from an earlier call changes along with it.
    arg.copy = arg.text;
    return arg.copy;
}
int64_t errorNumber() { return errorArgument().number; }

int32_t registerErrorText(std::string_view text) {
    auto& list = registeredErrors();
    list.emplace_back(text);
    // The code is the position in the list, so after clearRegisteredErrors the same codes are
    // handed out again for new texts.
    return kFirstRegisteredError + static_cast<int32_t>(list.size() - 1);
}

void clearRegisteredErrors() { registeredErrors().clear(); }

std::string fileDisplayName(const std::string& name) {
    if (name.rfind(":::chunk", 0) == 0) return carriedFileName(name);
    // "C:\pics\a.iff" becomes "a.iff"; a name that ends in a separator becomes empty.
    size_t cut = name.find_last_of("/\\:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string formatError(int32_t code) {
    const std::string& argText = errorText();
    int64_t argNumber = errorNumber();
    std::string message;
    // For these two codes the argument is the whole message and skips the placeholder step, so
    // "%%" in it is not shortened.
    if (code == ERR_ERRORCALLED || code == ERR_OPENFONT) return argText;
    if (code >= kFirstRegisteredError) {
        size_t index = static_cast<size_t>(code - kFirstRegisteredError);
        const auto& list = registeredErrors();
        // A code that was never registered, or whose text has been cleared, falls back to the
        // unknown-error message.
        message = index < list.size() ? list[index] : messageText(base::MSG_UNKNOWN_ERROR);
    } else {
        int32_t id = base::errorMessageId(code);
        message = id >= 0 ? messageText(id) : messageText(base::MSG_UNKNOWN_ERROR);
    }
    std::string text = wantsDisplayName(code) ? fileDisplayName(argText) : carriedFileName(argText);
    return fillPlaceholder(message, text, argNumber);
}

std::string composeReportText(const std::string& message, const ReportPosition& position) {
    if (!position.known) return message;
    // The bracket opened here is closed in the return below, after the optional command part.
    std::string text = message + "\n" + messageText(base::MSG_FILE) + ": " + fileDisplayName(position.file) + " (" +
                       messageText(base::MSG_CURRENT_LINE) + ": " + std::to_string(position.line);
    if (position.command != "----") text += " - " + messageText(base::MSG_IN_FUNCTION) + ": " + position.command;
    return text + ")";
}

}  // namespace fw

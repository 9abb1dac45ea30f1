// The message table: built-in texts of every error code and of the labels,
// status lines and button texts that reports and requesters use.
#pragma once

#include <cstdint>
#include <string_view>

namespace base {

// Message ids of the texts that are not error messages.
enum MessageId : int32_t {
    MSG_UNKNOWN_ERROR = 91,     // "Unknown error code!"
    MSG_CURRENT_LINE = 92,      // "current line"
    MSG_OK = 94,                // "OK"
    MSG_DONE = 95,              // "done"
    MSG_STARTUP_TITLE = 111,    // "Lumivista Startup"
    MSG_FILE = 194,             // "File"
    MSG_OK_CANCEL = 217,        // "OK|Cancel"
    MSG_IN_FUNCTION = 280,      // "In function"
    MSG_ERROR = 402,            // "Error"
    MSG_OPENING_SCRIPT = 700,   // "Opening script %s"
    MSG_COMPILING_SCRIPT = 701, // "Compiling script"
    MSG_LOADING_APPLET = 702,   // "Loading applet %s"
    MSG_PREPARING_DISPLAY = 703,// "Preparing display"
    MSG_AND_ACTION = 704,       // "And Action!"
};

struct ErrorInfo {
    int32_t code;
    const char* name;     // constant name, "ERR_MEM"
    const char* message;  // built-in text; nullptr for codes without a message of their own
};

// The built-in error codes in ascending order.
const ErrorInfo* errorTableBegin();
const ErrorInfo* errorTableEnd();

// The entry of a built-in code, or nullptr when the code is not built in.
const ErrorInfo* findErrorInfo(int32_t code);

// Message id of a built-in error code; -1 when it has no message of its own.
int32_t errorMessageId(int32_t code);

// Built-in text of a message id, or nullptr when the id is unknown.
const char* builtinMessage(int32_t messageId);

}  // namespace base

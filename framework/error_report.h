// Turning error codes into messages: the error argument, run-time registered
// error texts, formatError and the text of the error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// Text of a message id: the installed catalogue's text first, else the
// built-in one, else "".
std::string messageText(int32_t messageId);

// The error argument that fills the one placeholder of a message. The text
// keeps at most 1023 characters.
void setErrorText(std::string_view text);
// Makes the text part live in `buffer` (the VM's shared error text); null
// goes back to the framework's own buffer.
void bindErrorTextBuffer(char* buffer, size_t capacity);
void setErrorNumber(int64_t number);
const std::string& errorText();
int64_t errorNumber();

// Registers a run-time error message; returns its code (1512 + position) or ERR_MEM.
int32_t registerErrorText(std::string_view text);
void clearRegisteredErrors();

// The message of a code with the error argument filled in.
std::string formatError(int32_t code);

// The file part of a name: the carried name of a virtual file, otherwise
// what follows the last "/", "\" or ":".
std::string fileDisplayName(const std::string& name);

// Where and in what an error arose, as the report shows it.
struct ReportPosition {
    bool known = false;        // false: report the message alone
    std::string file;          // display name of the source file
    int line = -1;
    std::string command = "----";  // "----" when no command is named
};

// The body of the error requester: the message alone, or with file, line and
// (when a command is named) the function.
std::string composeReportText(const std::string& message, const ReportPosition& position);

}  // namespace fw

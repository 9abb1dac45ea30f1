// The built-in error and message texts as one sorted table.
#include "base/error_table.h"

#include <algorithm>
#include <iterator>

namespace base {
namespace {

// Answers lookups of error codes and message ids from constant data, with no setup step. An id is
// first sought among the error codes by binary search, which needs kErrors in ascending order of
// code, and then row by row among the label texts, whose order is free.
const ErrorInfo kErrors[] = {
#include "base/error_table_data.inc"
};

struct MessageRow {
    int32_t id;
    const char* text;
};

const MessageRow kMessages[] = {
    {MSG_UNKNOWN_ERROR, "Unknown error code!"},
    {MSG_CURRENT_LINE, "current line"},
    {MSG_OK, "OK"},
    {MSG_DONE, "done"},
    {MSG_STARTUP_TITLE, "Lumivista Startup"},
    {MSG_FILE, "File"},
    {MSG_OK_CANCEL, "OK|Cancel"},
    {MSG_IN_FUNCTION, "In function"},
    {MSG_ERROR, "Error"},
    {MSG_OPENING_SCRIPT, "Opening script %s"},
    {MSG_COMPILING_SCRIPT, "Compiling script"},
    {MSG_LOADING_APPLET, "Loading applet %s"},
    {MSG_PREPARING_DISPLAY, "Preparing display"},
    {MSG_AND_ACTION, "And Action!"},
};

}  // namespace

const ErrorInfo* errorTableBegin() { return std::begin(kErrors); }
const ErrorInfo* errorTableEnd() { return std::end(kErrors); }

const ErrorInfo* findErrorInfo(int32_t code) {
    auto it = std::lower_bound(std::begin(kErrors), std::end(kErrors), code,
                               [](const ErrorInfo& e, int32_t c) { return e.code < c; });
    // lower_bound stops at the first code not below the wanted one, which may be a larger code or
    // the end, so both are ruled out.
    return (it != std::end(kErrors) && it->code == code) ? it : nullptr;
}

int32_t errorMessageId(int32_t code) {
    const ErrorInfo* info = findErrorInfo(code);
    return (info && info->message) ? code : -1;
}

const char* builtinMessage(int32_t messageId) {
    // An error code wins over a label with the same id, and one without a message ends the search
    // with nullptr.
    if (const ErrorInfo* info = findErrorInfo(messageId)) return info->message;
    for (const MessageRow& row : kMessages)
        if (row.id == messageId) return row.text;
    return nullptr;
}

}  // namespace base

// Splitting a port message into the fields of the OnARexx and OnUserMessage
// callbacks.
#pragma once

#include <string>
#include <string_view>

namespace events {

struct MessageArgs {
    std::string command;  // text before the first space
    std::string rawArgs;  // text after it
    std::string args;     // rawArgs split at spaces outside quotes, quotes removed, joined by NUL
    int argc = 0;
};

MessageArgs splitMessageArgs(std::string_view text);

}  // namespace events

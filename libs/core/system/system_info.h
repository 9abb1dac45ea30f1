// What the system library tells scripts about the run: the script arguments
// and names of the command line. The runtime owns those records; it hands
// them over at registration through a source function, so that this library
// needs no runtime header and always reads the current values.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace core {

struct LaunchInfo {
    struct Argument {
        std::string name;   // without the leading "-"
        std::string value;  // "" when the option had none
    };
    std::vector<Argument> arguments;  // the options the player did not know
    std::string fileArgument;         // the positional argument as given
    std::string appletPath;           // full path of the applet file
    std::string programPath;          // full path of the player
    bool linked = false;              // the applet is linked to the player
    bool fromShell = true;            // started from a shell, not the desktop
};

using LaunchInfoSource = std::function<LaunchInfo()>;

// nullptr: no launch records (an empty LaunchInfo).
void setLaunchInfoSource(LaunchInfoSource source);
LaunchInfo launchInfo();

}  // namespace core

// libFuzzer target: any byte sequence as an applet file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/applet_loader.h"
#include "runtime/status.h"
#include "runtime/temp_files.h"
#include "platform/platform.h"

// Loads each input as an applet file at base 0, through one reused temporary path. Error codes are
// ignored, since libFuzzer looks for crashes; temporary files and the working directory are reset
// so that no input affects the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = platform::createTempFile("lvfuzz-applet-");
    static const std::string cwd = platform::currentDirectory();
    rt::setStatusQuiet(true);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    rt::LaunchOptions options;
    rt::AppletRecord applet;
    options.appletPath = path;
    rt::loadApplet(options, applet, 0);
    rt::deleteRunTempFiles();
    platform::changeDirectory(cwd);
    return 0;
}

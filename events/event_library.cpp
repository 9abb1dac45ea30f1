// The event library's command table and registration, and SendMessage.
#include "events/event_library.h"

#include <string>
#include <string_view>

#include "framework/args.h"
#include "framework/constant_tables.h"
#include "base/error_codes.h"
#include "framework/error_report.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "libs/core/arexx/arexx_library.h"
#include "platform/os/clock.h"
#include "platform/os/ports.h"

namespace events {
namespace {

// The receiving port acknowledges a user message on arrival; a port that
// does not within this time is treated as gone.
constexpr int64_t kAcknowledgeMicros = 10'000'000;
constexpr int64_t kPollMicros = 20'000;

const fw::CommandRow kEventCommands[] = {
    {"CreatePort", core::cmdCreatePublicPort},
    {"SendMessage", cmdSendMessage},
};

std::span<const fw::ConstantRow> eventConstants() {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "event") return {lib.rows, lib.count};
    return {};
}

}  // namespace

int cmdSendMessage(vm::VmState* L) {
    fw::checkArgCount(L, 2, -1);
    std::string port(fw::checkStringView(L, 1));
    std::string text(fw::checkStringView(L, 2));
    if (text.empty() || text.find(' ') != std::string::npos) return ERR_WRONGUSAGE;
    if (platform::hasPublicPort() && port == platform::publicPortName()) return ERR_WRONGUSAGE;
    for (int i = 3; i <= vm::vmGetTop(L); ++i) {
        text += " \"";
        text += fw::checkStringView(L, i);
        text += '"';
    }
    platform::PortSender sender;
    if (sender.send(port, platform::PortKind::UserMessage, text) != platform::PortStatus::Ok) {
        fw::setErrorText(port);
        return ERR_FINDPORT;
    }
    int64_t deadline = platform::monotonicMicros() + kAcknowledgeMicros;
    while (!sender.waitReply(kPollMicros))
        if (platform::monotonicMicros() > deadline) break;
    if (sender.failed() || sender.reply().returnCode != 0 || platform::monotonicMicros() > deadline) {
        fw::setErrorText(port);
        return ERR_FINDPORT;
    }
    return 0;
}

int32_t registerEventLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kEventCommands);
    if (int32_t err = fw::addLibraryEntry(kEventCommands, "event")) return err;
    if (int32_t err = fw::registerConstants(L, eventConstants(), false)) return err;
    fw::addShutdownStep(fw::ShutdownStage::Event, [] { platform::closePublicPort(); });
    return ERR_NONE;
}

}  // namespace events

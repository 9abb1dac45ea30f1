// The arexx library's commands. While a command waits for its reply, the
// wait service keeps events (and with them the player's own port) handled.
#include <cstdio>
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/error_report.h"
#include "libs/core/arexx/arexx_library.h"
#include "libs/core/system/system_wait.h"
#include "platform/os/ports.h"

namespace core {
namespace {

// Implements the commands that open the public port and send commands or scripts to other ports.
// Both sending commands check that their target exists and then share sendAndWait, which posts the
// text and polls until the reply arrives. A command returns either its number of results or an
// ERR_ code, with the port name or reply codes stored as error text where they help.
constexpr size_t kMaxPortNameLength = 127;
constexpr const char* kRexxPort = "REXX";
constexpr int64_t kPollMicros = 20'000;

// Sends text to port and waits for the reply: one result, the reply's text,
// or ERR_REXXERR naming its return and secondary codes.
int sendAndWait(vm::VmState* L, const std::string& port, platform::PortKind kind, const std::string& text) {
    platform::PortSender sender;
    platform::PortStatus status = sender.send(port, kind, text);
    if (status == platform::PortStatus::NotFound) {
        fw::setErrorText(port);
        return ERR_FINDPORT;
    }
    if (status != platform::PortStatus::Ok) return ERR_CREATEPORT;
    // waitReply(0) only polls; the waiting is done in waitSlice, whose non-zero result ends the
    // command before any reply is read.
    while (!sender.waitReply(0)) {
        if (int32_t err = waitSlice(L, kPollMicros)) return err;
    }
    // Leaving the loop does not yet mean success, so failed() is asked before reply() is used.
    if (sender.failed()) {
        fw::setErrorText(port);
        return ERR_FINDPORT;
    }
    const platform::PortReply& reply = sender.reply();
    if (reply.returnCode != 0) {
        // Return code 10 with secondary code 5 gives the text "10/5".
        fw::setErrorText(std::to_string(reply.returnCode) + "/" + std::to_string(reply.secondary));
        return ERR_REXXERR;
    }
    vm::vmPushBytes(L, reply.result.data(), reply.result.size());
    return 1;
}

}  // namespace

int cmdCreatePublicPort(vm::VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string name(fw::checkStringView(L, 1));
    // Accepts 1 to 127 bytes, and only while no public port is open.
    if (name.empty() || name.size() > kMaxPortNameLength || platform::hasPublicPort()) return ERR_WRONGUSAGE;
    switch (platform::openPublicPort(name)) {
    case platform::PortStatus::Ok: return 0;
    case platform::PortStatus::NameInUse: fw::setErrorText(name); return ERR_PORTNOTAVAIL;
    default: return ERR_CREATEPORT;
    }
}

int cmdSendRexxCommand(vm::VmState* L) {
    fw::checkArgCount(L, 2, 2);
    std::string port(fw::checkStringView(L, 1));
    std::string command(fw::checkStringView(L, 2));
    if (!platform::portExists(kRexxPort)) return ERR_NOREXX;
    // An early check; sendAndWait still handles NotFound, since the port can vanish before the
    // send.
    if (!platform::portExists(port)) {
        fw::setErrorText(port);
        return ERR_FINDPORT;
    }
    return sendAndWait(L, port, platform::PortKind::Command, command);
}

int cmdRunRexxScript(vm::VmState* L) {
    fw::checkArgCount(L, 1, 2);
    std::string script(fw::checkStringView(L, 1));
    // Without a second argument, the first one is sent as a script file, not as script text.
    bool isText = fw::optInteger(L, 2, 0) != 0;
    if (!platform::portExists(kRexxPort)) return ERR_NOREXX;
    return sendAndWait(L, kRexxPort, isText ? platform::PortKind::ScriptText : platform::PortKind::ScriptFile, script);
}

}  // namespace core

// Named message ports between programs of the same user: UNIX-domain
// sockets in a private directory ($LV_PORT_DIR, else
// $XDG_RUNTIME_DIR/lumivista-ports, else /tmp/lumivista-ports-<uid>; the
// directory must belong to the user and be closed to everyone else).
//
// A message carries a kind and a text; the receiver answers it with a reply
// of a return code, a secondary code and an optional result text. The
// process owns at most one public port: a watcher task accepts messages
// there and queues them until the program fetches them. The queue and the
// connections that wait for replies are bounded; a message beyond the
// bounds is answered at once with return code 20 and secondary code 1.
//
// Wire format (big-endian): request "LVPM", u8 version 1, u8 kind, u16 0,
// u32 length + target port name, u32 length + text; reply "LVPR", i32 return
// code, i32 secondary code, u8 has-result, u32 length + result text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class PortKind : uint8_t {
    Command = 1,      // a command text, answered with a result
    ScriptFile = 2,   // the name of a script file to run
    ScriptText = 3,   // the program text of a script
    UserMessage = 4,  // a text for the program; acknowledged on arrival
};

struct PortReply {
    int32_t returnCode = 0;
    int32_t secondary = 0;
    bool hasResult = false;
    std::string result;
};

struct PortMessage {
    uint64_t id = 0;  // names the message for its reply
    PortKind kind = PortKind::Command;
    std::string text;
};

enum class PortStatus { Ok, NameInUse, NotFound, Failed };

// Longest port name (bytes) and message text the service carries.
inline constexpr size_t kMaxPortName = 1024;
inline constexpr size_t kMaxPortText = 16u << 20;

// Whether a port of that name is served by some process.
bool portExists(const std::string& name);

// Opens the process's public port. NameInUse when a port of that name is
// served already; Failed when the socket cannot be made.
PortStatus openPublicPort(const std::string& name);
bool hasPublicPort();
const std::string& publicPortName();
// Stops the port; messages still waiting get return code 20 and no result.
void closePublicPort();

// Takes the next received message; waits up to micros (0: only looks).
bool fetchPortMessage(PortMessage& out, int64_t micros = 0);
// Answers a fetched message (once; later replies are ignored).
void replyPortMessage(uint64_t id, const PortReply& reply);

// One message on its way to another program's port. The sender waits for
// the reply in slices so that its caller can handle events in between.
class PortSender {
public:
    PortSender();
    ~PortSender();
    PortSender(const PortSender&) = delete;
    PortSender& operator=(const PortSender&) = delete;

    // Connects and sends; NotFound when no one serves the port.
    PortStatus send(const std::string& port, PortKind kind, const std::string& text);
    // Waits up to micros for the reply; true once the reply arrived or the
    // connection failed (then failed() is true).
    bool waitReply(int64_t micros);
    bool failed() const { return failed_; }
    const PortReply& reply() const { return reply_; }

private:
    int fd_ = -1;
    bool failed_ = false;
    std::string buffer_;
    PortReply reply_;
};

}  // namespace platform

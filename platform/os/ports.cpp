// Message ports over UNIX-domain sockets in the user's private directory.
#include "platform/os/ports.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/clock.h"

namespace platform {
namespace {

constexpr char kRequestMagic[4] = {'L', 'V', 'P', 'M'};
constexpr char kReplyMagic[4] = {'L', 'V', 'P', 'R'};
// A sender has this long to deliver its request once connected.
constexpr int kRequestTimeoutMs = 5000;
constexpr int32_t kClosedReturnCode = 20;
constexpr int32_t kBusySecondary = 1;  // with kClosedReturnCode: too many messages waiting

void putU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

uint32_t getU32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | u[3];
}

// The private directory of the ports; "" when it cannot be made safe.
std::string portDirectory() {
    std::string dir;
    if (const char* own = getenv("LV_PORT_DIR"); own && *own) dir = own;
    else if (const char* run = getenv("XDG_RUNTIME_DIR"); run && *run) dir = std::string(run) + "/lumivista-ports";
    else dir = "/tmp/lumivista-ports-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return {};
    return dir;
}

// The socket path of a port: the name with every byte outside [A-Za-z0-9._-]
// as %XX, or a hash of the name when that is too long for a socket address.
bool socketAddress(const std::string& name, sockaddr_un& addr) {
    if (name.empty() || name.size() > kMaxPortName) return false;
    std::string dir = portDirectory();
    if (dir.empty()) return false;
    std::string file;
    for (unsigned char c : name) {
        if (isalnum(c) || c == '.' || c == '_' || c == '-') {
            file += static_cast<char>(c);
        } else {
            char buf[4];
            snprintf(buf, sizeof buf, "%%%02X", c);
            file += buf;
        }
    }
    std::string path = dir + "/" + file;
    if (path.size() >= sizeof addr.sun_path) {
        uint64_t hash = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
        char buf[24];
        snprintf(buf, sizeof buf, "#%016llx", static_cast<unsigned long long>(hash));
        path = dir + "/" + buf;
        if (path.size() >= sizeof addr.sun_path) return false;
    }
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int connectTo(const sockaddr_un& addr) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string encodeReply(const PortReply& reply) {
    std::string out(kReplyMagic, 4);
    putU32(out, static_cast<uint32_t>(reply.returnCode));
    putU32(out, static_cast<uint32_t>(reply.secondary));
    out += static_cast<char>(reply.hasResult ? 1 : 0);
    putU32(out, static_cast<uint32_t>(reply.hasResult ? reply.result.size() : 0));
    if (reply.hasResult) out += reply.result;
    return out;
}

// What one incoming connection has sent so far; the watcher reads many at
// once, so a client that connects and stays silent holds up nobody.
struct Incoming {
    int fd;
    int64_t deadline;  // monotonic microseconds
    std::string data;
};

// Bytes of a request that must have arrived before it can be judged: the
// head, then the name and the text's length, then the text. 0 for a request
// that is already known to be bad.
size_t requestBytesWanted(const std::string& data) {
    if (data.size() < 12) return 12;
    if (memcmp(data.data(), kRequestMagic, 4) != 0 || data[4] != 1 || data[5] < 1 || data[5] > 4) return 0;
    uint32_t nameLength = getU32(data.data() + 8);
    if (nameLength > kMaxPortName) return 0;
    size_t head = 16 + nameLength;
    if (data.size() < head) return head;
    uint32_t textLength = getU32(data.data() + 12 + nameLength);
    if (textLength > kMaxPortText) return 0;
    return head + textLength;
}

void setBlockingWithSendTimeout(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // A sender that stops reading cannot stall the program's reply for long.
    timeval timeout{kRequestTimeoutMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// The public port: its listening socket, its watcher task and the messages
// that wait for the program (with the connections that wait for replies).
//
// Bounds, so that senders cannot exhaust the process: at most
// kMaxIncoming connections are read at a time (more wait in the listen
// backlog); at most kMaxWaiting messages hold a connection until the program
// answers, and the queue holds at most kMaxQueued messages and
// kMaxQueuedBytes of text; a message beyond these is answered at once with
// kClosedReturnCode and kBusySecondary. When the process is out of file
// descriptors the watcher stops accepting for kAcceptPauseMs instead of
// polling a listening socket it cannot serve.
class PublicPort {
public:
    static constexpr size_t kMaxIncoming = 16;
    static constexpr size_t kMaxWaiting = 32;
    static constexpr size_t kMaxQueued = 256;
    static constexpr size_t kMaxQueuedBytes = 64u << 20;
    static constexpr int kAcceptPauseMs = 100;

    ~PublicPort() { close(); }

    PortStatus open(const std::string& name) {
        sockaddr_un addr{};
        if (!socketAddress(name, addr)) return PortStatus::Failed;
        if (int fd = connectTo(addr); fd >= 0) {
            ::close(fd);
            return PortStatus::NameInUse;
        }
        unlink(addr.sun_path);  // a socket nobody serves is left over from a crash
        listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listenFd_ < 0) return PortStatus::Failed;
        if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 16) != 0) {
            PortStatus status = errno == EADDRINUSE ? PortStatus::NameInUse : PortStatus::Failed;
            ::close(listenFd_);
            listenFd_ = -1;
            return status;
        }
        if (pipe2(wakeFds_, O_CLOEXEC) != 0) {
            ::close(listenFd_);
            listenFd_ = -1;
            unlink(addr.sun_path);
            return PortStatus::Failed;
        }
        name_ = name;
        path_ = addr.sun_path;
        watcher_ = std::thread([this] { watch(); });
        return PortStatus::Ok;
    }

    void close() {
        if (listenFd_ < 0) return;
        ssize_t ignored = write(wakeFds_[1], "x", 1);
        (void)ignored;
        watcher_.join();
        ::close(listenFd_);
        ::close(wakeFds_[0]);
        ::close(wakeFds_[1]);
        listenFd_ = -1;
        unlink(path_.c_str());
        std::lock_guard<std::mutex> guard(lock_);
        PortReply closed;
        closed.returnCode = kClosedReturnCode;
        for (auto& [id, fd] : waiting_) {
            sendAll(fd, encodeReply(closed));
            ::close(fd);
        }
        waiting_.clear();
        queue_.clear();
        queuedBytes_ = 0;
        name_.clear();
    }

    bool isOpen() const { return listenFd_ >= 0; }
    const std::string& name() const { return name_; }

    bool fetch(PortMessage& out, int64_t micros) {
        std::unique_lock<std::mutex> guard(lock_);
        if (queue_.empty() && micros > 0) arrived_.wait_for(guard, std::chrono::microseconds(micros));
        if (queue_.empty()) return false;
        out = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= out.text.size();
        return true;
    }

    void reply(uint64_t id, const PortReply& reply) {
        int fd = -1;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto it = waiting_.find(id);
            if (it == waiting_.end()) return;
            fd = it->second;
            waiting_.erase(it);
        }
        sendAll(fd, encodeReply(reply));
        ::close(fd);
    }

private:
    void watch() {
        int64_t acceptPausedUntil = 0;
        std::vector<pollfd> fds;
        for (;;) {
            int64_t now = monotonicMicros();
            bool accepting = incoming_.size() < kMaxIncoming && now >= acceptPausedUntil;
            int64_t wake = accepting ? INT64_MAX : acceptPausedUntil;
            fds.clear();
            fds.push_back({wakeFds_[0], POLLIN, 0});
            fds.push_back({accepting ? listenFd_ : -1, POLLIN, 0});  // poll skips a negative fd
            for (const Incoming& in : incoming_) {
                fds.push_back({in.fd, POLLIN, 0});
                wake = std::min(wake, in.deadline);
            }
            int timeout = -1;
            if (wake != INT64_MAX) timeout = static_cast<int>(std::clamp<int64_t>((wake - now + 999) / 1000, 0, 60'000));
            int r = poll(fds.data(), fds.size(), timeout);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || (fds[0].revents & POLLIN)) break;
            now = monotonicMicros();
            // Backwards, so that dropping an entry keeps the others' poll slots.
            for (size_t i = incoming_.size(); i-- > 0;) {
                short events = fds[i + 2].revents;
                if (events && !readIncoming(incoming_[i])) {
                    incoming_.erase(incoming_.begin() + static_cast<ptrdiff_t>(i));
                } else if (!events && now >= incoming_[i].deadline) {
                    ::close(incoming_[i].fd);  // too slow: dropped
                    incoming_.erase(incoming_.begin() + static_cast<ptrdiff_t>(i));
                }
            }
            if (accepting && (fds[1].revents & POLLIN)) acceptIncoming(acceptPausedUntil);
        }
        for (const Incoming& in : incoming_) ::close(in.fd);
        incoming_.clear();
    }

    void acceptIncoming(int64_t& pausedUntil) {
        while (incoming_.size() < kMaxIncoming) {
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                incoming_.push_back({fd, monotonicMicros() + kRequestTimeoutMs * 1000LL, {}});
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: the connection stays in the
            // backlog, and the watcher rests instead of spinning on it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pausedUntil = monotonicMicros() + kAcceptPauseMs * 1000LL;
            return;
        }
    }

    // Reads what arrived; false when the connection is done with (handed on
    // or dropped).
    bool readIncoming(Incoming& in) {
        size_t wanted = requestBytesWanted(in.data);
        while (wanted != 0 && in.data.size() < wanted) {
            char buf[65536];
            size_t ask = std::min(sizeof buf, wanted - in.data.size());
            ssize_t n = read(in.fd, buf, ask);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n <= 0) break;
            in.data.append(buf, static_cast<size_t>(n));
            wanted = requestBytesWanted(in.data);
        }
        if (wanted == 0 || in.data.size() < wanted) {
            ::close(in.fd);  // bad, or closed before the request was complete
            return false;
        }
        deliver(in);
        return false;
    }

    void deliver(Incoming& in) {
        int fd = in.fd;
        uint32_t nameLength = getU32(in.data.data() + 8);
        PortMessage message;
        message.kind = static_cast<PortKind>(in.data[5]);
        std::string target = in.data.substr(12, nameLength);
        message.text = in.data.substr(16 + nameLength);
        in.data.clear();
        setBlockingWithSendTimeout(fd);
        if (target != name_) {  // a hashed address that names another port
            PortReply wrong;
            wrong.returnCode = kClosedReturnCode;
            sendAll(fd, encodeReply(wrong));
            return (void)::close(fd);
        }
        bool holdsConnection = message.kind != PortKind::UserMessage;
        {
            std::lock_guard<std::mutex> guard(lock_);
            bool full = queue_.size() >= kMaxQueued || message.text.size() > kMaxQueuedBytes - queuedBytes_ ||
                        (holdsConnection && waiting_.size() >= kMaxWaiting);
            if (!full) {
                message.id = ++nextId_;
                if (holdsConnection) waiting_[message.id] = fd;
                queuedBytes_ += message.text.size();
                queue_.push_back(std::move(message));
                if (holdsConnection) fd = -1;
            } else {
                PortReply busy;
                busy.returnCode = kClosedReturnCode;
                busy.secondary = kBusySecondary;
                sendAll(fd, encodeReply(busy));
                ::close(fd);
                return;
            }
        }
        if (fd >= 0) {  // a user message: acknowledged on arrival
            sendAll(fd, encodeReply(PortReply{}));
            ::close(fd);
        }
        arrived_.notify_one();
    }

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::string name_, path_;
    std::thread watcher_;
    std::vector<Incoming> incoming_;  // the watcher's own
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<PortMessage> queue_;
    size_t queuedBytes_ = 0;
    std::map<uint64_t, int> waiting_;
    uint64_t nextId_ = 0;
};

PublicPort& publicPort() {
    static PublicPort port;
    return port;
}

}  // namespace

bool portExists(const std::string& name) {
    sockaddr_un addr{};
    if (!socketAddress(name, addr)) return false;
    int fd = connectTo(addr);
    if (fd < 0) return false;
    close(fd);
    return true;
}

PortStatus openPublicPort(const std::string& name) {
    if (publicPort().isOpen()) return PortStatus::NameInUse;
    return publicPort().open(name);
}

bool hasPublicPort() { return publicPort().isOpen(); }
const std::string& publicPortName() { return publicPort().name(); }
void closePublicPort() { publicPort().close(); }

bool fetchPortMessage(PortMessage& out, int64_t micros) { return publicPort().fetch(out, micros); }
void replyPortMessage(uint64_t id, const PortReply& reply) { publicPort().reply(id, reply); }

PortSender::PortSender() = default;

PortSender::~PortSender() {
    if (fd_ >= 0) close(fd_);
}

PortStatus PortSender::send(const std::string& port, PortKind kind, const std::string& text) {
    sockaddr_un addr{};
    if (text.size() > kMaxPortText) return PortStatus::Failed;
    if (!socketAddress(port, addr)) return PortStatus::NotFound;
    fd_ = connectTo(addr);
    if (fd_ < 0) return PortStatus::NotFound;
    std::string request(kRequestMagic, 4);
    request += static_cast<char>(1);
    request += static_cast<char>(kind);
    request += std::string(2, '\0');
    putU32(request, static_cast<uint32_t>(port.size()));
    request += port;
    putU32(request, static_cast<uint32_t>(text.size()));
    request += text;
    if (!sendAll(fd_, request)) return PortStatus::Failed;
    return PortStatus::Ok;
}

bool PortSender::waitReply(int64_t micros) {
    if (fd_ < 0) {
        failed_ = true;
        return true;
    }
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(micros / 1000));
    bool broken = r < 0 && errno != EINTR;
    if (r > 0) {
        char buf[65536];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) buffer_.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) broken = true;
    }
    constexpr size_t kHead = 17;
    if (buffer_.size() >= kHead) {
        if (memcmp(buffer_.data(), kReplyMagic, 4) != 0) {
            failed_ = true;
        } else {
            uint32_t length = getU32(buffer_.data() + 13);
            if (length > kMaxPortText) {
                failed_ = true;
            } else if (buffer_.size() >= kHead + length) {
                reply_.returnCode = static_cast<int32_t>(getU32(buffer_.data() + 4));
                reply_.secondary = static_cast<int32_t>(getU32(buffer_.data() + 8));
                reply_.hasResult = buffer_[12] != 0;
                reply_.result = buffer_.substr(kHead, length);
                close(fd_);
                fd_ = -1;
                return true;
            }
        }
    }
    if (broken) failed_ = true;
    if (failed_) {
        close(fd_);
        fd_ = -1;
    }
    return failed_;
}

}  // namespace platform

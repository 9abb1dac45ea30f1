// Requesters on Linux: the backend's message boxes and dialog programs, each request
// in a task of its own.
#include "platform/requesters.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/backend.h"
#include "platform/os/system_info.h"

// Shows each request on a detached thread and writes the answer into the shared record. Messages
// go to the backend's window; other kinds become a zenity or kdialog command line, which
// runProgram runs and takeAnswer reads. A record starts as cancelled, and only an accepted answer
// changes that, so each failure on the way ends as a cancel. The task list, guarded by one lock,
// lets abandonRequest find the dialog program of a running request.
extern char** environ;

namespace platform {
namespace {

// A dialog program prints a path or a line of text; more is not an answer.
constexpr size_t kMaxAnswerBytes = 1 << 20;

// The dialog program's process, so that an abandoned request can stop it.
struct RunningDialog {
    // 0 means that no program is running. The request's thread writes it while abandonRequest may
    // read it from another thread, hence the atomic.
    std::atomic<pid_t> pid{0};
};

struct ProgramResult {
    bool started = false;
    // Stays -1 when the program did not start or was ended by a signal, so 0 always means a
    // normal, successful end.
    int exitCode = -1;
    std::string output;
};

// Runs a program to its end and collects its standard output. It blocks the calling thread, and
// pidOut holds the process number meanwhile so that another thread can stop it.
ProgramResult runProgram(const std::vector<std::string>& args, std::atomic<pid_t>& pidOut) {
    ProgramResult result;
    int pipeFds[2];
    // Close-on-exec keeps programs started at the same time by other requests from inheriting the
    // write end, which would hold back the end of output here.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 does not carry the close-on-exec flag, so it stays open in the
    // program.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, copy[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must be closed, or the read loop below would never see the end of
    // the output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return result;
    }
    pidOut = pid;
    result.started = true;
    char buffer[4096];
    ssize_t n = 0;
    // Reads on past the limit but drops the data, so that the program cannot block on a full pipe.
    // The size is tested before appending, so the last block may exceed the limit by up to 4095
    // bytes.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && result.output.size() < kMaxAnswerBytes) result.output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pidOut = 0;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string chompLine(std::string text) {
    // Removes one line end at most, "\n" or "\r\n"; further empty lines and spaces belong to the
    // answer.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Empty lines are dropped: "a\n\nb\n" gives "a" and "b".
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string hexColor(uint32_t rgb) {
    char buf[16];
    snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
    return buf;
}

// "#rrggbb", "rgb(r,g,b)" or "rgba(r,g,b,a)".
bool parseColor(const std::string& text, uint32_t& out) {
    unsigned r = 0, g = 0, b = 0;
    if (text.size() >= 7 && text[0] == '#' && sscanf(text.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
    } else if (sscanf(text.c_str(), "rgb(%u,%u,%u", &r, &g, &b) == 3 || sscanf(text.c_str(), "rgba(%u,%u,%u", &r, &g, &b) == 3) {
    } else {
        return false;
    }
    // Red is the highest byte: "rgb(255,128,0)" gives 0xFF8000.
    out = ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
    return true;
}

// The slash separates the directory from a file name appended to it. An empty directory stays
// empty, as a slash alone would mean the root.
std::string directoryWithSlash(const std::string& dir) {
    if (dir.empty() || dir.back() == '/') return dir;
    return dir + "/";
}

// The command line that shows the request with zenity.
std::vector<std::string> zenityCommand(const std::string& program, const RequestRecord& r) {
    // Each element reaches the program as one argument without a shell, so spaces and quotes in
    // titles or texts need no escaping.
    std::vector<std::string> a{program, "--title=" + r.title};
    switch (r.kind) {
    case RequestKind::Text:
        a.insert(a.end(), {"--entry", "--text=" + r.body, "--entry-text=" + r.text});
        if (r.password) a.push_back("--hide-text");
        break;
    case RequestKind::Font:
        // Font requests are a plain text entry: "Sans" with size 12 is preset as "Sans 12", and a
        // size of 0 or less is left out.
        a.insert(a.end(), {"--entry", "--text=" + r.body,
                           "--entry-text=" + r.text + (r.size > 0 ? " " + std::to_string(r.size) : "")});
        break;
    case RequestKind::File: {
        a.push_back("--file-selection");
        // The newline separator matches splitLines, which takes the answer apart.
        if (r.multiSelect) a.insert(a.end(), {"--multiple", "--separator=\n"});
        if (r.saveMode) a.push_back("--save");
        if (!r.text.empty() || !r.fileName.empty()) a.push_back("--filename=" + directoryWithSlash(r.text) + r.fileName);
        std::string patterns;
        size_t start = 0;
        // Turns "png|jpg" into "*.png *.jpg". Empty parts are skipped, and an empty filter adds no
        // option at all.
        while (start <= r.filter.size() && !r.filter.empty()) {
            size_t end = r.filter.find('|', start);
            if (end == std::string::npos) end = r.filter.size();
            if (end > start) patterns += (patterns.empty() ? "*." : " *.") + r.filter.substr(start, end - start);
            start = end + 1;
        }
        if (!patterns.empty()) a.push_back("--file-filter=" + patterns);
        break;
    }
    case RequestKind::Path:
        a.insert(a.end(), {"--file-selection", "--directory"});
        if (r.saveMode) a.push_back("--save");
        if (!r.text.empty()) a.push_back("--filename=" + directoryWithSlash(r.text));
        break;
    case RequestKind::List:
        // The hidden second column holds the item's index and is the one printed, so items with
        // equal labels can still be told apart.
        a.insert(a.end(), {"--list", "--radiolist", "--text=" + r.body, "--column=", "--column=#", "--column=",
                           "--hide-column=2", "--print-column=2", "--hide-header"});
        // Each item fills the three columns in order: selection mark, index, label.
        for (size_t i = 0; i < r.items.size(); ++i)
            a.insert(a.end(), {static_cast<int>(i) == r.selected ? "TRUE" : "FALSE", std::to_string(i),
                               r.items[i].empty() ? " " : r.items[i]});
        break;
    case RequestKind::Color:
        a.insert(a.end(), {"--color-selection", "--color=" + hexColor(r.color)});
        break;
    case RequestKind::Message:
        break;
    }
    return a;
}

// The command line that shows the request with kdialog.
std::vector<std::string> kdialogCommand(const std::string& program, const RequestRecord& r) {
    std::vector<std::string> a{program, "--title", r.title};
    switch (r.kind) {
    case RequestKind::Text:
        // The password form takes no preset text, so r.text is not passed on.
        if (r.password) a.insert(a.end(), {"--password", r.body});
        else a.insert(a.end(), {"--inputbox", r.body, r.text});
        break;
    case RequestKind::Font:
        a.insert(a.end(), {"--inputbox", r.body, r.text + (r.size > 0 ? " " + std::to_string(r.size) : "")});
        break;
    case RequestKind::File: {
        std::string filter;
        size_t start = 0;
        while (start <= r.filter.size() && !r.filter.empty()) {
            size_t end = r.filter.find('|', start);
            if (end == std::string::npos) end = r.filter.size();
            if (end > start) filter += (filter.empty() ? "*." : " *.") + r.filter.substr(start, end - start);
            start = end + 1;
        }
        // The start path and the filter are positional, so both are passed even when the filter is
        // empty; without a directory the path begins with "./".
        a.insert(a.end(), {r.saveMode ? "--getsavefilename" : "--getopenfilename",
                           directoryWithSlash(r.text.empty() ? "." : r.text) + r.fileName, filter});
        if (r.multiSelect) a.insert(a.end(), {"--multiple", "--separate-output"});
        break;
    }
    case RequestKind::Path:
        a.insert(a.end(), {"--getexistingdirectory", r.text.empty() ? "." : r.text});
        break;
    case RequestKind::List:
        a.insert(a.end(), {"--radiolist", r.body});
        // The index serves as the tag that kdialog prints, so takeAnswer reads it just like
        // zenity's answer.
        for (size_t i = 0; i < r.items.size(); ++i)
            a.insert(a.end(), {std::to_string(i), r.items[i].empty() ? " " : r.items[i],
                               static_cast<int>(i) == r.selected ? "on" : "off"});
        break;
    case RequestKind::Color:
        a.insert(a.end(), {"--getcolor", "--default", hexColor(r.color)});
        break;
    case RequestKind::Message:
        break;
    }
    return a;
}

// Reads the program's answer into the record.
void takeAnswer(RequestRecord& r, const ProgramResult& result) {
    // Leaving here keeps the record cancelled as startRequest set it, which covers a dialog closed
    // by the user or stopped by a signal.
    if (!result.started || result.exitCode != 0) return;
    std::string line = chompLine(result.output);
    switch (r.kind) {
    case RequestKind::Text:
    case RequestKind::Font:
    case RequestKind::Path:
        // An empty line is a valid answer here, unlike for files, where an empty path counts as
        // cancelled.
        r.paths = {line};
        break;
    case RequestKind::File:
        r.paths = r.multiSelect ? splitLines(result.output) : std::vector<std::string>{line};
        if (r.paths.empty() || r.paths[0].empty()) return;
        break;
    case RequestKind::List: {
        char* end = nullptr;
        long index = strtol(line.c_str(), &end, 10);
        // Accepts only a whole number within the list: "2" passes with three items, "3" and "2x"
        // do not. The test for an empty line is needed because strtol would give 0, a valid index.
        if (line.empty() || *end || index < 0 || index >= static_cast<long>(r.items.size())) return;
        r.choice = static_cast<int>(index);
        break;
    }
    case RequestKind::Color:
        if (!parseColor(line, r.chosenColor)) return;
        break;
    case RequestKind::Message:
        return;
    }
    // Reached only when an answer was accepted; rejected ones have returned above.
    r.cancelled = false;
}

void showMessage(RequestRecord& r) {
    int pressed = activeBackend().window().showMessageBox({r.title, r.body, r.items, r.icon});
    // A negative result means no button was chosen, so the record stays cancelled.
    if (pressed >= 0) {
        r.choice = pressed;
        r.cancelled = false;
    }
}

}  // namespace

// The pid of a request's program lives beside the record, keyed by its
// address, so that the record itself stays a plain record.
namespace {
// Copies share both pointers, so the process number set through the thread's copy is visible
// through the copy in the list.
struct Task {
    std::shared_ptr<RequestRecord> record;
    std::shared_ptr<RunningDialog> dialog = std::make_shared<RunningDialog>();
};
std::mutex& taskLock() {
    static std::mutex lock;
    return lock;
}
std::vector<Task>& tasks() {
    static std::vector<Task> list;
    return list;
}
}  // namespace

void startRequest(const std::shared_ptr<RequestRecord>& request) {
    RequestRecord& r = *request;
    // The record is reset before any early return, so without a desktop or dialog program it ends
    // as done and cancelled.
    r.cancelled = true;
    r.choice = -1;
    r.paths.clear();
    r.done = false;
    if (!hasDesktop()) {
        r.done = true;
        return;
    }
    std::string zenity = findProgram("zenity");
    // kdialog is looked up only when zenity is missing, so zenity wins if both are installed.
    std::string kdialog = zenity.empty() ? findProgram("kdialog") : std::string();
    // Messages need no dialog program, as the backend shows them itself.
    if (r.kind != RequestKind::Message && zenity.empty() && kdialog.empty()) {
        r.done = true;
        return;
    }
    Task task{request};
    {
        std::lock_guard<std::mutex> guard(taskLock());
        // Listed before the thread starts, so that the thread finds its entry to remove when it
        // ends.
        tasks().push_back(task);
    }
    // The thread owns copies of the task and the paths; its share of the record keeps that alive
    // even if the caller lets go of it.
    std::thread([task, zenity, kdialog] {
        RequestRecord& r = *task.record;
        if (r.kind == RequestKind::Message) {
            showMessage(r);
        } else {
            std::vector<std::string> command = zenity.empty() ? kdialogCommand(kdialog, r) : zenityCommand(zenity, r);
            takeAnswer(r, runProgram(command, task.dialog->pid));
        }
        {
            std::lock_guard<std::mutex> guard(taskLock());
            auto& list = tasks();
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->record == task.record) {
                    list.erase(it);
                    break;
                }
        }
        // Set last, after the answer is in the record and the task has left the list.
        r.done = true;
    }).detach();
}

// Only asks the dialog program to end. The request's own thread then sees the output close,
// records no answer and marks the request done. A message box has no process here, so it is not
// affected.
void abandonRequest(const std::shared_ptr<RequestRecord>& request) {
    std::lock_guard<std::mutex> guard(taskLock());
    // A process number of 0 must be skipped, because kill with 0 would signal this program's whole
    // process group.
    for (const Task& task : tasks())
        if (task.record == request)
            if (pid_t pid = task.dialog->pid.load()) kill(pid, SIGTERM);
}

}  // namespace platform

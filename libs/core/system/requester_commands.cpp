// System commands that show requesters. Each request runs in the platform's
// requester task; the script thread waits for the answer through the wait
// service, so displays and events are handled meanwhile.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/error_report.h"
#include "base/error_table.h"
#include "framework/value_text.h"
#include "libs/core/system/system_handlers.h"
#include "libs/core/system/system_wait.h"
#include "platform/platform.h"
#include "platform/requesters.h"

namespace core {
namespace {

using platform::RequestKind;
using platform::RequestRecord;

// Asks the user for a button, text, file, path, list entry, colour or font and gives the answer to
// the script. Each command checks its arguments, fills a record made by newRequest, and passes it
// to runRequest, which blocks the script until the record is done. Only then may the answer fields
// of the record be read. If the wait fails, its error is returned before any result is pushed. The
// file and path commands also share remembered choices, which outlast a single call.
enum RequestMode : int32_t { REQ_NORMAL = 0, REQ_MULTISELECT = 1, REQ_SAVEMODE = 2 };
constexpr int32_t kNumerical = 3;  // the text library's NUMERICAL
constexpr int32_t kMaxStringLength = 1024;
constexpr int32_t FONTWEIGHT_NORMAL = 80;
// The slice handed to waitSlice, 20 ms; the loop in runRequest looks at the record again after
// each one.
constexpr int64_t kPollMicros = 20'000;

// What the last FileRequest and PathRequest chose, offered next time.
std::string& lastFile() {
    // Created on first use and kept until the program ends. Returned by reference, so callers
    // assign through it to remember a new choice.
    static std::string path;
    return path;
}
std::string& lastPath() {
    static std::string path;
    return path;
}

std::shared_ptr<RequestRecord> newRequest(RequestKind kind, std::string_view title) {
    // Shared ownership lets the platform side keep using the record after an error has made the
    // script side leave.
    auto request = std::make_shared<RequestRecord>();
    request->kind = kind;
    request->title = std::string(title);
    return request;
}

// Shows the request and waits for its answer; returns 0 or the error that
// ended the wait (the dialog is then closed as cancelled).
int32_t runRequest(VmState* L, const std::shared_ptr<RequestRecord>& request) {
    platform::startRequest(request);
    while (!request->done) {
        // A non-zero result ends the wait early. The request must be abandoned before returning,
        // or its dialog would stay open with nobody waiting for the answer.
        if (int32_t err = waitSlice(L, kPollMicros)) {
            platform::abandonRequest(request);
            return err;
        }
    }
    return 0;
}

// Gives at least one label and keeps empty ones: "Yes||No" becomes "Yes", "" and "No", and "Yes|"
// becomes "Yes" and "". Button numbers depend on these positions.
std::vector<std::string> splitLabels(std::string_view text) {
    std::vector<std::string> labels;
    size_t start = 0;
    while (true) {
        size_t end = text.find('|', start);
        labels.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return labels;
        start = end + 1;
    }
}

// An optional "-" followed by digits only.
bool isInteger(std::string_view text) {
    // One leading minus is removed, and what remains must be non-empty: "-5" passes, while "-",
    // "--5" and "" do not.
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The integer a numerical entry stands for, as decimal text.
std::string integerText(const std::string& text) {
    // Brings the entry into plain form: "007" becomes "7" and an empty text becomes "0". strtoll
    // stops at the first character that is no digit and limits values that are too large to the
    // range of long long.
    long long value = strtoll(text.c_str(), nullptr, 10);
    return std::to_string(value);
}

void pushText(VmState* L, std::string_view text) { vm::vmPushBytes(L, text.data(), text.size()); }

// "/a/b.txt" gives "/a" and "b.txt" gives an empty text. A slash at position 0 is kept, so
// "/b.txt" gives "/" and not an empty directory.
std::string directoryPart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}
// The counterpart of directoryPart: "/a/b.txt" gives "b.txt", and a path ending in a slash gives
// an empty name.
std::string filePart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int cmdSystemRequest(VmState* L) {
    fw::checkArgCount(L, 2, 4);
    auto request = newRequest(RequestKind::Message, fw::checkStringView(L, 1));
    request->body = std::string(fw::checkStringView(L, 2));
    std::string_view buttons = fw::hasArg(L, 3) ? fw::checkStringView(L, 3) : std::string_view();
    // With no buttons named, the single label comes from the message table, so an installed
    // message catalogue can translate it.
    request->items = buttons.empty() ? std::vector<std::string>{fw::messageText(base::MSG_OK)} : splitLabels(buttons);
    request->icon = fw::optInteger(L, 4, 0);
    if (int32_t err = runRequest(L, request)) return err;
    // The rightmost button (also the answer of a cancelled box) is 0.
    int n = static_cast<int>(request->items.size());
    int choice = request->cancelled ? n - 1 : request->choice;
    // Choices count from 0 at the left, results from 1, except the last button, which is 0. With
    // "Yes|No|Cancel" the choices 0, 1 and 2 give 1, 2 and 0; a lone button gives 0.
    vm::vmPushNumber(L, choice == n - 1 ? 0 : choice + 1);
    return 1;
}

int cmdStringRequest(VmState* L) {
    fw::checkArgCount(L, 2, 6);
    auto request = newRequest(RequestKind::Text, fw::checkStringView(L, 1));
    request->body = std::string(fw::checkStringView(L, 2));
    std::string initial(fw::hasArg(L, 3) ? fw::checkStringView(L, 3) : std::string_view());
    int32_t type = fw::optInteger(L, 4, 0);
    int32_t maxLength = fw::optInteger(L, 5, 0);
    request->password = fw::optInteger(L, 6, 0) != 0;
    if (type != 0 && type != kNumerical) return ERR_WRONGUSAGE;
    if (maxLength < 0 || maxLength > kMaxStringLength) return ERR_WRONGUSAGE;
    // A limit of 0 means none was given, so the initial text is left as it is. The default set
    // below then limits the answer alone.
    if (maxLength > 0 && initial.size() > static_cast<size_t>(maxLength)) initial.resize(maxLength);
    if (maxLength == 0) maxLength = kMaxStringLength;
    request->numeric = type == kNumerical;
    // Checked after the cut, so it judges the text that will really be shown. An empty start is
    // allowed for numbers too.
    if (request->numeric && !initial.empty() && !isInteger(initial)) return ERR_WRONGUSAGE;
    request->text = initial;
    if (int32_t err = runRequest(L, request)) return err;
    // The second result separates the cases: 0 here, 1 for a confirmed answer, even if that answer
    // is empty.
    if (request->cancelled || request->paths.empty()) {
        pushText(L, "");
        vm::vmPushNumber(L, 0);
        return 2;
    }
    std::string answer = request->paths[0];
    // Normalised before the length cut, so leading zeros do not use up the limit.
    if (request->numeric) answer = integerText(answer);
    if (answer.size() > static_cast<size_t>(maxLength)) answer.resize(maxLength);
    pushText(L, answer);
    vm::vmPushNumber(L, 1);
    return 2;
}

int cmdFileRequest(VmState* L) {
    fw::checkArgCount(L, 2, 5);
    auto request = newRequest(RequestKind::File, fw::checkStringView(L, 1));
    request->filter = std::string(fw::checkStringView(L, 2));
    int32_t mode = fw::optInteger(L, 3, REQ_NORMAL);
    if (mode != REQ_NORMAL && mode != REQ_MULTISELECT && mode != REQ_SAVEMODE) return ERR_WRONGUSAGE;
    request->multiSelect = mode == REQ_MULTISELECT;
    request->saveMode = mode == REQ_SAVEMODE;
    // Giving either argument turns off the remembered file for both: with just a file name, the
    // directory stays empty.
    if (fw::hasArg(L, 4) || fw::hasArg(L, 5)) {
        request->text = std::string(fw::hasArg(L, 4) ? fw::checkStringView(L, 4) : std::string_view());
        request->fileName = std::string(fw::hasArg(L, 5) ? fw::checkStringView(L, 5) : std::string_view());
    } else if (!lastFile().empty()) {
        request->text = directoryPart(lastFile());
        request->fileName = filePart(lastFile());
    }
    if (int32_t err = runRequest(L, request)) return err;
    // Stays empty after a cancel, so the code below needs no separate case for it.
    std::vector<std::string> paths;
    if (!request->cancelled)
        for (const std::string& p : request->paths) paths.push_back(platform::absolutePath(p));
    // Only a real choice is remembered; a cancel keeps the earlier one. With several files the
    // first counts.
    if (!paths.empty()) lastFile() = paths[0];
    if (!request->multiSelect) {
        pushText(L, paths.empty() ? std::string() : paths[0]);
        return 1;
    }
    vm::vmNewTable(L);
    int n = 0;
    for (const std::string& p : paths) {
        pushText(L, p);
        // The pushed text is on top, so the table sits at -2. Entries count from 0.
        vm::vmRawSetIndex(L, -2, n++);
    }
    // An empty text closes the list: two files fill entries 0 and 1, and entry 2 is "". After a
    // cancel entry 0 is already the empty one, so a script can loop until it meets it.
    pushText(L, "");
    vm::vmRawSetIndex(L, -2, n);
    return 1;
}

int cmdPathRequest(VmState* L) {
    fw::checkArgCount(L, 1, 3);
    auto request = newRequest(RequestKind::Path, fw::checkStringView(L, 1));
    int32_t mode = fw::optInteger(L, 2, REQ_NORMAL);
    // Multiple selection is refused here, unlike in cmdFileRequest.
    if (mode != REQ_NORMAL && mode != REQ_SAVEMODE) return ERR_WRONGUSAGE;
    request->saveMode = mode == REQ_SAVEMODE;
    // A given argument wins even when it is empty; the remembered path is used only when it is
    // absent.
    request->text = fw::hasArg(L, 3) ? std::string(fw::checkStringView(L, 3)) : lastPath();
    if (int32_t err = runRequest(L, request)) return err;
    std::string path;
    // An empty first path counts as no choice, like a cancel: the script gets "" and the
    // remembered path stays.
    if (!request->cancelled && !request->paths.empty() && !request->paths[0].empty())
        path = platform::absolutePath(request->paths[0]);
    if (!path.empty()) lastPath() = path;
    pushText(L, path);
    return 1;
}

int cmdListRequest(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    auto request = newRequest(RequestKind::List, fw::checkStringView(L, 1));
    request->body = std::string(fw::checkStringView(L, 2));
    fw::checkTable(L, 3);
    for (int i = 0;; ++i) {
        // Reads from index 0 up to the first Nil, so a gap in the table ends the list there.
        vm::vmRawGetIndex(L, 3, i);
        if (vm::vmType(L, -1) == vm::VT_NIL) break;
        request->items.push_back(fw::valueToText(L, -1));
        // Drops the value just read, so the stack does not grow with the length of the list.
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    }
    if (request->items.empty()) return ERR_WRONGUSAGE;
    int32_t selected = fw::optInteger(L, 4, -1);
    // A preselection outside the list is no error but becomes -1, the default. With three items 0
    // to 2 are accepted.
    if (selected < -1 || selected >= static_cast<int32_t>(request->items.size())) selected = -1;
    request->selected = selected;
    if (int32_t err = runRequest(L, request)) return err;
    // The choice counts from 0 like the script's table, so it can index that table directly; -1
    // means cancelled.
    vm::vmPushNumber(L, request->cancelled ? -1 : request->choice);
    return 1;
}

int cmdColorRequest(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    auto request = newRequest(RequestKind::Color, fw::checkStringView(L, 1));
    // Keeps the lower 24 bits: 0xFF123456 becomes 0x123456.
    request->color = static_cast<uint32_t>(fw::optInteger(L, 2, 0)) & 0xFFFFFF;
    if (int32_t err = runRequest(L, request)) return err;
    // Both branches are doubles on purpose: an integer -1 beside the unsigned colour would turn
    // into 4294967295.
    vm::vmPushNumber(L, request->cancelled ? -1.0 : static_cast<double>(request->chosenColor));
    return 1;
}

int cmdFontRequest(VmState* L) {
    fw::checkArgCount(L, 1, 3);
    auto request = newRequest(RequestKind::Font, fw::checkStringView(L, 1));
    request->body = "Font and size";
    request->text = fw::hasArg(L, 2) ? std::string(fw::checkStringView(L, 2)) : std::string();
    request->size = fw::optInteger(L, 3, 0);
    if (int32_t err = runRequest(L, request)) return err;
    // The answer is "name size"; a cancelled request gives an empty name.
    std::string name;
    int32_t size = 0;
    if (!request->cancelled && !request->paths.empty()) {
        name = request->paths[0];
        // Splits at the last space, as font names may contain spaces: "Some Sans 12" gives "Some
        // Sans" and 12. If no integer follows, the whole text is the name and the size stays 0.
        size_t space = name.find_last_of(' ');
        if (space != std::string::npos && isInteger(std::string_view(name).substr(space + 1))) {
            // The number is read before the name is shortened, since both share the same string.
            size = static_cast<int32_t>(strtol(name.c_str() + space + 1, nullptr, 10));
            name.resize(space);
        }
    }
    vm::vmNewTable(L);
    fw::setStringField(L, "name", name);
    // The answer holds one name, which fills both fields. The style fields below are fixed values,
    // so the table has the same fields after a choice and after a cancel.
    fw::setStringField(L, "family", name);
    fw::setIntField(L, "size", size);
    fw::setIntField(L, "weight", FONTWEIGHT_NORMAL);
    fw::setIntField(L, "slant", 0);
    fw::setIntField(L, "underline", 0);
    fw::setIntField(L, "strikeout", 0);
    fw::setIntField(L, "bold", 0);
    fw::setIntField(L, "italic", 0);
    fw::setIntField(L, "color", 0);
    return 1;
}

}  // namespace core

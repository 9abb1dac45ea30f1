// The platform's dialogs: message boxes through the backend's window system, the other requesters
// through a desktop dialog program (zenity, else kdialog). A request runs in
// a requester task of its own while the script thread polls for its answer
// and keeps handling events. Without a desktop session, or without a
// program that can show the dialog, a request answers "cancelled" at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class RequestKind { Message, Text, File, Path, List, Color, Font };

// The single request record: arguments filled by the script thread, the
// answer by the requester task. `done` is set last.
struct RequestRecord {
    RequestKind kind = RequestKind::Message;
    std::string title, body;
    // Message: the button labels; List: the choices.
    std::vector<std::string> items;
    int icon = 0;               // Message: REQICON_ value
    int selected = -1;          // List: the preselected entry
    std::string text;           // Text: the initial text; File/Path: initial directory; Font: font name
    std::string fileName;       // File: initial file name
    std::string filter;         // File: extensions separated by "|"
    bool numeric = false;       // Text: integers only
    bool password = false;      // Text: hide the typed characters
    bool multiSelect = false;   // File
    bool saveMode = false;      // File, Path
    uint32_t color = 0;         // Color: preselected 0xRRGGBB
    int size = 0;               // Font: preselected size

    // The answer.
    bool cancelled = true;
    int choice = -1;                  // Message: index of the button; List: index of the entry
    std::vector<std::string> paths;   // File, Path; Text and Font: the entered text in paths[0]
    uint32_t chosenColor = 0;
    int chosenSize = 0;
    std::atomic<bool> done{false};
};

// Starts the request in the requester task. The record stays shared with
// the task until `done` is set; a request that cannot be shown is done at
// once (cancelled).
void startRequest(const std::shared_ptr<RequestRecord>& request);

// Ends the dialog of a request that is still open (its program is stopped)
// as cancelled; the record is done soon after. Message boxes cannot
// be closed from outside and stay open until answered.
void abandonRequest(const std::shared_ptr<RequestRecord>& request);

}  // namespace platform

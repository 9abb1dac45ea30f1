// The line parser of scripted input.
#include "platform/null/input_script.h"

#include <cctype>
#include <charconv>
#include <strings.h>

namespace platform {
namespace {

// Parses one line of scripted input into either a switch to the manual clock or a time with the
// messages due then. parseInputScriptLine takes the first two words, then chooses a branch by the
// second and leaves numbers, points, buttons, keys and qualifiers to the small readers. Keywords
// match without regard to case. A bad line returns false with a reason in error, while blank lines
// and lines starting with # succeed with no messages. The split words are views into the line, so
// text that goes into a message is copied.
constexpr int64_t kMaxMillis = int64_t(1) << 40;  // about 35 years
// Bounds both coordinates to 1048576 either way, so the narrowing to int in readPoint loses
// nothing.
constexpr int kMaxCoordinate = 1 << 20;

// Takes at most maxWords words and leaves what follows in rest, with only its leading whitespace
// removed. With a limit of 2, "120 text Hello  you" gives "120" and "text", and rest keeps "Hello
// you" with both spaces.
std::vector<std::string_view> splitWords(std::string_view s, size_t maxWords, std::string_view& rest) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size() && words.size() < maxWords) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= s.size()) break;
        size_t start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        words.push_back(s.substr(start, i - start));
    }
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    rest = s.substr(i);
    return words;
}

bool sameText(std::string_view a, const char* b) {
    std::string_view bv(b);
    // The size test comes first: strncasecmp sees only a.size() characters and would accept a mere
    // prefix of b.
    return a.size() == bv.size() && strncasecmp(a.data(), b, a.size()) == 0;
}

bool readInt(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check rejects trailing characters such as "12px". On failure out keeps its old
    // value.
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool readPoint(std::string_view x, std::string_view y, InputMessage& m) {
    int64_t a = 0, b = 0;
    // Both numbers are read before m is touched, so a bad Y does not leave a new X behind.
    if (!readInt(x, -kMaxCoordinate, kMaxCoordinate, a) || !readInt(y, -kMaxCoordinate, kMaxCoordinate, b)) return false;
    m.x = static_cast<int>(a);
    m.y = static_cast<int>(b);
    return true;
}

int buttonNumber(std::string_view s) {
    if (sameText(s, "left")) return 1;
    if (sameText(s, "right")) return 2;
    if (sameText(s, "middle")) return 3;
    // 0 is no button number, so callers can test the result as a failure.
    return 0;
}

int32_t keyFromName(std::string_view s) {
    // A single character is its own key code in lower case: "A" gives 97. The unsigned casts keep
    // bytes above 127 from turning negative.
    if (s.size() == 1) return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(s[0])));
    for (const KeyName& k : kKeyNames)
        if (sameText(s, k.name)) return k.code;
    return 0;
}

// Combines names joined by "+" into one mask: "lshift+ralt" gives 0x01 | 0x08 = 0x09. One unknown
// name rejects the whole word.
bool readQualifiers(std::string_view s, uint32_t& out) {
    static constexpr struct {
        const char* name;
        uint32_t bit;
    } kNames[] = {{"lshift", qualifiers::LShift},     {"rshift", qualifiers::RShift},
                  {"lalt", qualifiers::LAlt},         {"ralt", qualifiers::RAlt},
                  {"lcommand", qualifiers::LCommand}, {"rcommand", qualifiers::RCommand},
                  {"lcontrol", qualifiers::LControl}, {"rcontrol", qualifiers::RControl}};
    out = 0;
    if (sameText(s, "none")) return true;
    while (!s.empty()) {
        size_t plus = s.find('+');
        // Without a further plus, find returns npos and substr takes all that is left.
        std::string_view name = s.substr(0, plus);
        bool found = false;
        for (const auto& q : kNames)
            if (sameText(name, q.name)) {
                out |= q.bit;
                found = true;
            }
        if (!found) return false;
        if (plus == std::string_view::npos) break;
        s.remove_prefix(plus + 1);
    }
    return true;
}

struct Simple {
    const char* word;
    InputKind kind;
};
constexpr Simple kSimple[] = {
    {"close", InputKind::WindowClose}, {"active", InputKind::WindowActive},
    {"inactive", InputKind::WindowInactive}, {"hide", InputKind::WindowHide},
    {"show", InputKind::WindowShow}, {"clipboard", InputKind::ClipboardChange},
    {"quit", InputKind::Quit},
};

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string& error, const char* why) {
    error = why;
    return false;
}

}  // namespace

bool parseInputScriptLine(std::string_view line, ScriptedLine& out, std::string& error) {
    // Clears what an earlier line may have left, so a reused object does not collect old messages.
    out = ScriptedLine{};
    if (line.size() > kMaxInputScriptLine) return fail(error, "line too long");
    // Accepts lines with CR LF endings. The length check above still counts the CR.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest;
    // Only two words are split off here, because text and drop need the remainder with its spacing
    // intact.
    std::vector<std::string_view> w = splitWords(line, 2, rest);
    if (w.empty() || w[0][0] == '#') return true;
    if (sameText(w[0], "clock")) {
        if (w.size() != 2 || !sameText(w[1], "manual") || !rest.empty()) return fail(error, "expected: clock manual");
        out.kind = ScriptedLine::ManualClock;
        return true;
    }
    if (w.size() < 2 || !readInt(w[0], 0, kMaxMillis, out.timeMillis)) return fail(error, "expected: <ms> <what>");
    std::string_view what = w[1];
    out.kind = ScriptedLine::Messages;
    InputMessage m;
    if (sameText(what, "text")) {
        m.kind = InputKind::TextInput;
        // Takes the remainder as it stands, inner and trailing spaces included; it may be empty.
        m.text = std::string(rest);
        out.messages.push_back(std::move(m));
        return true;
    }
    std::string_view tail;
    std::vector<std::string_view> a = splitWords(rest, 3, tail);
    if (sameText(what, "drop")) {
        if (a.size() < 2 || !readPoint(a[0], a[1], m)) return fail(error, "expected: drop X Y PATH");
        m.kind = InputKind::DropFile;
        // The path runs from the third word to the end, so it may contain spaces. For "10 20 /a
        // b.txt" that word starts at offset 6, giving "/a b.txt". The pointer difference holds
        // because a[2] is a view into rest.
        m.text = a.size() > 2 ? std::string(rest.substr(a[2].data() - rest.data())) : std::string();
        if (m.text.empty()) return fail(error, "drop needs a path");
        out.messages.push_back(std::move(m));
        return true;
    }
    // Has to come after the drop branch, where a path with spaces legitimately leaves a tail.
    if (!tail.empty()) return fail(error, "too many arguments");
    for (const Simple& s : kSimple)
        if (sameText(what, s.word)) {
            if (!a.empty()) return fail(error, "no arguments expected");
            m.kind = s.kind;
            out.messages.push_back(m);
            return true;
        }
    if (sameText(what, "move") || sameText(what, "windowmove") || sameText(what, "resize")) {
        if (a.size() != 2 || !readPoint(a[0], a[1], m)) return fail(error, "expected two numbers");
        m.kind = sameText(what, "move") ? InputKind::MouseMove
                 : sameText(what, "resize") ? InputKind::WindowResize : InputKind::WindowMove;
        // Positions may be zero or negative, a window size may not.
        if (m.kind == InputKind::WindowResize && (m.x < 1 || m.y < 1)) return fail(error, "size below 1");
        out.messages.push_back(m);
        return true;
    }
    bool down = sameText(what, "down"), up = sameText(what, "up"), click = sameText(what, "click");
    if (down || up || click) {
        // The count is tested first, so a[0] to a[2] exist when read. The assignment stores the
        // button number and fails the line when it is 0.
        if (a.size() != 3 || !(m.button = buttonNumber(a[0])) || !readPoint(a[1], a[2], m))
            return fail(error, "expected: BUTTON X Y");
        m.kind = up ? InputKind::MouseUp : InputKind::MouseDown;
        out.messages.push_back(m);
        // A click is a press and a release at the same point: "250 click left 10 20" yields
        // MouseDown and MouseUp, both with button 1 at 10, 20.
        if (click) {
            m.kind = InputKind::MouseUp;
            out.messages.push_back(m);
        }
        return true;
    }
    if (sameText(what, "wheel")) {
        if (a.size() != 1 || !(sameText(a[0], "up") || sameText(a[0], "down"))) return fail(error, "expected: wheel up|down");
        m.kind = InputKind::Wheel;
        // One wheel step per line, positive for up.
        m.y = sameText(a[0], "up") ? 1 : -1;
        out.messages.push_back(m);
        return true;
    }
    bool keyDown = sameText(what, "keydown"), keyUp = sameText(what, "keyup"), key = sameText(what, "key");
    if (keyDown || keyUp || key) {
        // An unknown key name reads as 0 and is refused like a wrong number of arguments.
        if (a.size() != 1 || !(m.key = keyFromName(a[0]))) return fail(error, "expected one key");
        m.kind = keyUp ? InputKind::KeyUp : InputKind::KeyDown;
        out.messages.push_back(m);
        // Like click, key sends the press and then the release with the same code.
        if (key) {
            m.kind = InputKind::KeyUp;
            out.messages.push_back(m);
        }
        return true;
    }
    if (sameText(what, "qualifiers")) {
        // The word none gives an empty mask, which stands for no qualifier held.
        if (a.size() != 1 || !readQualifiers(a[0], m.modifiers)) return fail(error, "expected qualifier names");
        m.kind = InputKind::None;  // changes the held qualifiers only
        out.messages.push_back(m);
        return true;
    }
    return fail(error, "unknown input");
}

}  // namespace platform

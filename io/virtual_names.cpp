// Virtual file names, path normalisation and the linked-file lookup.
#include "io/virtual_names.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace io {

namespace {

// Builds and parses virtual chunk names, cleans up paths and maps requested names to linked files.
// A lookup folds the requested name, scans the process-wide table and returns a chunk name that
// parseChunkName can later split into offset, size and container. The table, its folded names and
// the memory string resolver sit in one LinkedFiles object, and its mutex is held for each read or
// replacement. Names that match no linked file come back unchanged, so callers can pass any name
// through the resolving functions.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Reads digits of the given base at s[pos...]; at least one, no sign, no overflow.
bool parseNumber(std::string_view s, size_t& pos, unsigned base, uint64_t& out) {
    uint64_t value = 0;
    size_t start = pos;
    while (pos < s.size()) {
        char c = s[pos];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        // Tests before multiplying, so value never wraps. In base 10 with value
        // 1844674407370955161, digit 5 still fits and gives UINT64_MAX, while digit 6 lowers the
        // limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / base) return false;
        value = value * base + digit;
        ++pos;
    }
    // No digit was consumed, as with an empty field or a leading sign; out keeps its old value.
    if (pos == start) return false;
    out = value;
    return true;
}

// Cuts at the last slash of either kind. The result holds no "/", which matters because
// parseChunkName ends the display name at the first "/" after the "*".
std::string filePart(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The form in which linked names are compared.
std::string foldName(std::string_view name) {
    // Only ASCII letters change case; bytes of other characters stay as they are, so they must
    // match exactly.
    std::string out(name);
    for (char& c : out) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// entries and folded run in parallel: folded[i] belongs to entries[i], so both must be replaced
// under the same lock.
struct LinkedFiles {
    std::mutex lock;
    std::vector<LinkedFileEntry> entries;
    std::vector<std::string> folded;  // foldName of each entry's name
    MemoryStringResolver resolver;
};

LinkedFiles& linkedFiles() {
    static LinkedFiles files;
    return files;
}

// Expects a name already passed through foldName. The first match wins when names repeat, and an
// empty string means no match. The chunk name is built while the lock is held, so no reference
// into entries outlives it.
std::string lookupLinked(const std::string& folded) {
    LinkedFiles& lf = linkedFiles();
    std::lock_guard<std::mutex> guard(lf.lock);
    for (size_t i = 0; i < lf.entries.size(); ++i) {
        if (lf.folded[i] == folded) {
            const LinkedFileEntry& e = lf.entries[i];
            return makeChunkName(e.offset, e.size, e.name, e.containerPath);
        }
    }
    return {};
}

}  // namespace

bool isChunkName(const std::string& name) { return startsWith(name, kChunkPrefix); }

bool parseChunkName(const std::string& name, ChunkName& out) {
    std::string_view s(name);
    ChunkName result;
    size_t pos;
    uint64_t first = 0;
    // The longer prefix must be tried first: a ":::chunkS" name also begins with ":::chunk", and
    // the "S" would then fail as a number.
    if (startsWith(s, kStringChunkPrefix)) {
        result.isString = true;
        pos = std::char_traits<char>::length(kStringChunkPrefix);
    } else if (startsWith(s, kChunkPrefix)) {
        pos = std::char_traits<char>::length(kChunkPrefix);
    } else {
        return false;
    }
    if (!parseNumber(s, pos, 10, first) || pos >= s.size() || s[pos] != ':') return false;
    ++pos;
    if (!parseNumber(s, pos, 10, result.size) || pos >= s.size() || s[pos] != '*') return false;
    ++pos;
    // Only the first "/" separates, so the container may hold more of them.
    // ":::chunk100:20*a.png/dir/app" gives offset 100, size 20, display name "a.png" and container
    // "dir/app".
    size_t slash = s.find('/', pos);
    if (slash == std::string_view::npos) return false;
    result.displayName = std::string(s.substr(pos, slash - pos));
    pos = slash + 1;
    if (result.isString) {
        if (first > static_cast<uint64_t>(INT_MAX)) return false;
        result.reference = static_cast<int>(first);
        uint64_t address = 0;
        // The address must reach the end of the name; trailing characters make it malformed.
        if (!parseNumber(s, pos, 16, address) || pos != s.size() || address > UINTPTR_MAX) return false;
        if (result.size > static_cast<uint64_t>(INT64_MAX)) return false;
        result.address = static_cast<uintptr_t>(address);
    } else {
        result.offset = first;
        // The offset is checked first so that the subtraction in the second test cannot wrap below
        // zero.
        if (result.offset > static_cast<uint64_t>(INT64_MAX) ||
            result.size > static_cast<uint64_t>(INT64_MAX) - result.offset)
            return false;
        result.container = std::string(s.substr(pos));
        if (result.container.empty()) return false;
    }
    // out is assigned only here, so a name that fails to parse leaves the caller's object
    // untouched.
    out = std::move(result);
    return true;
}

std::string makeChunkName(uint64_t offset, uint64_t size, const std::string& displayName,
                          const std::string& containerPath) {
    // Two 64-bit numbers take at most 20 digits each, so with ":" and "*" and the terminator 43
    // bytes suffice.
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%" PRIu64 ":%" PRIu64 "*", offset, size);
    return std::string(kChunkPrefix) + numbers + filePart(displayName) + "/" + containerPath;
}

std::string makeStringChunkName(int reference, const void* data, uint64_t size, const std::string& displayName) {
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%d:%" PRIu64 "*", reference, size);
    char address[32];
    // Written without "0x", because parseNumber would stop at the "x".
    snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(data));
    return std::string(kStringChunkPrefix) + numbers + filePart(displayName) + "/" + address;
}

// Looks only for the separators and does not check the numbers; a chunk name lacking "*" or the
// "/" after it is returned whole.
std::string displayNameOf(const std::string& name) {
    if (!isChunkName(name)) return name;
    size_t star = name.find('*');
    if (star == std::string::npos) return name;
    size_t slash = name.find('/', star + 1);
    if (slash == std::string::npos) return name;
    return name.substr(star + 1, slash - star - 1);
}

std::string normalizePath(const std::string& path) {
    std::string in = path;
    for (char& c : in)
        if (c == '\\') c = '/';
    // Walk the "/"-separated components; "." components followed by a slash
    // disappear. Linux writes the parent directory as "..", so ".." stays.
    std::string out;
    out.reserve(in.size());
    size_t pos = 0;
    while (pos < in.size()) {
        size_t slash = in.find('/', pos);
        if (slash == std::string::npos) {
            out.append(in, pos, std::string::npos);
            break;
        }
        // Each component is copied with its slash, so "a\.\b" becomes "a/b". Empty components are
        // kept, which preserves the leading "/" of an absolute path.
        if (!(slash == pos + 1 && in[pos] == '.')) out.append(in, pos, slash - pos + 1);
        pos = slash + 1;
    }
    // A path such as "./" loses its only component; "." keeps it naming the current directory,
    // while an empty input stays empty.
    if (out.empty() && !in.empty()) return ".";
    return out;
}

void setLinkedFiles(std::vector<LinkedFileEntry> entries) {
    std::vector<std::string> folded;
    folded.reserve(entries.size());
    // Folding happens before the lock is taken, so lookups wait only for the two moves below.
    for (const LinkedFileEntry& e : entries) folded.push_back(foldName(e.name));
    LinkedFiles& lf = linkedFiles();
    std::lock_guard<std::mutex> guard(lf.lock);
    lf.entries = std::move(entries);
    lf.folded = std::move(folded);
}

std::string resolveLinkedName(const std::string& name) {
    // Chunk names pass straight through, so resolving an already resolved name changes nothing.
    if (name.empty() || isChunkName(name)) return name;
    std::string found = lookupLinked(foldName(name));
    return found.empty() ? name : found;
}

std::string resolveLinkedFontName(const std::string& fontName) {
    if (fontName.empty()) return fontName;
    std::string key = foldName(fontName);
    for (std::string_view ending : {".ttf", ".otf", ".font"}) {
        // The strict comparison keeps a name that consists only of an ending. Since key is folded,
        // "Title.TTF" becomes "title" and is looked up as "::font:title"; at most one ending is
        // removed.
        if (key.size() > ending.size() && key.compare(key.size() - ending.size(), ending.size(), ending) == 0) {
            key.resize(key.size() - ending.size());
            break;
        }
    }
    std::string found = lookupLinked("::font:" + key);
    return found.empty() ? fontName : found;
}

void setMemoryStringResolver(MemoryStringResolver resolver) {
    LinkedFiles& lf = linkedFiles();
    std::lock_guard<std::mutex> guard(lf.lock);
    lf.resolver = std::move(resolver);
}

bool resolveMemoryString(int reference, const char*& data, size_t& size) {
    MemoryStringResolver resolver;
    {
        LinkedFiles& lf = linkedFiles();
        std::lock_guard<std::mutex> guard(lf.lock);
        // The resolver is copied so that it runs after the lock is released. Called under the
        // lock, a resolver that came back to this table would block on the non-recursive mutex.
        resolver = lf.resolver;
    }
    return resolver && resolver(reference, data, size);
}

}  // namespace io

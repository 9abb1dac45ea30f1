// Catalogue files, their search path and the player's message catalogue.
#include "framework/catalog.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "platform/platform.h"
#include "platform/os/system_info.h"

namespace fw {
namespace {

// Reads translated message texts from catalogue files and keeps one of them installed for the
// whole process. parseCatalog turns text into a Catalog, loadCatalogFile feeds it the contents of
// a file, and openMessageCatalog chains the search through the roots, the load and the install.
// messageCatalogText then answers lookups from the installed catalogue, which a single static
// pointer owns. A text pointer handed out stays valid only until another catalogue is installed.
constexpr std::string_view kMagic = "LVCATALOG 1";
// Catalogues are small texts; a larger file is refused rather than read.
constexpr long kMaxCatalogBytes = 16 * 1024 * 1024;

std::unique_ptr<Catalog>& messageCatalog() {
    static std::unique_ptr<Catalog> catalog;
    return catalog;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Resolves the escapes \n \t \r \\ \xHH; false for any other escape.
bool unescape(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the text has nothing
        // to escape and is refused.
        if (++i >= in.size()) return false;
        switch (in[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            // Both digits must exist before they are read: for "\x4" the size is 3 and i is 1, so
            // 1 + 2 >= 3 refuses it.
            if (i + 2 >= in.size()) return false;
            int hi = hexDigit(in[i + 1]);
            int lo = hexDigit(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            // "\x41" gives 4 * 16 + 1 = 65, the letter "A".
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// A decimal number of at most nine digits with an optional "-".
bool parseId(std::string_view text, int32_t& out) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    // Nine digits reach at most 999999999, which fits int32_t, so neither the sum below nor the
    // negation can overflow. A lone "-" is empty by now and is refused.
    if (text.empty() || text.size() > 9) return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return true;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// For a file directly under "/" the result is "", which still works as a root because the caller
// appends "/catalogs/".
std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

const std::string* Catalog::find(int32_t id) const {
    auto it = texts.find(id);
    return it == texts.end() ? nullptr : &it->second;
}

// Everything is collected in a local Catalog and moved to out only at the end, so a failed parse
// leaves out as it was. *errorLine is written on failure only, and is 0 for an empty text.
int32_t parseCatalog(std::string_view text, Catalog& out, int* errorLine) {
    Catalog result;
    bool sawMagic = false;
    int lineNumber = 0;
    auto fail = [&] {
        if (errorLine) *errorLine = lineNumber;
        return ERR_READFILE;
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline; end is then npos and the whole rest is consumed,
        // which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!sawMagic) {
            // The magic must be the very first line; not even a blank line or a comment may come
            // before it.
            if (line != kMagic) return fail();
            sawMagic = true;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("version ", 0) == 0) {
            int32_t version = 0;
            if (!parseId(line.substr(8), version) || version < 0) return fail();
            // A repeated version line replaces the earlier one, unlike a repeated id, which makes
            // the file broken.
            result.version = version;
            continue;
        }
        if (line.rfind("language ", 0) == 0) {
            result.language = std::string(line.substr(9));
            continue;
        }
        // Splits at the first colon, so "7:a:b" is id 7 with the text "a:b". Spaces are not
        // trimmed: they stay in the text, and around the id they make the line bad.
        size_t colon = line.find(':');
        int32_t id = 0;
        std::string value;
        if (colon == std::string_view::npos || !parseId(line.substr(0, colon), id)) return fail();
        if (!unescape(line.substr(colon + 1), value)) return fail();
        // emplace does not overwrite, so a second entry for the same id reports false and fails
        // the parse.
        if (!result.texts.emplace(id, std::move(value)).second) return fail();
    }
    if (!sawMagic) return fail();
    out = std::move(result);
    return ERR_NONE;
}

int32_t loadCatalogFile(const std::string& path, Catalog& out) {
    if (!isFile(path)) {
        setErrorText(path);
        return ERR_FILEEXIST;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        setErrorText(path);
        return ERR_READFILE;
    }
    std::string text;
    char buffer[8192];
    size_t n = 0;
    bool tooLarge = false;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        // Checked after each block, so a huge file costs at most one buffer beyond the limit.
        if (text.size() > static_cast<size_t>(kMaxCatalogBytes)) {
            tooLarge = true;
            break;
        }
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before fclose.
    bool readError = ferror(file) != 0;
    fclose(file);
    int line = 0;
    // The order matters: a text that was cut off or only partly read never reaches the parser.
    if (tooLarge || readError || parseCatalog(text, out, &line) != ERR_NONE) {
        setErrorText(path);
        return ERR_READFILE;
    }
    return ERR_NONE;
}

std::string userLanguage() { return platform::userLanguageCode(); }

namespace {

// The catalogue of the user's language under the search roots.
std::string searchCatalogRoots(const std::string& name) {
    std::string language = userLanguage();
    if (language.empty() || name[0] == '/') return {};
    // The order of the roots is their priority, as the first existing file wins.
    std::vector<std::string> roots = {platform::currentDirectory(), directoryOf(platform::executablePath())};
    const char* dataHome = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    // A non-empty XDG_DATA_HOME replaces the directory under HOME; the two are never both
    // searched.
    if (dataHome && *dataHome) roots.push_back(std::string(dataHome) + "/lumivista");
    else if (home && *home) roots.push_back(std::string(home) + "/.local/share/lumivista");
    roots.push_back("/usr/local/share/lumivista");
    roots.push_back("/usr/share/lumivista");
    for (const std::string& root : roots) {
        std::string path = root + "/catalogs/" + language + "/" + name;
        if (isFile(path)) return path;
    }
    return {};
}

}  // namespace

std::string findCatalogFile(const std::string& name) {
    if (name.empty()) return {};
    if (isFile(name)) return name;
    return searchCatalogRoots(name);
}

// The previous catalogue is destroyed here, and with it the texts that messageCatalogText pointed
// to.
void installMessageCatalog(std::unique_ptr<Catalog> catalog) { messageCatalog() = std::move(catalog); }

const std::string* messageCatalogText(int32_t messageId) {
    const auto& catalog = messageCatalog();
    return catalog ? catalog->find(messageId) : nullptr;
}

void openMessageCatalog() {
    // A catalogue that is already installed is kept; install nullptr first to have the search run
    // again.
    if (messageCatalog()) return;
    // Searches the roots directly instead of through findCatalogFile, so a file of this relative
    // name in the current directory itself is not taken.
    std::string path = searchCatalogRoots("Lumivista/Lumivista.catalog");
    if (path.empty()) return;
    auto catalog = std::make_unique<Catalog>();
    if (loadCatalogFile(path, *catalog) != ERR_NONE) {
        platform::writeDiagnostic("Ignoring broken catalogue " + path + "\n");
        return;
    }
    installMessageCatalog(std::move(catalog));
}

}  // namespace fw

// Message catalogues: translated texts looked up by number, read from the
// player's own catalogue files (docs/catalog-format.md). The player's message
// catalogue replaces built-in texts of the message table; scripts open
// catalogues of their own with OpenCatalog. Without a catalogue every lookup
// falls back to the built-in or the script's default text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fw {

struct Catalog {
    int32_t version = 0;           // 0 when the file names none
    std::string language;          // "" when the file names none
    std::unordered_map<int32_t, std::string> texts;

    // The text of id, or nullptr.
    const std::string* find(int32_t id) const;
};

// Parses the text of a catalogue file. Returns ERR_NONE, or ERR_READFILE for
// a text that is no catalogue; *errorLine then names the first bad line.
int32_t parseCatalog(std::string_view text, Catalog& out, int* errorLine = nullptr);

// Reads a catalogue file: ERR_FILEEXIST when there is none, ERR_READFILE
// when it cannot be read or is broken (the error text is the path).
int32_t loadCatalogFile(const std::string& path, Catalog& out);

// The user's language as a lower-case code ("de" for de_DE.UTF-8) from
// LANGUAGE, LC_ALL, LC_MESSAGES or LANG; "" for the C locale or none.
std::string userLanguage();

// Finds a catalogue by name: the name itself when it is an existing file,
// else "catalogs/<language>/<name>" under the current directory, the
// player's directory, $XDG_DATA_HOME/lumivista (~/.local/share/lumivista),
// /usr/local/share/lumivista and /usr/share/lumivista. "" when none exists.
std::string findCatalogFile(const std::string& name);

// The player's message catalogue, consulted by messageText. Installing
// nullptr closes it.
void installMessageCatalog(std::unique_ptr<Catalog> catalog);
const std::string* messageCatalogText(int32_t messageId);

// Opens "Lumivista/Lumivista.catalog" as the message catalogue when one is
// found for the user's language. A missing catalogue is no error; a broken
// one is reported on the diagnostic output and ignored.
void openMessageCatalog();

}  // namespace fw

// Virtual file names (":::chunk" windows and ":::chunkS" memory strings),
// display names, path normalisation and the lookup of the applet's linked files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace io {

// ":::chunk<offset>:<size>*<display name>/<container path>" is a read-only
// window of <size> bytes at the absolute byte <offset> of the container file.
// ":::chunkS<reference>:<size>*<display name>/<address>" is a read-only stream
// over a string the VM keeps alive under a registry reference; <address> is
// the lower-case hexadecimal address of the string's bytes.
// ":::clipboard" is the system clipboard, for writing only.
inline constexpr const char* kChunkPrefix = ":::chunk";
inline constexpr const char* kStringChunkPrefix = ":::chunkS";
inline constexpr const char* kClipboardName = ":::clipboard";

struct ChunkName {
    bool isString = false;      // ":::chunkS"
    uint64_t offset = 0;        // window start (":::chunk")
    int reference = 0;          // VM registry reference (":::chunkS")
    uint64_t size = 0;
    std::string displayName;
    std::string container;      // container path (":::chunk")
    uintptr_t address = 0;      // claimed address of the string's bytes (":::chunkS")
};

// True for names beginning with ":::chunk" (both forms).
bool isChunkName(const std::string& name);

// Parses either chunk form. Numbers must be plain decimal (hexadecimal for
// the address) without sign and must fit; offset + size must not overflow a
// signed 64-bit position. Returns false for anything malformed.
bool parseChunkName(const std::string& name, ChunkName& out);

// A ":::chunk" name; displayName is reduced to its file part so that the
// name stays parseable.
std::string makeChunkName(uint64_t offset, uint64_t size, const std::string& displayName,
                          const std::string& containerPath);
// A ":::chunkS" name for size bytes at data, kept alive by reference.
std::string makeStringChunkName(int reference, const void* data, uint64_t size, const std::string& displayName);

// The part between "*" and the next "/" of a chunk name; any other name unchanged.
std::string displayNameOf(const std::string& name);

// A path as given to the system: backslashes become "/", "./" components are
// dropped, "../" stays the parent directory.
std::string normalizePath(const std::string& path);

// The applet's linked files. offset is the absolute byte offset of the data
// in containerPath (the applet base already added).
struct LinkedFileEntry {
    std::string name;
    std::string containerPath;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Replaces the process-wide list (the applet loader calls this once).
void setLinkedFiles(std::vector<LinkedFileEntry> entries);

// The chunk name of the linked file whose name matches (ASCII letters compared
// without case, "\" equal to "/"), else the name unchanged. Used for every
// file name opened for reading.
std::string resolveLinkedName(const std::string& name);

// Fonts are linked as "::font:<name>"; a trailing ".ttf", ".otf" or ".font"
// of the requested name is removed before the lookup. Returns the chunk name
// of the match, else fontName unchanged.
std::string resolveLinkedFontName(const std::string& fontName);

// Maps a VM registry reference to the bytes of the string it keeps alive.
using MemoryStringResolver = std::function<bool(int reference, const char*& data, size_t& size)>;
// Installed by the VM side; an empty function removes it.
void setMemoryStringResolver(MemoryStringResolver resolver);
// Resolves through the installed resolver; false when none is installed or it fails.
bool resolveMemoryString(int reference, const char*& data, size_t& size);

}  // namespace io

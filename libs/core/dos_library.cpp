// The dos library's command table and registration.
#include "libs/core/dos_library.h"

#include <string_view>

#include "framework/error_codes.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "libs/core/dos_handlers.h"
#include "libs/core/dos_state.h"
#include "libs/core/virtual_names.h"

namespace core {
namespace {

// Pairs each command name with its handler. registerDosLibrary hands this one table to both
// registerCommands and addLibraryEntry, so a new row reaches both without further changes.
const fw::CommandRow kDosCommands[] = {
    {"OpenFile", cmdOpenFile},
    {"Eof", cmdEof},
    {"ReadChr", cmdReadChr},
    {"ReadLine", cmdReadLine},
    {"ReadString", cmdReadString},
    {"Seek", cmdSeek},
    {"WriteChr", cmdWriteChr},
    {"WriteLine", cmdWriteLine},
    {"WriteString", cmdWriteString},
    {"Exists", cmdExists},
    {"FileSize", cmdFileSize},
    {"PathPart", cmdPathPart},
    {"FilePart", cmdFilePart},
    {"MakeDirectory", cmdMakeDirectory},
    {"GetVolumeInfo", cmdGetVolumeInfo},
    {"DeleteFile", cmdDeleteFile},
    {"Execute", cmdExecute},
    {"Run", cmdRun},
    {"ChangeDirectory", cmdChangeDirectory},
    {"GetVolumeName", cmdGetVolumeName},
    {"CloseFile", cmdCloseFile},
    {"ReadDirectory", cmdReadDirectory},
    {"FullPath", cmdFullPath},
    {"CopyFile", cmdCopyFile},
    {"Rename", cmdRename},
    {"IsDirectory", cmdIsDirectory},
    {"CRC32", cmdCRC32},
    {"WriteShort", cmdWriteShort},
    {"WriteInt", cmdWriteInt},
    {"WriteFloat", cmdWriteFloat},
    {"ReadShort", cmdReadShort},
    {"ReadInt", cmdReadInt},
    {"ReadFloat", cmdReadFloat},
    {"FilePos", cmdFilePos},
    {"MatchPattern", cmdMatchPattern},
    {"FlushFile", cmdFlushFile},
    {"SetIOMode", cmdSetIOMode},
    {"GetFileAttributes", cmdGetFileAttributes},
    {"SetFileAttributes", cmdSetFileAttributes},
    {"GetTempFileName", cmdGetTempFileName},
    {"FileLength", cmdFileLength},
    {"CompressFile", cmdCompressFile},
    {"DecompressFile", cmdDecompressFile},
    {"OpenDirectory", cmdOpenDirectory},
    {"CloseDirectory", cmdCloseDirectory},
    {"NextDirectoryEntry", cmdNextDirectoryEntry},
    {"WriteFunction", cmdWriteFunction},
    {"ReadFunction", cmdReadFunction},
    {"DefineVirtualFile", cmdDefineVirtualFile},
    {"ReadTable", cmdReadTable},
    {"WriteTable", cmdWriteTable},
    {"GetCurrentDirectory", cmdGetCurrentDirectory},
    {"ApplyPatch", cmdApplyPatch},
    {"DefineVirtualFileFromString", cmdDefineVirtualFileFromString},
    {"UndefineVirtualStringFile", cmdUndefineVirtualStringFile},
    {"FileToString", cmdFileToString},
    {"StringToFile", cmdStringToFile},
    {"GetEnv", cmdGetEnv},
    {"SetEnv", cmdSetEnv},
    {"UnsetEnv", cmdUnsetEnv},
    {"MD5", cmdMD5},
    {"FileLines", cmdFileLines},
};

// Looks up the rows of the "dos" entry among the built-in constant libraries. The result is a view
// of those rows, not a copy, so they must outlive its use.
std::span<const fw::ConstantRow> dosConstants() {
    // Comparing through string_view compares the characters, where == on plain C strings would
    // compare pointers.
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "dos") return {lib.rows, lib.count};
    // Without such an entry the span is empty, and registration goes on with no constants instead
    // of failing.
    return {};
}

}  // namespace

// Runs the steps in order and returns the first non-zero code, which leaves the later steps
// undone. The resolver and the shutdown step come last, so they are set up only when everything
// that can report an error has succeeded.
int32_t registerDosLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kDosCommands);
    if (int32_t err = fw::addLibraryEntry(kDosCommands, "dos")) return err;
    if (int32_t err = fw::registerConstants(L, dosConstants(), false)) return err;
    DosState& state = dosState();
    // The framework gets the addresses of the two lists inside the shared state, so that state
    // must stay in place as long as they are registered.
    if (int32_t err = fw::registerObjectList(&state.files)) return err;
    if (int32_t err = fw::registerObjectList(&state.directories)) return err;
    setMemoryStringResolver(resolveVirtualString);
    // The lambda keeps the pointer L, so the VM must still be open when the Dos stage runs. The
    // state is released first, and the resolver stays installed until that is done.
    fw::addShutdownStep(fw::ShutdownStage::Dos, [L] {
        releaseDosState(L);
        setMemoryStringResolver(nullptr);
    });
    return ERR_NONE;
}

}  // namespace core

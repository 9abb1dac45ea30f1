// The dos library's command table and registration.
#include "libs/core/dos/dos_library.h"

#include <string_view>

#include "base/error_codes.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_state.h"
#include "libs/core/memblock/memblock.h"
#include "io/virtual_names.h"

namespace core {
namespace {

// Connects the dos commands to the player: a table pairs script names with handlers, and
// registerDosLibrary enters it together with the constants and the object lists for files and
// directories. Three functions lend file handles to the memblock library; they look the record up
// through findFile on each call and return 0 or an error code. A shutdown step, added last, closes
// what is still open and takes the resolver and the file functions out again.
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

// ReadMem and WriteMem of the memblock library move bytes through file handles.
int32_t checkBlockFile(vm::VmState*, fw::ObjectRef ref, bool writing) {
    int32_t err = 0;
    return findFile(ref, writing ? Need::Write : Need::Read, err) ? 0 : err;
}

int32_t readBlockFile(vm::VmState*, fw::ObjectRef ref, uint8_t* to, size_t count, size_t* done) {
    *done = 0;
    int32_t err = 0;
    FileRecord* file = findFile(ref, Need::Read, err);
    if (!file) return err;
    io::Stream* s = file->stream.get();
    // Comes before the range check so that length and position are taken from the refreshed
    // stream.
    beforeRead(*file);
    // All or nothing: with 10 bytes left, a count of 11 gives ERR_READRANGE and no byte is read.
    if (count > static_cast<uint64_t>(io::streamLength(s) - io::streamPosition(s))) return ERR_READRANGE;
    int64_t n = io::readStream(s, to, static_cast<int64_t>(count));
    *done = n > 0 ? static_cast<size_t>(n) : 0;
    // A read that still falls short also returns 0, and the caller sees it only in *done.
    return 0;
}

int32_t writeBlockFile(vm::VmState*, fw::ObjectRef ref, const uint8_t* from, size_t count, size_t* done) {
    *done = 0;
    int32_t err = 0;
    FileRecord* file = findFile(ref, Need::Write, err);
    if (!file) return err;
    int64_t n = io::writeStream(file->stream.get(), from, static_cast<int64_t>(count));
    // A negative result must not be cast, or it would become a huge size_t; *done then stays 0.
    if (n > 0) *done = static_cast<size_t>(n);
    // A short write alone is no error here: with buffering on, afterWrite returns true without
    // flushing, and only *done shows the shortfall.
    return afterWrite(*file) ? 0 : ERR_WRITE;
}

// Finds the library's rows by name among the built-in constant tables; without a match the span is
// empty and no constants are registered.
std::span<const fw::ConstantRow> dosConstants() {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "dos") return {lib.rows, lib.count};
    return {};
}

}  // namespace

int32_t registerDosLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kDosCommands);
    if (int32_t err = fw::addLibraryEntry(kDosCommands, "dos")) return err;
    if (int32_t err = fw::registerConstants(L, dosConstants(), false)) return err;
    DosState& state = dosState();
    // The lists are members of the static DosState, so the registered addresses stay valid while
    // the program runs.
    if (int32_t err = fw::registerObjectList(&state.files)) return err;
    if (int32_t err = fw::registerObjectList(&state.directories)) return err;
    io::setMemoryStringResolver(resolveVirtualString);
    FileBlockIo io;
    io.check = checkBlockFile;
    io.read = readBlockFile;
    io.write = writeBlockFile;
    setFileBlockIo(io);
    // The step keeps L, so it has to run while the VM still exists: releaseDosState uses it to
    // free the object data. The open files are closed before the resolver and the file functions
    // are removed.
    fw::addShutdownStep(fw::ShutdownStage::Dos, [L] {
        releaseDosState(L);
        io::setMemoryStringResolver(nullptr);
        setFileBlockIo(FileBlockIo{});
    });
    return ERR_NONE;
}

}  // namespace core

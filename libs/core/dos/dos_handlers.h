// Handlers of the dos library, grouped by the file that implements them.
#pragma once

#include "vm/vm.h"

namespace core {

using vm::VmState;

// File handles (file_commands.cpp).
int cmdOpenFile(VmState* L);
int cmdCloseFile(VmState* L);
int cmdFlushFile(VmState* L);
int cmdReadChr(VmState* L);
int cmdReadLine(VmState* L);
int cmdReadString(VmState* L);
int cmdReadShort(VmState* L);
int cmdReadInt(VmState* L);
int cmdReadFloat(VmState* L);
int cmdWriteChr(VmState* L);
int cmdWriteShort(VmState* L);
int cmdWriteInt(VmState* L);
int cmdWriteFloat(VmState* L);
int cmdWriteString(VmState* L);
int cmdWriteLine(VmState* L);
int cmdSeek(VmState* L);
int cmdFilePos(VmState* L);
int cmdFileLength(VmState* L);
int cmdEof(VmState* L);
int cmdSetIOMode(VmState* L);

// Whole files by name (file_content_commands.cpp).
int cmdFileLines(VmState* L);
int cmdFileToString(VmState* L);
int cmdStringToFile(VmState* L);
int cmdCRC32(VmState* L);
int cmdMD5(VmState* L);

// Virtual files (dos_virtual_commands.cpp).
int cmdDefineVirtualFile(VmState* L);
int cmdDefineVirtualFileFromString(VmState* L);
int cmdUndefineVirtualStringFile(VmState* L);

// Directories (directory_commands.cpp).
int cmdOpenDirectory(VmState* L);
int cmdNextDirectoryEntry(VmState* L);
int cmdCloseDirectory(VmState* L);
int cmdReadDirectory(VmState* L);
int cmdMakeDirectory(VmState* L);
int cmdChangeDirectory(VmState* L);
int cmdGetCurrentDirectory(VmState* L);

// File information and volumes (file_info_commands.cpp).
int cmdGetFileAttributes(VmState* L);
int cmdSetFileAttributes(VmState* L);
int cmdExists(VmState* L);
int cmdFileSize(VmState* L);
int cmdIsDirectory(VmState* L);
int cmdGetVolumeInfo(VmState* L);
int cmdGetVolumeName(VmState* L);

// Names and paths (dos_path_commands.cpp).
int cmdRename(VmState* L);
int cmdFullPath(VmState* L);
int cmdPathPart(VmState* L);
int cmdFilePart(VmState* L);
int cmdGetTempFileName(VmState* L);
int cmdMatchPattern(VmState* L);

// Environment and programs (dos_system_commands.cpp).
int cmdGetEnv(VmState* L);
int cmdSetEnv(VmState* L);
int cmdUnsetEnv(VmState* L);
int cmdExecute(VmState* L);
int cmdRun(VmState* L);

// Copying and deleting (file_copy_commands.cpp).
int cmdCopyFile(VmState* L);
int cmdDeleteFile(VmState* L);

// The player's formats and patches (dos_format_commands.cpp).
int cmdWriteTable(VmState* L);
int cmdReadTable(VmState* L);
int cmdWriteFunction(VmState* L);
int cmdReadFunction(VmState* L);
int cmdCompressFile(VmState* L);
int cmdDecompressFile(VmState* L);
int cmdApplyPatch(VmState* L);

}  // namespace core

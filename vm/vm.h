// Public interface of the virtual machine: creating and closing a VM, the stack
// interface used by command handlers and plugins, loading and dumping chunks,
// calls and protected calls, hooks, debug queries and the error globals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error_codes.h"
#include "vm/value.h"

namespace vm {

struct VmState;

// A command handler: reads its arguments at 1..vmGetTop, pushes its results and
// returns their count (0..999), or returns an error code (1000 and up), or one
// of the markers below. A handler whose count the script controls returns
// vmReturnResults(L, n), which carries counts above 999 too.
using NativeFunction = int (*)(VmState*);

inline constexpr int REGISTRY_INDEX = -10000;
inline constexpr int GLOBALS_INDEX = -10001;
// Index of upvalue n (1-based) of the running native closure.
constexpr int vmUpvalueIndex(int n) { return GLOBALS_INDEX - n; }

inline constexpr int VM_MAX_RESULTS = 999;
inline constexpr int VM_MINSTACK = 20;        // free slots guaranteed to a native frame
inline constexpr int VM_MAX_NATIVE_STACK = 2048;
inline constexpr int VM_MULTRET = -1;
// Results of a native function that asks the interpreter to jump (see
// vmSetJumpOffset): -1 continues after the CALL when the subroutine returns,
// -2 repeats the loading instruction and the CALL.
inline constexpr int VM_JUMP_AFTER = -1;
inline constexpr int VM_JUMP_REPEAT = -2;
// Result of a native function that suspends its coroutine (returned by vmYield).
inline constexpr int VM_YIELD = -3;
// Result of vmReturnResults for more than VM_MAX_RESULTS results.
inline constexpr int VM_MANY_RESULTS = -4;

// Hook masks and events.
inline constexpr int VM_MASKCALL = 1;
inline constexpr int VM_MASKRET = 2;
inline constexpr int VM_MASKLINE = 4;
inline constexpr int VM_MASKCOUNT = 8;
enum VmHookEvent { VM_HOOKCALL = 0, VM_HOOKRET = 1, VM_HOOKLINE = 2, VM_HOOKCOUNT = 3, VM_HOOKTAILRET = 4 };

inline constexpr int VM_SHORTSRC = 60;

// Activation record filled by vmGetStack / vmGetInfo and passed to hooks.
struct VmDebug {
    int event = 0;
    const char* name = nullptr;      // "n": a name for the function, or nullptr
    const char* namewhat = "";       // "n": "global", "local", "method", "field" or ""
    const char* what = "";           // "S": "main", "C", "Lumivista" or "tail"
    const char* source = "";         // "S"
    int currentline = -1;            // "l"
    int nups = 0;                    // "u"
    int linedefined = -1;            // "S"
    char shortSrc[VM_SHORTSRC] = {};  // "S"
    int frameIndex = 0;              // private: the frame described
};
using VmHook = void (*)(VmState*, VmDebug*);

/*
 * Process-wide error and control globals shared with the command framework,
 * and the hooks through which the framework takes part in error handling.
 * Every hook has a harmless default, so the VM works on its own.
 */
struct VmShared {
    int errorLine = -1;          // current error line; -1 outside script functions
    char errorText[1024] = {};   // the %s argument of the next message
    int lastError = 0;           // code of the last error returned by a command
    bool trace = false;          // DebugOutput: trace every native call
    int endRequest = 0;          // End: every interpreter run returns at once
    // Called by vmRaiseError after the line is recorded (walks the frames).
    void (*recordErrorContext)(VmState*) = nullptr;
    // Called by the interpreter with the command's frame still active when a
    // command returned an error code; returns to let the script continue (the
    // call then has no results) or unwinds. Default: lastError = code, record
    // the line, raise the code.
    void (*commandFailed)(VmState*, int code) = nullptr;
    // Called when a native function returned an error code, before the code is
    // passed on; the framework runs the script's error callback here. Returns
    // the code to pass on, or 0 when the callback handled it.
    int (*errorCallback)(VmState*, int code) = nullptr;
    // Debug output device (trace lines); default standard output.
    void (*debugWrite)(VmState*, const char* text, size_t length) = nullptr;
    // The handler of GetLastError, whose calls do not clear lastError.
    NativeFunction getLastErrorHandler = nullptr;
    // Optional gate for the line hook: when set, a new line calls the line hook
    // only while *lineHookGate is non-zero (for example a flag that the platform
    // raises when messages are waiting), so a line with nothing to do costs
    // only the line check. Count, call and return hooks are not gated.
    const volatile int* lineHookGate = nullptr;
};

// --- State --------------------------------------------------------------------
// Creates a VM with its main thread; nullptr when memory is refused.
VmState* vmNewState();
// Closes every upvalue, runs all pending finalisers and frees everything.
void vmClose(VmState* L);
VmShared& vmShared(VmState* L);
// Handler called when an error has no protected call to go to (the process then
// exits with code 20); returns the previous one.
NativeFunction vmAtPanic(VmState* L, NativeFunction panicf);

// --- Basic stack manipulation (plugin interface entries 0-5, 67) ------------------
int vmGetTop(VmState* L);
void vmSetTop(VmState* L, int idx);
void vmPushValue(VmState* L, int idx);
void vmRemove(VmState* L, int idx);
void vmInsert(VmState* L, int idx);
void vmReplace(VmState* L, int idx);
int vmCheckStack(VmState* L, int n);
// What a native function returns for its top n values as results: n itself up
// to VM_MAX_RESULTS, else VM_MANY_RESULTS with n kept for the caller (n is at
// most VM_MAX_NATIVE_STACK, which vmCheckStack ensures).
int vmReturnResults(VmState* L, int n);

// --- Access (entries 6-19) ----------------------------------------------------------
int vmIsNativeFunction(VmState* L, int idx);
int vmIsNumber(VmState* L, int idx);
int vmIsString(VmState* L, int idx);
int vmIsUserdata(VmState* L, int idx);
int vmType(VmState* L, int idx);
const char* vmTypeName(VmState* L, int tag);
int vmEqual(VmState* L, int idx1, int idx2);
int vmRawEqual(VmState* L, int idx1, int idx2);
// caseSensitive 0 compares strings through the Latin-1 upper-case folding.
int vmLessThan(VmState* L, int idx1, int idx2, int caseSensitive);
double vmToNumber(VmState* L, int idx);
int vmToBoolean(VmState* L, int idx);
const char* vmToString(VmState* L, int idx);
int vmStringLength(VmState* L, int idx);
NativeFunction vmToNativeFunction(VmState* L, int idx);
void* vmToUserdata(VmState* L, int idx);
VmState* vmToThread(VmState* L, int idx);
const void* vmToPointer(VmState* L, int idx);

// --- Push (entries 20-25) -----------------------------------------------------------
void vmPushNil(VmState* L);
void vmPushNumber(VmState* L, double n);
void vmPushBytes(VmState* L, const char* s, size_t len);
void vmPushString(VmState* L, const char* s);
void vmPushLightUserdata(VmState* L, void* p);
void vmPushNativeClosure(VmState* L, NativeFunction fn, int n);
void vmPushBoolean(VmState* L, int b);
// Knows only %d (int), %f (double), %s (text), %c (character) and %%.
const char* vmPushFormatted(VmState* L, const char* fmt, ...);

// --- Get and set (entries 26-34, 41-43) -------------------------------------------------
void vmGetTable(VmState* L, int idx);
void vmRawGet(VmState* L, int idx);
void vmRawGetIndex(VmState* L, int idx, int n);
void vmNewTable(VmState* L);
void vmGetGlobalsTable(VmState* L, int idx);
void vmSetTable(VmState* L, int idx);
void vmRawSet(VmState* L, int idx);
void vmRawSetIndex(VmState* L, int idx, int n);
int vmSetGlobalsTable(VmState* L, int idx);
void* vmNewUserdata(VmState* L, size_t size);
int vmSetMetatable(VmState* L, int idx);
int vmGetMetatable(VmState* L, int idx);

// --- Calls (entry 35) and loading -----------------------------------------------------
// Calls the function below the nargs arguments; returns 0 or the error code a
// native callee reported (not raised).
int vmCall(VmState* L, int nargs, int nresults);
// The same in protected mode: 0 or the error code; on failure nothing is pushed
// and the top is left where the error found it.
int vmPCall(VmState* L, int nargs, int nresults, int errfunc);
int vmProtectedNativeCall(VmState* L, NativeFunction fn, void* ud);

// Reader for vmLoad: returns the next block and its size; nullptr or 0 ends.
using VmReader = const char* (*)(VmState* L, void* data, size_t* size);
// Writer for vmDump: receives every piece; its result is ignored.
using VmWriter = int (*)(VmState* L, const void* p, size_t size, void* data);
// Loads a chunk and pushes its main closure; returns 0 or the error code.
int vmLoad(VmState* L, VmReader reader, void* data, const char* chunkname);
int vmLoadBuffer(VmState* L, const char* buffer, size_t size, const char* chunkname);
// Writes the script function on top of the stack; ERR_NOLVFUNC for a native one.
int vmDump(VmState* L, VmWriter writer, void* data);

// --- Misc (entries 36-40, 44) ------------------------------------------------------------
int vmNext(VmState* L, int idx);
void vmConcat(VmState* L, int n);
int vmPushUpvalues(VmState* L);
const char* vmGetUpvalue(VmState* L, int funcindex, int n);
const char* vmSetUpvalue(VmState* L, int funcindex, int n);
// Records the current line and error context and unwinds with the code.
[[noreturn]] void vmRaiseError(VmState* L, int code);
// For command handlers: ends the running command as if it had returned the
// code, so that the script's error policy (exit on error, the error callback)
// applies alike to returned and raised errors.
[[noreturn]] void vmFailCommand(VmState* L, int code);
// Unwinds with the code without recording anything.
[[noreturn]] void vmThrow(VmState* L, int code);
// Sets the error argument text (truncated to 1023 characters).
void vmSetErrorText(VmState* L, const char* text);

// --- Threads ------------------------------------------------------------------------------
// Pushes a new thread sharing the global state and globals table.
VmState* vmNewThread(VmState* L);
// Starts or continues a thread: on the first resume the function below nargs
// arguments is called. Returns 0 when the thread yielded or finished (its
// results or yielded values are on its stack), else an error code.
int vmResume(VmState* co, int nargs);
// For a native function: `return vmYield(L, nresults);` suspends the thread,
// handing the top nresults values to the resumer.
int vmYield(VmState* L, int nresults);
// 0 finished or not started, 1 suspended in a yield.
int vmThreadStatus(VmState* co);

// --- Collector ------------------------------------------------------------------------------
int vmGetGCThreshold(VmState* L);  // KiB
int vmGetGCCount(VmState* L);      // KiB
void vmSetGCThreshold(VmState* L, int kib);
// Bytes currently allocated (exact count).
size_t vmGetGCBytes(VmState* L);
// Allocations that would take the VM beyond this many bytes fail with ERR_MEM
// (0 = no limit; used to run untrusted chunks).
void vmSetMemoryLimit(VmState* L, size_t bytes);
// Every length the stack interface hands out is an int, so no string is
// longer than this; making a longer one fails with ERR_MEM ("Out of
// memory!"). Commands check their result sizes against vmMaxStringLength
// before building them; tests lower the limit to reach it cheaply.
inline constexpr size_t VM_MAX_STRING = 0x7FFFFFFF;
size_t vmMaxStringLength(VmState* L);
void vmSetMaxStringLength(VmState* L, size_t bytes);  // clamped to VM_MAX_STRING

// --- Hooks and debug queries --------------------------------------------------------------
void vmSetHook(VmState* L, VmHook func, int mask, int count);
VmHook vmGetHook(VmState* L);
int vmGetHookMask(VmState* L);
int vmGetHookCount(VmState* L);
// Fills ar->frameIndex for the frame at level (0 = running function); 0 when
// there is no such level.
int vmGetStack(VmState* L, int level, VmDebug* ar);
// Describes the frame of ar (from vmGetStack or a hook) with the option letters
// "S", "l", "u", "n"; with a leading '>' describes the function on the stack top
// and pops it. Returns 1, or 0 for an unknown option.
int vmGetInfo(VmState* L, const char* what, VmDebug* ar);
// Name of local variable n (1-based) of the frame, pushing its value; nullptr if none.
const char* vmGetLocal(VmState* L, const VmDebug* ar, int n);

// --- Interpreter control ----------------------------------------------------------------------
// Instruction index following the last CALL of the running script function.
int vmGetCallPosition(VmState* L);
// Jump offset for the next VM_JUMP_AFTER / VM_JUMP_REPEAT result: the
// interpreter continues at call position + offset.
void vmSetJumpOffset(VmState* L, int offset);
// End request: when set, every interpreter run returns at once.
void vmRequestEnd(VmState* L, int on);

// --- Registry helpers for the runtime -------------------------------------------------------
// registry[key] = light userdata p.
void vmSetRegistryPointer(VmState* L, const char* key, void* p);
void* vmGetRegistryPointer(VmState* L, const char* key);
// Pushes registry[key], creating an empty table there when absent.
void vmPushRegistryTable(VmState* L, const char* key);

// Fills the first 70 entries of a plugin interface table: entries 0-44 and 67
// with the stack interface in its fixed order; the framework's entries
// (45-66, 68, 69) are left untouched.
inline constexpr int VM_PLUGIN_TABLE_SIZE = 70;
void vmFillPluginInterface(void* table[VM_PLUGIN_TABLE_SIZE]);

}  // namespace vm

// The object registry: the common header of every script object, per-type
// lists in creation order, lookup by (id, handle), and per-object data.
//
// Invariants: an object with a script identifier has that number as id and
// handle == nullptr; an object with an automatic identifier has id == 0 and
// handle == its own address. A lookup matches only when both
// fields are equal, so numeric identifiers and handles never meet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/args.h"

namespace fw {

// Object type numbers (the graphics constants of the same names).
enum ObjectType : int32_t {
    OT_BGPIC = 1, OT_SAMPLE = 2, OT_BRUSH = 3, OT_ANIM = 4, OT_TEXTOBJECT = 8, OT_BRUSHPART = 12,
    OT_BGPICPART = 13, OT_DISPLAY = 21, OT_LAYER = 22, OT_SPRITE = 32, OT_MUSIC = 33, OT_MEMORY = 39,
    OT_EVENTHANDLER = 40, OT_INTERVAL = 41, OT_TIMEOUT = 42, OT_FONT = 43, OT_FILE = 44, OT_DIRECTORY = 45,
    OT_VECTORPATH = 49, OT_VIDEO = 50, OT_MOVELIST = 51, OT_ANIMSTREAM = 52, OT_TIMER = 53, OT_CLIENT = 54,
    OT_SERVER = 55, OT_UDPOBJECT = 56,
};
constexpr int32_t kFirstPluginType = 57;

struct ObjectDataEntry {
    ObjectDataEntry* next = nullptr;
    std::string key;  // stored folded; compared case-insensitively
};

// The first member of every object record.
struct ObjectHeader {
    int32_t type = 0;
    int32_t id = 0;
    void* handle = nullptr;
    ObjectDataEntry* objectData = nullptr;
    ObjectHeader* next = nullptr;
};

// One type's objects in creation order.
struct ObjectList {
    ObjectHeader* head = nullptr;
    ObjectHeader* tail = nullptr;
};

// Sets type, id and handle of a new record from the creating command's
// identifier and appends it to the list.
void linkNewObject(ObjectList& list, ObjectHeader* object, int32_t type, ObjectIdArg id);
void unlinkObject(ObjectList& list, ObjectHeader* object);
// The record of this list matching ref, or nullptr.
ObjectHeader* findInList(const ObjectList& list, ObjectRef ref);
// The record with script identifier id (handle null), or nullptr.
ObjectHeader* findById(const ObjectList& list, int32_t id);

// The value a creating command returns for an automatic identifier.
inline void* objectHandle(ObjectHeader* object) { return object->handle; }

// Registry of lists, for the generic object commands.
int32_t registerObjectList(ObjectList* list);
int32_t registerObjectType(ObjectList* list, std::string_view name, int32_t& typeOut);
void clearObjectRegistry();
ObjectHeader* findObject(int32_t type, ObjectRef ref);
int32_t typeOfHandle(const void* handle);
int countObjects(int32_t type);
// Fills the table on top of the stack with the identifiers of all objects of
// the type at 0, 1, ...; returns the count.
int pushObjectIds(VmState* L, int32_t type);
const char* typeName(int32_t type);

// Per-object data, kept as registry references.
void freeObjectData(VmState* L, ObjectDataEntry*& list);
int32_t setObjectData(VmState* L, std::string_view key, int valueIndex, ObjectDataEntry*& list);
// Pushes the value stored under key; false (nothing pushed) when absent.
bool pushObjectData(VmState* L, std::string_view key, ObjectDataEntry* list);
bool clearObjectDataEntry(VmState* L, std::string_view key, ObjectDataEntry*& list);
void copyObjectData(VmState* L, ObjectDataEntry* from, ObjectDataEntry*& to);

}  // namespace fw

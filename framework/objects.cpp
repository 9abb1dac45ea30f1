// Object lists, the type registry and per-object data.
#include "framework/objects.h"

#include "base/error_codes.h"
#include "framework/registry.h"

namespace fw {
namespace {

// Threads objects onto intrusive lists and keeps one process-wide vector of pointers to those
// lists, so that lookups can span them without owning an object. A list must be registered before
// the registry-wide searches see its objects, and must stay alive while it is searched. Per-object
// data is split in two: a chain of folded keys hangs on the object, while the values sit in a VM
// registry table keyed by each entry's address. Setting and clearing touch both halves, so the VM
// must still be open when entries are released.
struct ObjectTypeEntry {
    ObjectList* list;
    std::string name;  // plugin types only
    int32_t type;      // plugin types only; 0 for built-in lists
};

std::vector<ObjectTypeEntry>& typeRegistry() {
    static std::vector<ObjectTypeEntry> entries;
    return entries;
}

int32_t& nextPluginType() {
    static int32_t next = kFirstPluginType;
    return next;
}

constexpr const char* kDataTable = "objectdata";

// Pushes registry.objectdata and the entry's key into it (light userdata).
void pushDataSlot(VmState* L, const ObjectDataEntry* entry) {
    // Leaves the table below the key. A raw get then swaps the key for its value, and a raw set
    // finds the table at -3 once a value is pushed.
    vm::vmPushRegistryTable(L, kDataTable);
    vm::vmPushLightUserdata(L, const_cast<ObjectDataEntry*>(entry));
}

// The comparison is exact, so callers fold the key with normalizeName first.
ObjectDataEntry* findEntry(ObjectDataEntry* list, const std::string& key) {
    for (ObjectDataEntry* e = list; e; e = e->next)
        if (e->key == key) return e;
    return nullptr;
}

void releaseEntry(VmState* L, ObjectDataEntry* entry) {
    int top = vm::vmGetTop(L);
    pushDataSlot(L, entry);
    // Storing nil empties the slot before the address that keys it is freed. The caller must drop
    // the entry from its chain, since it is deleted here.
    vm::vmPushNil(L);
    vm::vmRawSet(L, -3);
    vm::vmSetTop(L, top);
    delete entry;
}

}  // namespace

void linkNewObject(ObjectList& list, ObjectHeader* object, int32_t type, ObjectIdArg id) {
    object->type = type;
    object->id = id.isNil ? 0 : id.id;
    object->handle = id.isNil ? object : nullptr;
    object->next = nullptr;
    if (list.tail) list.tail->next = object;
    else list.head = object;
    list.tail = object;
}

void unlinkObject(ObjectList& list, ObjectHeader* object) {
    ObjectHeader* previous = nullptr;
    for (ObjectHeader* o = list.head; o; previous = o, o = o->next) {
        if (o != object) continue;
        if (previous) previous->next = o->next;
        else list.head = o->next;
        // Removing the only object sets tail to null, which linkNewObject reads as an empty list.
        if (list.tail == o) list.tail = previous;
        o->next = nullptr;
        return;
    }
}

ObjectHeader* findInList(const ObjectList& list, ObjectRef ref) {
    for (ObjectHeader* o = list.head; o; o = o->next)
        if (o->id == ref.id && o->handle == ref.handle) return o;
    return nullptr;
}

ObjectHeader* findById(const ObjectList& list, int32_t id) { return findInList(list, ObjectRef{id, nullptr}); }

int32_t registerObjectList(ObjectList* list) {
    typeRegistry().push_back({list, {}, 0});
    return ERR_NONE;
}

int32_t registerObjectType(ObjectList* list, std::string_view name, int32_t& typeOut) {
    // A named type takes the next number, 57 first and then 58; an empty name yields 0 and uses up
    // no number.
    typeOut = name.empty() ? 0 : nextPluginType()++;
    typeRegistry().push_back({list, std::string(name), typeOut});
    return ERR_NONE;
}

void clearObjectRegistry() {
    typeRegistry().clear();
    nextPluginType() = kFirstPluginType;
}

// Compares the type stored in each object, because the registry entry of a built-in list carries
// 0.
ObjectHeader* findObject(int32_t type, ObjectRef ref) {
    for (const ObjectTypeEntry& entry : typeRegistry())
        for (ObjectHeader* o = entry.list->head; o; o = o->next)
            if (o->type == type && o->id == ref.id && o->handle == ref.handle) return o;
    return nullptr;
}

int32_t typeOfHandle(const void* handle) {
    // Objects with a numeric identifier hold a null handle, so without this check a null argument
    // would match the first of them.
    if (!handle) return -1;
    for (const ObjectTypeEntry& entry : typeRegistry())
        for (ObjectHeader* o = entry.list->head; o; o = o->next)
            if (o->handle == handle) return o->type;
    return -1;
}

int countObjects(int32_t type) {
    int count = 0;
    for (const ObjectTypeEntry& entry : typeRegistry())
        for (ObjectHeader* o = entry.list->head; o; o = o->next)
            if (o->type == type) ++count;
    return count;
}

int pushObjectIds(VmState* L, int32_t type) {
    int table = vm::vmGetTop(L);
    int count = 0;
    for (const ObjectTypeEntry& entry : typeRegistry())
        for (ObjectHeader* o = entry.list->head; o; o = o->next) {
            if (o->type != type) continue;
            if (o->handle) vm::vmPushLightUserdata(L, o->handle);
            else vm::vmPushNumber(L, o->id);
            vm::vmRawSetIndex(L, table, count++);
        }
    return count;
}

// The returned pointer belongs to the registry entry, so it must not be kept across a later
// registration or a clear.
const char* typeName(int32_t type) {
    for (const ObjectTypeEntry& entry : typeRegistry())
        if (entry.type == type && !entry.name.empty()) return entry.name.c_str();
    return nullptr;
}

void freeObjectData(VmState* L, ObjectDataEntry*& list) {
    while (list) {
        // Read first, because releaseEntry deletes the node.
        ObjectDataEntry* next = list->next;
        releaseEntry(L, list);
        list = next;
    }
}

int32_t setObjectData(VmState* L, std::string_view key, int valueIndex, ObjectDataEntry*& list) {
    // Relative indexes become absolute because the pushes below move the top: with three values on
    // the stack, -1 becomes 3. REGISTRY_INDEX and lower values pass through unchanged.
    if (valueIndex < 0 && valueIndex > vm::REGISTRY_INDEX) valueIndex = vm::vmGetTop(L) + valueIndex + 1;
    std::string folded = normalizeName(key);
    ObjectDataEntry* entry = findEntry(list, folded);
    if (!entry) {
        entry = new ObjectDataEntry{nullptr, folded};
        ObjectDataEntry** tail = &list;
        while (*tail) tail = &(*tail)->next;
        *tail = entry;
    }
    int top = vm::vmGetTop(L);
    pushDataSlot(L, entry);
    vm::vmPushValue(L, valueIndex);
    vm::vmRawSet(L, -3);
    vm::vmSetTop(L, top);
    return ERR_NONE;
}

bool pushObjectData(VmState* L, std::string_view key, ObjectDataEntry* list) {
    ObjectDataEntry* entry = findEntry(list, normalizeName(key));
    if (!entry) return false;
    pushDataSlot(L, entry);
    vm::vmRawGet(L, -2);
    vm::vmRemove(L, -2);
    return true;
}

bool clearObjectDataEntry(VmState* L, std::string_view key, ObjectDataEntry*& list) {
    std::string folded = normalizeName(key);
    // link addresses the pointer that leads to the entry, so the head and later nodes are unlinked
    // alike.
    for (ObjectDataEntry** link = &list; *link; link = &(*link)->next) {
        if ((*link)->key != folded) continue;
        ObjectDataEntry* entry = *link;
        *link = entry->next;
        releaseEntry(L, entry);
        return true;
    }
    return false;
}

// Keys already in the target are overwritten; its other keys remain.
void copyObjectData(VmState* L, ObjectDataEntry* from, ObjectDataEntry*& to) {
    for (ObjectDataEntry* e = from; e; e = e->next) {
        pushDataSlot(L, e);
        vm::vmRawGet(L, -2);
        setObjectData(L, e->key, vm::vmGetTop(L), to);
        vm::vmSetTop(L, vm::vmGetTop(L) - 2);
    }
}

}  // namespace fw

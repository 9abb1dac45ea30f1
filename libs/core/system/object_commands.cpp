// The generic object commands: object lists and per-object data of any type.
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/objects.h"
#include "libs/core/system/system_handlers.h"

namespace core {
namespace {

// The object named by the type and identifier arguments at first, first + 1.
fw::ObjectHeader* checkObject(VmState* L, int first) {
    int32_t type = fw::checkInteger(L, first);
    fw::ObjectHeader* object = fw::findObject(type, fw::readObjectRef(L, first + 1));
    // Callers use the returned pointer without testing it, so they rely on raiseError not
    // returning here.
    if (!object) fw::raiseError(L, ERR_FINDARRAY);
    return object;
}

// Copies the key into a string of its own and raises an error for an empty one, so setting and
// clearing work with a non-empty key.
std::string checkKey(VmState* L, int index) {
    std::string key(fw::checkStringView(L, index));
    if (key.empty()) fw::raiseError(L, ERR_WRONGUSAGE);
    return key;
}

}  // namespace

int cmdGetObjects(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t type = fw::checkInteger(L, 1);
    // The table is pushed before pushObjectIds runs and the count after it, so the script receives
    // the table first and the count second.
    vm::vmNewTable(L);
    int count = fw::pushObjectIds(L, type);
    vm::vmPushNumber(L, count);
    return 2;
}

int cmdHaveObject(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t type = fw::checkInteger(L, 1);
    // A missing object is an answer here, not an error: the script gets 0. The other commands go
    // through checkObject, which raises one.
    vm::vmPushNumber(L, fw::findObject(type, fw::readObjectRef(L, 2)) ? 1 : 0);
    return 1;
}

int cmdGetObjectType(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // Only light userdata counts as a handle; for a value of another type a null pointer is looked
    // up instead.
    const void* handle = vm::vmType(L, 1) == vm::VT_LIGHTUSERDATA ? vm::vmToUserdata(L, 1) : nullptr;
    vm::vmPushNumber(L, fw::typeOfHandle(handle));
    return 1;
}

int cmdSetObjectData(VmState* L) {
    fw::checkArgCount(L, 4, 4);
    fw::ObjectHeader* object = checkObject(L, 1);
    std::string key = checkKey(L, 3);
    // The value to store is argument 4, and the result of setObjectData becomes the result of the
    // command, errors included.
    return fw::setObjectData(L, key, 4, object->objectData);
}

int cmdGetObjectData(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    fw::ObjectHeader* object = checkObject(L, 1);
    std::string key(fw::checkStringView(L, 3));
    // An unknown key raises an error that names the key, so a script cannot mistake missing data
    // for a stored value.
    if (!fw::pushObjectData(L, key, object->objectData)) fw::raiseErrorText(L, ERR_FINDOBJECTDATA, key);
    return 1;
}

int cmdClearObjectData(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    fw::ObjectHeader* object = checkObject(L, 1);
    // Without a key all data of the object is freed, and having none is not treated as an error.
    // With a key just that entry goes, and it must exist.
    if (!fw::hasArg(L, 3)) {
        fw::freeObjectData(L, object->objectData);
        return 0;
    }
    // An empty key is refused here, so it is never taken as a wish to clear everything.
    std::string key = checkKey(L, 3);
    if (!fw::clearObjectDataEntry(L, key, object->objectData)) fw::raiseErrorText(L, ERR_FINDOBJECTDATA, key);
    return 0;
}

int cmdCopyObjectData(VmState* L) {
    fw::checkArgCount(L, 4, 4);
    // Source and destination each take two arguments, at 1 and 3. Both are looked up before the
    // copy starts, so an unknown destination changes nothing.
    fw::ObjectHeader* source = checkObject(L, 1);
    fw::ObjectHeader* destination = checkObject(L, 3);
    fw::copyObjectData(L, source->objectData, destination->objectData);
    return 0;
}

}  // namespace core

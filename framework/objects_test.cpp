// Object registry: identifier rules, lists in creation order, object data.
#include "framework/objects.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/error_context.h"

namespace fw {
namespace {

// Checks the object registry with a fresh VM state per test and one registered list of timer-typed
// objects. create() both owns a record and links it through linkNewObject, so the tests see the
// ordinary identifier assignment. Teardown releases the object data, then the registry, then the
// VM.
class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = vm::vmNewState();
        registerObjectList(&timers);
    }
    void TearDown() override {
        // Data goes first because releasing an entry writes to a registry table of the VM that is
        // closed below.
        for (auto& o : owned) freeObjectData(L, o->objectData);
        // The registry outlives the fixture and points at its timers list. Clearing it also
        // restarts plugin numbers at 57 for the next test.
        clearObjectRegistry();
        vm::vmClose(L);
    }
    ObjectHeader* create(ObjectIdArg id) {
        owned.push_back(std::make_unique<ObjectHeader>());
        linkNewObject(timers, owned.back().get(), OT_TIMER, id);
        return owned.back().get();
    }

    VmState* L = nullptr;
    ObjectList timers;
    // Held by pointer, so a record keeps its address when the vector grows; list links and
    // automatic handles depend on that.
    std::vector<std::unique_ptr<ObjectHeader>> owned;
};

TEST_F(ObjectsTest, IdentifiersAndHandlesNeverMeet) {
    ObjectHeader* five = create({5, false});
    ObjectHeader* automatic = create({0, true});
    EXPECT_EQ(automatic->id, 0);
    EXPECT_EQ(automatic->handle, automatic);
    EXPECT_EQ(findObject(OT_TIMER, {5, nullptr}), five);
    EXPECT_EQ(findObject(OT_TIMER, {0, nullptr}), nullptr);  // the automatic object has id 0 but a handle
    EXPECT_EQ(findObject(OT_TIMER, {0, automatic}), automatic);
    EXPECT_EQ(findObject(OT_BRUSH, {5, nullptr}), nullptr);
    EXPECT_EQ(typeOfHandle(automatic), OT_TIMER);
    // five has a null handle, so a search for its address finds nothing.
    EXPECT_EQ(typeOfHandle(five), -1);
    EXPECT_EQ(typeOfHandle(nullptr), -1);
    unlinkObject(timers, automatic);
    EXPECT_EQ(typeOfHandle(automatic), -1);
    EXPECT_EQ(countObjects(OT_TIMER), 1);
}

TEST_F(ObjectsTest, IdsInCreationOrder) {
    create({5, false});
    create({2, false});
    ObjectHeader* automatic = create({0, true});
    // The stack was empty, so the table sits at index 1 and stays there while the results pile up
    // above it.
    vm::vmNewTable(L);
    ASSERT_EQ(pushObjectIds(L, OT_TIMER), 3);
    vm::vmRawGetIndex(L, 1, 0);
    EXPECT_EQ(vm::vmToNumber(L, -1), 5);
    vm::vmRawGetIndex(L, 1, 1);
    EXPECT_EQ(vm::vmToNumber(L, -1), 2);
    vm::vmRawGetIndex(L, 1, 2);
    EXPECT_EQ(vm::vmToUserdata(L, -1), automatic);
}

TEST_F(ObjectsTest, DataKeysAreCaseInsensitive) {
    ObjectHeader* a = create({1, false});
    ObjectHeader* b = create({2, false});
    vm::vmPushNumber(L, 42);
    setObjectData(L, "MyKey", -1, a->objectData);
    vm::vmPushString(L, "replaced");
    setObjectData(L, "MYKEY", -1, a->objectData);
    vm::vmSetTop(L, 0);
    ASSERT_TRUE(pushObjectData(L, "mykey", a->objectData));
    EXPECT_STREQ(vm::vmToString(L, -1), "replaced");
    EXPECT_FALSE(pushObjectData(L, "other", a->objectData));
    // The copy gets its own entry and slot, so clearing the key on a below leaves b's value in
    // place.
    copyObjectData(L, a->objectData, b->objectData);
    EXPECT_TRUE(clearObjectDataEntry(L, "MyKey", a->objectData));
    EXPECT_FALSE(pushObjectData(L, "mykey", a->objectData));
    vm::vmSetTop(L, 0);
    ASSERT_TRUE(pushObjectData(L, "mykey", b->objectData));
    EXPECT_STREQ(vm::vmToString(L, -1), "replaced");
}

TEST_F(ObjectsTest, PluginTypesGetNumbersFrom57) {
    ObjectList pluginList;
    int32_t first = 0, second = 0;
    registerObjectType(&pluginList, "widget", first);
    registerObjectType(&pluginList, "gadget", second);
    EXPECT_EQ(first, 57);
    EXPECT_EQ(second, 58);
    EXPECT_STREQ(typeName(58), "gadget");
    // The fixture registered the timer list without a name.
    EXPECT_EQ(typeName(OT_TIMER), nullptr);
}

}  // namespace
}  // namespace fw

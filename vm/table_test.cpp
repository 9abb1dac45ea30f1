// Tests of values, interned strings, conversions and tables (sizes, key
// rules, traversal order).
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "vm/table.h"
#include "tests/support/test_chunk.h"

namespace vmtest {
namespace {

using Values = VmTest;

TEST(ValueBoxing, TagsAndPayloadsRoundTrip) {
    EXPECT_EQ(tagOf(NIL_VALUE), VT_NIL);
    EXPECT_EQ(tagOf(booleanValue(true)), VT_BOOLEAN);
    EXPECT_TRUE(booleanOf(booleanValue(true)));
    EXPECT_FALSE(booleanOf(booleanValue(false)));
    for (double d : {0.0, -0.0, 1.5, -1e308, double(INFINITY), -double(INFINITY)}) {
        EXPECT_EQ(tagOf(numberValue(d)), VT_NUMBER);
        EXPECT_EQ(numberOf(numberValue(d)), d);
    }
    // NaNs stay numbers; one with a payload in the tagged range is folded.
    EXPECT_EQ(tagOf(numberValue(NAN)), VT_NUMBER);
    uint64_t evil = 0xFFFC123456789ABCull;
    double d;
    std::memcpy(&d, &evil, 8);
    EXPECT_EQ(tagOf(numberFromOutside(d)), VT_NUMBER);
    EXPECT_TRUE(std::isnan(numberOf(numberFromOutside(d))));
    int x;
    for (void* p : {static_cast<void*>(&x), static_cast<void*>(nullptr), reinterpret_cast<void*>(-1)}) {
        VmValue v = lightUserdataValue(p);
        EXPECT_EQ(tagOf(v), VT_LIGHTUSERDATA);
        EXPECT_EQ(lightUserdataOf(v), p);
    }
}

TEST(StringHash, HashesEveryByteOfShortStringsAndStepsLongOnes) {
    // Reference computation of the specified hash.
    auto ref = [](const std::string& s) {
        uint32_t h = uint32_t(s.size());
        size_t step = (s.size() >> 5) + 1;
        for (size_t l = s.size(); l >= step; l -= step) h ^= (h << 5) + (h >> 2) + uint8_t(s[l - 1]);
        return h;
    };
    for (std::string s : {std::string(""), std::string("a"), std::string(31, 'x'), std::string(100, 'y')})
        EXPECT_EQ(stringHash(s.data(), s.size()), ref(s));
    std::string a(31, 'a'), b(31, 'a');
    b[0] = 'b';
    EXPECT_NE(stringHash(a.data(), 31), stringHash(b.data(), 31));
    // A 64-byte string hashes every second byte from the end: byte 0 is skipped.
    std::string c(64, 'a'), e(64, 'a');
    e[0] = 'z';
    EXPECT_EQ(stringHash(c.data(), 64), stringHash(e.data(), 64));
}

TEST_F(Values, InterningSharesObjectsAndGrowsBuckets) {
    std::string text(40, 'q');
    VmString* s1 = newString(L, text.data(), text.size());
    VmString* s2 = newString(L, text.data(), text.size());
    EXPECT_EQ(s1, s2);
    StringTable& st = L->g->strt;
    EXPECT_EQ(st.size, 32u);
    uint32_t start = st.nuse;
    for (uint32_t i = start; i < 32; i++) newString(L, ("s" + std::to_string(i)).c_str());
    EXPECT_EQ(st.size, 32u);
    newString(L, "one more");
    EXPECT_EQ(st.size, 64u);
}

TEST_F(Values, StringToNumberRule) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0x1F", true, 31}, {"$1f", true, 31}, {"  31  ", true, 31}, {"0x", false, 0},
        {"12abc", false, 0}, {"", false, 0}, {"1e3", true, 1000}, {"-2.5", true, -2.5},
        {"0xFFFFFFFF", true, 4294967295.0}, {"0x1FFFFFFFF", true, 4294967295.0}, {"$", true, 0},
        {" 0x10", true, 16}, {"0x10 x", false, 0},
    };
    for (const auto& c : cases) {
        double d = -99;
        EXPECT_EQ(stringToNumber(c.text, std::strlen(c.text), &d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(d, c.value) << c.text;
        }
    }
}

TEST_F(Values, NumberToStringUsesFourteenDigits) {
    struct Case {
        double n;
        const char* text;
    } cases[] = {{3, "3"}, {-0.0, "-0"}, {0.1, "0.1"}, {1e15, "1e+15"}, {123456789012345678.0, "1.2345678901235e+17"},
                 {1.0 / 3, "0.33333333333333"}, {-42, "-42"}};
    for (const auto& c : cases) EXPECT_STREQ(numberToString(L, c.n)->data(), c.text);
}

class Tables : public VmTest {
protected:
    VmTable* t = nullptr;
    void SetUp() override {
        VmTest::SetUp();
        vmNewTable(L);  // kept on the stack so no collection frees it
        t = tableOf(L->top[-1]);
    }
    void set(VmValue key, double v) { *tableSet(L, t, key) = numberValue(v); }
    double get(VmValue key) { return isNumber(*tableGet(t, key)) ? numberOf(*tableGet(t, key)) : -1; }
    std::vector<std::string> order() {
        std::vector<std::string> keys;
        VmValue kv[2] = {NIL_VALUE, NIL_VALUE};
        while (tableNext(L, t, kv)) {
            if (isNumber(kv[0]))
                keys.push_back(std::to_string(int(numberOf(kv[0]))));
            else if (isString(kv[0]))
                keys.push_back(stringOf(kv[0])->data());
            else
                keys.push_back("?");
        }
        return keys;
    }
    VmValue str(const char* s) { return stringValue(newString(L, s)); }
};

TEST_F(Tables, NilKeyIsZero) {
    set(NIL_VALUE, 7);
    EXPECT_EQ(get(numberValue(0)), 7);
    EXPECT_EQ(get(NIL_VALUE), 7);
    EXPECT_EQ(get(numberValue(-0.0)), 7);
}

TEST_F(Tables, ArrayPartGrowsByPowersOfTwo) {
    std::vector<int> sizes;
    for (int k = 1; k <= 8; k++) {
        set(numberValue(k), k);
        sizes.push_back(t->arraySize);
    }
    EXPECT_EQ(sizes, (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8}));
    EXPECT_EQ(t->log2Size, 0);
    EXPECT_EQ(t->nodes, &L->g->dummynode);
    set(numberValue(0), 0);
    EXPECT_EQ(t->arraySize, 8);
    EXPECT_EQ(t->nodeCount(), 2u);
}

TEST_F(Tables, LargestArrayIndex) {
    VmValue big = numberValue(16777216.0 + 1);
    set(big, 1);
    set(numberValue(1), 2);
    EXPECT_EQ(t->arraySize, 1);  // 2^24 + 1 is never an array index
    EXPECT_EQ(get(big), 1);
}

TEST_F(Tables, NaNKeyRaisesAndNeverMatches) {
    int status = vmProtectedNativeCall(L, [](VmState* L) -> int {
        VmTable* h = newTable(L, 0, 0);
        *tableSet(L, h, numberValue(NAN)) = numberValue(1);
        return 0;
    }, nullptr);
    EXPECT_EQ(status, ERR_TABLEINDEX);
    EXPECT_TRUE(isNil(*tableGet(t, numberValue(NAN))));
}

TEST_F(Tables, TraversalVisitsArrayPartFirst) {
    set(str("x"), 1);
    set(numberValue(1), 10);
    set(numberValue(2), 20);
    set(numberValue(3), 30);
    *tableSet(L, t, numberValue(2)) = NIL_VALUE;
    std::vector<std::string> keys = order();
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "1");
    EXPECT_EQ(keys[1], "3");
    EXPECT_EQ(keys.back(), "x");
}

TEST_F(Tables, HashOrderFollowsBrentInsertion) {
    // In 8 nodes "a", "i" and "q" share main position 0 and "f" has 7.
    // "i" and "q" take free nodes 7 and 6 (the cursor moves down); "f" finds
    // "i" out of its main position in node 7 and moves it to node 5.
    t = newTable(L, 0, 3);
    for (const char* k : {"a", "i", "q", "f"}) {
        ASSERT_EQ(stringHash(k, 1) & 7u, k[0] == 'f' ? 7u : 0u) << k;
        set(str(k), k[0]);
    }
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "i", "q", "f"}));
    EXPECT_EQ(t->nodes[5].key.bits, str("i").bits);
    EXPECT_EQ(t->nodes[7].key.bits, str("f").bits);
    for (const char* k : {"a", "i", "q", "f"}) EXPECT_EQ(get(str(k)), k[0]);
}

TEST_F(Tables, RehashMovesIntegerKeysToArray) {
    // Keys 0..5 inserted in order: the rehash on key 5 counts 5 array
    // candidates, enough to fill more than half of 8 slots.
    for (int k = 0; k <= 5; k++) set(numberValue(k), k);
    EXPECT_EQ(t->arraySize, 8);
    EXPECT_EQ(t->nodeCount(), 2u);
    for (int k = 0; k <= 5; k++) EXPECT_EQ(get(numberValue(k)), k);
    EXPECT_EQ(order(), (std::vector<std::string>{"1", "2", "3", "4", "5", "0"}));
}

TEST_F(Tables, RehashShrinksASparseArrayPart) {
    // Keys 1 and 8 in an array part of 8: the rehash forced by the string keys
    // keeps an array part of 1 and moves key 8 into the hash part.
    t = newTable(L, 8, 0);
    set(numberValue(1), 1);
    set(numberValue(8), 8);
    set(str("a"), 10);
    EXPECT_EQ(t->arraySize, 1);
    EXPECT_EQ(t->nodeCount(), 4u);
    EXPECT_EQ(get(numberValue(1)), 1);
    EXPECT_EQ(get(numberValue(8)), 8);
    EXPECT_EQ(get(str("a")), 10);
    std::vector<std::string> keys = order();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], "1");
}

TEST_F(Tables, NumberFastPathsAgreeWithTheGenericLookup) {
    // Array part of 4 (keys 1..4), key 0, 5, -1 and 2.5 in the hash part.
    t = newTable(L, 4, 3);
    for (double k : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, -1.0, 2.5}) set(numberValue(k), k * 10);
    ASSERT_EQ(t->arraySize, 4);
    const double keys[] = {0.0, -0.0, 1.0, 4.0, 5.0, -1.0, 2.5, 1.5, 6.0, NAN, INFINITY, -INFINITY,
                           1e300, -1e300, 2147483648.0, 4294967297.0, -2147483648.0, 16777216.0};
    for (double k : keys) {
        const VmValue* ref = tableGet(t, numberValue(k));
        EXPECT_EQ(tableGetNum(t, k), ref) << k;
        VmValue* slot = arraySlot(t, k);
        bool inArray = k >= 1 && k <= 4 && k == std::floor(k);
        EXPECT_EQ(slot != nullptr, inArray) << k;
        if (slot) {
            EXPECT_EQ(slot, ref) << k;
        }
    }
}

// Same sizes, same keys and values in the same nodes, same chains and cursor.
void expectSameLayout(VmTable* a, VmTable* b, int n) {
    ASSERT_EQ(a->arraySize, b->arraySize) << n;
    ASSERT_EQ(a->log2Size, b->log2Size) << n;
    for (int i = 0; i < a->arraySize; i++) EXPECT_EQ(a->array[i].bits, b->array[i].bits) << n;
    for (uint32_t i = 0; i < a->nodeCount(); i++) {
        EXPECT_EQ(a->nodes[i].key.bits, b->nodes[i].key.bits) << n << " node " << i;
        EXPECT_EQ(a->nodes[i].value.bits, b->nodes[i].value.bits) << n << " node " << i;
        EXPECT_EQ(a->nodes[i].next ? a->nodes[i].next - a->nodes : -1,
                  b->nodes[i].next ? b->nodes[i].next - b->nodes : -1) << n << " node " << i;
    }
    EXPECT_EQ(a->freeCursor - a->nodes, b->freeCursor - b->nodes) << n;
}

TEST_F(Tables, ConstructorHintGivesTheLayoutOfTheStoresAlone) {
    // The compiler sizes a constructor of h positional items (keys 0..h-1) with
    // an array part of bit_ceil(h - 1) and two nodes for key 0: filling that
    // table must end exactly as the same stores into an empty table, rehashes
    // and all, also when an open last item stores more keys than were counted.
    for (int n = 1; n <= 150; n++) {
        VmTable* plain = newTable(L, 0, 0);
        for (int k = 0; k < n; k++) *tableSetInt(L, plain, k) = numberValue(k);
        for (int h = n <= 40 ? 1 : n; h <= n; h++) {
            VmTable* hinted = newTable(L, h > 1 ? int(std::bit_ceil(unsigned(h - 1))) : 0, 1);
            for (int k = 0; k < n; k++) *tableSetInt(L, hinted, k) = numberValue(k);
            expectSameLayout(plain, hinted, n * 1000 + h);
        }
    }
}

TEST_F(Tables, InvalidNextKeyRaises) {
    int status = vmProtectedNativeCall(L, [](VmState* L) -> int {
        VmTable* h = newTable(L, 0, 0);
        VmValue kv[2] = {numberValue(42), NIL_VALUE};
        tableNext(L, h, kv);
        return 0;
    }, nullptr);
    EXPECT_EQ(status, ERR_INVNEXTKEY);
}

TEST_F(Tables, TableOverflowOnCreation) {
    int status = vmProtectedNativeCall(L, [](VmState* L) -> int {
        newTable(L, 0, 25);
        return 0;
    }, nullptr);
    EXPECT_EQ(status, ERR_TABLEOVERFLOW);
}

}  // namespace
}  // namespace vmtest

// Micro-benchmark behind the choice of the VM's value layout: a 16-byte tagged
// struct against an 8-byte NaN-boxed word, on register arithmetic with type
// checks, array-part reads/writes and hash-chain walks with pointer keys.
// Build: g++ -O2 -std=c++20 vm/bench/value_bench.cpp -o /tmp/value_bench
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Defines the same small set of value operations for two layouts and times both with one template.
// The layouts are told apart by overloading, so run contains no layout-specific code and the loops
// differ just in what the inlined helpers do. Three phases are timed in turn: registers, array and
// hash nodes. Each adds to a sum that is printed at the end, so the compiler cannot discard the
// work.
struct Tagged { int32_t tag; union { double n; void* p; }; };
struct Boxed { uint64_t u; };

static inline bool isNum(const Tagged& v) { return v.tag == 3; }
static inline double num(const Tagged& v) { return v.n; }
// The unused pointer parameter selects the overload, since C++ cannot overload on the return type
// alone; N_ and P_ pass a null V*.
static inline Tagged mkNum(double d, Tagged*) { Tagged t; t.tag = 3; t.n = d; return t; }
static inline Tagged mkPtr(void* p, Tagged*) { Tagged t; t.tag = 4; t.p = p; return t; }
static inline void* ptr(const Tagged& v) { return v.p; }
static inline bool sameKey(const Tagged& a, const Tagged& b) { return a.tag == b.tag && a.p == b.p; }

// Words below this bound are plain doubles; 0.5, for example, is 0x3FE0000000000000. Pointers
// carry a tag above it, so one comparison tells them apart.
static constexpr uint64_t kTagBase = 0xFFF9000000000000ull;
static inline bool isNum(const Boxed& v) { return v.u < kTagBase; }
static inline double num(const Boxed& v) { double d; std::memcpy(&d, &v.u, 8); return d; }
static inline Boxed mkNum(double d, Boxed*) { Boxed b; std::memcpy(&b.u, &d, 8); return b; }
// The tag fills the upper 16 bits, so the pointer must fit in the lower 48, which ptr masks out
// again.
static inline Boxed mkPtr(void* p, Boxed*) { return Boxed{0xFFFB000000000000ull | reinterpret_cast<uint64_t>(p)}; }
static inline void* ptr(const Boxed& v) { return reinterpret_cast<void*>(v.u & 0xFFFFFFFFFFFFull); }
static inline bool sameKey(const Boxed& a, const Boxed& b) { return a.u == b.u; }

// With 8-byte pointers a node takes 40 bytes for Tagged and 24 for Boxed.
template <class V> struct Node { V key, val; Node* next; };

template <class V> V N_(double d) { return mkNum(d, (V*)nullptr); }
template <class V> V P_(void* p) { return mkPtr(p, (V*)nullptr); }

template <class V>
double run(const char* name) {
    using clk = std::chrono::steady_clock;
    auto t0 = clk::now();
    // 1. registers: r[a] = r[b] + r[c] over a window with type checks
    std::vector<V> regs(256);
    for (int i = 0; i < 256; i++) regs[i] = N_<V>(i * 0.5);
    double acc = 0;
    for (int it = 0; it < 400000; it++) {
        for (int a = 0; a < 250; a++) {
            // The mask wraps the index within the 256 registers: for a = 249, 262 & 255 gives 6.
            const V& b = regs[(a + 7) & 255];
            const V& c = regs[(a + 13) & 255];
            if (isNum(b) && isNum(c)) regs[a] = N_<V>(num(b) + num(c) * 1e-9);
        }
    }
    acc += num(regs[3]);
    auto t1 = clk::now();
    // 2. array part of 1M values: t[i] = t[i] * 0.5 + 1
    std::vector<V> arr(1 << 20);
    for (size_t i = 0; i < arr.size(); i++) arr[i] = N_<V>(double(i));
    for (int it = 0; it < 60; it++)
        for (size_t i = 0; i < arr.size(); i++)
            if (isNum(arr[i])) arr[i] = N_<V>(num(arr[i]) * 0.5 + 1);
    acc += num(arr[12345]);
    auto t2 = clk::now();
    // 3. hash part: 64K nodes, chains of about 2, lookups by pointer key
    const size_t N = 1 << 16;
    std::vector<Node<V>> nodes(N);
    std::vector<int> objs(N * 2);
    for (size_t i = 0; i < N; i++) {
        nodes[i].key = P_<V>(&objs[i * 2]);
        nodes[i].val = N_<V>(double(i));
        // Multiplying by the odd 7919 keeps an odd i odd, so odd nodes link only to odd nodes, and
        // even ones end their chain.
        nodes[i].next = (i & 1) ? &nodes[(i * 7919) & (N - 1)] : nullptr;
    }
    uint32_t x = 1;
    for (int it = 0; it < 40000000; it++) {
        x = x * 1664525u + 1013904223u;
        size_t i = x & (N - 1);
        // For an odd i this is the key of the next node in the chain, so the search succeeds by
        // the second comparison, although the odd chains run in circles. For an even i it ends
        // after one node.
        V key = nodes[(i * 7919) & (N - 1)].key;
        for (Node<V>* n = &nodes[i]; n; n = n->next)
            if (sameKey(n->key, key)) { acc += num(n->val); break; }
    }
    auto t3 = clk::now();
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("%-8s regs %7.1f ms  array %7.1f ms  hash %7.1f ms  (node %zu bytes) [%g]\n", name,
                ms(t0, t1), ms(t1, t2), ms(t2, t3), sizeof(Node<V>), acc);
    return ms(t0, t3);
}

int main() {
    for (int r = 0; r < 2; r++) {
        run<Tagged>("tagged16");
        run<Boxed>("nanbox8");
    }
}

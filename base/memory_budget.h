// The player-wide memory budget: one byte count that the VM's heap and the
// big pixel and sample buffers draw from, so that running out is an
// "Out of memory!" error instead of the kernel ending the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

/*
 * Allocators reserve before they take memory from the system and release
 * what they give back; the budget only counts, it never allocates. Callers
 * reserve in large steps (a VM heap segment, a bitmap, a sample), never per
 * small object, so the shared counter stays off hot paths. Thread-safe.
 * Until setMemoryBudget is called the budget is unlimited.
 */
inline constexpr uint64_t kUnlimitedMemory = UINT64_MAX;

// Sets the budget (kUnlimitedMemory: none). Memory already reserved stays
// reserved even when it now exceeds the budget; later reservations fail.
void setMemoryBudget(uint64_t bytes);
uint64_t memoryBudget();
// Bytes reserved now.
uint64_t memoryInUse();

// Takes bytes from the budget; false (and nothing taken) when they do not fit.
bool reserveMemory(uint64_t bytes);
// Gives back bytes taken with reserveMemory.
void releaseMemory(uint64_t bytes);

// The default budget for a machine with that much physical memory: half of
// it, at least 256 MiB (0 physical: unknown, unlimited).
uint64_t defaultMemoryBudget(uint64_t physicalBytes);

// Reads a budget in bytes with an optional K, M or G suffix (binary units);
// 0 or "unlimited" means no budget. False for anything else.
bool parseMemoryBudget(const char* text, uint64_t& bytes);

}  // namespace base

// Handlers of the math library that check their arguments beyond their
// type; the plain one- and two-argument functions are generated in the
// library's table.
#pragma once

#include "vm/vm.h"

namespace core {

using vm::VmState;

int cmdDiv(VmState* L);
int cmdMod(VmState* L);
int cmdRt(VmState* L);
int cmdFrExp(VmState* L);
int cmdLdExp(VmState* L);
int cmdMin(VmState* L);
int cmdMax(VmState* L);
int cmdInt(VmState* L);
int cmdRound(VmState* L);
int cmdLimit(VmState* L);
int cmdWrap(VmState* L);
int cmdRnd(VmState* L);
int cmdRndF(VmState* L);
int cmdShl(VmState* L);
int cmdShr(VmState* L);
int cmdSar(VmState* L);
int cmdRol(VmState* L);
int cmdRor(VmState* L);
int cmdBitSet(VmState* L);
int cmdBitClear(VmState* L);
int cmdBitXor(VmState* L);
int cmdBitTest(VmState* L);
int cmdBitComplement(VmState* L);
int cmdCast(VmState* L);

}  // namespace core

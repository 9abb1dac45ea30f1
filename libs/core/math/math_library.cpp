// The math library's command table and registration.
#include "libs/core/math/math_library.h"

#include <cmath>
#include <numbers>
#include <span>
#include <string_view>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/registry.h"
#include "libs/core/math/math_handlers.h"
#include "libs/core/math/math_ops.h"
#include "libs/core/math/random.h"

namespace core {
namespace {

// Commands that apply one function to their numbers.
template <double (*F)(double)>
int unary(VmState* L) {
    // The count check comes first, so the read of argument 1 below happens only on a call with
    // exactly one argument.
    fw::checkArgCount(L, 1, 1);
    vm::vmPushNumber(L, F(fw::checkNumber(L, 1)));
    // One value was pushed, so one result is reported to the VM.
    return 1;
}

template <double (*F)(double, double)>
int binary(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // The first number is read in its own statement because C++ leaves the order of evaluation
    // inside a call open. This way argument 1 is checked before argument 2, and a call with two
    // bad arguments fails on the first.
    double a = fw::checkNumber(L, 1);
    vm::vmPushNumber(L, F(a, fw::checkNumber(L, 2)));
    return 1;
}

// The std functions are overloaded, so these wrappers fix the one double signature that unary and
// binary take as a template argument. None of them checks its domain: fnSqrt of -1 yields NaN,
// which is pushed as the result.
double fnAbs(double x) { return std::fabs(x); }
double fnCeil(double x) { return std::ceil(x); }
double fnFloor(double x) { return std::floor(x); }
double fnSqrt(double x) { return std::sqrt(x); }
double fnExp(double x) { return std::exp(x); }
double fnSin(double x) { return std::sin(x); }
double fnCos(double x) { return std::cos(x); }
double fnTan(double x) { return std::tan(x); }
double fnASin(double x) { return std::asin(x); }
double fnACos(double x) { return std::acos(x); }
double fnATan(double x) { return std::atan(x); }
double fnLn(double x) { return std::log(x); }
// Logarithm to base 2 by change of base: ln 8 / ln 2 is 2.0794 / 0.6931, about 3.
double fnLd(double x) { return std::log(x) / std::log(2.0); }
double fnDeg(double x) { return x * 180.0 / std::numbers::pi; }
double fnRad(double x) { return x * std::numbers::pi / 180.0; }
// The fraction keeps the sign of x, so -3.25 gives -0.25; the whole part that modf stores is
// discarded.
double fnFrac(double x) {
    double whole = 0;
    return std::modf(x, &whole);
}
// NaN fails both comparisons and therefore gives 0, as zero does.
double fnSgn(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
double fnATan2(double y, double x) { return std::atan2(y, x); }
double fnPow(double x, double y) { return std::pow(x, y); }
// The same change of base with a free base: 1000 to base 10 is 6.9078 / 2.3026, about 3.
double fnLog(double x, double base) { return std::log(x) / std::log(base); }
double fnHypot(double x, double y) { return std::hypot(x, y); }
double fnAdd(double a, double b) { return a + b; }
double fnSub(double a, double b) { return a - b; }
double fnMul(double a, double b) { return a * b; }

// Plain functions are wrapped by unary or binary right in the row, while the cmd handlers do their
// own argument checks. Registration passes this one table both to the VM and to the library list,
// so a new command needs only a row here.
const fw::CommandRow kMathCommands[] = {
    {"Abs", unary<fnAbs>},
    {"Sin", unary<fnSin>},
    {"Cos", unary<fnCos>},
    {"Tan", unary<fnTan>},
    {"ASin", unary<fnASin>},
    {"ACos", unary<fnACos>},
    {"ATan", unary<fnATan>},
    {"ATan2", binary<fnATan2>},
    {"Ceil", unary<fnCeil>},
    {"Floor", unary<fnFloor>},
    {"Mod", cmdMod},
    {"FrExp", cmdFrExp},
    {"LdExp", cmdLdExp},
    {"Sqrt", unary<fnSqrt>},
    {"Min", cmdMin},
    {"Max", cmdMax},
    {"Log", binary<fnLog>},
    {"Ld", unary<fnLd>},
    {"Ln", unary<fnLn>},
    {"Exp", unary<fnExp>},
    {"Deg", unary<fnDeg>},
    {"Pow", binary<fnPow>},
    {"Rad", unary<fnRad>},
    {"Rnd", cmdRnd},
    {"RndF", cmdRndF},
    {"Add", binary<fnAdd>},
    {"Sub", binary<fnSub>},
    {"Div", cmdDiv},
    {"Mul", binary<fnMul>},
    {"Round", cmdRound},
    {"Int", cmdInt},
    {"Frac", unary<fnFrac>},
    {"Shr", cmdShr},
    {"Shl", cmdShl},
    {"Rt", cmdRt},
    {"Wrap", cmdWrap},
    {"Limit", cmdLimit},
    {"BitSet", cmdBitSet},
    {"BitTest", cmdBitTest},
    {"BitClear", cmdBitClear},
    {"BitXor", cmdBitXor},
    {"BitComplement", cmdBitComplement},
    {"Sgn", unary<fnSgn>},
    {"Sar", cmdSar},
    {"Ror", cmdRor},
    {"Rol", cmdRol},
    {"Cast", cmdCast},
    {"Hypot", binary<fnHypot>},
};

// Picks the rows out of the built-in constant tables by library name. If no table is called "math"
// the span is empty.
std::span<const fw::ConstantRow> mathConstants() {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "math") return {lib.rows, lib.count};
    return {};
}

}  // namespace

// Each step that can fail returns its nonzero code at once, and the steps before it are not undone
// here. A failure therefore also leaves the generator unseeded by this call.
int32_t registerMathLibrary(vm::VmState* L) {
    fw::registerCommands(L, nullptr, kMathCommands);
    if (int32_t err = fw::addLibraryEntry(kMathCommands, "math")) return err;
    if (int32_t err = fw::registerConstants(L, mathConstants(), false)) return err;
    seedRandomFromTime();
    return ERR_NONE;
}

}  // namespace core

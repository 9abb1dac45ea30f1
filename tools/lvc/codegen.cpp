// Code generation: walks the syntax tree and drives the emitter, one
// FuncState per function, in the order a single-pass compiler would.
#include "tools/lvc/codegen.h"

#include <algorithm>
#include <bit>
#include <map>

#include "tools/lvc/emitter.h"

namespace lvc {
namespace {

using namespace vm;

// Walks the syntax tree once and emits bytecode into one Prototype per function. run opens the
// main function, collects its labels, emits the statements, and at the end patches the goto and
// gosub jumps, whose targets may lie further on. Expressions are passed around as ExpDesc values
// that are put into registers as late as possible, so the order of the FuncState calls decides the
// register layout. The members fs_ and fs_->bl track the current function and block, which is why
// the open/close and enter/leave calls must pair up. Labels and pending jumps are not reset, so an
// object serves a single run.
class CodeGen {
public:
    CodeGen(const SourceSet& sources, ConstantTable& constants) : sources_(sources), consts_(constants) {}

    CodegenResult run(const Program& program, const std::string& sourceName) {
        CodegenResult result;
        result.main = std::make_unique<Prototype>();
        result.main->source = sourceName;
        FuncState fs(result.main.get(), nullptr);
        BlockScope root;
        // An empty program has no first statement to take a position from.
        openFunction(fs, root, program.main.stats.empty() ? SourcePos{} : program.main.stats.front()->pos);
        root_ = &root;
        mainFs_ = &fs;
        // Has to run before any code is emitted, because a forward goto needs the level of a label
        // that has not been reached yet.
        scanLabels(program.main);
        statements(program.main.stats);
        at(program.main.endPos);
        closeFunction();
        // Label positions are complete only now. The jumps belong to the main function, and fs
        // still refers to its code although closeFunction has already left it.
        for (const PendingJump& j : jumps_) {
            // A gosub is a single instruction whose target is set directly, whereas a goto came
            // from fs.jump() and is patched as a jump list.
            const LabelInfo& label = labels_.at(j.label);
            if (j.gosub)
                fs.fixJump(j.pc, label.pc);
            else
                fs.patchListAux(j.pc, label.pc, NO_REG, label.pc);
        }
        // The map yields the labels sorted by name, not by position.
        for (const auto& [name, label] : labels_) result.labels.push_back({name, uint32_t(label.pc)});
        checkTestsPatched(*result.main, fs);
        return result;
    }

private:
    // level counts the main block's top-level locals declared before the label. pc stays -1 until
    // the Label statement is reached, and lastInMain lifts the scope checks in jumpToLabel.
    struct LabelInfo {
        int level = 0;
        int pc = -1;
        bool lastInMain = false;
        SourcePos pos;
    };
    struct PendingJump {
        int pc;
        std::string label;
        bool gosub;
    };

    // Every jump list is patched by the end of a function, so no test is left
    // without its register; this guards that invariant.
    static void checkTestsPatched(const Prototype& p, const FuncState& fs) {
        for (uint32_t word : p.code)
            if (getOpCode(word) == OP_TEST && int(getArgA(word)) == NO_REG) fs.error("internal error: unpatched test");
        for (const auto& child : p.protos) checkTestsPatched(*child, fs);
    }

    // ---- positions and functions ---------------------------------------------------
    void at(SourcePos p) {
        fs_->pos = p;
        fs_->line = int32_t(sources_.globalLine(p.file, p.line));
    }

    // Links fs in front of the enclosing function. fs and root live on the caller's stack and must
    // stay alive until closeFunction. The switch of fs_ comes first, since at and enterBlock work
    // on the current function.
    void openFunction(FuncState& fs, BlockScope& root, SourcePos pos) {
        fs.prev = fs_;
        fs_ = &fs;
        at(pos);
        enterBlock(root, false);
    }

    // A final RETURN is emitted even after an explicit one, because verifyPrototype demands it as
    // the last instruction. The upvalue count fits a byte thanks to the limit in indexUpvalue.
    void closeFunction() {
        FuncState& fs = *fs_;
        removeVars(0);
        fs.ret(0, 0);
        fs.bl = nullptr;
        fs.f->numUpvalues = uint8_t(fs.upvalues.size());
        fs_ = fs.prev;
    }

    // Remembers how many locals are active on entry, so that leaveBlock can drop the ones added
    // since.
    void enterBlock(BlockScope& bl, bool isLoop) {
        bl.breakList = NO_JUMP;
        bl.isLoop = isLoop;
        bl.nactvar = fs_->nactvar;
        bl.upval = false;
        bl.previous = fs_->bl;
        fs_->bl = &bl;
    }

    void leaveBlock() {
        FuncState& fs = *fs_;
        BlockScope* bl = fs.bl;
        fs.bl = bl->previous;
        removeVars(bl->nactvar);
        // Emitted when a closure captured a local of this block; bl->nactvar is the first register
        // going out of scope.
        if (bl->upval) fs.codeABC(OP_CLOSEUPVALUES, bl->nactvar, 0, 0);
        fs.freereg = fs.nactvar;
        // Breaks land behind the CLOSEUPVALUES above, as breakStat emits its own where inner
        // blocks need it.
        fs.patchToHere(bl->breakList);
    }

    // ---- locals and upvalues ----------------------------------------------------------
    void newLocal(const std::string& name, int n) {
        FuncState& fs = *fs_;
        if (fs.nactvar + n + 1 > kMaxLocals) fs.error("too many local variables (more than 200) in one function");
        fs.f->locals.push_back({name, 0, 0});
        if (int(fs.actvar.size()) <= fs.nactvar + n) fs.actvar.resize(size_t(fs.nactvar + n + 1));
        // actvar maps a level, which is also the register number, to the entry in the debug list
        // f->locals.
        fs.actvar[size_t(fs.nactvar + n)] = int(fs.f->locals.size() - 1);
    }

    // The locals become visible from the current pc on. Their registers must be reserved
    // separately.
    void adjustLocals(int n) {
        FuncState& fs = *fs_;
        fs.nactvar += n;
        for (int i = fs.nactvar - n; i < fs.nactvar; ++i) fs.f->locals[size_t(fs.actvar[size_t(i)])].startPc = fs.pc();
    }

    // Ends the range of each dropped local at the current pc, newest first. Their entries stay in
    // f->locals as debug information.
    void removeVars(int to) {
        FuncState& fs = *fs_;
        while (fs.nactvar > to) fs.f->locals[size_t(fs.actvar[size_t(--fs.nactvar)])].endPc = fs.pc();
        fs.actvar.resize(size_t(fs.nactvar));
    }

    static int searchVar(FuncState& fs, const std::string& name) {
        // Searching from the newest local makes an inner declaration hide an outer one of the same
        // name.
        for (int i = fs.nactvar - 1; i >= 0; --i)
            if (fs.f->locals[size_t(fs.actvar[size_t(i)])].name == name) return i;
        return -1;
    }

    // Finds the innermost block that began at or below this level, which is the one that declared
    // the local. With blocks starting at 0 and 2, level 1 marks the outer one.
    static void markUpval(FuncState& fs, int level) {
        BlockScope* bl = fs.bl;
        while (bl && bl->nactvar > level) bl = bl->previous;
        if (bl) bl->upval = true;
    }

    static int indexUpvalue(FuncState& fs, const std::string& name, const ExpDesc& v) {
        bool fromLocal = v.k == ExpKind::Local;
        // Entries are matched by where the value comes from, not by name, so repeated uses of a
        // variable share one upvalue.
        for (size_t i = 0; i < fs.upvalues.size(); ++i)
            if (fs.upvalues[i].fromLocal == fromLocal && fs.upvalues[i].index == v.info) return int(i);
        if (int(fs.upvalues.size()) >= kMaxUpvalues) fs.error("too many upvalues (more than 255) in one function");
        fs.upvalues.push_back({fromLocal, v.info});
        fs.f->upvalueNames.push_back(name);
        return int(fs.upvalues.size() - 1);
    }

    // Looks outward through the enclosing functions and, on the way back, adds an upvalue to each
    // function between the declaration and the use. For a local of main used two functions deep,
    // the middle function captures the register and the inner one captures the middle one's
    // upvalue. base is true for the function that contains the use; there a local needs no
    // capture.
    static ExpKind singleVarAux(FuncState* fs, const std::string& name, ExpDesc& var, bool base) {
        if (!fs) {
            var = ExpDesc::make(ExpKind::Global);
            return ExpKind::Global;
        }
        int v = searchVar(*fs, name);
        if (v >= 0) {
            var = ExpDesc::make(ExpKind::Local, v);
            if (!base) markUpval(*fs, v);
            return ExpKind::Local;
        }
        if (singleVarAux(fs->prev, name, var, false) == ExpKind::Global) return ExpKind::Global;
        // var still describes the variable as the enclosing function sees it, and indexUpvalue
        // reads that kind, so var.k may change only afterwards.
        var.info = indexUpvalue(*fs, name, var);
        var.k = ExpKind::Upval;
        return ExpKind::Upval;
    }

    void singleVar(const std::string& name, ExpDesc& var) {
        // The name goes into the constants of the function that uses it, whichever function ended
        // the search.
        if (singleVarAux(fs_, name, var, true) == ExpKind::Global) var.info = fs_->stringK(name);
    }

    // ---- expressions --------------------------------------------------------------------
    void expr(const Expr& e, ExpDesc& v) {
        at(e.pos);
        FuncState& fs = *fs_;
        switch (e.kind) {
            case ExprKind::Nil: v = ExpDesc::make(ExpKind::Nil); return;
            case ExprKind::True: v = ExpDesc::make(ExpKind::True); return;
            case ExprKind::False: v = ExpDesc::make(ExpKind::False); return;
            case ExprKind::Number:
                v = ExpDesc::make(ExpKind::KNum);
                v.nval = e.number;
                return;
            case ExprKind::String: v = ExpDesc::make(ExpKind::K, fs.stringK(e.text)); return;
            case ExprKind::Constant: {
                // A named constant is replaced by its value here, so it costs no variable access
                // at run time.
                const ConstValue& c = consts_.lookup(e.text, e.pos);
                if (c.kind == ConstValue::Number) {
                    v = ExpDesc::make(ExpKind::KNum);
                    v.nval = c.number;
                } else {
                    v = ExpDesc::make(ExpKind::K, fs.stringK(c.text));
                }
                return;
            }
            case ExprKind::Name: singleVar(e.text, v); return;
            case ExprKind::Index: {
                expr(*e.a, v);
                // The object must be in a register before code for the key is emitted, whereas the
                // key may remain a constant.
                fs.exp2anyReg(v);
                ExpDesc key;
                expr(*e.b, key);
                fs.exp2val(key);
                fs.indexed(v, key);
                return;
            }
            case ExprKind::Call:
                expr(*e.a, v);
                // The callee takes the next free register because callArgs places the arguments
                // right behind it.
                fs.exp2nextReg(v);
                callArgs(e, v);
                return;
            case ExprKind::Method: {
                expr(*e.a, v);
                at(e.pos);
                ExpDesc key = ExpDesc::make(ExpKind::K, fs.stringK(e.text));
                // Leaves the function and the object next to each other, so callArgs counts the
                // object as the first argument.
                fs.self(v, key);
                callArgs(e, v);
                return;
            }
            case ExprKind::Paren:
                expr(*e.a, v);
                // Reduces an open call to one value, so a list ending in (f()) is not expanded.
                fs.dischargeVars(v);
                return;
            case ExprKind::Function: functionBody(*e.body, v); return;
            case ExprKind::Table: constructor(e, v); return;
            case ExprKind::Unary:
                expr(*e.a, v);
                at(e.pos);
                fs.prefix(e.unOp == UnOp::Neg ? 0 : e.unOp == UnOp::Not ? 1 : 2, v);
                return;
            case ExprKind::Binary: {
                expr(*e.a, v);
                at(e.pos);
                // Must come before the right operand: the left one is secured first, and 'and' and
                // 'or' need their jump ahead of that code. BinOp is passed as a number, so its
                // order is shared with the emitter.
                fs.infix(int(e.binOp), v);
                ExpDesc v2;
                expr(*e.b, v2);
                at(e.pos);
                fs.posfix(int(e.binOp), v, v2);
                return;
            }
        }
    }

    // Evaluates a list of expressions: all but the last into consecutive
    // registers; the last one stays in `last`. Returns the count.
    int exprList(const std::vector<ExprPtr>& list, ExpDesc& last) {
        // Placing an item only when another follows keeps the last one open for the caller, who
        // may want several values from a call. An empty list returns 0 and leaves `last` as it
        // was.
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0) fs_->exp2nextReg(last);
            expr(*list[i], last);
        }
        return int(list.size());
    }

    void callArgs(const Expr& call, ExpDesc& f) {
        FuncState& fs = *fs_;
        ExpDesc args;
        if (!call.args.empty()) {
            exprList(call.args, args);
            fs.setMultRet(args);
        }
        int base = f.info;
        int nparams;
        if (args.hasMultRet()) {
            nparams = MULTRET;
        } else {
            if (args.k != ExpKind::Void) fs.exp2nextReg(args);
            // With the callee in register 3 and freereg at 6, the arguments sit in 4 and 5, giving
            // nparams = 2 and B = 3.
            nparams = fs.freereg - (base + 1);
        }
        at(call.callPos);
        // C = 2 asks for one result. Callers that want another number change the instruction
        // afterwards through v.info.
        f = ExpDesc::make(ExpKind::Call, fs.codeABC(OP_CALL, base, nparams + 1, 2));
        // Releases the arguments and keeps one register, where the result replaces the callee.
        fs.freereg = base + 1;
    }

    void constructor(const Expr& e, ExpDesc& t) {
        FuncState& fs = *fs_;
        // The sizes are not known yet; setB and setC fill them in at the end through pc.
        int pc = fs.codeABC(OP_NEWTABLE, 0, 0, 0);
        t = ExpDesc::make(ExpKind::Relocable, pc);
        fs.exp2nextReg(t);
        uint64_t na = 0, nh = 0;
        int tostore = 0;
        ExpDesc v;
        for (const TableItem& item : e.items) {
            if (v.k != ExpKind::Void) {  // close the previous positional item
                fs.exp2nextReg(v);
                v = ExpDesc();
                // Stores full batches as it goes, which bounds the number of registers a long list
                // occupies.
                if (tostore == SETARRAY_BATCH) {
                    fs.setList(t.info, int(na), tostore);
                    tostore = 0;
                }
            }
            if (item.kind == TableItem::Keyed) {
                // Keyed items are stored at once, and their temporaries are released again so that
                // pending positional values stay consecutive.
                int reg = fs.freereg;
                ExpDesc key;
                expr(*item.key, key);
                fs.exp2val(key);
                ++nh;
                int rkKey = fs.exp2RK(key);
                ExpDesc val;
                expr(*item.value, val);
                fs.codeABC(OP_SETINDEX, t.info, rkKey, fs.exp2RK(val));
                fs.freereg = reg;
            } else {
                expr(*item.value, v);
                if (++na > MAXARG_BX) fs.error("too many positional items in a table constructor");
                ++tostore;
            }
        }
        at(e.pos);
        bool open = false;
        if (tostore > 0) {
            // True only if the final item is a positional call. In { f(), k = 1 } the call was
            // already closed to one value when the keyed item came.
            if (v.hasMultRet()) {
                fs.setMultRet(v);
                fs.setList(t.info, int(na), MULTRET);
                open = true;
            } else {
                // v is empty when a keyed item came last; the waiting values are then in registers
                // already.
                if (v.k != ExpKind::Void) fs.exp2nextReg(v);
                fs.setList(t.info, int(na), tostore);
            }
        }
        if (nh == 0) {
            // Positional items only: keys 0..na-1, and key 0 never lives in the
            // array part. An array part of bit_ceil(na - 1) and two nodes for
            // key 0 are exactly what the stores alone leave after their
            // rehashes, so the table is filled without any. An open last item
            // (a call) counts as the one value it most often gives; further
            // values are stored as into any table.
            uint64_t arrayKeys = std::min<uint64_t>(na > 1 ? na - 1 : 0, uint64_t(1) << 24);
            // Six items leave keys 1 to 5 for the array part, which is rounded up to 8. A single
            // item needs no array part.
            fs.setB(pc, encodeTableSize(uint32_t(arrayKeys == 0 ? 0 : std::bit_ceil(arrayKeys))));
            fs.setC(pc, na > 0 ? 1 : 0);
        } else {
            // With keyed items the hint stays as it always was: a larger hash
            // part would change the order in which a traversal lists the keys.
            uint64_t fixed = open ? na - 1 : na;
            // An open call at the end is not counted: { k = 1, f() } has na = 1 and a fixed size
            // of 0.
            fs.setB(pc, encodeTableSize(uint32_t(std::min<uint64_t>(fixed, uint64_t(1) << 24))));
            fs.setC(pc, encodeHashSize(uint32_t(std::min<uint64_t>(nh, UINT32_MAX))));
        }
    }

    void functionBody(const FunctionBody& body, ExpDesc& v) {
        auto proto = std::make_unique<Prototype>();
        // Stays valid after proto is moved into the outer function, since the move transfers
        // ownership but not the object.
        Prototype* p = proto.get();
        FuncState fs(p, fs_);
        BlockScope root;
        openFunction(fs, root, body.pos);
        p->lineDefined = fs.line;
        int nparams = int(body.params.size());
        for (int i = 0; i < nparams; ++i) newLocal(body.params[size_t(i)], i);
        // Extra arguments arrive in a local named arg behind the parameters. Two parameters and
        // vararg make three registers, while numParams remains 2.
        if (body.vararg) newLocal("arg", nparams);
        int nlocals = nparams + (body.vararg ? 1 : 0);
        adjustLocals(nlocals);
        p->numParams = uint8_t(nparams);
        p->isVararg = body.vararg ? 1 : 0;
        fs.reserveRegs(nlocals);
        statements(body.block.stats);
        at(body.block.endPos);
        closeFunction();
        // Back in the enclosing function: create the closure.
        FuncState& outer = *fs_;
        at(body.pos);
        outer.f->protos.push_back(std::move(proto));
        // The target register is chosen later by whoever consumes v, through the pc of this
        // CLOSURE.
        v = ExpDesc::make(ExpKind::Relocable, outer.codeABx(OP_CLOSURE, 0, int(outer.f->protos.size() - 1)));
        // One instruction per upvalue must follow the CLOSURE directly and in order;
        // verifyPrototype rejects anything else there. fs has been closed, but its upvalue list is
        // still readable.
        for (const UpvalueDesc& up : fs.upvalues)
            outer.codeABC(up.fromLocal ? OP_MOVE : OP_GETUPVALUE, 0, up.index, 0);
    }

    // ---- statements ---------------------------------------------------------------------
    void statements(const std::vector<StatPtr>& stats) {
        for (const StatPtr& s : stats) {
            statement(*s);
            // Drops the temporaries, so a statement starts with the first free register right
            // above the active locals.
            fs_->freereg = fs_->nactvar;
        }
    }

    void block(const Block& b) {
        BlockScope bl;
        enterBlock(bl, false);
        statements(b.stats);
        at(b.endPos);
        leaveBlock();
    }

    // Emits a test that falls through when the condition holds, and returns the list of jumps
    // taken when it does not. The caller must patch that list.
    int cond(const Expr& e) {
        ExpDesc v;
        expr(e, v);
        // Only the truth of a condition matters, not its value.
        fs_->dischargeVars(v);
        // A negative truth means the outcome is not known here. With pending jumps the value
        // depends on the path taken, so it is not treated as constant.
        int truth = v.hasJumps() ? -1 : fs_->constTruth(v);
        if (truth >= 0) v = ExpDesc::make(truth ? ExpKind::True : ExpKind::False);
        fs_->goIfTrue(v);
        return v.f;
    }

    // Matches the number of values to the number of variables. For three variables and the values
    // 1, f() the difference is 1, so the call is asked for 2 results and one more register is
    // reserved. Without a call at the end, missing values become nil.
    void adjustAssign(int nvars, int nexps, ExpDesc& e) {
        FuncState& fs = *fs_;
        int extra = nvars - nexps;
        if (e.hasMultRet()) {
            ++extra;
            // More values than variables: the call still runs but gives no results.
            if (extra < 0) extra = 0;
            fs.setReturns(e, extra);
            if (extra > 1) fs.reserveRegs(extra - 1);
        } else {
            if (e.k != ExpKind::Void) fs.exp2nextReg(e);
            if (extra > 0) {
                int reg = fs.freereg;
                fs.reserveRegs(extra);
                fs.loadNil(reg, extra);
            }
        }
    }

    void statement(const Stat& s) {
        at(s.pos);
        FuncState& fs = *fs_;
        switch (s.kind) {
            case StatKind::Local: {
                int nvars = int(s.names.size());
                // The names are registered first but activated after the values, so in local x = x
                // the right side means the outer x.
                for (int i = 0; i < nvars; ++i) newLocal(s.names[size_t(i)], i);
                ExpDesc e;
                int nexps = exprList(s.exprs, e);
                adjustAssign(nvars, nexps, e);
                adjustLocals(nvars);
                return;
            }
            case StatKind::Assign: assignment(s); return;
            case StatKind::Call: {
                ExpDesc v;
                expr(*s.exprs[0], v);
                // v.info is the pc of the call; C = 1 asks for no results.
                fs.setC(v.info, 1);
                return;
            }
            case StatKind::Do: block(s.body); return;
            case StatKind::While: {
                int whileInit = fs.getLabel();
                int condExit = cond(*s.cond);
                BlockScope bl;
                enterBlock(bl, true);
                // The inner block closes captured locals of the body before the jump back, so each
                // pass gets its own.
                block(s.body);
                at(s.pos);
                fs.patchList(fs.jump(), whileInit);
                leaveBlock();
                // A false condition and a break both continue here, after the jump back.
                fs.patchToHere(condExit);
                return;
            }
            case StatKind::Repeat: repeatStat(s); return;
            case StatKind::If: ifStat(s); return;
            case StatKind::NumFor: case StatKind::GenFor: forStat(s); return;
            case StatKind::Function: {
                ExpDesc v;
                expr(*s.target, v);
                ExpDesc b;
                functionBody(*s.func, b);
                at(s.pos);
                fs.storeVar(v, b);
                // Gives the store the line of the statement, not that of the end of the body.
                fs.fixLine(fs.line);
                return;
            }
            case StatKind::LocalFunction: {
                ExpDesc v = ExpDesc::make(ExpKind::Local, fs.freereg);
                fs.reserveRegs(1);
                newLocal(s.names[0], 0);
                // Active before the body is compiled, so the function can call itself by name.
                adjustLocals(1);
                ExpDesc b;
                functionBody(*s.func, b);
                at(s.pos);
                fs.storeVar(v, b);
                // The register holds no value until the store above, so the debug range starts
                // after it.
                fs.f->locals[size_t(fs.actvar[size_t(fs.nactvar - 1)])].startPc = fs.pc();
                return;
            }
            case StatKind::Return: returnStat(s); return;
            case StatKind::Break: breakStat(); return;
            case StatKind::Goto: case StatKind::Gosub: jumpToLabel(s); return;
            case StatKind::ReturnSub:
                if (fs_ != mainFs_) fs.error("'returnsub' is only allowed in the main block, not inside functions");
                // C = 1 distinguishes this from an ordinary return; verifyPrototype applies its
                // value check when C is 0.
                fs.codeABC(OP_RETURN, 0, 0, 1);
                return;
            case StatKind::Label: {
                // scanLabels has created the entry; run uses the pc set here to patch the jumps.
                LabelInfo& label = labels_.at(s.names[0]);
                label.pc = fs.getLabel();
                return;
            }
        }
    }

    void assignment(const Stat& s) {
        FuncState& fs = *fs_;
        std::vector<ExpDesc> lhs(s.targets.size());
        for (size_t i = 0; i < s.targets.size(); ++i) {
            expr(*s.targets[i], lhs[i]);
            // Must happen before the values are evaluated, while the local still holds its old
            // content.
            if (i > 0 && lhs[i].k == ExpKind::Local) checkConflict(lhs, i);
        }
        ExpDesc e;
        int nvars = int(lhs.size());
        int nexps = exprList(s.exprs, e);
        at(s.pos);
        size_t last = lhs.size() - 1;
        if (nexps != nvars) {
            adjustAssign(nvars, nexps, e);
            // Surplus values are dropped from the top, so that freereg - 1 is the value for the
            // last target. In a, b = 1, 2, 3 that is the 2.
            if (nexps > nvars) fs.freereg -= nexps - nvars;
            ExpDesc top = ExpDesc::make(ExpKind::NonReloc, fs.freereg - 1);
            fs.storeVar(lhs[last], top);
        } else {
            // With equal counts the last value can go straight to its target without passing
            // through a register of its own.
            fs.setOneRet(e);
            fs.storeVar(lhs[last], e);
        }
        // The remaining targets are served from right to left. This relies on storeVar releasing
        // the top register, which exposes the next value.
        for (size_t i = last; i-- > 0;) {
            ExpDesc top = ExpDesc::make(ExpKind::NonReloc, fs.freereg - 1);
            fs.storeVar(lhs[i], top);
        }
    }

    // A local assigned in a multiple assignment may be the table or key of an
    // earlier target: those use a copy made before the assignment.
    void checkConflict(std::vector<ExpDesc>& lhs, size_t current) {
        FuncState& fs = *fs_;
        // One copy serves all conflicting targets. In t[i], i = 1, 2 the key of the first target
        // is redirected to the copy of i, so the new i does not affect it.
        int extra = fs.freereg;
        bool conflict = false;
        int reg = lhs[current].info;
        for (size_t i = 0; i < current; ++i) {
            if (lhs[i].k != ExpKind::Indexed) continue;
            if (lhs[i].info == reg) {
                conflict = true;
                lhs[i].info = extra;
            }
            if (lhs[i].aux == reg) {
                conflict = true;
                lhs[i].aux = extra;
            }
        }
        if (conflict) {
            fs.codeABC(OP_MOVE, fs.freereg, reg, 0);
            fs.reserveRegs(1);
        }
    }

    void repeatStat(const Stat& s) {
        FuncState& fs = *fs_;
        int repeatInit = fs.getLabel();
        // The outer scope collects the breaks and the inner one holds the body's locals, which
        // stay visible in the condition.
        BlockScope loop, scope;
        enterBlock(loop, true);
        enterBlock(scope, false);
        statements(s.body.stats);
        int condExit = cond(*s.cond);
        if (!scope.upval) {
            leaveBlock();
            fs.patchList(condExit, repeatInit);
        } else {
            // Captured locals have to be closed on both ways out. A true condition leaves through
            // the break, which closes them; a false one skips it and meets the close in leaveBlock
            // before jumping back.
            breakStat();
            fs.patchToHere(condExit);
            leaveBlock();
            fs.patchList(fs.jump(), repeatInit);
        }
        leaveBlock();
    }

    void ifStat(const Stat& s) {
        FuncState& fs = *fs_;
        // escapeList gathers the jumps from finished branches to the end; flist holds the false
        // exits of the latest condition.
        int escapeList = NO_JUMP;
        int flist = NO_JUMP;
        for (size_t i = 0; i < s.conds.size(); ++i) {
            if (i > 0) {
                // The jump out of the previous branch must precede the patch, so that a false
                // condition lands behind it.
                fs.concat(escapeList, fs.jump());
                fs.patchToHere(flist);
            }
            flist = cond(*s.conds[i]);
            block(s.blocks[i]);
        }
        if (s.blocks.size() > s.conds.size()) {
            fs.concat(escapeList, fs.jump());
            fs.patchToHere(flist);
            block(s.blocks.back());
        } else {
            // Without an else block a false last condition simply leaves the statement.
            fs.concat(escapeList, flist);
        }
        fs.patchToHere(escapeList);
    }

    void exp1(const Expr& e) {
        ExpDesc v;
        expr(e, v);
        fs_->exp2nextReg(v);
    }

    void forStat(const Stat& s) {
        FuncState& fs = *fs_;
        BlockScope loop;
        enterBlock(loop, true);
        int base = fs.freereg;
        bool numeric = s.kind == StatKind::NumFor;
        int nvars;
        if (numeric) {
            // The parentheses keep these control locals out of reach of names in the source.
            newLocal("(for index)", 0);
            newLocal("(for limit)", 1);
            newLocal("(for step)", 2);
            newLocal(s.names[0], 3);
            exp1(*s.exprs[0]);
            exp1(*s.exprs[1]);
            if (s.exprs.size() > 2) {
                exp1(*s.exprs[2]);
            } else {
                ExpDesc one = ExpDesc::make(ExpKind::KNum);
                one.nval = 1;
                fs.exp2nextReg(one);
            }
            nvars = 1;
        } else {
            newLocal("(for generator)", 0);
            newLocal("(for state)", 1);
            nvars = int(s.names.size());
            for (int i = 0; i < nvars; ++i) newLocal(s.names[size_t(i)], 2 + i);
            ExpDesc e;
            int nexps = exprList(s.exprs, e);
            at(s.pos);
            adjustAssign(2 + nvars, nexps, e);  // generator, state, control values
            fs.checkStack(3);                   // room for the iterator call
        }
        at(s.pos);
        int control = numeric ? 3 : 2;
        // Only the control values become active here. The loop variables follow in the inner
        // block, so they are closed per pass when captured.
        adjustLocals(control);
        int prep;
        if (numeric) {
            fs.codeABC(OP_SUB, base, base, base + 2);  // the first step adds it back
            // Enters the loop at the FORSTEP. For 1 to 3 the index starts at 0 and the first step
            // makes it 1, so the limit is checked before the first pass.
            prep = fs.jump();
        } else {
            prep = fs.codeAsBx(OP_ITERPREP, base, 0);
        }
        int bodyStart = fs.getLabel();
        BlockScope bl;
        enterBlock(bl, false);
        adjustLocals(nvars);
        if (numeric) fs.reserveRegs(1);
        // The body works on a copy, so assigning to the loop variable does not change the count.
        if (numeric) fs.codeABC(OP_MOVE, base + 3, base, 0);
        statements(s.body.stats);
        at(s.body.endPos);
        leaveBlock();
        at(s.pos);
        if (numeric) {
            fs.patchToHere(prep);
            // Counts from the instruction after the FORSTEP: a body at 10 and a FORSTEP at 20 give
            // 10 - 21 = -11.
            int offset = bodyStart - (fs.pc() + 1);
            if (offset < -MAXARG_SBX) fs.error("loop body too large");
            fs.codeAsBx(OP_FORSTEP, base, offset);
        } else {
            // The ITERPREP was emitted with offset 0 and now gets the distance to the ITERCALL:
            // from 10 to 20 that is 20 - 11 = 9.
            int offset = fs.pc() - (prep + 1);
            if (offset > int(MAXARG_BX) - MAXARG_SBX) fs.error("loop body too large");
            fs.at(prep) = encodeAsBx(OP_ITERPREP, uint32_t(base), offset);
            // C is the number of loop variables less one, so two variables give 1.
            fs.codeABC(OP_ITERCALL, base, 0, nvars - 1);
            fs.patchList(fs.jump(), bodyStart);
        }
        leaveBlock();
    }

    void returnStat(const Stat& s) {
        FuncState& fs = *fs_;
        int first = 0, nret = 0;
        if (!s.exprs.empty()) {
            ExpDesc e;
            nret = exprList(s.exprs, e);
            at(s.pos);
            if (e.hasMultRet()) {
                fs.setMultRet(e);
                if (nret == 1) {
                    Instruction& call = fs.at(e.info);
                    // Replaces the opcode in the low six bits and keeps the operands. This applies
                    // when the call is the sole returned expression.
                    call = (call & ~0x3Fu) | OP_TAILCALL;
                }
                // No temporaries were in use when the statement began, so the values start right
                // above the locals.
                first = fs.nactvar;
                nret = MULTRET;
            } else if (nret == 1) {
                // A single value may be returned from the register it is in, which saves a move
                // for a local.
                first = fs.exp2anyReg(e);
            } else {
                fs.exp2nextReg(e);
                first = fs.nactvar;
            }
        }
        fs.ret(first, nret);
    }

    // Looks for the nearest loop and notes whether a block being left has captured locals. The
    // loop's own block is not included, and its leaveBlock patches the jump.
    void breakStat() {
        FuncState& fs = *fs_;
        BlockScope* bl = fs.bl;
        bool upval = false;
        while (bl && !bl->isLoop) {
            upval |= bl->upval;
            bl = bl->previous;
        }
        if (!bl) fs.error("'break' outside a loop");
        if (upval) fs.codeABC(OP_CLOSEUPVALUES, bl->nactvar, 0, 0);
        fs.concat(bl->breakList, fs.jump());
    }

    // ---- labels -----------------------------------------------------------------------
    void scanLabels(const Block& main) {
        int level = 0;
        for (const StatPtr& s : main.stats) {
            if (s->kind == StatKind::Local) level += int(s->names.size());
            if (s->kind == StatKind::LocalFunction) ++level;
            if (s->kind == StatKind::Label) {
                LabelInfo info;
                info.level = level;
                info.lastInMain = s->lastInMain;
                info.pos = s->pos;
                // emplace keeps the earlier entry, whose line goes into the message.
                auto [it, inserted] = labels_.emplace(s->names[0], info);
                if (!inserted)
                    throw CompileError(s->pos, "label '" + s->names[0] + "' is already defined (line " +
                                                   std::to_string(it->second.pos.line) + ")");
            }
            if (s->kind == StatKind::Local || s->kind == StatKind::LocalFunction)
                for (const std::string& n : s->names) topLocalNames_.push_back(n);
        }
    }

    // Locals of the main block's top level that are active here.
    int topLevelLocals() const {
        if (fs_->bl == root_) return fs_->nactvar;
        // The block directly below the root recorded the active locals on entry, which leaves out
        // those declared inside it. The walk ends because the caller has made sure that this is
        // the main function.
        const BlockScope* bl = fs_->bl;
        while (bl->previous != root_) bl = bl->previous;
        return bl->nactvar;
    }

    void jumpToLabel(const Stat& s) {
        FuncState& fs = *fs_;
        bool gosub = s.kind == StatKind::Gosub;
        const char* what = gosub ? "gosub" : "goto";
        if (fs_ != mainFs_) fs.error(std::string("'") + what + "' is only allowed in the main block, not inside functions");
        auto it = labels_.find(s.names[0]);
        if (it == labels_.end()) fs.error("no label '" + s.names[0] + "' in the main block");
        const LabelInfo& label = it->second;
        int top = topLevelLocals();
        // With one top-level local active, a label at level 2 lies in the scope of a local that
        // was never initialised; index 1 names it. A label at the very end is exempt, as no code
        // there could use the local.
        if (!label.lastInMain && label.level > top)
            fs.error(std::string(what) + " '" + s.names[0] + "' jumps into the scope of local '" +
                     topLocalNames_[size_t(top)] + "'");
        if (gosub) {
            // Code after the label uses the registers from label.level upwards for its own locals
            // and temporaries. A gosub with 3 active locals to a label at level 1 would lose the
            // one at index 1.
            if (!label.lastInMain && fs.nactvar > label.level)
                fs.error("gosub '" + s.names[0] + "' from here would let the subroutine overwrite local '" +
                         fs.f->locals[size_t(fs.actvar[size_t(label.level)])].name +
                         "' (subroutines share the main block's registers)");
            // The target is a placeholder until run patches it.
            jumps_.push_back({fs.code(encodeJump(NO_JUMP, JMP_SUBROUTINE)), s.names[0], true});
            return;
        }
        if (fs.nactvar > label.level) {
            bool upval = false;
            // Looks at the whole chain, so a close may be emitted even if the captured locals
            // outlive the jump; starting at label.level leaves those alone.
            for (const BlockScope* bl = fs.bl; bl; bl = bl->previous) upval |= bl->upval;
            if (upval) fs.codeABC(OP_CLOSEUPVALUES, label.level, 0, 0);
        }
        jumps_.push_back({fs.jump(), s.names[0], false});
    }

    // Both references must stay valid for the whole run.
    const SourceSet& sources_;
    ConstantTable& consts_;
    FuncState* fs_ = nullptr;
    // Points, like root_, to a local variable of run and is meaningful only while that is active.
    FuncState* mainFs_ = nullptr;
    BlockScope* root_ = nullptr;
    std::map<std::string, LabelInfo> labels_;
    std::vector<std::string> topLocalNames_;
    std::vector<PendingJump> jumps_;
};

}  // namespace

// Uses a fresh CodeGen per program, so labels and jumps cannot carry over. Errors such as a
// duplicate label leave as exceptions, without a partial result.
CodegenResult generateCode(const Program& program, const SourceSet& sources, ConstantTable& constants,
                           const std::string& sourceName) {
    CodeGen gen(sources, constants);
    return gen.run(program, sourceName);
}

}  // namespace lvc

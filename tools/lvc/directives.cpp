// Applet directives: preloads, displays, linked files, information and settings.
#include "tools/lvc/directives.h"

#include <cmath>
#include <filesystem>
#include <set>

namespace lvc {
namespace {

// Turns parsed applet directives into declaration records, linked files and settings. One
// DirectiveBuilder serves the whole program: apply() stores the directive's position, evaluates
// its arguments into args_ and picks a handler by name. A handler checks the arguments, wraps the
// option table in Options, writes the kind-specific bytes in a fixed order and calls finish()
// after its last option read, so that an option it never asked for is reported. Declarations are
// appended after these checks, while info and options store their values as they go. The Kind
// values match the indices of kKindNames in disasm.cpp, so the two must change together.
enum Kind : uint8_t {
    BGPIC = 0, BRUSH = 1, ANIM = 2, MUSIC = 3, SAMPLE = 4, BUTTON = 5, KEYDOWN = 6, SPRITE = 7, FILE_ = 8,
    FONT = 9, DISPLAY = 10, VIDEO = 11, PLUGIN = 12,
};

struct KindName {
    const char* name;
    Kind kind;
};
// Directives that share the form ID, "file" and an optional table. Button, key, plugin and display
// are not listed because apply() sends them to handlers of their own.
constexpr KindName kFileKinds[] = {
    {"bgpic", BGPIC}, {"brush", BRUSH}, {"anim", ANIM}, {"music", MUSIC}, {"sample", SAMPLE},
    {"sprite", SPRITE}, {"file", FILE_}, {"font", FONT}, {"video", VIDEO},
};

struct DisplayFlag {
    const char* name;
    uint32_t bit;
};
// The bits 0x40, 0x100 and 0x200 are absent on purpose of the loop in display(): that method sets
// them itself from the options scalemode and bgpic.
constexpr DisplayFlag kDisplayFlags[] = {
    {"borderless", 0x1}, {"sizeable", 0x2}, {"fixed", 0x4}, {"nomodeswitch", 0x8}, {"hidepointer", 0x10},
    {"nohide", 0x20}, {"smoothscale", 0x80}, {"active", 0x400}, {"hidden", 0x800}, {"layers", 0x1000},
    {"usequartz", 0x2000}, {"noclose", 0x4000}, {"keepproportions", 0x8000}, {"fitscale", 0x10000},
    {"keepscreenon", 0x40000}, {"hidefromtaskbar", 0x80000}, {"hideoptionsmenu", 0x100000},
    {"nohardwarescale", 0x200000},
};

// The applet lister gives up on a region count above 64, and the message in regions() spells the
// number out, so a change here must reach both.
constexpr size_t kMaxRegions = 64;
// The stop count is stored in one byte, so this may not go above 255; the message in gradient()
// also names the number.
constexpr size_t kMaxStops = 64;

// The option table of one directive; every option must be used exactly once.
class Options {
public:
    // The table may be null when a directive is written without options; lookups then find nothing
    // and finish() has nothing to check. The pointer is kept, so the table must outlive this
    // object.
    Options(const ConstValue* table, std::string directive, SourcePos pos)
        : table_(table), directive_(std::move(directive)), pos_(pos) {}

    // Notes the name even when the option is absent, and asking twice is harmless because used_ is
    // a set. A handler must therefore ask for each option it supports before finish(), or a valid
    // option would be reported as unknown.
    const ConstValue* get(const char* name) {
        used_.insert(name);
        return table_ ? table_->field(name) : nullptr;
    }
    bool has(const char* name) { return get(name) != nullptr; }
    double number(const char* name, double fallback) {
        const ConstValue* v = get(name);
        if (!v) return fallback;
        if (v->kind != ConstValue::Number) fail(*v, std::string("option '") + name + "' needs a number");
        return v->number;
    }
    std::string text(const char* name, const std::string& fallback) {
        const ConstValue* v = get(name);
        if (!v) return fallback;
        if (v->kind != ConstValue::String) fail(*v, std::string("option '") + name + "' needs a text");
        return v->text;
    }
    // The negated test also rejects NaN, which fails both comparisons. A fallback must lie in the
    // range itself, because the failure path takes its position from the written option. Fractions
    // are cut toward zero, so 2.9 becomes 2.
    int32_t i16(const char* name, int32_t fallback) {
        double d = number(name, fallback);
        if (!(d >= -32768 && d <= 32767)) fail(*get(name), std::string("option '") + name + "' is out of range");
        return int32_t(d);
    }
    // The fallback skips the range check and is returned as it is, which is how the wrapped value
    // uint32_t(-100000) can serve as a default.
    uint32_t u32(const char* name, uint32_t fallback) {
        const ConstValue* v = get(name);
        if (!v) return fallback;
        return toU32(*v, name);
    }
    // A number other than zero counts as set, so 5 gives 1. The fallback applies just when the
    // option is not written; a text value is rejected by number().
    uint8_t flag(const char* name, uint8_t fallback = 0) { return has(name) ? (number(name, 0) != 0) : fallback; }

    // Accepts both signed and unsigned 32-bit values. Converting through int64_t makes a negative
    // number wrap as intended: -1 becomes 0xFFFFFFFF and -100000 becomes 4294867296. A direct
    // conversion of a negative double to uint32_t would be undefined.
    uint32_t toU32(const ConstValue& v, const char* name) {
        if (v.kind != ConstValue::Number) fail(v, std::string("option '") + name + "' needs a number");
        if (!(v.number >= -2147483648.0 && v.number <= 4294967295.0))
            fail(v, std::string("option '") + name + "' is out of range");
        return uint32_t(int64_t(v.number));
    }

    // Reports options that no rule of the directive has read.
    void finish() {
        if (!table_) return;
        // Positional entries are refused first, since they have no name that could be checked
        // against used_.
        if (!table_->items.empty()) fail(table_->items.front(), "options must be written as name = value");
        // Relies on fieldNames and fieldValues running in parallel. The first unread name is
        // reported at the position of its value.
        for (size_t i = 0; i < table_->fieldNames.size(); ++i)
            if (!used_.count(table_->fieldNames[i]))
                fail(table_->fieldValues[i], "unknown option '" + table_->fieldNames[i] + "' for 'applet " + directive_ + "'");
    }

    // Points at the offending value; the overload below points at the directive, for errors that
    // belong to no single value.
    [[noreturn]] void fail(const ConstValue& v, const std::string& message) { throw CompileError(v.pos, message); }
    [[noreturn]] void fail(const std::string& message) { throw CompileError(pos_, message); }

private:
    const ConstValue* table_;
    std::string directive_;
    SourcePos pos_;
    std::set<std::string> used_;
};

// Keeps references to its inputs and to the content, which must outlive it. pos_ and args_ are
// replaced for each directive, while ids_ grows over the whole program to find duplicates.
class DirectiveBuilder {
public:
    DirectiveBuilder(const SourceSet& sources, ConstantTable& constants, const FileReader& readFile,
                     AppletContent& content)
        : sources_(sources), consts_(constants), readFile_(readFile), content_(content) {}

    void apply(const Directive& d) {
        // Set before anything can throw through fail(), which reports at this position.
        pos_ = d.pos;
        args_.clear();
        // Arguments are evaluated before the name is looked up, so a bad argument is reported
        // ahead of an unknown directive.
        for (const ExprPtr& e : d.args) args_.push_back(consts_.evaluate(*e, true));
        for (const KindName& k : kFileKinds)
            if (d.what == k.name) return fileObject(d, k.kind);
        if (d.what == "button") return button(d);
        if (d.what == "key") return keyLabel(d);
        if (d.what == "plugin") return plugin(d);
        if (d.what == "display") return display(d);
        if (d.what == "link") return link(d);
        if (d.what == "info") return info(d);
        if (d.what == "options") return options(d);
        fail("unknown applet directive '" + d.what + "'");
    }

private:
    [[noreturn]] void fail(const std::string& message) { throw CompileError(pos_, message); }

    // Must run before idArg() and textArg(): their at() would otherwise throw std::out_of_range
    // for a missing argument, which is not a CompileError and carries no position.
    void expectArgs(const Directive& d, size_t min, size_t max, const char* usage) {
        if (args_.size() < min || args_.size() > max) fail(std::string("usage: applet ") + d.what + " " + usage);
    }
    // Returns null for an omitted optional table, which Options accepts. The pointer leads into
    // args_ and is valid until the next apply() clears it.
    const ConstValue* optionTable(size_t index) {
        if (index >= args_.size()) return nullptr;
        if (args_[index].kind != ConstValue::Table) throw CompileError(args_[index].pos, "option table expected");
        return &args_[index];
    }
    // Stricter than Options::toU32(): -1 and 1.5 are both refused instead of being wrapped or cut.
    // NaN passes the two range tests but fails the last one, as it never equals its own floor.
    uint32_t idArg(size_t index) {
        const ConstValue& v = args_.at(index);
        if (v.kind != ConstValue::Number || v.number < 0 || v.number > 4294967295.0 || v.number != std::floor(v.number))
            throw CompileError(v.pos, "object identifier (a whole number) expected");
        return uint32_t(v.number);
    }
    // A zero byte is refused because linked file names are read back up to the first zero, so the
    // rest of such a name would be lost.
    std::string textArg(size_t index, const char* what) {
        const ConstValue& v = args_.at(index);
        if (v.kind != ConstValue::String) throw CompileError(v.pos, std::string(what) + " (a text) expected");
        if (v.text.find('\0') != std::string::npos) throw CompileError(v.pos, std::string(what) + " contains a zero byte");
        return v.text;
    }
    uint32_t line() const { return sources_.globalLine(pos_.file, pos_.line); }

    std::string readLinked(const std::string& name) {
        namespace fs = std::filesystem;
        fs::path p(name);
        // A relative name is resolved against the folder of the source file that holds the
        // directive, not the working directory. In "game/main" the name "gfx/../a.png" leads to
        // "game/a.png" once it is normalised.
        if (!p.is_absolute()) p = fs::path(sources_.file(pos_.file).path).parent_path() / p;
        std::string bytes;
        // An empty std::function throws when called, so it is tested first and treated like a file
        // that cannot be read.
        if (!readFile_ || !readFile_(p.lexically_normal().string(), bytes))
            fail("cannot read the file \"" + name + "\" to link it");
        // Keeps sizes within a signed 32-bit number, and so clear of 0xFFFFFFFF, which the linked
        // file record uses as a marker instead of a size.
        if (bytes.size() > 0x7FFFFFFF) fail("the file \"" + name + "\" is too large to link");
        return bytes;
    }

    // Identifiers are unique within a kind: brush 1 and sprite 1 can coexist, a second brush 1
    // cannot. insert() both tests and records the pair.
    void checkId(Kind kind, uint32_t id) {
        if (!ids_.insert({kind, id}).second) fail("object " + std::to_string(id) + " of this kind is already declared");
    }

    // Shared by bgpic and display. The order of the fields is the one gradientBlock() in
    // disasm.cpp reads, so both must change together.
    void gradient(Options& o, std::string& out) {
        putU8(out, uint8_t(o.number("gradientstyle", 2)));
        putMillionths(out, o.number("gradientcenterx", 0.5));
        putMillionths(out, o.number("gradientcentery", 0.5));
        putMillionths(out, o.number("gradientbalance", 0.5));
        putMillionths(out, o.number("gradientborder", 0));
        const ConstValue* colors = o.get("gradientcolors");
        // The count byte is written even without stops, because the reader expects it in every
        // gradient block.
        if (!colors) {
            putU8(out, 0);
            return;
        }
        // The list is flat: colour, position, colour, position. Four items give a count of 2. An
        // odd number would make the loop below read past the end at i + 1.
        if (colors->kind != ConstValue::Table || colors->items.size() % 2 != 0 || !colors->fieldNames.empty())
            o.fail(*colors, "gradientcolors needs colour and position pairs");
        if (colors->items.size() / 2 > kMaxStops) o.fail(*colors, "at most 64 gradient stops");
        putU8(out, uint8_t(colors->items.size() / 2));
        for (size_t i = 0; i < colors->items.size(); i += 2) {
            putU32(out, o.toU32(colors->items[i], "gradientcolors"));
            if (colors->items[i + 1].kind != ConstValue::Number) o.fail(colors->items[i + 1], "gradient position expected");
            putMillionths(out, colors->items[i + 1].number);
        }
    }

    void fileObject(const Directive& d, Kind kind) {
        expectArgs(d, 2, 3, "ID, \"file\" [, {options}]");
        DeclarationOut decl;
        decl.kind = kind;
        decl.id = idArg(0);
        decl.name = textArg(1, "file name");
        decl.line = line();
        // Checked before the file is read, so a duplicate is reported without loading its data.
        checkId(kind, decl.id);
        Options o(optionTable(2), d.what, pos_);
        // Without link only the name is recorded, and decl.data stays empty.
        if (o.flag("link")) decl.data = readLinked(decl.name);
        std::string& s = decl.specific;
        // Each case decides which options the kind accepts, simply by reading them. The byte order
        // and widths must match declarationRecord() in disasm.cpp, as the record carries no field
        // names.
        switch (kind) {
            case BGPIC: {
                decl.arg1 = o.u32("transparency", 0xFFFFFFFF);
                decl.arg2 = o.flag("loadalpha");
                putU8(s, uint8_t(o.number("fillstyle", 0)));
                // fillcolor is the fallback for gradientstartcolor and the two share one stored
                // word. If both are written, gradientstartcolor wins, and fillcolor still counts
                // as read.
                uint32_t start = o.u32("fillcolor", 0);
                putU32(s, o.u32("gradientstartcolor", start));
                putU32(s, o.u32("gradientendcolor", 0));
                putI16(s, o.i16("gradientangle", 0));
                putU32(s, o.u32("texturebrush", 0));
                putU32(s, o.u32("texturex", 0));
                putU32(s, o.u32("texturey", 0));
                gradient(o, s);
                putU32(s, o.u32("scalewidth", 0));
                putU32(s, o.u32("scaleheight", 0));
                // This flag takes four bytes, as the reader expects, unlike one-byte flags such as
                // the brush's hardware.
                putU32(s, o.flag("smoothscale"));
                break;
            }
            case BRUSH:
                decl.arg1 = o.u32("transparency", 0xFFFFFFFF);
                decl.arg2 = o.flag("loadalpha");
                putI16(s, o.i16("width", 0));
                putI16(s, o.i16("height", 0));
                putI16(s, o.i16("x", 0));
                putI16(s, o.i16("y", 0));
                putI16(s, o.i16("globalalpha", -1));
                putU8(s, o.flag("hardware"));
                putU32(s, o.u32("scalewidth", 0));
                putU32(s, o.u32("scaleheight", 0));
                putU32(s, o.flag("smoothscale"));
                break;
            case ANIM:
                decl.arg1 = o.u32("transparency", 0xFFFFFFFF);
                decl.arg2 = o.flag("loadalpha");
                putU8(s, o.flag("fromdisk"));
                putI16(s, o.i16("width", 0));
                putI16(s, o.i16("height", 0));
                putI16(s, o.i16("frames", 0));
                putI16(s, o.i16("fpr", 0));
                putI16(s, o.i16("x", 0));
                putI16(s, o.i16("y", 0));
                putU8(s, o.flag("skiploopframes"));
                putU8(s, uint8_t(o.number("deinterlace", 0)));
                break;
            case SPRITE:
                decl.arg1 = o.u32("transparency", 0xFFFFFFFF);
                decl.arg2 = o.flag("loadalpha");
                putI16(s, o.i16("width", 0));
                putI16(s, o.i16("height", 0));
                putI16(s, o.i16("frames", 0));
                putI16(s, o.i16("fpr", 0));
                putI16(s, o.i16("x", 0));
                putI16(s, o.i16("y", 0));
                break;
            case FILE_: decl.arg1 = o.u32("mode", 1005); break;
            case FONT: {
                decl.arg1 = o.u32("size", 12);
                uint32_t engine = o.u32("engine", 0);
                // The engine fills the low 16 bits of arg2 and the cache flag is bit 16, so engine
                // 1 with cache gives 0x10001. A larger engine number would spill into the flag.
                if (engine > 0xFFFF) fail("font engine out of range");
                decl.arg2 = engine | (o.flag("cache") ? 0x10000u : 0u);
                break;
            }
            default: break;  // music, sample, video: no settings
        }
        o.finish();
        content_.declarations.push_back(std::move(decl));
    }

    void button(const Directive& d) {
        expectArgs(d, 2, 2, "ID, {x = .., y = .., width = .., height = ..}");
        DeclarationOut decl;
        decl.kind = BUTTON;
        decl.id = idArg(0);
        decl.line = line();
        checkId(BUTTON, decl.id);
        Options o(optionTable(1), d.what, pos_);
        // The four options are mandatory, so the fallback 0 is never used. The order of this list
        // is also the order of the bytes in the record.
        for (const char* key : {"x", "y", "width", "height"}) {
            if (!o.has(key)) fail(std::string("applet button needs the option '") + key + "'");
            putI16(decl.specific, o.i16(key, 0));
        }
        o.finish();
        content_.declarations.push_back(std::move(decl));
    }

    void keyLabel(const Directive& d) {
        expectArgs(d, 2, 2, "ID, \"key\"");
        DeclarationOut decl;
        decl.kind = KEYDOWN;
        decl.id = idArg(0);
        decl.name = textArg(1, "key name");
        decl.line = line();
        checkId(KEYDOWN, decl.id);
        content_.declarations.push_back(std::move(decl));
    }

    // A plugin has a name but no identifier, so checkId() is not called and decl.id keeps its
    // default.
    void plugin(const Directive& d) {
        expectArgs(d, 1, 2, "\"name\" [, {version = .., revision = ..}]");
        DeclarationOut decl;
        decl.kind = PLUGIN;
        decl.name = textArg(0, "plugin name");
        decl.line = line();
        Options o(optionTable(1), d.what, pos_);
        decl.arg1 = o.u32("version", 0);
        decl.arg2 = o.u32("revision", 0);
        o.finish();
        content_.declarations.push_back(std::move(decl));
    }

    // Writes a 32-bit count and then five 32-bit words, or 20 bytes, per region. Without the
    // option a zero count is still written, since the reader expects one for each list.
    void regions(Options& o, const char* name, std::string& out) {
        const ConstValue* list = o.get(name);
        if (!list) {
            putU32(out, 0);
            return;
        }
        if (list->kind != ConstValue::Table || !list->fieldNames.empty())
            o.fail(*list, std::string(name) + " needs a list of region tables");
        if (list->items.size() > kMaxRegions) o.fail(*list, std::string("at most 64 regions in ") + name);
        putU32(out, uint32_t(list->items.size()));
        for (const ConstValue& r : list->items) {
            if (r.kind != ConstValue::Table) o.fail(r, "region table expected");
            // A separate Options for each region finds unknown names inside it and reports them at
            // the region's own position.
            Options ro(&r, std::string("display ") + name, r.pos);
            for (const char* key : {"type", "x", "y", "width", "height"}) putU32(out, ro.u32(key, 0));
            ro.finish();
        }
    }

    void display(const Directive& d) {
        expectArgs(d, 1, 2, "ID [, {options}]");
        DeclarationOut decl;
        decl.kind = DISPLAY;
        decl.id = idArg(0);
        decl.line = line();
        checkId(DISPLAY, decl.id);
        Options o(optionTable(1), d.what, pos_);
        // mask tells which settings were written and flags gives their values, so "written as 0"
        // differs from "not written". Display 1 starts with 0x400 set but unmasked: with
        // borderless = 1 and active = 0 it ends with flags 0x1 and mask 0x401.
        uint32_t flags = decl.id == 1 ? 0x400 : 0, mask = 0;
        for (const DisplayFlag& f : kDisplayFlags)
            if (o.has(f.name)) {
                mask |= f.bit;
                flags = o.flag(f.name) ? flags | f.bit : flags & ~f.bit;
            }
        if (o.has("scalemode")) {
            double mode = o.number("scalemode", 0);
            // Both bits enter the mask even for mode 0, so an explicit "none" can be told from a
            // missing option. Neither bit can be set in flags yet, so nothing has to be cleared.
            mask |= 0x40 | 0x100;
            if (mode == 1) flags |= 0x40;
            else if (mode == 2) flags |= 0x100;
            else if (mode != 0) fail("scalemode must be #SCALEMODE_NONE, #SCALEMODE_AUTO or #SCALEMODE_LAYER");
        }
        uint32_t bgpic = 0;
        if (o.has("bgpic")) {
            bgpic = o.u32("bgpic", 0);
            // Set whenever the option is written, whatever its value; bgpic is not in
            // kDisplayFlags because its value is an identifier and not a switch.
            flags |= 0x200;
            mask |= 0x200;
        }
        std::string& s = decl.specific;
        putU32(s, bgpic);
        // The default wraps to an unsigned word and is shown as -100000 again by the lister, which
        // reads x and y as signed.
        putU32(s, o.u32("x", uint32_t(-100000)));
        putU32(s, o.u32("y", uint32_t(-100000)));
        putU32(s, o.u32("width", 640));
        putU32(s, o.u32("height", 480));
        uint32_t color = o.u32("color", 0);
        putU32(s, o.u32("gradientstartcolor", color));
        putU32(s, flags);
        putU32(s, mask);
        putU32(s, o.u32("scalewidth", 0));
        putU32(s, o.u32("scaleheight", 0));
        regions(o, "dragregion", s);
        regions(o, "sizeregion", s);
        std::string title = o.text("title", "Lumivista");
        if (title.size() > 255) fail("display title longer than 255 characters");
        putLText(s, title);
        putU8(s, uint8_t(o.number("fillstyle", 1)));
        putU32(s, o.u32("gradientendcolor", 0));
        putI16(s, o.i16("gradientangle", 0));
        putU32(s, o.u32("texturebrush", 0));
        putU32(s, o.u32("texturex", 0));
        putU32(s, o.u32("texturey", 0));
        gradient(o, s);
        std::string pubscreen = o.text("pubscreen", "");
        // 0xFFFF is the largest length that fits the 16-bit count in front of the text.
        if (pubscreen.size() > 0xFFFF) fail("public screen name too long");
        putLText(s, pubscreen);
        putU8(s, uint8_t(o.number("orientation", 0)));
        o.finish();
        content_.declarations.push_back(std::move(decl));
    }

    void link(const Directive& d) {
        expectArgs(d, 1, 2, "\"file\" [, \"name\"]");
        std::string file = textArg(0, "file name");
        // Without a second argument the file is stored under the path exactly as written. One file
        // may be linked twice if the names differ; the check below compares names, not paths, and
        // runs before the file is read.
        std::string name = args_.size() > 1 ? textArg(1, "name") : file;
        for (const auto& existing : content_.linkedFiles)
            if (existing.first == name) fail("a file named \"" + name + "\" is already linked");
        content_.linkedFiles.emplace_back(name, readLinked(file));
    }

    void info(const Directive& d) {
        expectArgs(d, 1, 1, "{title = .., version = .., copyright = .., author = .., description = ..}");
        Options o(optionTable(0), d.what, pos_);
        // The position in this list is the slot in content_.info, so reordering the names would
        // swap the stored texts.
        const char* keys[5] = {"title", "version", "copyright", "author", "description"};
        for (int i = 0; i < 5; ++i) {
            // A missing key leaves its slot alone, so several info directives add up and a later
            // one replaces just what it names.
            if (!o.has(keys[i])) continue;
            std::string text = o.text(keys[i], "");
            if (text.size() > 255) fail(std::string("info ") + keys[i] + " longer than 255 characters");
            // The lister reads the information texts up to a zero byte, so one inside would end
            // the text early and shift what follows.
            if (text.find('\0') != std::string::npos) fail(std::string("info ") + keys[i] + " contains a zero byte");
            content_.info[i] = text;
        }
        o.finish();
    }

    void options(const Directive& d) {
        expectArgs(d, 1, 1, "{options}");
        Options o(optionTable(0), d.what, pos_);
        if (o.has("mode")) {
            const ConstValue* v = o.get("mode");
            const char* modes[] = {"window", "fullscreen", "ask", "fullscreenmanual", "ownscreen", "fakefullscreen"};
            // Modes are numbered from 1 in the order of the list, so "ask" gives 3. A number from
            // 1 to 6 is taken directly, and anything else leaves -1 and is reported.
            int mode = -1;
            if (v->kind == ConstValue::String) {
                for (int i = 0; i < 6; ++i)
                    if (v->text == modes[i]) mode = i + 1;
            } else if (v->kind == ConstValue::Number && v->number >= 1 && v->number <= 6) {
                mode = int(v->number);
            }
            if (mode < 0) o.fail(*v, "unknown display mode");
            content_.displayMode = uint8_t(mode);
        }
        content_.desktop = o.flag("desktop");
        if (o.has("hidetitlebar")) content_.hideTitleBar = o.flag("hidetitlebar");
        // Either option is enough to store a size, and the missing half becomes -1: screenwidth =
        // 800 alone gives {800, -1}.
        if (o.has("screenwidth") || o.has("screenheight"))
            content_.screenSize = {int16_t(o.i16("screenwidth", -1)), int16_t(o.i16("screenheight", -1))};
        if (o.has("screendepth")) content_.screenDepth = uint8_t(o.number("screendepth", 0));
        content_.lockSettings = o.flag("locksettings");
        if (o.has("softtimer")) content_.runtimeFlags = o.flag("softtimer") ? 1u : 0u;
        if (const ConstValue* bf = o.get("backfill")) {
            if (bf->kind != ConstValue::Table) o.fail(*bf, "backfill needs an option table");
            // The nested table gets its own Options, so b.finish() also rejects an option that
            // belongs to another kind, such as endcolor with kind "color".
            Options b(bf, "options backfill", bf->pos);
            std::string kind = b.text("kind", "");
            std::string out;
            if (kind == "color") {
                putU8(out, 1);
                putU32(out, b.u32("startcolor", 0));
            } else if (kind == "gradient") {
                putU8(out, 2);
                putU32(out, b.u32("startcolor", 0));
                putU32(out, b.u32("endcolor", 0));
            } else if (kind == "texture") {
                putU8(out, 3);
                putU32(out, b.u32("brush", 0));
            } else if (kind == "picture") {
                // A kind byte, five words and a flag byte, 22 bytes in all. The lister knows these
                // sizes by kind, so a field added here needs a change there.
                putU8(out, 4);
                putU32(out, b.u32("brush", 0));
                putU32(out, b.u32("x", uint32_t(-100000)));
                putU32(out, b.u32("y", uint32_t(-100000)));
                putU32(out, b.u32("startcolor", 0));
                putU32(out, b.u32("endcolor", 0));
                putU8(out, b.flag("scalepicture"));
            } else {
                b.fail(*bf, "backfill kind must be \"color\", \"gradient\", \"texture\" or \"picture\"");
            }
            b.finish();
            // Stored after b.finish(), so a backfill with a bad option never reaches the content.
            content_.backfill = out;
        }
        o.finish();
    }

    const SourceSet& sources_;
    ConstantTable& consts_;
    const FileReader& readFile_;
    AppletContent& content_;
    SourcePos pos_;
    std::vector<ConstValue> args_;
    // Pairs of kind and identifier declared so far, over the whole program.
    std::set<std::pair<int, uint32_t>> ids_;
};

}  // namespace

void applyDirectives(const Program& program, const SourceSet& sources, ConstantTable& constants,
                     const FileReader& readFile, AppletContent& content) {
    // One builder for the whole run lets ids_ catch duplicates between directives. They are
    // applied in program order, and the first bad one ends the run with the earlier results
    // already in content.
    DirectiveBuilder builder(sources, constants, readFile, content);
    for (const Directive& d : program.directives) builder.apply(d);
}

}  // namespace lvc

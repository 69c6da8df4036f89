#!/usr/bin/env python3
"""Writes the generated bindings of a Lua module (by default `battle`).

Every generated Lua module goes through this one generator; what differs
between modules are the options (defaults: the module `battle`):
  --module NAME        the module's name, for the comments
  --prefix PREFIX      binding functions and output files (lua_battle)
  --namespace NS       the C++ namespace of the generated code and of the
                       module's runtime (zelklua)
  --natives HEADER     the header with every bound native class
  --runtime HEADER     the module's runtime: its boxes and conversions
  --base-namespace NS  the native namespace of the bases that no listed class
                       declares (zelkbattle); empty: such bases have no native
                       class (they only count in the class tree)
  --object-word WORD   the runtime's object pushes are push<WORD>Object,
                       push<WORD>ObjectByType, push<WORD>Array, push<WORD>Table
                       (Battle)
  --source LABEL       the tables' folder as the comments name it
  --base-native LUA=NATIVE  the native class of an undeclared base (repeatable)

Input: CLASSES_DIR/module.list (the classes in registration order; a class
marked epoch=WORD has WORD as the generation word of all its values) and one
CLASSES_DIR/<Class>.bind per class (its method rows). Output, in OUT_DIR:
  PREFIX_classes.h      class ids, the class tree, casts between classes
  PREFIX_<Class>.cpp    one `PREFIX_<Class>_<method>` per method
  PREFIX_register.cpp   the class table (the runtime's registrar walks it)

The runtime header declares in NS what the generated code calls: the
class-table records MethodEntry and ClassEntry, receiver<T>, readObject,
ptrOf, the object pushes above, pushOwned, pushString, pushBytes,
pushIntArray, and for the options that use them handOver, markMine, mayEnd
and clearBox; it includes PREFIX_classes.h. What every module shares
(the records, ptrOf, pushString, the registration of a class's methods) is
in platform/scripthost/module_table.h, which the runtimes bring into NS.

A row of a .bind file:

  RESULT (ARG, ARG, [ARG=default]) name name ... | option option ...

binds each name as a Lua method that checks the count, converts the
arguments by their kinds, calls `self->name(...)` and pushes the result (the
body is inlined into its lua_CFunction, the runtime's receiver check and
conversions into the body: one function per call, as written by hand). The
call line carries a #line of its row, so a row that does not fit the native
operation fails to compile with the row's file and line and the operation's
name in the message.

Argument kinds: int, uint, bool, string (a std::string of the bytes up to the
first zero byte, made once every argument has been read; its default is a
quoted literal), text (bytes and length), intlist,
intref (a local the operation may write; not returned), intref:Type (the
same as an enum of the native namespace), obj:Class (a module
class or a derived one; nil is null), nil:Type (a class the module does not
register: only nil), none:Type (no conversion: the call always refuses),
events (an array of event records), skilltable (a table of skills keyed by
id, read into the unit's skill map).
Result kinds: self, int, uint, int64, bool, string (cut at the first NUL),
bytes (whole), text (const char*, nil for null), intlist, obj:Class (that
class), type:Class (the run-time class, Class as default), array:Class,
table:Class, entities (each entry under its own class), none (the topmost
value comes back unchanged).
Options: static (class function), ctor (constructor, registered as `new`;
its object goes to the Lua collector), call=member (another native name),
via=EXPR (a C++ expression of self, a1, a2 ...; for a void expression the
result kind is self), overload (refusals raise the count error), plain (the
count text without line break), release (the call ends the object: allowed
only on an object the script owns; the box is cleared), mine (the result is
the script's: `release` may end it), take=N (argument N passes to the
native side: its box stops owning it), check=EXPR (a C++ condition without
blanks on self, a1, a2 ... that the arguments must meet, else the
invalid-arguments error: for operations whose arguments have a range the
conversion cannot see), guard=EXPR (a C++ condition without blanks that
must hold before the call, else the binding returns having set err; LABEL in
it stands for the binding's label: for operations refused in some states of
the module), give=N (as take, but the argument must be the script's own: an
object that belongs elsewhere is refused, through the runtime's giveOver).
The constructor of a pooled class makes its object
in the pool (its via names the factory); the collector gives it back through
its release().
A line `pending name ...` registers names whose native operation is not
bound yet; calling one raises a Lua error that names it.
"""
import argparse
import os
import re
import sys

GLUE = {"BattleCreator", "BattleResConfig", "BattleLogger", "ClientFileLoader"}


class Fail(Exception):
    pass


# The module being generated (main fills it from the options).
M = argparse.Namespace(module="battle", prefix="lua_battle", ns="zelklua",
                       natives="battle/lua/lua_battle_natives.h", runtime="battle/lua/lua_battle_runtime.h",
                       base_ns="zelkbattle", obj="Battle", source="battle/lua/classes", base_native=[], base_natives={})


def parse_module(path):
    classes = []
    for n, line in enumerate(open(path), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split()
        if len(parts) < 4:
            raise Fail(f"{path}:{n}: expected: field luaType native base [pooled] [epoch=WORD]")
        field, lua, native, base = parts[:4]
        classes.append({
            "field": field, "lua": lua, "native": native,
            "base": None if base == "-" else base,
            "pooled": "pooled" in parts[4:], "rows": [], "pending": [], "manual": [],
            "epoch": next((p[6:] for p in parts[4:] if p.startswith("epoch=")), None),
        })
    return classes


def split_args(text):
    args, depth, cur = [], 0, ""
    for ch in text:
        if ch == "," and depth == 0:
            args.append(cur.strip())
            cur = ""
            continue
        depth += ch in "[("
        depth -= ch in "])"
        cur += ch
    if cur.strip():
        args.append(cur.strip())
    out = []
    for a in args:
        m = re.fullmatch(r"\[(.+?)=(.+)\]", a)
        out.append({"kind": m.group(1).strip(), "default": m.group(2).strip()} if m else {"kind": a, "default": None})
    return out


ROW = re.compile(r"^(\S+)\s*\((.*?)\)\s*([^|]*)(?:\|(.*))?$")


def parse_bind(path, cls):
    for n, raw in enumerate(open(path), 1):
        if raw.lstrip().startswith("#") or not raw.strip():
            continue
        line = raw.rstrip("\n")
        if line.split()[0] in ("pending", "manual"):
            cls[line.split()[0]] += line.split()[1:]
            continue
        m = ROW.match(line.strip())
        if not m:
            raise Fail(f"{path}:{n}: cannot read the row")
        result, args, names, opts = m.group(1), split_args(m.group(2)), m.group(3).split(), m.group(4) or ""
        options = {}
        via = re.search(r"via=(.*)$", opts)
        if via:
            options["via"] = via.group(1).strip()
            opts = opts[: via.start()]
        for o in opts.split():
            k, _, v = o.partition("=")
            options[k] = v or True
        if not names:
            raise Fail(f"{path}:{n}: a row names at least one method")
        for name in names:
            cls["rows"].append({"result": result, "args": args, "name": name, "opts": options,
                                "file": os.path.abspath(path), "line": n})


def native_of(classes_by_field, kind):
    head, _, cls = kind.partition(":")
    if head in ("obj", "type", "array", "table"):
        if cls not in classes_by_field:
            raise Fail(f"unknown class {cls} in {kind}")
        return classes_by_field[cls]["native"]
    return None


def c_name(native):
    return native


class Gen:
    def __init__(self, classes):
        self.classes = classes
        self.by_field = {c["field"]: c for c in classes}
        # Ids: the 52 classes, then bases that no class declares.
        self.ids = [c["field"] for c in classes]
        self.extra = {}
        for c in classes:
            if c["base"] and not any(x["lua"] == c["base"] for x in classes):
                short = re.sub(r"\W", "_", c["base"].split(".", 1)[-1])
                if short not in self.extra:
                    self.extra[short] = c["base"]
                    self.ids.append(short)
        self.lua_to_field = {c["lua"]: c["field"] for c in classes}
        for short, lua in self.extra.items():
            self.lua_to_field[lua] = short

    def base_field(self, field):
        c = self.by_field.get(field)
        return self.lua_to_field[c["base"]] if c and c["base"] else None

    def ancestors(self, field):
        out = [field]
        b = self.base_field(field)
        while b:
            out.append(b)
            b = self.base_field(b)
        return out

    def native(self, field):
        if field in self.by_field:
            return self.by_field[field]["native"]
        if self.extra.get(field) in M.base_natives:
            return M.base_natives[self.extra[field]]
        return f"{M.base_ns}::{field}" if M.base_ns else None

    # ---- lua_battle_classes.h ----
    def classes_header(self):
        if len(self.ids) > 64:
            raise Fail(f"{len(self.ids)} classes: the class tree's masks hold 64")
        L = [f"// Generated by battle/lua/gen_bindings.py from {M.source}/: do not edit.",
             "#pragma once", "", "#include <cstdint>", "", f'#include "{M.natives}"', "",
             f"namespace {M.ns} {{", "", "enum ClassId : uint8_t {"]
        for i, f in enumerate(self.ids):
            L.append(f"  C_{f} = {i},")
        L += [f"  kClassCount = {len(self.ids)},", "};", "",
              "// Bit b of kAncestors[c]: class c is class b or derives from it.",
              "inline constexpr uint64_t kAncestors[kClassCount] = {"]
        for f in self.ids:
            bits = " | ".join(f"(1ull << C_{a})" for a in self.ancestors(f))
            L.append(f"    {bits},  // {f}")
        L += ["};", "",
              "// Bit c of kDescendants[b]: the same relation read from the base, so that",
              "// a test against a known base is one constant mask (for a class that",
              "// nothing derives from, one comparison) instead of a table read.",
              "inline constexpr uint64_t kDescendants[kClassCount] = {"]
        for f in self.ids:
            bits = " | ".join(f"(1ull << C_{d})" for d in self.ids if f in self.ancestors(d))
            L.append(f"    {bits},  // {f}")
        L += ["};", "", "inline const char* const kLuaTypes[kClassCount] = {"]
        for f in self.ids:
            lua = self.by_field[f]["lua"] if f in self.by_field else self.extra[f]
            L.append(f'    "{lua}",')
        L += ["};", "", "// Is class cls class base or derived from it?",
              "inline bool derivesFrom(int cls, int base) { return (kDescendants[base] >> cls) & 1u; }", "",
              "// The class of a native type, for the casts below.", "template <class T>",
              "struct ClassOf;"]
        for f in self.ids:
            if self.native(f) is None:
                continue
            L.append(f"template <>\nstruct ClassOf<{self.native(f)}> {{ static constexpr ClassId id = C_{f}; }};")
        L += ["", "// A box keeps the pointer as the class it was pushed as; these turn it",
              "// into a pointer of a base (argument reads) or of a derived class",
              "// (pushes by run-time type), as the language's casts do.",
              "template <class T>", "T* castTo(void* p, int from);", "template <class T>",
              "void* castFrom(T* p, int to);"]
        for f in self.ids:
            nat = self.native(f)
            if nat is None:
                continue
            descendants = [d for d in self.ids if f in self.ancestors(d)]
            L.append(f"template <>\ninline {nat}* castTo<{nat}>(void* p, int from) {{")
            L.append("  switch (from) {")
            for d in descendants:
                L.append(f"    case C_{d}: return static_cast<{self.native(d)}*>(p);")
            L += ["    default: return nullptr;", "  }", "}"]
            L.append(f"template <>\ninline void* castFrom<{nat}>({nat}* p, int to) {{")
            L.append("  switch (to) {")
            for d in descendants:
                L.append(f"    case C_{d}: return static_cast<{self.native(d)}*>(p);")
            L += ["    default: return nullptr;", "  }", "}"]
        L += ["", "// The generation word of a pooled object's block (null for the others).",
              "const uint32_t* generationWord(int cls, void* p);", "", f"}}  // namespace {M.ns}", ""]
        return "\n".join(L)

    # ---- one binding ----
    def arg_decl(self, i, a):
        kind = a["kind"]
        v = f"a{i}"
        if kind.startswith("intref:"):
            t = kind.partition(":")[2]
            return (f"int32_t {v}_in = 0;\n  zelkbattle::{t} {v}{{}};",
                    f"ok &= scripthost::readInt(L, {i + 1}, &{v}_in);\n  {v} = static_cast<zelkbattle::{t}>({v}_in);")
        if kind in ("int", "intref"):
            return f"int32_t {v} = 0;", f"ok &= scripthost::readInt(L, {i + 1}, &{v});"
        if kind == "uint":
            return f"uint32_t {v} = 0;", f"ok &= scripthost::readUInt(L, {i + 1}, &{v});"
        if kind == "bool":
            return f"bool {v} = false;", f"ok &= scripthost::readBool(L, {i + 1}, &{v});"
        if kind == "string":  # read as the Lua string's bytes; the std::string is made once the reads pass
            return f"const char* {v}_text = \"\";", f"ok &= scripthost::readBytes(L, {i + 1}, &{v}_text);"
        if kind == "text":
            return (f"const char* {v} = \"\";\n  size_t {v}_len = 0;",
                    f"ok &= scripthost::readBytes(L, {i + 1}, &{v}, &{v}_len);")
        if kind == "intlist":
            return f"std::vector<int32_t> {v};", f"ok &= scripthost::readIntList(L, {i + 1}, &{v});"
        if kind == "skilltable":
            return self.skill_table_decl(v, i)
        if kind == "events":
            return (f"std::vector<zelkbattle::EmitParam*> {v};",
                    f"ok &= {M.ns}::readEventArray(L, {i + 1}, &{v});")
        head, _, t = kind.partition(":")
        if head == "obj":
            nat = self.native(t)
            return f"{nat}* {v} = nullptr;", f"ok &= {M.ns}::readObject(L, {i + 1}, C_{t}, &{v}, err);"
        if head == "nil":
            return f"zelkbattle::{t}* {v} = nullptr;", f"ok &= lua_isnil(L, {i + 1});"
        if head == "none":
            return f"[[maybe_unused]] int {v} = 0;  // {t}: no conversion", "ok = false;"
        if kind == "any":
            return f"[[maybe_unused]] int {v} = 0;  // not read", ""
        shared = self.shared_arg(v, i, kind)
        if shared:
            return shared
        raise Fail(f"unknown argument kind {kind}")

    # ---- kinds added for the unit, skill and configuration classes ----
    def skill_table_decl(self, v, i):
        return (f"zelkbattle::SkillMap {v};",
                f"ok &= {M.ns}::readSkillMap(L, {i + 1}, &{v});")

    def check_line(self, row):
        cond = row["opts"].get("check")
        if not cond:
            return []
        return [f'if (!({cond})) {{ scripthost::setInvalidArguments(err, "{row["fn"]}"); return 0; }}']

    # ---- kinds for modules beside battle ----
    # float (a number as float), size (a number clamped to size_t), ext:T (an
    # object of another module, T its native type: the runtime's readExternal
    # / pushExternal), val:T (a value type through the script host's
    # ArgKind<T> / ResultKind<T>); results also strlist (an array of strings).
    def shared_arg(self, v, i, kind):
        head, _, t = kind.partition(":")
        if kind == "float":
            return f"float {v} = 0.0f;", f"ok &= scripthost::readFloat(L, {i + 1}, &{v});"
        if kind == "size":
            return f"size_t {v} = 0;", f"ok &= {M.ns}::readSize(L, {i + 1}, &{v});"
        if head == "ext":
            return f"{t}* {v} = nullptr;", f"ok &= {M.ns}::readExternal(L, {i + 1}, &{v});"
        if head == "val":
            return f"{t} {v}{{}};", f"ok &= scripthost::ArgKind<{t}>::read(L, {i + 1}, &{v});"
        return None

    def shared_result(self, kind, expr):
        head, _, t = kind.partition(":")
        if kind == "float":
            return f"lua_pushnumber(L, static_cast<lua_Number>({expr}));"
        if kind == "strlist":
            return f"{M.ns}::pushStringArray(L, {expr});"
        if head == "ext":
            return f"{M.ns}::pushExternal<{t}>(L, {expr});"
        if head == "val":
            return f"scripthost::ResultKind<{t}>::push(L, {expr});"
        return None

    def default_value(self, i, a):
        """The statement that gives argument i its default."""
        d = a["default"]
        if a["kind"] == "string":
            if not re.fullmatch(r'"([^"\\]|\\.)*"', d):
                raise Fail(f"the default of a string is a quoted literal, not {d}")
            return f"a{i}_text = {d};"
        return f"a{i} = {d};"

    def string_values(self, row):
        """Each string argument's std::string, made from the bytes read (up to the first zero byte)."""
        return [f"std::string a{i + 1}(a{i + 1}_text);" for i, a in enumerate(row["args"]) if a["kind"] == "string"]

    def push_result(self, kind, expr):
        head, _, t = kind.partition(":")
        if kind == "uint":  # whatever type the native operation answers in
            return f"lua_pushnumber(L, static_cast<lua_Number>(static_cast<uint32_t>({expr})));"
        if kind in ("int", "int64"):
            return f"lua_pushnumber(L, static_cast<lua_Number>({expr}));"
        if kind == "bool":
            return f"lua_pushboolean(L, ({expr}) ? 1 : 0);"
        if kind == "string":
            return f"{M.ns}::pushString(L, {expr});"
        if kind == "bytes":
            return f"{M.ns}::pushBytes(L, {expr});"
        if kind == "text":
            return f"scripthost::pushText(L, {expr});"
        if kind == "intlist":
            return f"{M.ns}::pushIntArray(L, {expr});"
        if kind == "nil":  # a class the module does not register
            return f"(void)({expr}); lua_pushnil(L);"
        if kind == "entities":
            return f"{M.ns}::pushEntityTable(L, {expr});"
        if head == "obj" and t == "HitParam":  # lives inside an event record
            return f"{M.ns}::push{M.obj}Object(L, {M.ns}::ptrOf({expr}), C_{t}, &zelkbattle::ProgressResult::eventEpoch);"
        if head == "obj":
            return f"{M.ns}::push{M.obj}Object(L, {M.ns}::ptrOf({expr}), C_{t});"
        if head == "type":
            return f"{M.ns}::push{M.obj}ObjectByType(L, {M.ns}::ptrOf({expr}), C_{t});"
        if head == "array":
            return f"{M.ns}::push{M.obj}Array(L, {expr}, C_{t});"
        if head == "table":
            return f"{M.ns}::push{M.obj}Table(L, {expr}, C_{t});"
        shared = self.shared_result(kind, expr)
        if shared:
            return shared
        raise Fail(f"unknown result kind {kind}")

    def call_expr(self, cls, row, n):
        args = []
        for i in range(n):
            a = row["args"][i]
            args.append(f"a{i + 1}")
        opts = row["opts"]
        if "via" in opts:
            expr = opts["via"]
            return expr
        member = opts.get("call", row["name"])
        if "static" in opts or "ctor" in opts:
            return f"{cls['native']}::{member}({', '.join(args)})"
        return f"self->{member}({', '.join(args)})"

    def body(self, cls, row, n, gen_path, lineno_ref, overload):
        """The statements after the count check, for n given arguments."""
        opts = row["opts"]
        S = []
        decls, reads = [], []
        for i in range(len(row["args"])):
            d, r = self.arg_decl(i + 1, row["args"][i])
            decls.append(d)
            if i < n and r:
                reads.append(r)
        S += decls
        S.append("bool ok = true;")
        S += reads
        for i in range(n, len(row["args"])):
            S.append(self.default_value(i + 1, row["args"][i]))
        if overload:
            S.append("if (!ok) return -1;")
        else:
            S.append(f'if (!ok) {{ scripthost::setInvalidArguments(err, "{row["fn"]}"); return 0; }}')
        S += self.string_values(row)
        if any(a["kind"].startswith("none:") for a in row["args"]):
            return S  # no conversion exists: the refusal above always fires
        S += self.check_line(row)
        guard = opts.get("guard")
        if guard:
            S.append(f'if (!({guard.replace("LABEL", chr(34) + row["label"] + chr(34))})) return 0;')
        for k in str(opts.get("give", "")).split(","):
            if k:
                S.append(f'if (!{M.ns}::giveOver(L, err, "{row["label"]}", {int(k) + 1})) return 0;')
        for k in str(opts.get("take", "")).split(","):
            if k:
                S.append(f"{M.ns}::handOver(L, {int(k) + 1});")
        expr = self.call_expr(cls, row, len(row["args"]))
        res = row["result"]
        call_lines = []
        if "ctor" in opts:
            nat = cls["native"]
            create = opts.get("via") or f"new {nat}({', '.join(f'a{i + 1}' for i in range(len(row['args'])))})"
            call_lines.append(f"{nat}* made = {create};")
            own = "pushOwnedPooled" if cls["pooled"] else "pushOwned"
            post = [f"{M.ns}::{own}(L, made, C_{cls['field']});"]
        elif res in ("self", "none"):
            call_lines.append(f"{expr};")
            post = []
            if "release" in opts:
                post.append(f"{M.ns}::clearBox(L, 1);")
            post.append("lua_settop(L, 1);" if res == "self" else "")
        else:
            post = [self.push_result(res, expr)]
            if "mine" in opts:
                post.append(f"{M.ns}::markMine(L, -1);")
        if "release" in opts:
            S.append(f'if (!{M.ns}::mayEnd(L, err, "{row["label"]}")) return 0;')
        S.append(f'#line {row["line"]} "{row["file"]}"')
        if call_lines:
            S += call_lines
        else:
            S += post[:1]
            post = post[1:]
        S.append(f'#line {lineno_ref[0] + len(S) + 1} "{gen_path}"')  # fixed below
        S += [p for p in post if p]
        S.append("return 1;")
        return S

    def binding(self, cls, rows, gen_path):
        """One lua_CFunction body for a method name (several rows: overloads)."""
        row = rows[0]
        fn = row["fn"]
        opts = row["opts"]
        static = "static" in opts or "ctor" in opts
        style = "ArgCountStyle::Plain" if "plain" in opts else (
            "ArgCountStyle::Static" if "static" in opts else "ArgCountStyle::Member")
        overload = len(rows) > 1 or "overload" in opts
        out = [f"// {row['label']}: {row['result']} ({', '.join(a['kind'] for a in row['args'])})",
               # Inlined into its wrapper (scripthost::bind): one function per bound call.
               f"static SCRIPTHOST_HOT int {fn}_body(lua_State* L, scripthost::ScriptError& err) {{"]
        if not static:
            out.append(f"  {cls['native']}* self = {M.ns}::receiver<{cls['native']}>(L, err, C_{cls['field']}, \"{row['label']}\");")
            out.append("  if (self == nullptr) return 0;")
        out.append("  const int count = scripthost::argCount(L);")
        forms = []
        for r in rows:
            lo = sum(1 for a in r["args"] if a["default"] is None)
            hi = len(r["args"])
            for n in range(lo, hi + 1):
                forms.append((r, n))
        for r, n in forms:
            out.append(f"  if (count == {n}) {{")
            if overload:
                out.append("    int done = [&]() -> int {")
            body = self.body(cls, r, n, gen_path, [0], overload)
            ind = "      " if overload else "    "
            for s in body:
                out.append(s if s.startswith("#line") else ind + s)
            if overload:
                out.append("    }();")
                out.append("    if (done >= 0) return done;")
            out.append("  }")
        expected = forms[-1][1] if overload else min(n for _, n in forms)
        out.append(f"  scripthost::setArgCountError(err, \"{row['label']}\", count, {expected}, scripthost::{style});")
        out.append("  return 0;")
        out.append("}")
        out.append(f"int {fn}(lua_State* L) {{ return scripthost::bind<{fn}_body>(L); }}")
        if not static:
            pass
        return out

    def class_source(self, cls, gen_path):
        L = [f"// Generated by battle/lua/gen_bindings.py from {M.source}/{cls['field']}.bind: do not edit.",
             f'#include "{M.runtime}"', "", f"namespace {M.ns} {{", "",
             "// Inside the bindings `self` is the receiver and a1, a2 ... the arguments.",
             "// NOLINTBEGIN", ""]
        groups = {}
        order = []
        for r in cls["rows"]:
            name = "new" if "ctor" in r["opts"] else r["name"]
            method = cls["field"] if "ctor" in r["opts"] else r["name"]
            r["lua_name"] = name
            r["label"] = f"{cls['lua']}:{method}"
            r["fn"] = f"{M.prefix}_{cls['field']}_{'constructor' if 'ctor' in r['opts'] else r['name']}"
            if name not in groups:
                groups[name] = []
                order.append(name)
            groups[name].append(r)
        self.registered = getattr(self, "registered", {})
        self.registered[cls["field"]] = []
        for name in order:
            L += self.binding(cls, groups[name], gen_path)
            L.append("")
            self.registered[cls["field"]].append((name, groups[name][0]["fn"]))
        for name in cls["manual"]:
            self.registered[cls["field"]].append((name, f"{M.prefix}_{cls['field']}_{name}"))
        for name in cls["pending"]:
            if name in groups or name in cls["manual"]:
                raise Fail(f"{cls['field']}: {name} is both bound and pending")
            self.registered[cls["field"]].append((name, None))
        L += ["// NOLINTEND", "", f"}}  // namespace {M.ns}", ""]
        # Fix the #line directives that return to this file: count lines.
        fixed = []
        for s in L:
            for part in s.split("\n"):
                fixed.append(part)
        final = []
        for idx, s in enumerate(fixed, 1):
            if s.strip().startswith("#line") and s.strip().endswith(f'"{gen_path}"'):
                s = f'#line {idx + 1} "{gen_path}"'
            final.append(s)
        return "\n".join(final)

    def register_source(self):
        L = [f"// Generated by battle/lua/gen_bindings.py from {M.source}/: do not edit.",
             f'#include "{M.runtime}"', "", f"namespace {M.ns} {{", ""]
        for c in self.classes:
            for name, fn in self.registered[c["field"]]:
                if fn:
                    L.append(f"int {fn}(lua_State* L);")
        L.append("")
        for c in self.classes:
            L.append(f"const MethodEntry kMethods_{c['field']}[] = {{")
            for name, fn in sorted(self.registered[c["field"]], key=lambda x: x[0]):
                if fn:
                    L.append(f'    {{"{name}", {fn}, nullptr}},')
                else:
                    L.append(f'    {{"{name}", nullptr, "{c["native"]}::{name}"}},')
            L.append("    {nullptr, nullptr, nullptr},")
            L.append("};")
        L += ["", "const ClassEntry kClasses[] = {"]
        for c in self.classes:
            base = f'"{c["base"]}"' if c["base"] else "nullptr"
            L.append(f'    {{"{c["field"]}", "{c["lua"]}", {base}, C_{c["field"]}, &typeid({c["native"]}), kMethods_{c["field"]}}},')
        L += ["};", f"const size_t kClassTableSize = {len(self.classes)};", "",
              "const uint32_t* generationWord(int cls, void* p) {"]
        if not any(c["pooled"] or c["epoch"] for c in self.classes):
            L.append("  (void)p;  // no pooled class")
        L += ["  switch (cls) {"]
        for c in self.classes:
            if c["pooled"]:
                L.append(f"    case C_{c['field']}: return zelkbattle::ObjectAllocator<{c['native']}>::generationWord(static_cast<{c['native']}*>(p));")
            elif c["epoch"]:
                L.append(f"    case C_{c['field']}: return &{c['epoch']};")
        L += ["    default: return nullptr;", "  }", "}", "", f"}}  // namespace {M.ns}", ""]
        return "\n".join(L)


def write_if_changed(path, text):
    if os.path.exists(path) and open(path).read() == text:
        return
    with open(path, "w") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(prog="gen_bindings.py")
    ap.add_argument("classes_dir")
    ap.add_argument("out_dir")
    ap.add_argument("--module", default=M.module)
    ap.add_argument("--prefix", default=M.prefix)
    ap.add_argument("--namespace", dest="ns", default=M.ns)
    ap.add_argument("--natives", default=M.natives)
    ap.add_argument("--runtime", default=M.runtime)
    ap.add_argument("--base-namespace", dest="base_ns", default=M.base_ns)
    ap.add_argument("--object-word", dest="obj", default=M.obj)
    ap.add_argument("--source", default=M.source)
    ap.add_argument("--base-native", action="append", default=[])
    ap.parse_args(namespace=M)
    M.base_natives = dict(x.split("=", 1) for x in M.base_native)
    src, out = M.classes_dir, M.out_dir
    try:
        classes = parse_module(os.path.join(src, "module.list"))
        for c in classes:
            path = os.path.join(src, c["field"] + ".bind")
            if os.path.exists(path):
                parse_bind(path, c)
        g = Gen(classes)
        os.makedirs(out, exist_ok=True)
        write_if_changed(os.path.join(out, f"{M.prefix}_classes.h"), g.classes_header())
        for c in classes:
            p = os.path.join(out, f"{M.prefix}_{c['field']}.cpp")
            write_if_changed(p, g.class_source(c, os.path.abspath(p)))
        write_if_changed(os.path.join(out, f"{M.prefix}_register.cpp"), g.register_source())
    except Fail as e:
        print(f"gen_bindings.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

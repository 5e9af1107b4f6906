// The pml value tree: children and keys, look-ups, paths, copies and typed values.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "brinx/pml/pml.h"
#include "brinx/util/util_dumper.h"

using namespace brinx;
using brinx::pml::ntv::Unit;

namespace {

// The unnamed namespace keeps this helper apart from the one of the same name in
// pml_parse_test.cpp.
std::string compact(const Unit& u) { return u.str(pml::ShowMode::COMPACT, pml::ShowPattern()).str(); }

TEST(PmlUnit, NewUnitIsEmptyRoot) {
    Unit u;
    EXPECT_TRUE(u.empty());
    EXPECT_TRUE(u.simple());
    EXPECT_TRUE(u.valueEmpty());
    EXPECT_TRUE(u.childWasSingle());
    EXPECT_FALSE(u.childrenWereUnnamedList());
    EXPECT_EQ(u.path().str(), "/");
    EXPECT_EQ(u.numofChildren(), 0u);
    // A new unit has no value object at all, yet valueEmpty() is true, so callers must check for
    // null before using value().
    EXPECT_EQ(u.value(), nullptr);
    EXPECT_FALSE(u.allNesessary());
}

TEST(PmlUnit, ChildKeysAndDuplicateName) {
    Unit root(istr("root"), nullptr);
    ASSERT_TRUE(root.addChild(istr("a"), istr("1")));
    // An unnamed child is filed under its position among all children, named ones included: it
    // comes after a, so its key is "[1]".
    ASSERT_TRUE(root.addChild(istr("")));
    ASSERT_TRUE(root.addChild(istr("b"), istr("t"), istr("2")));
    ASSERT_EQ(root.children().size(), 3u);
    EXPECT_EQ(root.children().count(String("a")), 1u);
    EXPECT_EQ(root.children().count(String("[1]")), 1u);
    EXPECT_EQ(root.children().count(String("b")), 1u);
    // The const reference picks the look-up that does not add, so a wrong key shows up as null
    // instead of making a new child.
    const Unit& c = root;
    ASSERT_NE(c.at(istr("[1]")), nullptr);
    EXPECT_EQ(c.at(istr("[1]")), c.childAt(1));
    EXPECT_EQ(c.at(istr("[1]"))->index(), 1u);
    EXPECT_EQ(c.at(istr("b"))->type().str(), "t");
    EXPECT_EQ(c.at(istr("b"))->parent(), &root);

    try {
        root.addChild(istr("a"));
        FAIL() << "a repeated name was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "duplicated unit");
    }
    EXPECT_EQ(root.numofChildren(), 3u);

    // A child the caller made stays the caller's, with its old parent, after a refused addition.
    Unit mine(istr("b"), nullptr);
    // The refusal must come before mine is linked in. It lives on the stack, so the root must not
    // end up owning it.
    EXPECT_THROW(root.addChild(&mine), std::invalid_argument);
    EXPECT_EQ(mine.parent(), nullptr);
    EXPECT_EQ(root.numofChildren(), 3u);
    // A null pointer is refused by false, not by an exception; the cast selects the overload that
    // takes a Unit.
    EXPECT_FALSE(root.addChild(static_cast<Unit*>(nullptr)));
}

TEST(PmlUnit, UnnamedKeyTakenByANamedChildStaysWithIt) {
    Unit root;
    root.addChild(istr("x"));
    // Names and position keys share one map. This child's name equals the key that an unnamed
    // child in position 1 would get, and the look-up must find it by that name.
    root.addChild(istr("[1]"));
    root.addChild(istr(""));  // position 2
    root.addChild(istr(""));  // position 3
    const Unit& c = root;
    EXPECT_EQ(c.at(istr("[1]"))->name().str(), "[1]");
    EXPECT_EQ(c.at(istr("[2]")), c.childAt(2));
    EXPECT_EQ(c.at(istr("[3]")), c.childAt(3));
}

TEST(PmlUnit, TextTurnsIntoFirstUnnamedChild) {
    Unit u;
    u << "abc";
    // A unit holds either a text or a list. Adding a child to a text moves the text into an
    // unnamed child at position 0, so "abc" becomes "[0]" and n gets index 1.
    ASSERT_TRUE(u.addChild(istr("n"), istr("1")));
    ASSERT_EQ(u.numofChildren(), 2u);
    const Unit& c = u;
    const Unit* first = c.at(istr("[0]"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->name().empty());
    EXPECT_EQ(first->getStringValue(), istr("abc"));
    // The value object must point to its new holder after the move, not to u.
    EXPECT_EQ(first->value()->owner(), first);
    EXPECT_EQ(c.childAt(1)->name().str(), "n");
    EXPECT_EQ(c.childAt(1)->index(), 1u);

    // A typed write releases the whole list.
    u << 42;
    EXPECT_EQ(u.numofChildren(), 0u);
    EXPECT_TRUE(u.children().empty());
    EXPECT_EQ(u.getStringValue(), istr("42"));
}

TEST(PmlUnit, PathSteps) {
    Unit root(istr("cfg"), nullptr);
    // The writable at() creates log here and returns it; the returned pointer is used to fill it.
    Unit* log = root.at(istr("log"));
    log->addChild(istr("a"));
    log->addChild(istr("b"));
    log->addChild(istr(""));
    const Unit& c = root;
    const Unit* third = c.at(istr("log"))->childAt(2);
    // A path starts at the root without the root's own name, so "cfg" does not appear; the unnamed
    // third child contributes its key.
    EXPECT_EQ(third->path().str(), "/log/[2]");
    EXPECT_EQ(c.at(istr("log"))->path().str(), "/log");
    EXPECT_EQ(c.at(istr("")), &root);
    EXPECT_EQ(c.at(istr(".")), &root);
    // The root has no parent, so stepping up gives null and not the root again.
    EXPECT_EQ(c.at(istr("..")), nullptr);
    EXPECT_EQ(third->at(istr("/")), &root);
    EXPECT_EQ(third->at(istr("..")), log);
    // A key is one step: it is not split at "/".
    EXPECT_EQ(c.at(istr("log/a")), nullptr);
    const char key[] = "xlogx";
    // The range is half open: key + 1 up to but without key + 4 covers "log" inside "xlogx".
    EXPECT_EQ(c.at(key + 1, key + 4), log);

    // The writable look-up knows no special steps and adds what is missing.
    Unit* dots = root.at(istr(".."));
    EXPECT_EQ(dots->name().str(), "..");
    Unit* e1 = root.at(istr(""));
    // An empty key never matches an existing child here, so both calls add a new one. With log and
    // ".." that makes four children.
    Unit* e2 = root.at(istr(""));
    EXPECT_NE(e1, e2);
    EXPECT_EQ(root.numofChildren(), 4u);
    EXPECT_EQ(&root[istr("log")], log);
}

TEST(PmlUnit, MissingLookupsGiveTheSharedNullUnit) {
    Unit u;
    u.addChild(istr("a"), istr("1"));
    u.addChild(istr("b"), istr("2"));
    const Unit& c = u;
    const Unit& missing = c[istr("zzz")];
    // Comparing addresses shows that a miss gives one shared object, not a fresh empty unit. Its
    // own look-ups miss in the same way, so chained steps need no check in between.
    EXPECT_EQ(&missing, &Unit::null());
    EXPECT_EQ(&missing, &pml::ntv::null_unit());
    EXPECT_EQ(missing.numofChildren(), 0u);
    EXPECT_EQ(&missing[istr("deeper")][istr("still")], &Unit::null());
    EXPECT_EQ(c.childAt(5), nullptr);
    EXPECT_EQ(&c(5), &Unit::null());
    EXPECT_EQ(c.childAt(0)->at(istr("x")), nullptr);
    EXPECT_EQ(c.childAt(0)->childAt(0), nullptr);  // a text, not a list
    EXPECT_EQ(u.numofChildren(), 2u);

    String text("kept");
    // A failed read leaves the target as it was, which lets a caller preset a default.
    EXPECT_FALSE(c.getChild(istr("zzz"), text));
    EXPECT_EQ(text.str(), "kept");
    EXPECT_TRUE(c.getChild(istr("b"), text));
    EXPECT_EQ(text.str(), "2");
}

TEST(PmlUnit, CopyKeepsKeysParentsAndPaths) {
    Unit root(istr("r"), nullptr);
    root.addChild(istr(""), istr("int"), istr("1"));
    root.addChild(istr(""), istr("int"), istr("2"));
    Unit* sub = root.at(istr("sub"));
    sub->addChild(istr("x"), istr("3"));
    sub->addChild(istr(""));

    // The copy is deep and becomes a root of its own, whatever the source's place in a tree.
    Unit copy(root);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(compact(copy), compact(root));
    ASSERT_EQ(copy.children().size(), 3u);
    EXPECT_EQ(copy.children().count(String("[0]")), 1u);
    EXPECT_EQ(copy.children().count(String("[1]")), 1u);
    const Unit& c = copy;
    for (unsigned long i = 0; i < copy.numofChildren(); ++i) {
        // A parent pointer still aimed at root would dangle once root is gone, and path() would
        // climb the wrong tree.
        EXPECT_EQ(c.childAt(i)->parent(), &copy);
        EXPECT_EQ(c.childAt(i)->index(), i);
        EXPECT_EQ(c.childAt(i)->path().str(), static_cast<const Unit&>(root).childAt(i)->path().str());
    }
    const Unit* copiedSub = c.at(istr("sub"));
    EXPECT_EQ(copiedSub->childAt(1)->path().str(), "/sub/[1]");
    EXPECT_EQ(copiedSub->childAt(1)->parent(), copiedSub);

    // Assignment from a unit without value empties the target.
    Unit none(istr("n"), nullptr);
    // Assignment takes over the name as well, so the copy is called "n" afterwards and its old
    // children are gone.
    copy = none;
    EXPECT_EQ(copy.value(), nullptr);
    EXPECT_EQ(copy.numofChildren(), 0u);
    EXPECT_EQ(copy.name().str(), "n");

    Unit list;
    list.initValueAsList();
    // A list without children is still a value, so valueEmpty() is false here although it is true
    // for a new unit.
    EXPECT_FALSE(list.valueEmpty());
    EXPECT_TRUE(list.childWasSingle());
}

TEST(PmlUnit, AssignFromOwnDescendant) {
    Unit root(istr("r"), nullptr);
    Unit* a = root.at(istr("a"));
    a->addChild(istr("x"), istr("1"));
    root = *a;  // a is released with root's old value; its clone must be taken first
    EXPECT_EQ(compact(root), "a(x(1))");
    Unit other(istr("o"), nullptr);
    other.at(istr("b"))->setValue(istr("2"));
    // The source lies inside the value being replaced, so it has to be copied before the old value
    // goes. Unlike assignment, << takes only the value: the name stays "o".
    other << *static_cast<const Unit&>(other).at(istr("b"));
    EXPECT_EQ(compact(other), "o(2)");
}

TEST(PmlUnit, RenamedChildKeepsItsOldKey) {
    Unit u;
    Unit* a = u.at(istr("a"));
    // The key is fixed when the child is added. Renaming changes the child but not its parent's
    // map, so it is still found under "a" and not under "z".
    a->name(istr("z"));
    const Unit& c = u;
    EXPECT_EQ(c.at(istr("a")), a);
    EXPECT_EQ(c.at(istr("z")), nullptr);
}

TEST(PmlUnit, AddOrUpdateAndAppendCopies) {
    Unit u;
    u.addChild(istr("a"), istr("1"));
    Unit* update = new Unit(istr("a"), istr("t"), istr("9"), nullptr);
    // True means that a child was added, false that one was updated or that the pointer was null.
    // An update moves type and value into the existing child, so the caller must not use its
    // pointer afterwards.
    EXPECT_FALSE(u.addOrUpdateChild(update));  // released by the call
    EXPECT_EQ(compact(u), "(a:t(9))");
    EXPECT_TRUE(u.addOrUpdateChild(new Unit(istr(""), istr(""), istr("x"), nullptr)));
    EXPECT_EQ(compact(u), "(a:t(9)(x))");
    EXPECT_FALSE(u.addOrUpdateChild(nullptr));

    Unit v;
    v.addChild(istr(""), istr("1"));
    v.addChild(istr(""), istr("2"));
    // Appending a unit to itself must stop at the children it had at the start, so two become four
    // and the loop does not chase its own additions.
    v += v;  // unnamed children are appended again
    EXPECT_EQ(compact(v), "((1)(2)(1)(2))");
    Unit w;
    w << "text";
    v += w;  // a text adds nothing
    EXPECT_EQ(v.numofChildren(), 4u);
    Unit named;
    named.addChild(istr("k"), istr("1"));
    // A named child cannot be appended twice: k is already there, so this throws and the unit
    // stays unchanged.
    EXPECT_THROW(named += named, std::invalid_argument);
    EXPECT_EQ(compact(named), "(k(1))");
}

TEST(PmlUnit, PopValueAndClear) {
    Unit u(istr("n"), istr("t"), istr("v"), nullptr);
    u.allNesessary(true);
    // The value is detached and not destroyed: its owner is null and the unit has none until
    // value(v) attaches it again.
    pml::ntv::ValueBase* v = u.popValue();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->owner(), nullptr);
    EXPECT_EQ(u.value(), nullptr);
    u.value(v);
    EXPECT_EQ(v->owner(), &u);
    // Clearing removes name, type and value but keeps the allNesessary flag.
    u.clear();
    EXPECT_TRUE(u.empty());
    EXPECT_TRUE(u.allNesessary());
}

TEST(PmlUnit, BoolReads) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {{"true", true, true}, {"false", true, false}, {"1", true, true},   {"0", true, false},
                 {" 1", true, true},   {"yes", false, false},  {"", false, false},  {"TRUE", false, false},
                 {"2", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Unit u;
        u << c.text;
        // Starting from the opposite of the expected value catches a read that reports success
        // without writing. In the failing rows b starts as true and must stay true.
        bool b = !c.value;
        const bool before = b;
        EXPECT_EQ(u >> b, c.ok);
        EXPECT_EQ(b, c.ok ? c.value : before);
        volatile bool vb = before;
        EXPECT_EQ(u >> vb, c.ok);
        Bit bit(before);
        EXPECT_EQ(u >> bit, c.ok);
    }
    Unit w;
    w << true;
    EXPECT_EQ(w.getStringValue(), istr("1"));
    w << Bit(false);
    EXPECT_EQ(w.getStringValue(), istr("0"));
}

TEST(PmlUnit, NumberReadsAndWrites) {
    Unit u;
    int i = 7;
    // Leading blanks are skipped and reading stops at the first character that is not a digit, so
    // " 42abc" gives 42.
    u << " 42abc";
    EXPECT_TRUE(u >> i);
    EXPECT_EQ(i, 42);
    u << "abc";
    EXPECT_FALSE(u >> i);
    EXPECT_EQ(i, 42);
    u << "";
    EXPECT_FALSE(u >> i);
    u.initValueAsList();
    EXPECT_FALSE(u >> i);

    u << 3.25;
    EXPECT_EQ(u.getStringValue(), istr("3.25"));
    // Six significant digits are written, so the number comes back as 1234570 and not as 1234567.
    u << 1234567.0;
    EXPECT_EQ(u.getStringValue(), istr("1.23457e+06"));
    double d = 0;
    EXPECT_TRUE(u >> d);
    EXPECT_DOUBLE_EQ(d, 1234570.0);
    u << -5L;
    volatile unsigned long vul = 0;
    // This is 2^64 - 1, so the check needs an unsigned long of 64 bits.
    u << 18446744073709551615ULL;
    EXPECT_TRUE(u >> vul);
    EXPECT_EQ(vul, 18446744073709551615UL);
    u << 'x';
    char ch = 0;
    EXPECT_TRUE(u >> ch);
    EXPECT_EQ(ch, 'x');
    // A Byte is written as a number, while the char above is written as the character itself.
    u << Byte(200);
    EXPECT_EQ(u.getStringValue(), istr("200"));
    // Too large a number is cut to its low eight bits, not refused: 300 - 256 = 44.
    u << "300";
    Byte b;
    EXPECT_TRUE(u >> b);
    EXPECT_EQ(b.value(), 300 & 0xFF);
    u << Short(-12);
    Short s;
    EXPECT_TRUE(u >> s);
    EXPECT_EQ(s.value(), -12);
    u << Longlong(-9000000000LL);
    Longlong ll;
    EXPECT_TRUE(u >> ll);
    EXPECT_EQ(ll.value(), -9000000000LL);
}

TEST(PmlUnit, WcharForm) {
    Unit u;
    u << Wchar(0x4E2D);
    EXPECT_EQ(u.getStringValue(), istr("\\u4E2D"));
    u << Wchar(0x1F600);  // only the low 16 bits are written
    EXPECT_EQ(u.getStringValue(), istr("\\uF600"));
    struct Case {
        const char* text;
        bool ok;
        wchar_t value;
    } cases[] = {{"\\u4e2d", true, 0x4E2D}, {"\\u00E9", true, 0xE9}, {"u4E2D", false, 0},
                 {"\\u4E2", false, 0},      {"\\x4E2D", false, 0},   {"\\u4G2D", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        u << c.text;
        // Unlike the number reads, a failed read here does overwrite the target: '?' becomes 0, as
        // the failing rows expect. Hex digits may be of either case, but exactly this form with
        // four of them is needed.
        Wchar w(L'?');
        EXPECT_EQ(u >> w, c.ok);
        EXPECT_EQ(w.value(), c.value);
    }
}

TEST(PmlUnit, WideTextBytesAndTime) {
    Unit u;
    const std::wstring wide = L"caf\u00E9 \u4E2D";
    // Wide text is stored as UTF-8, and the type "utf8" records that.
    u << wide;
    EXPECT_EQ(u.type().str(), "utf8");
    std::wstring back = L"old";
    EXPECT_TRUE(u >> back);
    EXPECT_EQ(back, wide);

    Unit local;
    local << String("caf\xC3\xA9");
    EXPECT_TRUE(local >> back);
    EXPECT_EQ(back, L"caf\u00E9");

    Unit bytes;
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string.
    const Bytes raw(istr("\x00\x01\xFF", 3));
    bytes << raw;
    EXPECT_EQ(bytes.type().str(), "base64");
    // The bits of 00 01 FF in groups of six are 0, 0, 7 and 63, which base64 writes as A, A, H and
    // "/".
    EXPECT_EQ(bytes.getStringValue(), istr("AAH/"));
    Bytes out;
    EXPECT_TRUE(bytes >> out);
    EXPECT_EQ(out, raw);

    Unit when;
    // The added Time(123456) must survive the trip through text as well, not just the whole
    // seconds.
    const Time t = Time::seconds(1700000000) + Time(123456);
    when << t;
    Time read;
    EXPECT_TRUE(when >> read);
    EXPECT_EQ(read, t);
    String text;
    EXPECT_TRUE(when >> text);
    EXPECT_EQ(text, t.toFullDateTime());
}

TEST(PmlUnit, ShowModeAndPatternAsText) {
    Unit u;
    u << pml::ShowMode(4);
    EXPECT_EQ(u.getStringValue(), istr("FORMATTED"));
    // 15 has four bits set, and four names are written, separated by blanks.
    u << pml::ShowPattern(15);
    EXPECT_EQ(u.getStringValue(), istr("PATH NAME TYPE VALUE"));
}

TEST(PmlUnit, Dump) {
    Unit root(istr("cfg"), nullptr);
    root.addChild(istr("a"), istr("int"), istr("1"));
    root.addChild(istr("b"));
    // The arguments supply the layout expected below: two blanks of indent, a line break between
    // entries and braces around the children.
    dumper d(false, "", "  ", 0, "\n", "{", "}", "", " = ", ", ");
    root.dump(d);
    // The dump puts the text value in quotes, and b, which has no value, shows empty parentheses.
    EXPECT_EQ(d.str().str(), "cfg{\n  a:int(\"1\")\n  b()\n}\n");
}

}  // namespace

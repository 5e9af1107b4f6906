// Writing pml text: the four layouts, patterns, escaping, outputs, and text read back to the same tree.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "brinx/pml/pml.h"
#include "testkit/tempdir.h"

using namespace brinx;
using brinx::pml::ShowMode;
using brinx::pml::ShowPattern;
using brinx::pml::ntv::Unit;

namespace {

Unit configTree() {
    Unit cfg(istr("cfg"), nullptr);
    Unit* log = cfg.at(istr("log"));
    log->addChild(istr("infoOn"), istr("1"));
    log->addChild(istr("filename"), istr("app.log"));
    cfg.addChild(istr("enable"), istr("true"));
    return cfg;
}

std::string write(const Unit& u, int mode, int pattern = 7) {
    String out;
    EXPECT_TRUE(pml::ntvToPml(u, out, ShowMode(mode), ShowPattern(pattern)));
    return out.str();
}

std::string compact(const Unit& u) { return write(u, ShowMode::COMPACT); }

TEST(PmlWrite, GoldenLayouts) {
    const Unit cfg = configTree();
    const std::string oneLine = "cfg(log(infoOn(1)filename(app.log))enable(true))";
    const std::string lines =
        "cfg(\n"
        "    log(\n"
        "        infoOn(1)\n"
        "        filename(app.log)\n"
        "    )\n"
        "    enable(true)\n"
        ")";
    EXPECT_EQ(write(cfg, ShowMode::COMPACT), oneLine);
    EXPECT_EQ(write(cfg, ShowMode::MIXED), oneLine);
    EXPECT_EQ(write(cfg, ShowMode::SIMPLE), lines);
    EXPECT_EQ(write(cfg, ShowMode::FORMATTED), lines);
    EXPECT_EQ(write(cfg, ShowMode::FORMATTED, 15),
              "(* / *) cfg(\n"
              "    (* /log *) log(\n"
              "        (* /log/infoOn *) infoOn(1)\n"
              "        (* /log/filename *) filename(app.log)\n"
              "    )\n"
              "    (* /enable *) enable(true)\n"
              ")");
    // PATH means nothing to the other layouts.
    EXPECT_EQ(write(cfg, ShowMode::COMPACT, 15), oneLine);
    EXPECT_EQ(write(cfg, ShowMode::SIMPLE, 15), lines);

    Unit list(istr("list"), nullptr);
    list.addChild(istr(""), istr("int"), istr("1"));
    list.addChild(istr(""), istr("int"), istr("2"));
    EXPECT_EQ(write(list, ShowMode::MIXED),
              "list(\n"
              "        :int(1)\n"
              "        :int(2)\n"
              ")");

    std::ostringstream os;
    os << cfg;
    EXPECT_EQ(os.str(), lines);
    std::ostringstream direct;
    EXPECT_TRUE(pml::ntvToSimplePml(cfg, direct));
    EXPECT_EQ(direct.str(), lines);
}

TEST(PmlWrite, MixedIndentsNamedChildrenUnderAnUnnamedList) {
    // Named children under a unit written with a count above 0 stand after that many indentation units.
    Unit root(istr("r"), nullptr);
    Unit* a = root.at(istr("a"));
    a->addChild(istr("x"), istr("1"));
    a->addChild(istr("y"), istr("2"));
    root.addChild(istr("b"), istr("3"));
    Unit outer(istr("o"), nullptr);
    outer.addChild(istr(""), istr("t"), istr("1"));
    Unit* typed = new Unit(istr(""), istr("t"), nullptr, nullptr);
    typed->addChild(istr("m"), istr("1"));
    typed->addChild(istr("n"), istr("2"));
    outer.addChild(typed);
    const std::string mixed = write(outer, ShowMode::MIXED);
    EXPECT_EQ(mixed,
              "o(\n"
              "        :t(1)\n"
              "        :t(    m(1)    n(2))\n"
              ")");
    Unit back;
    ASSERT_TRUE(pml::ntvFromPml(back, istr(mixed)));
    EXPECT_EQ(compact(back), compact(outer));
    EXPECT_EQ(write(root, ShowMode::MIXED), "r(a(x(1)y(2))b(3))");
}

TEST(PmlWrite, Patterns) {
    Unit leaf(istr("n"), istr("t"), istr("v"), nullptr);
    struct Case {
        int pattern;
        const char* text;
    } cases[] = {{0, "()"}, {1, "(v)"}, {2, ":t()"}, {4, "n()"}, {6, "n:t()"}, {7, "n:t(v)"}, {15, "n:t(v)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(write(leaf, ShowMode::COMPACT, c.pattern), c.text);
    }
    Unit tree(istr("r"), nullptr);
    tree.addChild(istr("a"), istr("int"), istr("1"));
    tree.addChild(istr("b"), istr("2"));
    EXPECT_EQ(write(tree, ShowMode::COMPACT, 4), "r(a()b())");

    struct Text {
        int bits;
        const char* text;
    } texts[] = {{0, "NONE"}, {7, "NAME TYPE VALUE"}, {15, "PATH NAME TYPE VALUE"}, {16, ""}, {9, "PATH VALUE"}};
    for (const auto& t : texts) {
        std::ostringstream os;
        os << ShowPattern(t.bits);
        EXPECT_EQ(os.str(), t.text);
    }
    struct Mode {
        int mode;
        const char* text;
    } modes[] = {{1, "COMPACT"}, {2, "SIMPLE"}, {3, "MIXED"}, {4, "FORMATTED"}, {0, "<UnknownShowMode>"}};
    for (const auto& m : modes) {
        std::ostringstream os;
        os << ShowMode(m.mode);
        EXPECT_EQ(os.str(), m.text);
    }
    EXPECT_EQ(ShowMode().get(), 1);
    EXPECT_EQ(ShowPattern().data(), 7);
    ShowPattern p;
    EXPECT_EQ(p.show_path(true).show_value(false).data(), 14);
    EXPECT_EQ(p.reset(1).data(), 1);
}

TEST(PmlWrite, EmptyValuesAndSingleChains) {
    Unit none(istr("a"), nullptr);
    EXPECT_EQ(compact(none), "a()");
    Unit list(istr("a"), nullptr);
    list.initValueAsList();
    EXPECT_EQ(compact(list), "a()");
    Unit back;
    ASSERT_TRUE(pml::ntvFromPml(back, istr(compact(none))));
    ASSERT_NE(back.stringValue(), nullptr);
    EXPECT_TRUE(back.valueEmpty());

    // One child with one child is written on one line by every layout.
    Unit chain(istr("a"), nullptr);
    chain.at(istr("b"))->at(istr("c"))->setValue(istr("1"));
    for (int mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(write(chain, mode), "a(b(c(1)))");
    }
}

TEST(PmlWrite, EscapedTextsAndNamesReadBack) {
    struct Case {
        const char* name;
        const char* value;
        const char* written;
        const char* valueBack;  // null: the value reads back unchanged
    } cases[] = {
        {"n", "a(b)", "n(\"a(b)\")", nullptr},
        {"n", "caf\xC3\xA9", "n(\"caf\xC3\xA9\")", nullptr},
        {"n", "say \"hi\" ^", "n(\"say ^\"hi^\" ^^\")", nullptr},
        {"n", "  padded  ", "n(  padded  )", "padded"},
        {"q\"^", "1", "q^\"^^(1)", nullptr},
        {"'x'", "1", "'x'(1)", nullptr},
        {"n", "12:30 (*x*)", "n(\"12:30 (*x*)\")", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        Unit u(istr(c.name), istr(""), istr(c.value), nullptr);
        const std::string text = compact(u);
        EXPECT_EQ(text, c.written);
        Unit back;
        ASSERT_TRUE(pml::ntvFromPml(back, istr(text)));
        EXPECT_EQ(back.name().str(), c.name);
        EXPECT_EQ(back.getStringValue(), istr(c.valueBack ? c.valueBack : c.value));
    }
    // Special characters in a name are written as they are and do not read back as the same tree.
    Unit odd(istr("a(b"), istr(""), istr("1"), nullptr);
    EXPECT_EQ(compact(odd), "a(b(1)");
    Unit typed(istr("n"), istr("x y"), istr("1"), nullptr);
    EXPECT_EQ(compact(typed), "n:x y(1)");
}

TEST(PmlWrite, EveryLayoutReadsBackToTheSameTree) {
    Unit root(istr("root"), nullptr);
    root.addChild(istr("plain"), istr("text with  blanks"));
    root.addChild(istr("special"), istr("x(y):z ^ \"q\" caf\xC3\xA9"));
    Unit* list = root.at(istr("list"));
    list->addChild(istr(""), istr("int"), istr("1"));
    list->addChild(istr(""), istr("int"), istr("2"));
    list->addChild(istr(""), istr("int"), istr("3"));
    Unit* deep = root.at(istr("deep"));
    deep->at(istr("one"))->at(istr("two"))->setValue(istr("2"));
    deep->addChild(istr("sib"), istr("s"));
    root.addChild(istr("empty"));
    const std::string expected = compact(root);
    for (int mode = 1; mode <= 4; ++mode) {
        for (int pattern : {7, 15}) {
            SCOPED_TRACE(mode * 100 + pattern);
            const std::string text = write(root, mode, pattern);
            Unit back;
            ASSERT_TRUE(pml::ntvFromPml(back, istr(text)));
            EXPECT_EQ(compact(back), expected);
        }
    }
}

TEST(PmlWrite, OutputsAndFormat) {
    const Unit cfg = configTree();
    String twice;
    cfg.toString(twice);
    cfg.toString(twice);
    EXPECT_EQ(twice.str(), compact(cfg) + compact(cfg));
    String appended("x");
    appended << cfg;
    EXPECT_EQ(appended.str(), "x" + write(cfg, ShowMode::FORMATTED));

    String untouched("keep");
    EXPECT_FALSE(pml::ntvToPml(cfg, untouched, ShowMode(5)));
    EXPECT_EQ(untouched.str(), "keep");
    std::ostringstream os;
    EXPECT_FALSE(pml::ntvToPml(cfg, os, ShowMode(0)));
    EXPECT_TRUE(os.str().empty());

    velkaro::testkit::TempDir dir;
    const std::string path = dir.file("out.pml");
    ASSERT_TRUE(velkaro::testkit::writeFile(path, "old content that is longer than the new one......"));
    ASSERT_TRUE(pml::ntvToPml(cfg, pml::File(istr(path)), ShowMode(ShowMode::SIMPLE)));
    EXPECT_EQ(velkaro::testkit::readFile(path), write(cfg, ShowMode::SIMPLE));
    EXPECT_FALSE(pml::ntvToPml(cfg, pml::File(istr(dir.file("no/such/dir.pml")))));

    String formatted;
    EXPECT_TRUE(pml::format(istr("cfg(log(infoOn(1)filename(app.log))enable(true))"), formatted,
                            ShowMode(ShowMode::SIMPLE)));
    EXPECT_EQ(formatted.str(), write(cfg, ShowMode::SIMPLE));
    const wchar_t* wide = L"a(b(1)c(2))";
    std::ostringstream fos;
    EXPECT_TRUE(pml::format(wide, fos, ShowMode(ShowMode::FORMATTED)));
    EXPECT_EQ(fos.str(), "a(\n    b(1)\n    c(2)\n)");
    EXPECT_FALSE(pml::format(pml::File(istr(dir.file("missing.pml"))), formatted));
    EXPECT_THROW(pml::format(istr("a:b)"), formatted), pml::DecodeException);
}

}  // namespace

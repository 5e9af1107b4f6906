// pml streams, fields, and the string and file holders.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "brinx/pml/pml.h"
#include "brinx/util/util_dumper.h"
#include "testkit/tempdir.h"

using namespace brinx;
using brinx::pml::ntv::Unit;

namespace {

// A class that keeps its settings through one codec, as the framework's classes do.
struct Settings {
    volatile bool infoOn = false;
    volatile unsigned long size = 10;
    String filename;
    std::map<String, Bit> modules;

    // One function serves both directions: the direction of s decides whether the fields write
    // their members or read them. The order of the calls is the order of the children in the
    // written text.
    void codec(pml::stream& s) {
        pml::Field__<volatile bool>(istr("infoOn"), istr(""), &infoOn).codec(s);
        pml::Field__<volatile unsigned long>(istr("size"), istr("ulong"), &size).codec(s);
        pml::Field__<String>(istr("filename"), istr(""), &filename).codec(s);
        pml::Field__<std::map<String, Bit>>(istr("modules"), istr(""), &modules).codec(s);
    }
};

// Lets a type stand for a child's key: s[Key()] looks up the child called "k".
struct Key : pml::name_id {
    const char* name() const override { return "k"; }
};

TEST(PmlStream, Directions) {
    pml::stream out;
    EXPECT_TRUE(out.isOutputStream());
    Unit u(istr("u"), nullptr);
    const pml::stream in(u);
    EXPECT_TRUE(in.isInputStream());
    // The direction can be switched on a const stream and leaves the unit alone, as the name "u"
    // shows further down. The argument true also turns allNesessary on.
    in.setAsOutputStream(true);
    EXPECT_TRUE(in.isOutputStream());
    EXPECT_TRUE(in.allNesessary());
    in.setAsInputStream();
    EXPECT_TRUE(in.isInputStream());
    EXPECT_EQ(in.name().str(), "u");

    const pml::stream text(istr("a(b(1))"), false);
    EXPECT_TRUE(text.isInputStream());
    EXPECT_EQ(text.toPml(false).str(), "a(b(1))");
    // The flag chooses the grammar: with true the text is a value, so b and c become children of
    // an unnamed root; with false it is one whole unit.
    const pml::stream value(iwstr(L"b(1)c(2)"), true);
    EXPECT_EQ(value.toPml(false).str(), "(b(1)c(2))");
    // Malformed text makes the constructor itself throw, so no stream object comes into being.
    EXPECT_THROW(pml::stream(istr("a:b)"), false), pml::DecodeException);

    // The copy has a tree of its own: adding x to it leaves the source with one child.
    pml::stream copy(text);
    copy.unit().at(istr("x"));
    EXPECT_EQ(text.unit().numofChildren(), 1u);
    EXPECT_EQ(copy.unit().numofChildren(), 2u);
}

TEST(PmlStream, ChildrenAndEmptiness) {
    pml::stream s(istr("r(named() full(1) list(x(1)))"), false);
    // Look-ups through the const reference never add children, which the count of three below
    // confirms after the misses.
    const pml::stream& c = s;
    EXPECT_TRUE(c.isEmptyChild(istr("missing")));
    // named() exists but has an empty value, so it is reported just like a missing child; list
    // holds a child and is not empty.
    EXPECT_TRUE(c.isEmptyChild(istr("named")));
    EXPECT_FALSE(c.isEmptyChild(istr("full")));
    EXPECT_FALSE(c.isEmptyChild(istr("list")));
    EXPECT_EQ(&c[istr("missing")], &Unit::null());
    EXPECT_EQ(c.unit().numofChildren(), 3u);
    // On the writable stream the operator adds the missing child, so k appears last in the text
    // below.
    s[Key()].setValue(istr("v"));
    EXPECT_EQ(c[Key()].getStringValue(), istr("v"));
    EXPECT_EQ(s.name(istr("n")).type(istr("t")).toPml(false).str(), "n:t(named()full(1)list(x(1))k(v))");
    EXPECT_TRUE(s.clear().unit().empty());
}

TEST(PmlStream, FieldsWriteInOrderAndReadBack) {
    Settings in;
    in.infoOn = true;
    in.size = 3145728;
    in.filename = "app (main).log";
    // net is inserted before gui, but the map is sorted by key, so gui is written first.
    in.modules[String("net")] = Bit(true);
    in.modules[String("gui")] = Bit(false);
    pml::stream out;
    in.codec(out);
    const String compact = out.toPml(false);
    // The file name is quoted because of its parentheses, and size alone carries a type, the one
    // given to its field.
    EXPECT_EQ(compact.str(),
              "(infoOn(1)size:ulong(3145728)filename(\"app (main).log\")modules(gui(0)net(1)))");
    EXPECT_EQ(out.toPml(true).str(),
              "(\n"
              "    infoOn(1)\n"
              "    size:ulong(3145728)\n"
              "    filename(\"app (main).log\")\n"
              "    modules(\n"
              "        gui(0)\n"
              "        net(1)\n"
              "    )\n"
              ")");

    Settings back;
    // This entry must be gone after reading: a map field replaces the old content and does not
    // merge into it, so the size ends at 2 and not 3.
    back.modules[String("stale")] = Bit(true);
    pml::stream reader(istr(compact), false);
    back.codec(reader);
    EXPECT_TRUE(back.infoOn);
    EXPECT_EQ(back.size, 3145728u);
    EXPECT_EQ(back.filename.str(), "app (main).log");
    ASSERT_EQ(back.modules.size(), 2u);
    EXPECT_FALSE(back.modules[String("gui")]);
    EXPECT_TRUE(back.modules[String("net")]);
}

TEST(PmlStream, FieldsLeaveMembersAloneWhenNothingConverts) {
    Settings s;
    s.infoOn = true;
    s.filename = "keep";
    s.modules[String("m")] = Bit(true);
    // Value text puts size and modules directly under the root, where the fields look for them.
    // infoOn and filename are left out on purpose.
    pml::stream reader(istr("size(abc) modules()"), true);
    s.codec(reader);
    EXPECT_TRUE(s.infoOn);          // missing child
    EXPECT_EQ(s.size, 10u);         // does not convert
    EXPECT_EQ(s.filename.str(), "keep");
    EXPECT_TRUE(s.modules.empty());  // a map child without children empties the map

    s.modules[String("m")] = Bit(true);
    pml::stream other(istr("modules(a(yes) b(1) a(1))"), true);
    s.codec(other);
    ASSERT_EQ(s.modules.size(), 2u);  // the reader keeps the first a
    // "yes" is not a readable bool, so a gets its entry with false. Were the later a(1) used, it
    // would be true.
    EXPECT_FALSE(s.modules[String("a")]);
    EXPECT_TRUE(s.modules[String("b")]);

    pml::stream none(istr("x(1)"), true);
    s.codec(none);
    EXPECT_EQ(s.modules.size(), 2u);  // a missing map child leaves the map
}

TEST(PmlStream, BoolFieldOnOutput) {
    volatile bool on = true;
    pml::stream out;
    pml::Field__<volatile bool>(istr("infoOn"), istr(""), &on).set(out);
    ASSERT_EQ(out.unit().numofChildren(), 1u);
    const Unit& child = out.unit()(0);
    EXPECT_EQ(child.name().str(), "infoOn");
    EXPECT_TRUE(child.type().empty());
    EXPECT_EQ(child.getStringValue(), istr("1"));
    // On output a field adds a child and never updates one, so writing the same name twice into
    // one stream throws and the first child stays.
    EXPECT_THROW(pml::Field__<volatile bool>(istr("infoOn"), istr(""), &on).set(out), std::invalid_argument);
    EXPECT_EQ(out.unit().numofChildren(), 1u);
}

TEST(PmlStream, OperatorsAndDump) {
    pml::stream s(istr("a(b(1)c(2))"), false);
    // The two operators differ in layout: an ostream gets the compact line, a String the indented
    // form.
    std::ostringstream os;
    os << s;
    EXPECT_EQ(os.str(), "a(b(1)c(2))");
    String text;
    text << s;
    EXPECT_EQ(text.str(), "a(\n    b(1)\n    c(2)\n)");
    EXPECT_EQ(s.str(pml::ShowMode(pml::ShowMode::SIMPLE)).str(), text.str());

    Unit u(istr("keep"), nullptr);
    // Only the value is taken over in either direction: u keeps its own name, and target stays
    // unnamed.
    u << s;
    EXPECT_EQ(u.str().str(), "keep(b(1)c(2))");
    pml::stream target;
    EXPECT_TRUE(u >> target);
    EXPECT_EQ(target.toPml(false).str(), "(b(1)c(2))");

    dumper d(false, "", "  ", 0, "\n", "{", "}", "", ": ", ", ");
    s.dump(d);
    const std::string dumped = d.str().str();
    // Searches for fragments instead of comparing the whole dump, and prints the dump when one is
    // missing.
    EXPECT_NE(dumped.find("@brinx::pml::stream"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("direction_: "), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("input"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("unit_: a"), std::string::npos) << dumped;
}

TEST(PmlStream, StringAndFileHolders) {
    Unit tree;
    ASSERT_TRUE(pml::ntvFromPml(tree, istr("cfg(a(1)b(x y))")));

    pml::pmlString text;
    // The holder keeps the written text, and toNTV parses that text again, so the pair makes a
    // round trip through pml.
    EXPECT_TRUE(text.fromNTV(tree, pml::ShowMode(pml::ShowMode::FORMATTED), pml::ShowPattern()));
    EXPECT_EQ(text.data().str(), "cfg(\n    a(1)\n    b(x y)\n)");
    Unit back;
    EXPECT_TRUE(text.toNTV(back));
    EXPECT_EQ(back.str().str(), "cfg(a(1)b(x y))");

    velkaro::testkit::TempDir dir;
    pml::pmlFile file(istr(dir.file("t.pml")));
    EXPECT_EQ(file.file().filename().str(), dir.file("t.pml"));
    // This call creates the file that the holders below read back.
    EXPECT_TRUE(file.fromNTV(tree, pml::ShowMode(pml::ShowMode::SIMPLE), pml::ShowPattern()));
    Unit fromFile;
    EXPECT_TRUE(file.toNTV(fromFile));
    EXPECT_EQ(fromFile.str().str(), "cfg(a(1)b(x y))");

    // With true the file's text is read as a value, so cfg is no longer the root but a child of
    // it.
    pml::pmlFile values(istr(dir.file("t.pml")), true);
    EXPECT_TRUE(values.toNTV(fromFile));
    EXPECT_EQ(fromFile.numofChildren(), 1u);  // the whole unit is one child of the value

    // The directory "none" is never created, so writing fails as well as reading; both report it
    // by false.
    pml::pmlFile missing(istr(dir.file("none/t.pml")));
    EXPECT_FALSE(missing.toNTV(fromFile));
    EXPECT_FALSE(missing.fromNTV(tree, pml::ShowMode(), pml::ShowPattern()));

    // The from_file tag marks the string as a file name; without it the same kind of argument is
    // taken as pml text.
    const pml::stream fromName(istr(dir.file("t.pml")), pml::from_file(), false);
    EXPECT_EQ(fromName.toPml(false).str(), "cfg(a(1)b(x y))");
    EXPECT_TRUE(fromName.isInputStream());
}

}  // namespace

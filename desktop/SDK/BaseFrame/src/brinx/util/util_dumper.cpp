// The dumper's writers.
#include "brinx/util/util_dumper.h"

#include <ace/INET_Addr.h>

#include <iomanip>
#include <sstream>

#include "brinx/base/base_func.h"
#include "brinx/base/base_memleak.h"

namespace brinx {
namespace {
constexpr size_t kQuotedMax = 256;

// The plain form of a value: the stream's own text.
template <class T>
dumper& streamOut(dumper& d, std::ostream& os, T v) {
    os << v;
    return d;
}

// A setter of one text field of the layout.
dumper& setText(dumper& d, String& field, const istr& v) {
    field = String(v);
    return d;
}
}  // namespace

dumper::Config::Config(bool compact, const istr& lineSeparator, const istr& indentSeparator, unsigned level,
                       const istr& eolSeparator, const istr& beginTag, const istr& endTag, const istr& typeTag,
                       const istr& nvSeparator, const istr& valueSeparator)
    : compact_(compact),
      lineSeparator_(lineSeparator),
      indentSeparator_(indentSeparator),
      level_(level),
      eolSeparator_(eolSeparator),
      beginTag_(beginTag),
      endTag_(endTag),
      typeTag_(typeTag),
      nvSeparator_(nvSeparator),
      valueSeparator_(valueSeparator) {}

void dumper::Config::dump(dumper& d) const {
    _Entry e(d, "brinx::dumper::Config", "@");
    d << brinx::indent << namestring("compact_") << compact_ << brinx::endline;
    d << brinx::indent << namestring("lineSeparator_") << rawstring(lineSeparator_) << brinx::endline;
    d << brinx::indent << namestring("indentSeparator_") << rawstring(indentSeparator_) << brinx::endline;
    d << brinx::indent << namestring("level_") << level_ << brinx::endline;
    d << brinx::indent << namestring("eolSeparator_") << rawstring(eolSeparator_) << brinx::endline;
    d << brinx::indent << namestring("beginTag_") << rawstring(beginTag_) << brinx::endline;
    d << brinx::indent << namestring("endTag_") << rawstring(endTag_) << brinx::endline;
    d << brinx::indent << namestring("typeTag_") << rawstring(typeTag_) << brinx::endline;
    d << brinx::indent << namestring("nvSeparator_") << rawstring(nvSeparator_) << brinx::endline;
    d << brinx::indent << namestring("valueSeparator_") << rawstring(valueSeparator_) << brinx::endline;
}

dumper::_Entry::_Entry(dumper& d, const istr& name, const istr& prefix) : d_(d) {
    // The texts are views; enter wants zero-terminated ones.
    std::string n(name), p(prefix);
    d_.enter(name.is_null() ? nullptr : n.c_str(), prefix.is_null() ? nullptr : p.c_str());
}

dumper::_Entry::~_Entry() { d_.leave(); }

dumper::dumper(bool compact, const istr& lineSeparator, const istr& indentSeparator, unsigned level,
               const istr& eolSeparator, const istr& beginTag, const istr& endTag, const istr& typeTag,
               const istr& nvSeparator, const istr& valueSeparator)
    : dumper(Config(compact, lineSeparator, indentSeparator, level, eolSeparator, beginTag, endTag, typeTag,
                    nvSeparator, valueSeparator)) {}

dumper::dumper(std::ostream& os, bool compact, const istr& lineSeparator, const istr& indentSeparator,
               unsigned level, const istr& eolSeparator, const istr& beginTag, const istr& endTag,
               const istr& typeTag, const istr& nvSeparator, const istr& valueSeparator)
    : dumper(os, Config(compact, lineSeparator, indentSeparator, level, eolSeparator, beginTag, endTag, typeTag,
                        nvSeparator, valueSeparator)) {}

dumper::dumper(const Config& cfg) : os_(nullptr), owned_(false), first_(true), savedFirst_(true), cfg_(cfg) {
    init(nullptr, true);
}

dumper::dumper(std::ostream& os, const Config& cfg)
    : os_(nullptr), owned_(false), first_(true), savedFirst_(true), cfg_(cfg) {
    init(&os, false);
}

void dumper::init(std::ostream* os, bool owned) {
    owned_ = owned;
    if (owned) {
        os_ = allocate_push_maybe(allocate_no_mlc<std::ostringstream>(__FILE__, __LINE__, "dumper"), __FILE__,
                                  __LINE__, "dumper");
    } else {
        os_ = os;
    }
}

dumper::~dumper() {
    if (owned_) {
        auto* s = static_cast<std::ostringstream*>(os_);
        destroy_pop_maybe(s, __FILE__, __LINE__, "~dumper");
        destroy_no_mlc(s, __FILE__, __LINE__, "~dumper");
    }
}

dumper& dumper::enter(const char* name, const char* prefix) {
    if (cfg_.compact_) {
        *os_ << cfg_.beginTag_.c_str();
    } else {
        if (name != nullptr && *name != 0) {
            if (prefix == nullptr) {
                os_->setstate(std::ios::badbit);
            } else {
                *os_ << prefix << name << ' ';
            }
        }
        *os_ << cfg_.beginTag_.c_str();
        endline();
        ++cfg_.level_;
    }
    savedFirst_ = first_;
    first_ = true;
    return *this;
}

dumper& dumper::leave() {
    first_ = savedFirst_;
    if (cfg_.compact_) {
        *os_ << cfg_.endTag_.c_str();
    } else {
        --cfg_.level_;
        indent();
        *os_ << cfg_.endTag_.c_str();
        endline();
    }
    return *this;
}

dumper& dumper::indent() {
    if (cfg_.compact_) {
        if (first_) {
            first_ = false;
        } else {
            *os_ << cfg_.valueSeparator_.c_str();
        }
    } else {
        *os_ << cfg_.lineSeparator_.c_str();
        for (unsigned i = 0; i < cfg_.level_; ++i) *os_ << cfg_.indentSeparator_.c_str();
    }
    return *this;
}

dumper& dumper::endline() {
    if (!cfg_.compact_) *os_ << cfg_.eolSeparator_.c_str();
    return *this;
}

dumper& dumper::nl() {
    *os_ << '\n';
    os_->flush();
    return *this;
}

dumper& dumper::raw(const istr& text) {
    if (!text.empty()) os_->write(text.data(), static_cast<std::streamsize>(text.size()));
    return *this;
}

dumper& dumper::name(const istr& fieldName, const char* separator) {
    if (!cfg_.compact_ && !fieldName.empty()) {
        raw(fieldName);
        if (separator != nullptr) {
            *os_ << separator;
        } else {
            *os_ << cfg_.nvSeparator_.c_str();
        }
    }
    return *this;
}

String dumper::str() const {
    if (!owned_) {
        BRINX_REPORT_AND_THROW(UnsupportedFunctionException, "brinx::UnsupportedFunctionException", __FILE__,
                               __LINE__, "str");
    }
    return String(static_cast<std::ostringstream*>(os_)->str());
}

dumper& dumper::compact(bool v) {
    cfg_.compact_ = v;
    return *this;
}
dumper& dumper::lineSeparator(const istr& v) { return setText(*this, cfg_.lineSeparator_, v); }
dumper& dumper::indentSeparator(const istr& v) { return setText(*this, cfg_.indentSeparator_, v); }
dumper& dumper::level(unsigned v) {
    cfg_.level_ = v;
    return *this;
}
dumper& dumper::eolSeparator(const istr& v) { return setText(*this, cfg_.eolSeparator_, v); }
dumper& dumper::beginTag(const istr& v) { return setText(*this, cfg_.beginTag_, v); }
dumper& dumper::endTag(const istr& v) { return setText(*this, cfg_.endTag_, v); }
dumper& dumper::typeTag(const istr& v) { return setText(*this, cfg_.typeTag_, v); }
dumper& dumper::nvSeparator(const istr& v) { return setText(*this, cfg_.nvSeparator_, v); }
dumper& dumper::valueSeparator(const istr& v) { return setText(*this, cfg_.valueSeparator_, v); }

void dumper::dump(dumper& d) const {
    _Entry e(d, "brinx::dumper", "@");
    d.field("str()", str());
    d.field("owned_", owned_);
    d.field("first_", first_);
    d.field("savedFirst_", savedFirst_);
    d.indent();
    d.name("cfg_");
    cfg_.dump(d);
    d.endline();
}

void dumper::quoted(const char* p, size_t n) {
    if (p == nullptr || n == 0) return;
    std::ostream& os = *os_;
    os << '"' << std::hex << std::uppercase << std::setfill('0');
    bool open = false;
    size_t shown = n < kQuotedMax ? n : kQuotedMax;
    for (size_t i = 0; i < shown; ++i) {
        char c = p[i];
        if (c == '\n') {
            // A multi-line text continues on lines indented to the current level.
            os << cfg_.lineSeparator_.c_str();
            for (unsigned k = 0; k < cfg_.level_; ++k) os << cfg_.indentSeparator_.c_str();
        } else if (CharIsPrint(c)) {
            if (open) {
                os << '}';
                open = false;
            }
            os << c;
        } else {
            if (!open) {
                os << "\\x{";
                open = true;
            }
            os << std::setw(2) << static_cast<unsigned>(static_cast<unsigned char>(c));
        }
    }
    if (open) os << '}';
    os << std::dec << std::nouppercase << std::setfill(' ');
    if (n > kQuotedMax) os << "<omit data up to " << n << ">";
    os << '"';
}

// Display forms.
dumper& dumper::operator<<(bool v) {
    *os_ << (v ? "true" : "false");
    return *this;
}
dumper& dumper::operator<<(char v) {
    *os_ << '\'';
    Print(*os_, v);
    *os_ << '\'';
    return *this;
}
dumper& dumper::operator<<(unsigned char v) { return *this << static_cast<char>(v); }
dumper& dumper::operator<<(short v) { return write(v); }
dumper& dumper::operator<<(unsigned short v) { return write(v); }
dumper& dumper::operator<<(int v) { return write(v); }
dumper& dumper::operator<<(unsigned int v) { return write(v); }
dumper& dumper::operator<<(long v) { return write(v); }
dumper& dumper::operator<<(unsigned long v) { return write(v); }
dumper& dumper::operator<<(long long v) { return write(v); }
dumper& dumper::operator<<(unsigned long long v) { return write(v); }
dumper& dumper::operator<<(float v) { return write(v); }
dumper& dumper::operator<<(double v) { return write(v); }
dumper& dumper::operator<<(const void* v) { return write(v); }
dumper& dumper::operator<<(const istr& v) {
    quoted(v.data(), v.size());
    return *this;
}
dumper& dumper::operator<<(const char* v) { return *this << istr(v); }
dumper& dumper::operator<<(const unsigned char* v) { return *this << istr(v); }
dumper& dumper::operator<<(const std::string& v) { return *this << istr(v); }
dumper& dumper::operator<<(const String& v) { return *this << istr(v.data(), v.size()); }
dumper& dumper::operator<<(const Bytes& v) {
    quoted(v.c_str(), v.size());
    return *this;
}
dumper& dumper::operator<<(const iwstr& v) {
    if (!v.empty()) *os_ << '"' << v << '"';
    return *this;
}
dumper& dumper::operator<<(const wchar_t* v) { return *this << iwstr(v); }
dumper& dumper::operator<<(const std::wstring& v) { return *this << iwstr(v); }
dumper& dumper::operator<<(const Time& v) { return *this << v.toDateTime(); }

// Plain forms.
dumper& dumper::write(bool v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(char v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(unsigned char v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(short v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(unsigned short v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(int v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(unsigned int v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(long v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(unsigned long v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(long long v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(unsigned long long v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(float v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(double v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(const void* v) { return streamOut(*this, *os_, v); }
dumper& dumper::write(const istr& v) { return raw(v); }
dumper& dumper::write(const char* v) { return raw(istr(v)); }
dumper& dumper::write(const unsigned char* v) { return raw(istr(v)); }
dumper& dumper::write(const std::string& v) { return raw(istr(v)); }
dumper& dumper::write(const String& v) { return raw(istr(v.data(), v.size())); }
dumper& dumper::write(const Bytes& v) { return raw(istr(v.c_str(), v.size())); }
dumper& dumper::write(const iwstr& v) {
    String s;
    wstringToAnsi(v, s);
    return write(s);
}
dumper& dumper::write(const wchar_t* v) { return write(iwstr(v)); }
dumper& dumper::write(const std::wstring& v) { return write(iwstr(v)); }
dumper& dumper::write(const Time& v) { return write(v.toDateTime()); }

dumper& operator<<(dumper& d, const rawstring& r) { return d.raw(r.str()); }
dumper& operator<<(dumper& d, const namestring& n) { return d.name(n.name(), n.separator()); }
dumper& indent(dumper& d) { return d.indent(); }
dumper& endline(dumper& d) { return d.endline(); }
dumper& nl(dumper& d) { return d.nl(); }

std::ostream& operator<<(std::ostream& os, const ACE_INET_Addr& addr) {
    char host[129] = {0};
    if (addr.get_host_addr(host, sizeof host) == nullptr) host[0] = 0;
    return os << host << ':' << addr.get_port_number();
}

dumper& operator<<(dumper& d, const ACE_INET_Addr& addr) {
    std::ostringstream os;
    os << addr;
    return d.raw(os.str());
}

dumper& operator<<(dumper& d, const Current& c) {
    dumper::_Entry e(d, "brinx::Current", "@");
    d.field("_v.file()", c.file());
    d.field("_v.line()", c.line());
    d.field("_v.func()", c.func());
    d.field("_v.prefix()", c.prefix());
    return d;
}

namespace detail {
void dumpKeyText(dumper& d, const std::string& text) { d.raw(istr(text)); }
}  // namespace detail

}  // namespace brinx

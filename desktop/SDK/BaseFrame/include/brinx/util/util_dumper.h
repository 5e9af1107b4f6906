#pragma once
// The dumper: a readable picture of an object's state, in a full (one field per indented line) or a
// compact (one line, values joined by a separator) form. Texts are quoted with unprintable bytes
// escaped. Used by one thread at a time.
#include <iosfwd>
#include <list>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "brinx/base/base_exception.h"
#include "brinx/base/base_type_bytes.h"
#include "brinx/base/base_type_str.h"
#include "brinx/base/base_type_string.h"
#include "brinx/base/base_type_time.h"
#include "brinx/util/util_stack.h"

class ACE_INET_Addr;

namespace brinx {

// Not copyable; writes into its own string stream or a caller's stream that must outlive it.
class BRINX_API dumper {
public:
    // The layout a dumper starts with: compact or full form, the separators and tags, and the first indent level
    // (copies are independent).
    struct BRINX_API Config {
        Config(bool compact, const istr& lineSeparator, const istr& indentSeparator, unsigned level,
               const istr& eolSeparator, const istr& beginTag, const istr& endTag, const istr& typeTag,
               const istr& nvSeparator, const istr& valueSeparator);
        Config(const Config&) = default;
        Config& operator=(const Config&) = default;
        ~Config() = default;
        void dump(dumper& d) const;

        bool compact_;
        String lineSeparator_;
        String indentSeparator_;
        unsigned int level_;
        String eolSeparator_;
        String beginTag_;
        String endTag_;
        String typeTag_;
        String nvSeparator_;
        String valueSeparator_;
    };

    // Opens an entry on construction and closes it on destruction.
    class BRINX_API _Entry {
    public:
        _Entry(dumper& d, const istr& name, const istr& prefix);
        ~_Entry();
        _Entry(const _Entry&) = delete;
        _Entry& operator=(const _Entry&) = delete;

    private:
        dumper& d_;
    };

    // Writes to a string stream of its own (see str()).
    dumper(bool compact, const istr& lineSeparator, const istr& indentSeparator, unsigned level,
           const istr& eolSeparator, const istr& beginTag, const istr& endTag, const istr& typeTag,
           const istr& nvSeparator, const istr& valueSeparator);
    // Writes to the caller's stream, which it does not own.
    dumper(std::ostream& os, bool compact, const istr& lineSeparator, const istr& indentSeparator,
           unsigned level, const istr& eolSeparator, const istr& beginTag, const istr& endTag,
           const istr& typeTag, const istr& nvSeparator, const istr& valueSeparator);
    explicit dumper(const Config& cfg);
    dumper(std::ostream& os, const Config& cfg);
    ~dumper();
    dumper(const dumper&) = delete;
    dumper& operator=(const dumper&) = delete;

    // WARNING: a null prefix with a non-empty name puts the stream into its failed state.
    dumper& enter(const char* name, const char* prefix);
    dumper& leave();
    dumper& indent();
    dumper& endline();
    // A line feed and a flush, in both forms.
    dumper& nl();
    dumper& raw(const istr& text);
    // The name and the separator (nvSeparator_ when null), in the full form and for a non-empty name.
    dumper& name(const istr& name, const char* separator = nullptr);
    dumper& writeName(const istr& name, const char* separator = nullptr) { return this->name(name, separator); }

    // The text written so far. Throws UnsupportedFunctionException (after a report) for a caller's stream.
    String str() const;
    std::ostream& internal_stream() { return *os_; }
    const Config& cfg() const { return cfg_; }

    bool compact() const { return cfg_.compact_; }
    dumper& compact(bool v);
    const String& lineSeparator() const { return cfg_.lineSeparator_; }
    dumper& lineSeparator(const istr& v);
    const String& indentSeparator() const { return cfg_.indentSeparator_; }
    dumper& indentSeparator(const istr& v);
    unsigned level() const { return cfg_.level_; }
    dumper& level(unsigned v);
    const String& eolSeparator() const { return cfg_.eolSeparator_; }
    dumper& eolSeparator(const istr& v);
    const String& beginTag() const { return cfg_.beginTag_; }
    dumper& beginTag(const istr& v);
    const String& endTag() const { return cfg_.endTag_; }
    dumper& endTag(const istr& v);
    const String& typeTag() const { return cfg_.typeTag_; }
    dumper& typeTag(const istr& v);
    const String& nvSeparator() const { return cfg_.nvSeparator_; }
    dumper& nvSeparator(const istr& v);
    const String& valueSeparator() const { return cfg_.valueSeparator_; }
    dumper& valueSeparator(const istr& v);

    void dump(dumper& d) const;

    // Display forms.
    dumper& operator<<(bool v);
    dumper& operator<<(char v);
    dumper& operator<<(unsigned char v);
    dumper& operator<<(short v);
    dumper& operator<<(unsigned short v);
    dumper& operator<<(int v);
    dumper& operator<<(unsigned int v);
    dumper& operator<<(long v);
    dumper& operator<<(unsigned long v);
    dumper& operator<<(long long v);
    dumper& operator<<(unsigned long long v);
    dumper& operator<<(float v);
    dumper& operator<<(double v);
    dumper& operator<<(const void* v);
    dumper& operator<<(const istr& v);
    dumper& operator<<(const char* v);
    dumper& operator<<(const unsigned char* v);
    dumper& operator<<(const std::string& v);
    dumper& operator<<(const String& v);
    dumper& operator<<(const Bytes& v);
    dumper& operator<<(const iwstr& v);
    dumper& operator<<(const wchar_t* v);
    dumper& operator<<(const std::wstring& v);
    dumper& operator<<(const Time& v);
    dumper& operator<<(dumper& (dumper::*op)()) { return (this->*op)(); }
    dumper& operator<<(dumper& (*op)(dumper&)) { return op(*this); }

    // Plain forms.
    dumper& write(bool v);
    dumper& write(char v);
    dumper& write(unsigned char v);
    dumper& write(short v);
    dumper& write(unsigned short v);
    dumper& write(int v);
    dumper& write(unsigned int v);
    dumper& write(long v);
    dumper& write(unsigned long v);
    dumper& write(long long v);
    dumper& write(unsigned long long v);
    dumper& write(float v);
    dumper& write(double v);
    dumper& write(const void* v);
    dumper& write(const istr& v);
    dumper& write(const char* v);
    dumper& write(const unsigned char* v);
    dumper& write(const std::string& v);
    dumper& write(const String& v);
    dumper& write(const Bytes& v);
    dumper& write(const iwstr& v);
    dumper& write(const wchar_t* v);
    dumper& write(const std::wstring& v);
    dumper& write(const Time& v);

    // A field: indent, name with nvSeparator_, the display form of the value, endline.
    template <class V>
    dumper& field(const istr& fieldName, const V& value);

private:
    void init(std::ostream* os, bool owned);
    // The quoted form of a text: at most 256 characters, escapes for unprintable bytes.
    void quoted(const char* p, size_t n);

    std::ostream* os_;
    bool owned_;
    bool first_;
    bool savedFirst_;
    Config cfg_;
};

// Manipulators.
class BRINX_API rawstring {
public:
    explicit rawstring(const istr& s) : s_(s) {}
    const istr& str() const { return s_; }

private:
    istr s_;
};

// A name and its separator (null: the dumper's default) for d << ...; neither is copied, so both must outlive the
// output.
class BRINX_API namestring {
public:
    namestring(const istr& name, const char* separator = nullptr) : name_(name), sep_(separator) {}
    const istr& name() const { return name_; }
    const char* separator() const { return sep_; }

private:
    istr name_;
    const char* sep_;
};

// Manipulators for d << ...: the text as it is, a name with its separator (the dumper's default when null), and the
// dumper's indent, endline and nl.
BRINX_API dumper& operator<<(dumper& d, const rawstring& r);
BRINX_API dumper& operator<<(dumper& d, const namestring& n);
BRINX_API dumper& indent(dumper& d);
BRINX_API dumper& endline(dumper& d);
BRINX_API dumper& nl(dumper& d);

// "<address>:<port>" (the address empty when it cannot be written).
BRINX_API dumper& operator<<(dumper& d, const ACE_INET_Addr& addr);
BRINX_API std::ostream& operator<<(std::ostream& os, const ACE_INET_Addr& addr);

// The dumper form of a call site: entry "brinx::Current" with its file, line, function and prefix.
BRINX_API dumper& operator<<(dumper& d, const Current& c);

namespace detail {
template <class V>
concept SelfDumping = requires(const V& v, dumper& d) { v.dump(d); };

// The value's own dump when it has one, its display form otherwise.
template <class V>
void dumpValue(dumper& d, const V& v) {
    if constexpr (SelfDumping<V>) {
        v.dump(d);
    } else {
        d << v;
    }
}

// The key's text unchanged, as a text stream writes it.
BRINX_API void dumpKeyText(dumper& d, const std::string& text);
template <class K>
void dumpKey(dumper& d, const K& k) {
    std::ostringstream os;
    os << k;
    dumpKeyText(d, os.str());
}
}  // namespace detail

template <class V>
dumper& dumper::field(const istr& fieldName, const V& value) {
    indent();
    name(fieldName);
    detail::dumpValue(*this, value);
    return endline();
}

// Container forms.
template <class K, class V, class C, class A>
dumper& operator<<(dumper& d, const std::map<K, V, C, A>& m) {
    dumper::_Entry e(d, "brinx::map", "@");
    for (const auto& kv : m) {
        d.indent();
        detail::dumpKey(d, kv.first);
        d.raw(" : ");
        detail::dumpValue(d, kv.second);
    }
    return d;
}

template <class T, class A>
dumper& operator<<(dumper& d, const std::list<T, A>& l) {
    dumper::_Entry e(d, "brinx::list", "@");
    for (const auto& v : l) {
        d.indent();
        detail::dumpValue(d, v);
    }
    return d;
}

template <class T>
dumper& operator<<(dumper& d, const stack<T>& s) {
    dumper::_Entry e(d, "brinx::stack", "@");
    for (const auto& v : s) {
        d.indent();
        detail::dumpValue(d, v);
    }
    return d;
}

}  // namespace brinx

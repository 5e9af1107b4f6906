// pml layout names, the decode exception, the file holder and text escaping.
#include "brinx/pml/pml_base.h"

#include <ostream>

#include "brinx/base/base_func.h"

namespace brinx {
namespace pml {

namespace {

template <class S>
void escapeText(S& text) {
    using C = typename S::value_type;
    if (text.empty()) return;
    S out;
    out.reserve(text.size() + 2);
    bool quote = false;
    for (const C c : text) {
        if (c == Const<C>::ESCAPE_CHAR || c == Const<C>::STR_TAG_CHAR) out += Const<C>::ESCAPE_CHAR;
        // For wide text only the low 8 bits are looked at.
        if (__isSpeacialChar(c) || (static_cast<unsigned long>(c) & 0xFFu) >= 0x80u) quote = true;
        out += c;
    }
    if (quote) {
        out.insert(out.begin(), Const<C>::STR_TAG_CHAR);
        out += Const<C>::STR_TAG_CHAR;
    }
    text.swap(out);
}

template <class S>
void unescapeText(S& text) {
    using C = typename S::value_type;
    if (text.empty()) return;
    const C first = text[0];
    if (first == Const<C>::STR_TAG1_CHAR || first == Const<C>::STR_TAG2_CHAR) trimLeftRight(text, first);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const ShowMode& mode) {
    switch (mode.get()) {
    case ShowMode::COMPACT: return os << "COMPACT";
    case ShowMode::SIMPLE: return os << "SIMPLE";
    case ShowMode::MIXED: return os << "MIXED";
    case ShowMode::FORMATTED: return os << "FORMATTED";
    default: return os << "<UnknownShowMode>";
    }
}

std::ostream& operator<<(std::ostream& os, const ShowPattern& pattern) {
    if (pattern.data() == 0) return os << "NONE";
    const char* sep = "";
    const struct {
        bool on;
        const char* text;
    } bits[] = {{pattern.show_path(), "PATH"},
                {pattern.show_name(), "NAME"},
                {pattern.show_type(), "TYPE"},
                {pattern.show_value(), "VALUE"}};
    for (const auto& b : bits) {
        if (!b.on) continue;
        os << sep << b.text;
        sep = " ";
    }
    return os;
}

DecodeException::DecodeException(const char* file, unsigned line, const char* func, const char* msg)
    : Exception(file, line, func, "brinx::pml::DecodeException", msg) {}

DecodeException::~DecodeException() = default;

bool File::open(std::ifstream& in) const {
    in.open(name_.c_str(), std::ios::in | std::ios::binary);
    return in.is_open() && in.good();
}

bool File::open(std::ofstream& out) const {
    out.open(name_.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
    return out.is_open() && out.good();
}

void escapeString(String& text) { escapeText(text.str()); }
void escapeString(std::wstring& text) { escapeText(text); }
void unescapeString(String& text) { unescapeText(text.str()); }
void unescapeString(std::wstring& text) { unescapeText(text); }

}  // namespace pml
}  // namespace brinx

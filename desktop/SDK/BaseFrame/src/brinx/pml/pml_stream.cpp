// pml streams, the switch-map field and the typed text holders.
#include "brinx/pml/pml_stream.h"

#include <ostream>

#include "brinx/util/util_dumper.h"
#include "pml/ntv_internal.h"

namespace brinx {
namespace pml {

name_id::~name_id() = default;

stream::stream() : direction_(OUTPUT), allNesessary_(false) {}

stream::stream(const ntv::Unit& unit) : unit_(unit), direction_(INPUT), allNesessary_(false) {}

stream::stream(const istr& text, bool valueString) : direction_(INPUT), allNesessary_(false) {
    from(text, valueString);
}

stream::stream(const iwstr& text, bool valueString) : direction_(INPUT), allNesessary_(false) {
    from(text, valueString);
}

stream::stream(const istr& filename, from_file tag, bool valueString) : direction_(INPUT), allNesessary_(false) {
    from(filename, tag, valueString);
}

stream::~stream() = default;

void stream::from(const istr& text, bool valueString) {
    if (valueString) {
        ntvFromValueString(unit_, text);
    } else {
        ntvFromPml(unit_, text);
    }
}

void stream::from(const iwstr& text, bool valueString) {
    if (valueString) {
        ntvFromValueString(unit_, text);
    } else {
        ntvFromPml(unit_, text);
    }
}

void stream::from(const istr& filename, from_file, bool valueString) {
    const File file(filename);
    if (valueString) {
        ntvFromValueString(unit_, file);
    } else {
        ntvFromPml(unit_, file);
    }
}

bool stream::isEmptyChild(const istr& name) const {
    const ntv::Unit* child = unit_.at(name);
    return child == nullptr || child->valueEmpty();
}

String stream::toPml(bool formatted) const {
    return unit_.str(formatted ? ShowMode::FORMATTED : ShowMode::COMPACT, ShowPattern());
}

void stream::toString(String& out, ShowMode mode, ShowPattern pattern) const { unit_.toString(out, mode, pattern); }

String stream::str(ShowMode mode, ShowPattern pattern) const { return unit_.str(mode, pattern); }

void stream::dump(dumper& d) const {
    dumper::_Entry e(d, "brinx::pml::stream", "@");
    const char* direction = direction_ == OUTPUT ? "output" : direction_ == INPUT ? "input" : "undefined";
    d.field("direction_", direction);
    d.field("unit_", unit_);
}

String& operator<<(String& out, const stream& s) {
    ntvToFormattedPml(s.unit(), out, ShowPattern());
    return out;
}

std::ostream& operator<<(std::ostream& os, const stream& s) {
    ntvToCompactPml(s.unit(), os, ShowPattern());
    return os;
}

ntv::Unit& operator<<(ntv::Unit& unit, const stream& s) { return unit << s.unit(); }

bool operator>>(const ntv::Unit& unit, stream& s) { return unit >> s.unit(); }

bool Field__<std::map<String, Bit>>::get(const stream& s) const {
    const ntv::Unit* child = s.unit().at(name_);
    if (child == nullptr) return false;
    member_->clear();
    if (const ntv::ListValue* list = child->listValue()) {
        for (const ntv::Unit* entry : *list) {
            Bit on(false);
            if (!(*entry >> on)) on = false;
            (*member_)[entry->name()] = on;
        }
    }
    return true;
}

void Field__<std::map<String, Bit>>::set(stream& s) const {
    ntv::Unit* child = ntv::internal::make<ntv::Unit>(__FILE__, __LINE__, "set", name_, nullptr);
    try {
        if (!type_.empty()) child->type(type_);
        child->initValueAsList();
        for (const auto& kv : *member_) {
            ntv::Unit* entry = ntv::internal::make<ntv::Unit>(__FILE__, __LINE__, "set", istr(kv.first), nullptr);
            *entry << kv.second;
            try {
                child->addChild(entry);
            } catch (...) {
                ntv::internal::release(entry, __FILE__, __LINE__, "set");
                throw;
            }
        }
        if (s.unit().addChild(child)) return;
    } catch (...) {
        ntv::internal::release(child, __FILE__, __LINE__, "set");
        throw;
    }
    ntv::internal::release(child, __FILE__, __LINE__, "set");
}

pmlType::~pmlType() = default;
pmlString::~pmlString() = default;
pmlFile::~pmlFile() = default;

bool pmlString::fromNTV(const ntv::Unit& unit, ShowMode mode, ShowPattern pattern) {
    ntvToPml(unit, data_, mode, pattern);
    return true;
}

bool pmlString::toNTV(ntv::Unit& unit) const { return ntvFromPml(unit, istr(data_)); }

bool pmlFile::fromNTV(const ntv::Unit& unit, ShowMode mode, ShowPattern pattern) {
    return ntvToPml(unit, file_, mode, pattern);
}

bool pmlFile::toNTV(ntv::Unit& unit) const {
    return valueString_ ? ntvFromValueString(unit, file_) : ntvFromPml(unit, file_);
}

}  // namespace pml
}  // namespace brinx

// The two value kinds of a pml unit.
#include <ostream>
#include <string>

#include "brinx/log/log_writer.h"
#include "brinx/pml/ntv_listvalue.h"
#include "brinx/pml/ntv_stringvalue.h"
#include "brinx/pml/ntv_unit.h"
#include "brinx/pml/ntv_valuebase.h"
#include "brinx/pml/pml_util.h"
#include "brinx/util/util_dumper.h"
#include "pml/ntv_internal.h"
#include "log/framework_log.h"

namespace brinx {
namespace pml {
namespace ntv {

ValueBase::~ValueBase() = default;

StringValue::~StringValue() = default;

StringValue* StringValue::create(istr text) {
    return internal::make<StringValue>(__FILE__, __LINE__, "create", text, nullptr);
}

void StringValue::dump(std::ostream& os) const {
    String text(data_);
    escapeString(text);
    os << text;
}

void StringValue::dump(dumper& d) const { d << data_; }

ListValue::ListValue(const std::vector<Unit*>& units, Unit* owner) : ValueBase(owner) {
    try {
        items_.reserve(units.size());
        for (const Unit* u : units) items_.push_back(internal::make<Unit>(__FILE__, __LINE__, "clone", *u));
    } catch (...) {
        clear();
        throw;
    }
}

ListValue::~ListValue() { clear(); }

Unit* ListValue::at(unsigned long i) const {
    if (i < items_.size()) return items_[i];
    const std::string message = "Index too large: " + std::to_string(i);
    writeErrorLog(frameworkLogger(), __FILE__, __LINE__, "at", message.c_str(), "<ERROR>");
    return nullptr;
}

void ListValue::clear() {
    for (Unit*& u : items_) internal::release(u, __FILE__, __LINE__, "clear");
    items_.clear();
}

ValueBase* ListValue::clone() const {
    return internal::make<ListValue>(__FILE__, __LINE__, "clone", items_, nullptr);
}

void ListValue::dump(std::ostream& os) const {
    for (const Unit* u : items_) {
        ntvToFormattedPml(*u, os, ShowPattern());
        os << '\n';
        os.flush();
    }
}

void ListValue::dump(dumper& d) const {
    d.enter("", "@");
    for (const Unit* u : items_) {
        d.indent();
        d << namestring("");
        u->dump(d);
        d.endline();
    }
    d.leave();
}

}  // namespace ntv
}  // namespace pml
}  // namespace brinx

#pragma once
// A text value of a pml unit.
#include "brinx/base/base_type_string.h"
#include "brinx/pml/ntv_valuebase.h"

namespace brinx {
namespace pml {
namespace ntv {

// Holds its own copy of the text.
class BRINX_API StringValue : public ValueBase {
public:
    explicit StringValue(Unit* owner = nullptr) : ValueBase(owner) {}
    StringValue(istr text, Unit* owner) : ValueBase(owner), data_(text) {}
    ~StringValue() override;
    // A new tracked value with that text and no owner.
    static StringValue* create(istr text);

    StringValue& operator=(istr text) { return assign(text); }
    StringValue& assign(istr text) {
        data_ = text;
        return *this;
    }
    const String& data() const { return data_; }

    bool single() const override { return true; }
    ValueBase* clone() const override { return create(data_); }
    // The text escaped for pml (escapeString).
    void dump(std::ostream& os) const override;
    // The text with the dumper's String form.
    void dump(dumper& d) const override;

private:
    String data_;
};

}  // namespace ntv
}  // namespace pml
}  // namespace brinx

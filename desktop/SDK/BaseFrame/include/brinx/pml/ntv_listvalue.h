#pragma once
// A list value of a pml unit: owned child units in document order.
#include <vector>

#include "brinx/pml/ntv_valuebase.h"

namespace brinx {
namespace pml {
namespace ntv {

// Owns the child units it holds and deletes them with itself.
class BRINX_API ListValue : public ValueBase {
public:
    using container = std::vector<Unit*>;
    using const_iterator = container::const_iterator;

    explicit ListValue(Unit* owner = nullptr) : ValueBase(owner) {}
    // Appends a deep copy of every unit of units, in order.
    ListValue(const std::vector<Unit*>& units, Unit* owner);
    ~ListValue() override;

    // Appends the pointer and nothing else: Unit::addChild keeps the tree's invariants.
    void push_back(Unit* const& unit) { items_.push_back(unit); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const container& data() const { return items_; }
    container& data() { return items_; }
    // The child at position i; past the end an "<ERROR>" report goes to the framework logger and the
    // result is none.
    Unit* at(unsigned long i) const;
    // Releases every child.
    void clear();

    bool single() const override { return false; }
    ValueBase* clone() const override;
    // Each child in the FORMATTED layout, each followed by a line break and a flush.
    void dump(std::ostream& os) const override;
    // A nested block tagged "@" with one unnamed entry per child.
    void dump(dumper& d) const override;

private:
    container items_;
};

}  // namespace ntv
}  // namespace pml
}  // namespace brinx

#pragma once
// The value of a pml unit: a text or an ordered list of child units. Values are never copied, only cloned.
#include <iosfwd>

#include "brinx/base/base_export.h"
#include "brinx/util/util_noncopyable.h"

namespace brinx {

class dumper;

namespace pml {
namespace ntv {

class Unit;

// Owned by the unit it is installed in, which deletes it; an uninstalled value belongs to whoever made it.
class BRINX_API ValueBase : noncopyable {
public:
    explicit ValueBase(Unit* owner = nullptr) : owner_(owner) {}
    virtual ~ValueBase();

    // True for a text value, false for a list.
    virtual bool single() const = 0;
    // A deep copy without owner, allocated with the tracked allocation.
    virtual ValueBase* clone() const = 0;
    virtual void dump(std::ostream& os) const = 0;
    virtual void dump(dumper& d) const = 0;

    // The unit that holds the value; none while it is not installed.
    Unit*& owner() { return owner_; }
    Unit* owner() const { return owner_; }

private:
    Unit* owner_;
};

}  // namespace ntv
}  // namespace pml
}  // namespace brinx

#include "brinx/util/util_shared.h"

namespace brinx {

Shared::~Shared() = default;

}  // namespace brinx

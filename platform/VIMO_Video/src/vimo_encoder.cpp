// The encoder family.
#include "vimo_internal.h"

namespace vimo {

void EncoderFeed(VIMO_V_HANDLE encoder, const I420Frame& frame) {
    (void)encoder;
    (void)frame;
}

}  // namespace vimo

// Method tables of the engine classes.
#include "engine_internal.h"

namespace tamsec_engine {

const void* const kSwAesEncTable = nullptr;
const void* const kSwAesDecTable = nullptr;
const void* const kSwDesEncTable = nullptr;
const void* const kSwDesDecTable = nullptr;
const void* const kSwDoubleDesEncTable = nullptr;
const void* const kSwDoubleDesDecTable = nullptr;
const void* const kSwTripleDesEncTable = nullptr;
const void* const kSwTripleDesDecTable = nullptr;
const void* const kSwBfEncTable = nullptr;
const void* const kSwBfDecTable = nullptr;
const void* const kSwRc2EncTable = nullptr;
const void* const kSwRc2DecTable = nullptr;
const void* const kSwKasumiEncTable = nullptr;
const void* const kSwRc4Table = nullptr;

}  // namespace tamsec_engine

#pragma once
// Texts of XML trees and of the parser's input carry session ids and keys, and nothing here knows which texts
// they are: every buffer that held one is overwritten, over its whole capacity, before it is freed or reused.
#include <string>

#include "qorsecure/qorsecure.h"

namespace brinx {
namespace xml {
namespace detail {

inline void wipe(std::string& text) {
    text.resize(text.capacity());
    if (!text.empty()) qor::memset_s(text.data(), text.size(), 0, text.size());
    text.clear();
}

}  // namespace detail
}  // namespace xml
}  // namespace brinx

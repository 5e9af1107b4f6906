#ifndef VELKARO_MD5BLOCK_MD5_BLOCK_H
#define VELKARO_MD5BLOCK_MD5_BLOCK_H
// The MD5 compression function (RFC 1321, section 3.4), the one copy behind both MD5s of the tree: the public
// library's ZORP_MD5_* and the crypto library's hash object. Each keeps its own context layout and padding.
#include <cstddef>
#include <cstdint>

namespace md5block {

// Runs blocks 64-byte blocks at data through the chaining state (A, B, C, D). The message words it reads are wiped
// before it returns.
void Compress(uint32_t state[4], const uint8_t* data, size_t blocks);

} // namespace md5block

#endif

// Shared by the cipher, digest, key and random facilities of the common library.
#pragma once

#include <cstdint>

namespace commonlib {

// The security family's id of a cipher-table entry with PKCS #7 padding (mode 1 in the upper 16 bits); false for an
// index outside the table.
bool cipherAlgorithm(uint32_t index, uint32_t* algorithm);
// The plain security-family id of a cipher-table entry (no padding bits); 0 for an index outside the table.
uint32_t cipherId(uint32_t index);
// The security family's id of a digest-table entry; 0 for an index outside the table.
uint32_t digestId(uint32_t index);

}  // namespace commonlib

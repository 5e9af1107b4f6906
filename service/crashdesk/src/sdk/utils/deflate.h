#pragma once
// The report archives' deflate compressor: raw deflate data (RFC 1951) from a byte stream pulled through a read
// callback and pushed through a flush callback, with hash chains over a sliding 32 KiB window, lazy (levels 4 to 8)
// or greedy (1 to 3) matching, and each block stored, fixed-coded or dynamic-coded, whichever is shortest (fixed on
// a tie). One state serves one thread, reused entry after entry.
#include <cstddef>
#include <cstdint>

// Reads up to size bytes into buffer; 0 or -1 ends the input.
using DeflateReadFn = int (*)(void* context, unsigned char* buffer, unsigned size);
// Writes *count bytes of buffer; returns the number written (fewer fails the entry).
using DeflateFlushFn = unsigned (*)(void* context, const unsigned char* buffer, unsigned* count);

struct DeflateState;

// A state with its fixed memory (window, hash, block buffers, trees); null when memory runs out.
DeflateState* DeflateCreate();
void DeflateDestroy(DeflateState* state);
// Binds the callbacks, their context and the output buffer for the next entry, and clears the error.
void DeflateBind(DeflateState* state, DeflateReadFn read, DeflateFlushFn flush, void* context, unsigned char* out,
                 unsigned outSize);
// Resets the block accounting, builds the code tables and the fixed trees, and resets the dynamic trees.
void kelto_ct_init(DeflateState* state);
// Starts the matcher at level 1..8 (reads the first window); sets the level's bit in *flags (0x0002 for level 8,
// 0x0004 for levels 1 and 2). Another level records "bad pack level".
void kelto_lm_init(DeflateState* state, int level, uint16_t* flags);
// Compresses the whole input; returns the compressed size in bytes.
uint32_t deflate_lazy(DeflateState* state);
// The failure text of the latest failed check, or null when the entry compressed soundly.
const char* DeflateError(const DeflateState* state);

// The buffering filters: they take data of any length in chunks, hold partial units, pad or strip the padding at
// the end of input, and drive the mode over long runs of units.
#include <cstring>

#include "sec_sys.h"
#include "sym_internal.h"
#include "tamsec_osal.h"

using namespace tamsec_sym;

namespace {

using BlkFilter = tamsecBlkCiphEs;  // both directions share the record

tamsecByteBuf* intIn(BlkFilter* f) {
    return &f->stIntIn;
}
tamsecByteBuf* intOut(BlkFilter* f) {
    return &f->stIntOut;
}

void abstractXtor(tamsecFilter*) {
    abstractSlot();
}
void abstractSetBuf(tamsecFilter*, tamsecByteBuf*, tamsecByteBuf*) {
    abstractSlot();
}
int32_t abstractProcess(tamsecFilter*) {
    abstractSlot();
}
int abstractIfin(tamsecFilter*) {
    abstractSlot();
}

// The mode's block size in bytes; the filters process, pad and hold back data in this unit.
uint32_t unitOf(BlkFilter* f) {
    return f->pMode->vtbl->blkSize(f->pMode);
}

// Moves one contiguous span as far as both sides allow.
void moveSpan(tamsecByteBuf* from, tamsecByteBuf* to) {
    // A ring whose data or room wraps offers one contiguous piece at a time, so a single call can
    // move less than would fit. The process functions call copy repeatedly for that reason.
    if (ringEmpty(from) || ringFull(to)) {
        return;
    }
    const Span data = ringData(from);
    const Span room = ringRoom(to);
    const uint32_t n = data.size < room.size ? data.size : room.size;
    if (n == 0) {
        return;
    }
    std::memmove(room.addr, data.addr, n);
    ringTake(from, n);
    ringGive(to, n);
}

// The caller's input into the internal input, then (unless the caller's output is full) internal output out.
void copy(BlkFilter* f) {
    moveSpan(f->pIn, intIn(f));
    if (!ringFull(f->pOut)) {
        moveSpan(intOut(f), f->pOut);
    }
}

// Keeps the last rest bytes of n held ones, at the start of the internal input.
void keepTail(BlkFilter* f, uint32_t n, uint32_t rest) {
    // With n = 20 and rest = 4, bytes 16 to 19 move to the front. The tail may overlap its new
    // place, hence memmove.
    if (rest != 0) {
        std::memmove(f->pucIntIn, f->pucIntIn + (n - rest), rest);
    }
    // Held input thus starts at offset 0 and is only appended to, which runMode and wipeFreeRoom
    // depend on: they address pucIntIn directly instead of asking the ring for its spans.
    ringSet(intIn(f), f->pucIntIn, f->uiIntInSize, 0, rest);
}

// Runs the mode over the first bytes of the internal input and overwrites the internal output. The
// caller makes sure that the output is empty and that bytes is a multiple of the unit and no
// larger than uiIntOutSize. The input is not consumed here; keepTail does that afterwards.
void runMode(BlkFilter* f, uint32_t bytes) {
    const uint32_t u = unitOf(f);
    f->pMode->vtbl->process(f->pMode, f->pucIntOut, f->pucIntIn, bytes / u);
    ringSet(intOut(f), f->pucIntOut, f->uiIntOutSize, 0, bytes);
}

// Input that has been processed still lies behind the held bytes, so it is wiped before control
// goes back to the caller.
void wipeFreeRoom(BlkFilter* f) {
    const uint32_t held = ringDlen(intIn(f));
    tamsec_cleanseData(f->pucIntIn + held, f->uiIntInSize - held);
}

int32_t status(BlkFilter* f) {
    // The end mark alone is not enough: the caller's input and both internal storages must be
    // drained too. The caller's output does not count, so it may still hold the last bytes.
    if (f->uiEnd != 0 && ringEmpty(f->pIn) && ringEmpty(intIn(f)) && ringEmpty(intOut(f))) {
        return TAMSEC_FILTER_FINISHED;
    }
    // A full output is reported only while the caller's input still has data; otherwise the answer
    // is NEED_INPUT.
    if (ringFull(f->pOut) && !ringEmpty(f->pIn)) {
        return TAMSEC_FILTER_OUTPUT_FULL;
    }
    return TAMSEC_FILTER_NEED_INPUT;
}

// With nothing held, the whole units that the caller's contiguous input and output spans allow go through the mode
// straight from one to the other: the same bytes as through the internal storages, without the two copies. The
// spans must be the same bytes (in place; the encryption modes read each unit before writing it) or apart.
void runDirect(BlkFilter* f, uint32_t u) {
    // Held bytes come before the new input in the stream, so going past them would break the
    // order.
    if (!ringEmpty(intIn(f)) || !ringEmpty(intOut(f)) || ringEmpty(f->pIn) || ringFull(f->pOut)) {
        return;
    }
    const Span data = ringData(f->pIn);
    const Span room = ringRoom(f->pOut);
    // For 100 bytes of input, room for 64 and a unit of 16 this gives 4 units; the other 36 bytes
    // stay in the caller's input.
    const uint32_t units = (data.size < room.size ? data.size : room.size) / u;
    if (units == 0) {
        return;
    }
    const uint32_t n = units * u;
    const bool apart = data.addr + n <= room.addr || room.addr + n <= data.addr;
    // Partly overlapping spans are left to the internal storages, where output cannot overwrite
    // input that is still unread.
    if (!apart && data.addr != room.addr) {
        return;
    }
    f->pMode->vtbl->process(f->pMode, room.addr, data.addr, units);
    ringTake(f->pIn, n);
    ringGive(f->pOut, n);
}

// Encrypts in three steps: straight from caller to caller where possible, then full internal runs,
// then whatever is left. The remainder is cut to whole units while more input may come, and padded
// or checked for length once the end is marked. Buffers must have been set before, because pIn and
// pOut are used at once.
int32_t esProcess(tamsecFilter* self) {
    auto* f = reinterpret_cast<BlkFilter*>(self);
    const uint32_t u = unitOf(f);
    const uint32_t t = u * f->uiUnits;
    runDirect(f, u);
    while (!ringEmpty(f->pIn) && !ringFull(f->pOut)) {
        copy(f);
        // Leaves when there is no full run to process, or when earlier output has not been
        // delivered and runMode would overwrite it.
        if (!ringFull(intIn(f)) || !ringEmpty(intOut(f))) {
            break;
        }
        runMode(f, t);
        keepTail(f, t, 0);
    }
    copy(f);
    if (!ringFull(intIn(f)) && ringEmpty(intOut(f))) {
        uint32_t n = ringDlen(intIn(f));
        if (f->uiEnd == 0) {
            // Of 37 held bytes with a unit of 16, 32 are encrypted now and 5 wait for more input.
            const uint32_t whole = n - n % u;
            if (whole > 0) {
                runMode(f, whole);
                keepTail(f, n, n - whole);
            }
        } else {
            if (f->pPad != nullptr) {
                auto* pad = reinterpret_cast<const tamsecSymPadVTable*>(f->pPad->vtbl);
                // With 37 bytes held, the unit at offset 32 has 5 data bytes and is filled up,
                // giving n = 48. With 32 held, a whole unit of padding is added, also giving 48.
                // The extra unit fits because the internal input is not full here and its size is
                // a multiple of u.
                const uint32_t index = n / u;
                pad->PadEncFunc(f->pPad, f->pucIntIn + static_cast<size_t>(index) * u, u, n % u);
                n = (index + 1) * u;
            }
            if (n != 0) {
                // Can be true only without padding, when the whole input was not a multiple of the
                // unit.
                if (n % u != 0) {
                    TAMSEC_SYM_LOG(SEC_LOG_ERROR, "BlkCiphEs::process: Invalid data length");
                    return TAMSEC_FILTER_BAD_LENGTH;
                }
                runMode(f, n);
                keepTail(f, n, 0);
            }
        }
        copy(f);
    }
    wipeFreeRoom(f);
    return status(f);
}

// Decrypts like esProcess but has no direct path, and with padding it keeps back the last complete
// unit until more input or the end mark shows whether it carries the padding.
int32_t dsProcess(tamsecFilter* self) {
    auto* f = reinterpret_cast<BlkFilter*>(self);
    const uint32_t u = unitOf(f);
    const uint32_t t = u * f->uiUnits;
    while (!ringEmpty(f->pIn) && !ringFull(f->pOut)) {
        copy(f);
        if (!ringFull(intIn(f)) || !ringEmpty(intOut(f))) {
            break;
        }
        // With padding the internal input holds t + u bytes when full, so this run leaves exactly
        // one unit undecrypted for keepTail. At 128 units of 16 bytes, 2064 are held, 2048
        // decrypted and 16 kept.
        runMode(f, t);
        // With padding the last unit stays: it may be the padded one.
        keepTail(f, ringDlen(intIn(f)), f->pPad != nullptr ? u : 0);
    }
    copy(f);
    if (!ringFull(intIn(f)) && ringEmpty(intOut(f)) && !ringEmpty(intIn(f))) {
        const uint32_t n = ringDlen(intIn(f));
        if (f->uiEnd == 0) {
            uint32_t whole = n - n % u;
            // Of 32 held bytes only 16 are decrypted, as the second unit may be the last. Of 37,
            // 32 are: the 5 bytes behind them show that more follows. The subtraction cannot go
            // below zero, because n is not 0 here.
            if (f->pPad != nullptr && whole == n) {
                whole -= u;  // hold back the last complete unit
            }
            if (whole > 0) {
                runMode(f, whole);
                keepTail(f, n, n - whole);
            }
        } else {
            if (n % u != 0) {
                TAMSEC_SYM_LOG(SEC_LOG_ERROR, "BlkCiphDs::process: Invalid data length");
                return TAMSEC_FILTER_BAD_LENGTH;
            }
            // Fits the internal output even with the extra input unit: n is a multiple of u and
            // below t + u, so it is at most t.
            runMode(f, n);
            if (f->pPad != nullptr) {
                auto* pad = reinterpret_cast<const tamsecSymPadVTable*>(f->pPad->vtbl);
                uint32_t last = u;
                // Sets last to the number of data bytes in the final unit. For n = 32 and last =
                // 11, the 5 padding bytes are wiped and 16 + 11 = 27 bytes go on.
                if (pad->PadDecFunc(f->pPad, &last, f->pucIntOut + (n - u), u) != 1) {
                    TAMSEC_SYM_LOG(SEC_LOG_ERROR, "BlkCiphDs::process: Invalid padding in data");
                    return TAMSEC_FILTER_BAD_PADDING;
                }
                tamsec_cleanseData(f->pucIntOut + (n - u + last), u - last);
                ringSet(intOut(f), f->pucIntOut, f->uiIntOutSize, 0, n - u + last);
            }
            keepTail(f, n, 0);
        }
        copy(f);
    }
    wipeFreeRoom(f);
    return status(f);
}

// Stores the two pointers without taking ownership. It must follow setUp, which clears them, and
// come before process.
void blkSetBuf(tamsecFilter* self, tamsecByteBuf* out, tamsecByteBuf* in) {
    auto* f = reinterpret_cast<BlkFilter*>(self);
    f->pOut = out;
    f->pIn = in;
}

int blkIfin(tamsecFilter* self) {
    // Just a mark; the remaining data is processed by the next call of process.
    reinterpret_cast<BlkFilter*>(self)->uiEnd = 1;
    return 1;
}

// Releases the two storages and nothing else: mode and padding belong to the context. The sizes
// are needed for wiping, so they are cleared last.
void blkXtor(tamsecFilter* self) {
    auto* f = reinterpret_cast<BlkFilter*>(self);
    if (f->pucIntIn != nullptr) {
        tamsec_cleanseData(f->pucIntIn, f->uiIntInSize);
        tamsec_free(f->pucIntIn);
    }
    if (f->pucIntOut != nullptr) {
        tamsec_cleanseData(f->pucIntOut, f->uiIntOutSize);
        tamsec_free(f->pucIntOut);
    }
    f->pucIntIn = nullptr;
    f->pucIntOut = nullptr;
    f->uiIntInSize = 0;
    f->uiIntOutSize = 0;
}

void blkCtor1(BlkFilter* f, const tamsecFilterVTable* table) {
    // Overwrites pointers without freeing them, so a record that holds storages has to go through
    // blkXtor first, as blkSetUp does.
    std::memset(f, 0, sizeof(*f));
    f->vtbl = table;
    f->uiUnits = 1;
}

int blkSetUp(BlkFilter* f, const tamsecFilterVTable* table, tamsecOpMode* mode, tamsecPad* pad, uint32_t units,
             bool holdBack, const char* who) {
    blkXtor(reinterpret_cast<tamsecFilter*>(f));
    blkCtor1(f, table);
    f->pMode = mode;
    f->pPad = pad;
    f->uiUnits = units == 0 ? 1 : units;
    const uint32_t u = mode->vtbl->blkSize(mode);
    const uint32_t t = u * f->uiUnits;
    // The extra unit lets a padded decryption process a full run of t bytes and still hold one
    // unit back.
    f->uiIntInSize = holdBack && pad != nullptr ? t + u : t;
    f->uiIntOutSize = t;
    f->pucIntIn = static_cast<uint8_t*>(allocRecord(f->uiIntInSize, who));
    f->pucIntOut = static_cast<uint8_t*>(allocRecord(f->uiIntOutSize, who));
    // One of the two allocations may have succeeded; blkXtor frees whichever did.
    if (f->pucIntIn == nullptr || f->pucIntOut == nullptr) {
        blkXtor(reinterpret_cast<tamsecFilter*>(f));
        return -1;
    }
    ringSet(intIn(f), f->pucIntIn, f->uiIntInSize, 0, 0);
    ringSet(intOut(f), f->pucIntOut, f->uiIntOutSize, 0, 0);
    return 1;
}

// ---- Stream filter ----

int32_t csProcess(tamsecFilter* self) {
    auto* f = reinterpret_cast<tamsecStreamCiphCs*>(self);
    while (!ringEmpty(f->pIn) && !ringFull(f->pOut)) {
        const Span data = ringData(f->pIn);
        const Span room = ringRoom(f->pOut);
        const uint32_t n = data.size < room.size ? data.size : room.size;
        streamEngineCrypt(f->pEngine, room.addr, data.addr, n);
        ringTake(f->pIn, n);
        ringGive(f->pOut, n);
    }
    // Unlike the block filters, this one also waits for the caller's output to be emptied, so
    // process must be called again after the last bytes are collected.
    if (f->uiEnd != 0 && ringEmpty(f->pIn) && ringEmpty(f->pOut)) {
        return TAMSEC_FILTER_FINISHED;
    }
    if (ringFull(f->pOut) && !ringEmpty(f->pIn)) {
        return TAMSEC_FILTER_OUTPUT_FULL;
    }
    return TAMSEC_FILTER_NEED_INPUT;
}

void csSetBuf(tamsecFilter* self, tamsecByteBuf* out, tamsecByteBuf* in) {
    auto* f = reinterpret_cast<tamsecStreamCiphCs*>(self);
    f->pOut = out;
    f->pIn = in;
}

int csIfin(tamsecFilter* self) {
    reinterpret_cast<tamsecStreamCiphCs*>(self)->uiEnd = 1;
    return 1;
}

// The filter owns nothing; its engine is destroyed by streamCtxXtor.
void csXtor(tamsecFilter*) {}

// ---- Contexts ----

// A context passes the filter calls on to the filter it holds.
template <class Ctx>
void ctxSetBuf(tamsecFilter* self, tamsecByteBuf* out, tamsecByteBuf* in) {
    tamsecFilter* filter = reinterpret_cast<Ctx*>(self)->pFilter;
    filter->vtbl->setBuf(filter, out, in);
}
template <class Ctx>
int32_t ctxProcess(tamsecFilter* self) {
    tamsecFilter* filter = reinterpret_cast<Ctx*>(self)->pFilter;
    return filter->vtbl->process(filter);
}
template <class Ctx>
int ctxIfin(tamsecFilter* self) {
    tamsecFilter* filter = reinterpret_cast<Ctx*>(self)->pFilter;
    return filter->vtbl->ifin(filter);
}

// The engine goes last, since a mode's destructor may still use it, as ctrXtor does for the block
// size. The pad is null when the context was made without padding.
void blkCtxXtor(tamsecFilter* self) {
    auto* ctx = reinterpret_cast<tamsecBlkCiphCtx*>(self);
    destroyFilter(ctx->pFilter);
    destroyPad(ctx->pPad);
    destroyOpMode(ctx->pMode);
    engineDestroy(ctx->pEngine);
    ctx->pFilter = nullptr;
    ctx->pPad = nullptr;
    ctx->pMode = nullptr;
    ctx->pEngine = nullptr;
}

void streamCtxXtor(tamsecFilter* self) {
    auto* ctx = reinterpret_cast<tamsecStreamCiphCtx*>(self);
    destroyFilter(ctx->pFilter);
    streamEngineDestroy(ctx->pEngine);
    ctx->pFilter = nullptr;
    ctx->pEngine = nullptr;
}

}  // namespace

extern "C" {

const tamsecFilterVTable CP_tamsecFilterVTABLE = {CP_ObjectVTABLE, abstractXtor, abstractSetBuf, abstractProcess,
                                                  abstractIfin};
const tamsecFilterVTable CP_tamsecBlkCiphEsVTABLE = {&CP_tamsecFilterVTABLE, blkXtor, blkSetBuf, esProcess, blkIfin};
// Differs from the encrypting table in the process entry alone.
const tamsecFilterVTable CP_tamsecBlkCiphDsVTABLE = {&CP_tamsecFilterVTABLE, blkXtor, blkSetBuf, dsProcess, blkIfin};
const tamsecFilterVTable CP_tamsecStreamCiphCsVTABLE = {&CP_tamsecFilterVTABLE, csXtor, csSetBuf, csProcess, csIfin};
// A context has the same table type as a filter, so callers can drive either through the same
// calls.
const tamsecFilterVTable CP_tamsecBlkCiphCtxVTABLE = {&CP_tamsecFilterVTABLE, blkCtxXtor, ctxSetBuf<tamsecBlkCiphCtx>,
                                                      ctxProcess<tamsecBlkCiphCtx>, ctxIfin<tamsecBlkCiphCtx>};
const tamsecFilterVTable CP_tamsecStreamCiphCtxVTABLE = {&CP_tamsecFilterVTABLE, streamCtxXtor,
                                                         ctxSetBuf<tamsecStreamCiphCtx>,
                                                         ctxProcess<tamsecStreamCiphCtx>, ctxIfin<tamsecStreamCiphCtx>};

void tamsecBlkCiphEs_ctor1(tamsecBlkCiphEs* self) {
    blkCtor1(self, &CP_tamsecBlkCiphEsVTABLE);
}
void tamsecBlkCiphDs_ctor1(tamsecBlkCiphDs* self) {
    blkCtor1(self, &CP_tamsecBlkCiphDsVTABLE);
}
int tamsecBlkCiphEs_setUp(tamsecBlkCiphEs* self, tamsecOpMode* mode, tamsecPad* pad, uint32_t units) {
    return blkSetUp(self, &CP_tamsecBlkCiphEsVTABLE, mode, pad, units, false, "tamsecBlkCiphEs_creatIntBuf");
}
int tamsecBlkCiphDs_setUp(tamsecBlkCiphDs* self, tamsecOpMode* mode, tamsecPad* pad, uint32_t units) {
    // The true asks for the extra input unit, which blkSetUp adds only if there is a pad.
    return blkSetUp(self, &CP_tamsecBlkCiphDsVTABLE, mode, pad, units, true, "tamsecBlkCiphDs_creatIntBuf");
}

void tamsecStreamCiphCs_ctor1(tamsecStreamCiphCs* self) {
    self->vtbl = &CP_tamsecStreamCiphCsVTABLE;
    self->pEngine = nullptr;
    self->pIn = nullptr;
    self->pOut = nullptr;
    self->uiEnd = 0;
}
// Clears the buffers and the end mark, so setBuf has to be called after it.
int tamsecStreamCiphCs_setUp(tamsecStreamCiphCs* self, tamsecStreamCiph* engine) {
    tamsecStreamCiphCs_ctor1(self);
    self->pEngine = engine;
    return 1;
}

void tamsecBlkCiphCtx_ctor(tamsecBlkCiphCtx* self) {
    self->vtbl = &CP_tamsecBlkCiphCtxVTABLE;
    self->pEngine = nullptr;
    self->pMode = nullptr;
    self->pPad = nullptr;
    self->pFilter = nullptr;
    self->uiUnits = 0;
}
// Takes over the four objects; blkCtxXtor destroys them later. Earlier pointers are overwritten
// without being destroyed.
int tamsecBlkCiphCtx_setUp(tamsecBlkCiphCtx* self, tamsecBlkCiph* engine, tamsecOpMode* mode, tamsecPad* pad,
                           tamsecFilter* filter, uint32_t units) {
    self->vtbl = &CP_tamsecBlkCiphCtxVTABLE;
    self->pEngine = engine;
    self->pMode = mode;
    self->pPad = pad;
    self->pFilter = filter;
    self->uiUnits = units;
    return 1;
}
// This and the next three return pointers the context still owns, so the caller must not destroy
// them.
tamsecBlkCiph* tamsecBlkCiphCtx_blkCiph(const tamsecBlkCiphCtx* self) {
    return self->pEngine;
}
tamsecOpMode* tamsecBlkCiphCtx_opMode(const tamsecBlkCiphCtx* self) {
    return self->pMode;
}
tamsecPad* tamsecBlkCiphCtx_pad(const tamsecBlkCiphCtx* self) {
    return self->pPad;
}
tamsecFilter* tamsecBlkCiphCtx_pFilter(const tamsecBlkCiphCtx* self) {
    return self->pFilter;
}
uint32_t tamsecBlkCiphCtx_intBufNumBlk(const tamsecBlkCiphCtx* self) {
    return self->uiUnits;
}

void tamsecStreamCiphCtx_ctor(tamsecStreamCiphCtx* self) {
    self->vtbl = &CP_tamsecStreamCiphCtxVTABLE;
    self->pEngine = nullptr;
    self->pFilter = nullptr;
}
// Engine and filter pass to the context here, and streamCtxXtor destroys both.
int tamsecStreamCiphCtx_setUp(tamsecStreamCiphCtx* self, tamsecStreamCiph* engine, tamsecFilter* filter) {
    self->vtbl = &CP_tamsecStreamCiphCtxVTABLE;
    self->pEngine = engine;
    self->pFilter = filter;
    return 1;
}

}  // extern "C"

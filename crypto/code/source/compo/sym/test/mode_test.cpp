// Mode objects, paddings and filters below the cipher interface: padding edge cases, the counter increment, the
// filter statuses and the class tree.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sec_cipher.h"
#include "sec_engine.h"
#include "sec_symmode.h"
#include "tamsec_osal.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Paddings, SchemesAndTheirChecks) {
    tamsecPad* iso = GetPad(0);
    tamsecPad* pkcs = GetPad(1);
    ASSERT_NE(iso, nullptr);
    ASSERT_NE(pkcs, nullptr);
    EXPECT_EQ(GetPad(2), nullptr);
    EXPECT_EQ(GetPad(3), nullptr);
    EXPECT_EQ(Object_isKindOf__(iso, CP_tamsecPadVTABLE), 1);

    struct Case {
        int pad;
        Bytes unit;
        int valid;
        uint32_t length;
    };
    Bytes isoOk(16, 0);
    isoOk[13] = 0x80;
    Bytes isoFirst(16, 0);
    isoFirst[0] = 0x80;
    Bytes isoFull(16, 0x41);
    isoFull[15] = 0x80;
    Bytes pkcsOne(16, 0x41);
    pkcsOne[15] = 1;
    const Case cases[] = {
        {0, isoOk, 1, 13},          {0, isoFirst, 1, 0},         {0, isoFull, 1, 15},
        {0, Bytes(16, 0), 0, 16},   {0, Bytes(16, 0x41), 0, 16}, {1, Bytes(16, 16), 1, 0},
        {1, pkcsOne, 1, 15},        {1, Bytes(16, 0), 0, 16},    {1, Bytes(16, 17), 0, 16},
        {1, Bytes(8, 8), 1, 0},
    };
    for (const Case& c : cases) {
        tamsecPad* pad = c.pad == 0 ? iso : pkcs;
        auto* table = reinterpret_cast<const tamsecSymPadVTable*>(pad->vtbl);
        uint32_t length = 99;
        EXPECT_EQ(table->PadDecFunc(pad, &length, c.unit.data(), static_cast<uint32_t>(c.unit.size())), c.valid);
        EXPECT_EQ(length, c.length);
    }
    uint8_t unit[8];
    std::memset(unit, 0x41, sizeof(unit));
    tamsecPadNNNEncFunc(pkcs, unit, 8, 5);
    EXPECT_EQ(Bytes(unit + 5, unit + 8), Bytes(3, 3));
    tamsecPad100EncFunc(iso, unit, 8, 5);
    EXPECT_EQ(Bytes(unit + 5, unit + 8), (Bytes{0x80, 0, 0}));
    for (tamsecPad* p : {iso, pkcs}) {
        reinterpret_cast<const tamsecSymPadVTable*>(p->vtbl)->xtor(p);
        tamsec_free(p);
    }
}

TEST(Counter, IncrementWrapsAndKeepsTheTopBits) {
    uint8_t ones[16];
    std::memset(ones, 0xFF, sizeof(ones));
    ctr_inc(ones, 128);
    EXPECT_EQ(Bytes(ones, ones + 16), Bytes(16, 0));
    uint8_t carry[4] = {0x00, 0x00, 0xFF, 0xFF};
    ctr_inc(carry, 32);
    EXPECT_EQ(Bytes(carry, carry + 4), (Bytes{0x00, 0x01, 0x00, 0x00}));
    // A 12-bit counter over two bytes: only the low nibble of the top byte moves, and it wraps within them.
    uint8_t odd[2] = {0xAF, 0xFF};
    ctr_inc(odd, 12);
    EXPECT_EQ(Bytes(odd, odd + 2), (Bytes{0xA0, 0x00}));
    uint8_t odd2[2] = {0xA3, 0xFF};
    ctr_inc(odd2, 12);
    EXPECT_EQ(Bytes(odd2, odd2 + 2), (Bytes{0xA4, 0x00}));
}

// A block context built by hand on an AES engine, driven through the filter slots.
struct Context {
    void* ctx = nullptr;
    Context(bool encrypt, uint32_t padding) {
        static const uint8_t key[16] = {1, 2, 3};
        EXPECT_EQ(encrypt ? AES_ECB_enc_creat(&ctx, padding, key, 16, nullptr, 0)
                          : AES_ECB_dec_creat(&ctx, padding, key, 16, nullptr, 0),
                  0u);
    }
    ~Context() { crypt_freeCtx(&ctx); }
    tamsecFilter* filter() const { return static_cast<tamsecFilter*>(ctx); }
    // Feeds in, marks the end when asked, and returns the status; out receives what was written.
    int32_t feed(const Bytes& in, bool end, Bytes* out) const {
        Bytes input = in;
        uint8_t none = 0;
        tamsecByteBuf inRing;
        tamsecByteBuf outRing;
        out->assign(4096, 0);
        tamsecByteBuf_set(&inRing, input.empty() ? &none : input.data(), input.empty() ? 1 : input.size(), 0,
                          input.size());
        tamsecByteBuf_set(&outRing, out->data(), out->size(), 0, 0);
        filter()->vtbl->setBuf(filter(), &outRing, &inRing);
        if (end) {
            filter()->vtbl->ifin(filter());
        }
        const int32_t status = filter()->vtbl->process(filter());
        out->resize(tamsecByteBuf_dlen(&outRing));
        return status;
    }
};

TEST(Filters, StatusesAtTheEndOfInput) {
    Bytes out;
    {
        Context c(true, 1);
        EXPECT_EQ(c.feed({}, true, &out), TAMSEC_FILTER_FINISHED);
        EXPECT_EQ(out.size(), 16u) << "a whole padding unit";
    }
    {
        Context c(true, 2);
        EXPECT_EQ(c.feed({}, true, &out), TAMSEC_FILTER_FINISHED);
        EXPECT_TRUE(out.empty());
    }
    {
        Context c(true, 2);
        EXPECT_EQ(c.feed(Bytes(20, 1), false, &out), TAMSEC_FILTER_NEED_INPUT);
        EXPECT_EQ(out.size(), 16u);
        EXPECT_EQ(c.feed({}, true, &out), TAMSEC_FILTER_BAD_LENGTH);
    }
    {
        Context c(false, 1);
        EXPECT_EQ(c.feed({}, true, &out), TAMSEC_FILTER_FINISHED);
        EXPECT_TRUE(out.empty()) << "no data at all";
    }
    Bytes paddingOnly;
    Bytes zeros;
    {
        Context e1(true, 1);
        e1.feed({}, true, &paddingOnly);
        Context e2(true, 2);
        e2.feed(Bytes(16, 0), true, &zeros);
    }
    {
        Context c(false, 1);
        EXPECT_EQ(c.feed(paddingOnly, false, &out), TAMSEC_FILTER_NEED_INPUT);
        EXPECT_TRUE(out.empty()) << "one unit is held back";
        EXPECT_EQ(c.feed({}, true, &out), TAMSEC_FILTER_FINISHED);
        EXPECT_TRUE(out.empty()) << "the unit was all padding";
    }
    {
        Context c(false, 1);
        EXPECT_EQ(c.feed(zeros, true, &out), TAMSEC_FILTER_BAD_PADDING) << "a last byte of 0";
    }
}

TEST(ClassTree, TablesDeriveAsDeclared) {
    tamsecCbcEnc cbc;
    tamsecCbcEnc_ctor(&cbc);
    EXPECT_EQ(Object_isKindOf__(&cbc, &CP_tamsecOpModeVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(&cbc, CP_ObjectVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(&cbc, &CP_tamsecCbcDecVTABLE), 0);
    tamsecCtr ctr;
    tamsecCtr_ctor(&ctr);
    EXPECT_EQ(Object_isKindOf__(&ctr, &CP_tamsecSymOpModeVTABLE), 1);
    tamsecGcmDec gcm;
    tamsecGcmDec_ctor(&gcm);
    EXPECT_EQ(Object_isKindOf__(&gcm, &CP_tamsecAeadDecVTABLE), 1);
    EXPECT_EQ(Object_isKindOf__(&gcm, &CP_tamsecAeadEncVTABLE), 0);
    EXPECT_EQ(Object_isKindOf__(&gcm, &CP_tamsecAeadVTABLE), 1);
    tamsecBlkCiphEs es;
    tamsecBlkCiphEs_ctor1(&es);
    EXPECT_EQ(Object_isKindOf__(&es, &CP_tamsecFilterVTABLE), 1);
    EXPECT_EQ(es.uiUnits, 1u);
    Context c(true, 1);
    EXPECT_EQ(Object_isKindOf__(c.ctx, &CP_tamsecBlkCiphCtxVTABLE), 1);
    EXPECT_EQ(tamsecBlkCiphCtx_intBufNumBlk(static_cast<tamsecBlkCiphCtx*>(c.ctx)), 128u);
    EXPECT_EQ(Object_isKindOf__(tamsecBlkCiphCtx_blkCiph(static_cast<tamsecBlkCiphCtx*>(c.ctx)),
                                &CP_tamsecSwAesEncVTABLE),
              1);
    // CFB and OFB decryption run the forward cipher.
    void* ofb = nullptr;
    const uint8_t key[8] = {1};
    const uint8_t iv[8] = {2};
    ASSERT_EQ(BF_OFB_dec_creat(&ofb, 2, key, 8, iv, 8), 0u);
    EXPECT_EQ(Object_isKindOf__(tamsecBlkCiphCtx_blkCiph(static_cast<tamsecBlkCiphCtx*>(ofb)),
                                &CP_tamsecSwBfEncVTABLE),
              1);
    crypt_freeCtx(&ofb);
}

}  // namespace

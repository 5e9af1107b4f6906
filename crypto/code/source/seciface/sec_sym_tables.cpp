// The creator tables of the symmetric side and their lookup.
#include "compo/sym/sym_deps.h"

namespace {

// Entry 0 is the software table; entry 1 is the place of a hardware provider this system does not have.
const uint32_t g_crypto_type = 0;

// The scan has no length to go by: it ends at the first row whose uiCid is 0, so each table passed
// in must close with such a row or the loop runs past the array. That test comes before the
// comparison, so asking for cid 0 gives nullptr. If an identifier stood in two rows, the earlier
// one would win.
template <class Row>
const Row* findRow(const Row* table, uint32_t cid) {
    for (const Row* row = table; row->uiCid != 0; ++row) {
        if (row->uiCid == cid) {
            return row;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

// 37 ciphers and the closing row make 38. The size is written out, so a new row needs the number
// raised as well, and it must stand before the closing row, because findRow sees nothing behind
// that. The three AES key lengths share one creator per mode, so the pointer found does not tell
// which key length was asked for.
const TAMSEC_SYM_ROW_S g_sym_enc_table[38] = {
    {CID_DES_ECB, DES_ECB_enc_creat},           {CID_DES_CBC, DES_CBC_enc_creat},
    {CID_DES_EDE_ECB, DES2_ECB_enc_creat},      {CID_DES_EDE_CBC, DES2_CBC_enc_creat},
    {CID_DES_EDE3_ECB, DES3_ECB_enc_creat},     {CID_DES_EDE3_CBC, DES3_CBC_enc_creat},
    {CID_AES128_ECB, AES_ECB_enc_creat},        {CID_AES192_ECB, AES_ECB_enc_creat},
    {CID_AES256_ECB, AES_ECB_enc_creat},        {CID_AES128_CBC, AES_CBC_enc_creat},
    {CID_AES192_CBC, AES_CBC_enc_creat},        {CID_AES256_CBC, AES_CBC_enc_creat},
    {CID_DES_CFB, DES_CFB_enc_creat},           {CID_DES_OFB, DES_OFB_enc_creat},
    {CID_DES_EDE_CFB, DES2_CFB_enc_creat},      {CID_DES_EDE_OFB, DES2_OFB_enc_creat},
    {CID_DES_EDE3_CFB, DES3_CFB_enc_creat},     {CID_DES_EDE3_OFB, DES3_OFB_enc_creat},
    {CID_AES128_CFB, AES_CFB_enc_creat},        {CID_AES192_CFB, AES_CFB_enc_creat},
    {CID_AES256_CFB, AES_CFB_enc_creat},        {CID_AES128_OFB, AES_OFB_enc_creat},
    {CID_AES192_OFB, AES_OFB_enc_creat},        {CID_AES256_OFB, AES_OFB_enc_creat},
    {CID_RC2_ECB, RC2_ECB_enc_creat},           {CID_RC2_CBC, RC2_CBC_enc_creat},
    {CID_RC2_CFB, RC2_CFB_enc_creat},           {CID_RC2_OFB, RC2_OFB_enc_creat},
    {CID_KASUMI_ECB, KASUMI_ECB_enc_creat},     {CID_KASUMI_CBC, KASUMI_CBC_enc_creat},
    {CID_KASUMI_CFB, KASUMI_CFB_enc_creat},     {CID_KASUMI_OFB, KASUMI_OFB_enc_creat},
    {CID_RC4, OPEN_RC4_creat},                  {CID_BF_ECB, BF_ECB_enc_creat},
    {CID_BF_CBC, BF_CBC_enc_creat},             {CID_BF_CFB, BF_CFB_enc_creat},
    {CID_BF_OFB, BF_OFB_enc_creat},             {0, nullptr},
};

// This is the encryption table without its four KASUMI rows, hence 34 instead of 38: a lookup of
// CID_KASUMI_CBC finds a creator for encryption and nullptr for decryption. RC4 has the same
// creator in both tables, since applying a key stream a second time restores the text.
const TAMSEC_SYM_ROW_S g_sym_dec_table[34] = {
    {CID_DES_ECB, DES_ECB_dec_creat},       {CID_DES_CBC, DES_CBC_dec_creat},
    {CID_DES_EDE_ECB, DES2_ECB_dec_creat},  {CID_DES_EDE_CBC, DES2_CBC_dec_creat},
    {CID_DES_EDE3_ECB, DES3_ECB_dec_creat}, {CID_DES_EDE3_CBC, DES3_CBC_dec_creat},
    {CID_AES128_ECB, AES_ECB_dec_creat},    {CID_AES192_ECB, AES_ECB_dec_creat},
    {CID_AES256_ECB, AES_ECB_dec_creat},    {CID_AES128_CBC, AES_CBC_dec_creat},
    {CID_AES192_CBC, AES_CBC_dec_creat},    {CID_AES256_CBC, AES_CBC_dec_creat},
    {CID_DES_CFB, DES_CFB_dec_creat},       {CID_DES_OFB, DES_OFB_dec_creat},
    {CID_DES_EDE_CFB, DES2_CFB_dec_creat},  {CID_DES_EDE_OFB, DES2_OFB_dec_creat},
    {CID_DES_EDE3_CFB, DES3_CFB_dec_creat}, {CID_DES_EDE3_OFB, DES3_OFB_dec_creat},
    {CID_AES128_CFB, AES_CFB_dec_creat},    {CID_AES192_CFB, AES_CFB_dec_creat},
    {CID_AES256_CFB, AES_CFB_dec_creat},    {CID_AES128_OFB, AES_OFB_dec_creat},
    {CID_AES192_OFB, AES_OFB_dec_creat},    {CID_AES256_OFB, AES_OFB_dec_creat},
    {CID_RC2_ECB, RC2_ECB_dec_creat},       {CID_RC2_CBC, RC2_CBC_dec_creat},
    {CID_RC2_CFB, RC2_CFB_dec_creat},       {CID_RC2_OFB, RC2_OFB_dec_creat},
    {CID_RC4, OPEN_RC4_creat},              {CID_BF_ECB, BF_ECB_dec_creat},
    {CID_BF_CBC, BF_CBC_dec_creat},         {CID_BF_CFB, BF_CFB_dec_creat},
    {CID_BF_OFB, BF_OFB_dec_creat},         {0, nullptr},
};

const TAMSEC_SESSION_ROW_S g_aead_enc_table[7] = {
    {CID_AES128_GCM, AES_GCM_enc_creat}, {CID_AES192_GCM, AES_GCM_enc_creat}, {CID_AES256_GCM, AES_GCM_enc_creat},
    {CID_AES128_CCM, AES_CCM_enc_creat}, {CID_AES192_CCM, AES_CCM_enc_creat}, {CID_AES256_CCM, AES_CCM_enc_creat},
    {0, nullptr},
};
const TAMSEC_SESSION_ROW_S g_aead_dec_table[7] = {
    {CID_AES128_GCM, AES_GCM_dec_creat}, {CID_AES192_GCM, AES_GCM_dec_creat}, {CID_AES256_GCM, AES_GCM_dec_creat},
    {CID_AES128_CCM, AES_CCM_dec_creat}, {CID_AES192_CCM, AES_CCM_dec_creat}, {CID_AES256_CCM, AES_CCM_dec_creat},
    {0, nullptr},
};
// Counter mode encrypts and decrypts by the same XOR with the key stream, so both directions name
// the same creator.
const TAMSEC_SESSION_ROW_S g_symop_enc_table[4] = {
    {CID_AES128_CTR, AES_CTR_creat}, {CID_AES192_CTR, AES_CTR_creat}, {CID_AES256_CTR, AES_CTR_creat}, {0, nullptr}};
const TAMSEC_SESSION_ROW_S g_symop_dec_table[4] = {
    {CID_AES128_CTR, AES_CTR_creat}, {CID_AES192_CTR, AES_CTR_creat}, {CID_AES256_CTR, AES_CTR_creat}, {0, nullptr}};

}  // extern "C"

namespace {

// Indexed by g_crypto_type. An index of 1 would select the null slot, which the lookup has to
// catch before it scans.
const TAMSEC_SYM_ROW_S* const g_sw_hw_sym_enc_table[2] = {g_sym_enc_table, nullptr};
const TAMSEC_SYM_ROW_S* const g_sw_hw_sym_dec_table[2] = {g_sym_dec_table, nullptr};

}  // namespace

namespace tamsec_sym {

TAMSEC_SYM_CREATOR findSymCreator(bool encrypt, uint32_t cid) {
    const TAMSEC_SYM_ROW_S* table = (encrypt ? g_sw_hw_sym_enc_table : g_sw_hw_sym_dec_table)[g_crypto_type];
    // findRow reads the first row at once, so a null table must not reach it. An empty slot and an
    // unknown cid both end as nullptr for the caller.
    const TAMSEC_SYM_ROW_S* row = table != nullptr ? findRow(table, cid) : nullptr;
    return row != nullptr ? row->pfCreator : nullptr;
}

TAMSEC_SESSION_CREATOR findAeadCreator(bool encrypt, uint32_t cid) {
    const TAMSEC_SESSION_ROW_S* row = findRow(encrypt ? g_aead_enc_table : g_aead_dec_table, cid);
    return row != nullptr ? row->pfCreator : nullptr;
}

// The three lookups do not overlap: CID_AES128_CTR is found only here, CID_AES128_GCM only by
// findAeadCreator and CID_AES128_CBC only by findSymCreator. The others return nullptr for it.
TAMSEC_SESSION_CREATOR findSymOpCreator(bool encrypt, uint32_t cid) {
    const TAMSEC_SESSION_ROW_S* row = findRow(encrypt ? g_symop_enc_table : g_symop_dec_table, cid);
    return row != nullptr ? row->pfCreator : nullptr;
}

}  // namespace tamsec_sym

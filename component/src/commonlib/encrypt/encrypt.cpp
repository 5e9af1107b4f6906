// The log sink, random bytes from the security family's DRBG, the common encrypt/decrypt pair and hex text.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commonlib/kelto_crypt.h"
#include "crypt_internal.h"
#include "hexdigit/hex_digit.h"
#include "kelto_os_file.h"
#include "kelto_os_mem.h"
#include "kelto_os_thread.h"
#include "logtext/log_text.h"
#include "sec_cid.h"
#include "sec_cipher.h"
#include "sec_drbg.h"
#include "sec_rand.h"

namespace {

// Hands out random bytes from one process-wide DRBG and builds the AES-256-CBC encryption on them.
// An encryption asks KELTO_CPYPT_RealRandom for a key and then an IV; each request passes through
// KELTO_CRYPT_RandInit, so the first one starts the DRBG and later ones find g_bRandInited set.
// Failures come back as codes, and those of the start and of the random calls are also reported
// through encrypt_log, which drops its lines while no sink is set. The hex converters at the end
// share none of this state.
std::atomic<QEN_ENCRYPT_LOG_FUNC> g_fnEncryptLogFunc{nullptr};

ZORP_MUTEX_S g_random_mutex = ZORP_MUTEX_INITIALIZER;
// Taken in startDrbg while g_random_mutex is already held, so code that needs both must lock
// g_random_mutex first.
ZORP_MUTEX_S g_crypt_mutex = ZORP_MUTEX_INITIALIZER;
// 1 once the DRBG runs; read and written under g_random_mutex only.
int g_bRandInited = 0;

constexpr int32_t kHashDrbgSha256 = CID_SHA256;
constexpr size_t kEntropyBlockLength = 8;
constexpr int32_t kInterval = 0x00FFFFFF;
constexpr uint32_t kPersonalisationLength = 32;

// The DRBG's personalisation string: a fixed value made from constants here, so it never sits in the image as one
// block.
void personalisation(uint8_t* out) {
    // The seed is fixed, so each start gets the same 32 bytes; what differs between starts is the
    // entropy and nonce read from the device.
    uint32_t x = 0x9E3779B9U;
    for (uint32_t i = 0; i < kPersonalisationLength; ++i) {
        x = x * 1664525U + 1013904223U;
        out[i] = static_cast<uint8_t>((x >> 24) ^ (0x5AU + i));
    }
}

// Entropy and nonce: the asked number of bytes read from the operating system's random device.
size_t readRandomDevice(TAMSEC_CRYPT_DRBG_S* /*ctx*/, uint8_t** pout, int /*entropy*/, size_t minLength,
                        size_t /*maxLength*/) {
    if (pout == nullptr || minLength == 0) {
        return 0;
    }
    *pout = nullptr;
    // On success the buffer passes to the DRBG, with releaseRandomDevice registered to free it; on
    // failure it is freed here and *pout stays null.
    auto* buffer = static_cast<uint8_t*>(ZORP_MemMallocS(minLength, 0, __LINE__, __FILE__));
    if (buffer == nullptr) {
        return 0;
    }
    FILE* device = ZORP_Fopen("/dev/random", "r");
    bool ok = false;
    if (device != nullptr) {
        // Unbuffered: take only the bytes asked for from the device.
        std::setvbuf(device, nullptr, _IONBF, 0);
        // One item of minLength bytes is asked for, so a short read counts as a failure and not as
        // a partly filled buffer.
        ok = ZORP_Fread(buffer, minLength, 1, device) == 1;
        ZORP_Fclose(device);
    }
    if (!ok) {
        std::memset(buffer, 0, minLength);
        ZORP_MemFreeD(buffer, __LINE__, __FILE__);
        return 0;
    }
    *pout = buffer;
    return minLength;
}

void releaseRandomDevice(TAMSEC_CRYPT_DRBG_S* /*ctx*/, uint8_t* buffer, size_t length) {
    if (buffer != nullptr) {
        std::memset(buffer, 0, length);
        ZORP_MemFreeD(buffer, __LINE__, __FILE__);
    }
}

// Runs under g_random_mutex, held by KELTO_CRYPT_RandInit. The order is library, multithread mode,
// DRBG creation, then enabling, and the first failing code is returned. TAMSEC_CRYPT_rand_cleanup
// is called only once creation has been tried; a later call runs all the steps again from the top.
uint32_t startDrbg() {
    encrypt_log("enter KELTO_CRYPT_RandInit.\n");
    uint32_t rc = CRYPT_libraryInit();
    if (rc != 0) {
        encrypt_log("Error while performing Library init, ulRet = %u\n", rc);
        return rc;
    }
    uint8_t pers[kPersonalisationLength];
    personalisation(pers);
    TAMSEC_CRYPT_RAND_INIT_S init{};
    init.iType = kHashDrbgSha256;
    init.uiFlags = 0;
    init.pPers = pers;
    init.persLen = kPersonalisationLength;
    init.pfGetEntropy = readRandomDevice;
    init.pfCleanupEntropy = releaseRandomDevice;
    init.entropyBlockLen = kEntropyBlockLength;
    init.pfGetNonce = readRandomDevice;
    init.pfCleanupNonce = releaseRandomDevice;
    init.iReseedInterval = kInterval;
    init.iCheckInterval = kInterval;

    ZORP_MutexLock(&g_crypt_mutex);
    rc = TAMSEC_CRYPT_enableDrbgMultithread();
    ZORP_MutexUnLock(&g_crypt_mutex);
    if (rc != 0) {
        encrypt_log("TAMSEC_CRYPT_enableDrbgMultithread failed, ulRet = %u\n", rc);
        return rc;
    }
    rc = TAMSEC_CRYPT_rand_init(&init);
    // Done before rc is tested, so that success and failure share it.
    std::memset(pers, 0, sizeof(pers));
    if (rc != 0) {
        encrypt_log("Error while performing default global DRBG init, ulRet = %u\n", rc);
        TAMSEC_CRYPT_rand_cleanup();
        return rc;
    }
    rc = TAMSEC_CRYPT_enable_drbg(1);
    if (rc != 0) {
        encrypt_log("TAMSEC_CRYPT_enable_drbg failed, ulRet = %u\n", rc);
        TAMSEC_CRYPT_rand_cleanup();
        return rc;
    }
    encrypt_log("KELTO_CRYPT_RandInit init success \n");
    return 0;
}

}  // namespace

// ---- Log sink ------------------------------------------------------------------------------------------------------

extern "C" void QEN_ENCRYPT_RegisterLogFunc(QEN_ENCRYPT_LOG_FUNC function) {
    g_fnEncryptLogFunc.store(function);
}

extern "C" void encrypt_log(const char* format, ...) {
    // Read once into a local, because another thread may set the sink to null between the test and
    // the call.
    const QEN_ENCRYPT_LOG_FUNC sink = g_fnEncryptLogFunc.load();
    if (sink == nullptr || format == nullptr) {
        return;
    }
    char line[512] = {0};
    va_list args;
    va_start(args, format);
    // Cut to the buffer rather than refused: a long line still reaches the sink.
    const int n = logtext::vformat(line, sizeof(line), format, args);
    va_end(args);
    if (n >= 0) {
        sink(line);
    }
}

// ---- Random bytes --------------------------------------------------------------------------------------------------

extern "C" uint32_t KELTO_CRYPT_RandInit(void) {
    // Held for the whole start, so a second thread waits and then finds the flag set. A failed
    // start leaves the flag at 0, and the next call tries again.
    ZORP_MutexLock(&g_random_mutex);
    uint32_t rc = 0;
    if (g_bRandInited != 1) {
        rc = startDrbg();
        if (rc == 0) {
            g_bRandInited = 1;
        }
    }
    ZORP_MutexUnLock(&g_random_mutex);
    return rc;
}

extern "C" uint32_t KELTO_CPYPT_RealRandom(uint8_t* buffer, uint32_t count) {
    // The upper limit is the largest int32_t, the type the count is cast to below.
    if (buffer == nullptr || count == 0 || count > 0x7FFFFFFFU) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    uint32_t rc = KELTO_CRYPT_RandInit();
    if (rc != 0) {
        encrypt_log("Error RandInit, ulRet = %u\n", rc);
        return rc;
    }
    rc = TAMSEC_CRYPT_rand_bytes(buffer, static_cast<int32_t>(count));
    if (rc != 0) {
        encrypt_log("Error generating DRBG bits, ulRet = %u\n", rc);
    }
    return rc;
}

extern "C" void KELTO_CPYPT_Cleanup(void) {
    // Under the start's lock, so a start racing with the stop never sees the flag set over a stopped DRBG.
    ZORP_MutexLock(&g_random_mutex);
    TAMSEC_CRYPT_rand_cleanup();
    g_bRandInited = 0;
    ZORP_MutexUnLock(&g_random_mutex);
}

// ---- The common encryption -----------------------------------------------------------------------------------------

extern "C" uint32_t KELTO_CommonEncrypt(const uint8_t* in, uint32_t inLength, uint8_t* keyBuffer,
                                        uint32_t keyLength, uint8_t* ivBuffer, uint32_t ivLength, uint8_t* out,
                                        uint32_t* outLength) {
    // outLength is tested for null before it is read. A capacity of 0 is refused even for empty
    // input, because that case still writes out[0].
    if (in == nullptr || keyBuffer == nullptr || ivBuffer == nullptr || out == nullptr || outLength == nullptr ||
        *outLength == 0) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    if (inLength == 0) {
        out[0] = 0;
        *outLength = 0;
        return 0;
    }
    const uint32_t capacity = *outLength;
    // keyBuffer and ivBuffer are outputs, written afresh for each non-empty input. A length of 0
    // for either is refused by KELTO_CPYPT_RealRandom and ends here with *outLength 0.
    uint32_t rc = KELTO_CPYPT_RealRandom(keyBuffer, keyLength);
    if (rc == 0) {
        rc = KELTO_CPYPT_RealRandom(ivBuffer, ivLength);
    }
    if (rc != 0) {
        *outLength = 0;
        return rc;
    }
    const uint64_t block = KELTO_CRYPT_GetblockSize(KELTO_CIPHER_AES256_CBC);
    // With a block of 16, 15 bytes of input need 16 bytes of room and 16 need 32, since padding is
    // never empty. The 64-bit block makes the product 64-bit too, so an inLength near the 32-bit
    // limit can't wrap to a small value and pass. Testing block for 0 first keeps the division
    // valid.
    if (block == 0 || capacity < block * (inLength / block + 1)) {
        *outLength = 0;
        return KELTO_CRYPT_ERR_PARAM;
    }
    rc = KELTO_CPYPT_Encrypt(KELTO_CIPHER_AES256_CBC, keyBuffer, keyLength, ivBuffer, ivLength, in, inLength, out,
                             outLength);
    if (rc != 0) {
        *outLength = 0;
    }
    return rc;
}

extern "C" uint32_t KELTO_CommonDecrypt(const uint8_t* in, uint32_t inLength, const uint8_t* key,
                                        uint32_t keyLength, const uint8_t* iv, uint32_t ivLength, uint8_t* out,
                                        uint32_t* outLength) {
    if (in == nullptr || key == nullptr || iv == nullptr || out == nullptr || outLength == nullptr) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    if (inLength == 0) {
        // Only the empty case needs this test, as it writes out[0]; for other lengths the
        // comparison below already refuses a capacity of 0.
        if (*outLength == 0) {
            return KELTO_CRYPT_ERR_PARAM;
        }
        out[0] = 0;
        *outLength = 0;
        return 0;
    }
    // The length is the output's capacity on entry: the plaintext is never longer than the ciphertext.
    if (*outLength < inLength) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    return KELTO_CPYPT_Decrypt(KELTO_CIPHER_AES256_CBC, key, keyLength, iv, ivLength, in, inLength, out, outLength);
}

extern "C" uint32_t KELTO_CommonEncryptEx(const uint8_t* in, uint32_t inLength, KELTO_COMMON_CRYPT_S* record) {
    if (record == nullptr) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    // The key and IV sizes come from the record's own arrays; record->data must already point to
    // the caller's buffer, and a null one is refused by the call.
    return KELTO_CommonEncrypt(in, inLength, record->key, sizeof(record->key), record->iv, sizeof(record->iv),
                               record->data, &record->dataLength);
}

extern "C" uint32_t KELTO_CommonDecryptEx(const KELTO_COMMON_CRYPT_S* record, uint8_t* out, uint32_t* outLength) {
    if (record == nullptr) {
        return KELTO_CRYPT_ERR_PARAM;
    }
    return KELTO_CommonDecrypt(record->data, record->dataLength, record->key, sizeof(record->key), record->iv,
                               sizeof(record->iv), out, outLength);
}

// ---- Hexadecimal text ----------------------------------------------------------------------------------------------

extern "C" void kelto_cvt_bin(const char* hex, uint32_t hexLength, uint8_t* out, uint32_t count) {
    if (out == nullptr) {
        return;
    }
    if (hex == nullptr) {
        hexLength = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Kept in 64 bits, because i * 2 in 32 bits would wrap to 0 at i = 2^31 and read the text
        // from its beginning again.
        const uint64_t at = uint64_t{i} * 2;
        uint8_t value = 0;
        // Both digits must lie within the text: for "7f3" and a count of 2, byte 0 is 7 * 16 + 15
        // = 127, while byte 1 has at = 2, fails 3 < 3 and becomes 0.
        if (at + 1 < hexLength) {
            const int high = hexdigit::Value(hex[at]);
            const int low = hexdigit::Value(hex[at + 1]);
            if (high >= 0 && low >= 0) {
                value = static_cast<uint8_t>(high * 16 + low);
            }
        }
        out[i] = value;
    }
}

extern "C" void kelto_cvt_hex(const uint8_t* bytes, uint32_t count, char* text, uint32_t capacity) {
    if (text == nullptr || capacity == 0) {
        return;
    }
    // Written before the size check, so a refused call leaves an empty string.
    text[0] = '\0';
    // Three bytes need 7 characters, terminator included. The sum is made in 64 bits, and passing
    // the test holds count below 2^31, so 2 * i + 1 in the loop fits in 32 bits.
    if ((bytes == nullptr && count != 0) || uint64_t{capacity} < uint64_t{count} * 2 + 1) {
        return;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    text[2 * uint64_t{count}] = '\0';
}

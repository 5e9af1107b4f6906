// Common helpers: limits, dates, whole DER files, Base64 and the PKI component's version.
#include <algorithm>
#include <cstring>

#include "base64code/base64_code.h"
#include "sec_common.h"
#include "sec_error.h"
#include "sec_log.h"
#include "sec_sys.h"

namespace {

// Process-wide settings, each changed through a function below. The strict-check switch is only
// stored and returned here, while the last two limits are applied by SEC_readDERCodeFromFile and
// SEC_encodeBase64.
uint32_t g_uiStrictCheckEN = 0;
uint32_t g_uiMaxMovraSize = 10485760;
uint32_t g_uiMaxAsnSize = 524288000;
uint32_t g_uiMaxStackDepth = 100;
uint32_t g_uiTAMSECMaxFileSize = 268435456;
uint32_t g_uiTAMSECMaxEncodeBase64Size = 536870912;

// A macro, so that __FILE__ and __LINE__ are those of the failing call. It returns to the code
// after it: the caller still has to release what it holds and return its own failure value.
#define REPORT(code) SEC_reportError(__FILE__, __LINE__, (code), 0, 0)

// Both bounds are allowed values, and a refused value leaves the old limit in force: a stack depth
// of 9 gives -1 and keeps the 100, while 10 is taken. 0 means success here, unlike in the date and
// file functions below, where it means failure.
int setWithin(uint32_t* target, uint32_t value, uint32_t low, uint32_t high) {
    if (value < low || value > high) {
        return -1;
    }
    *target = value;
    return 0;
}

}  // namespace

extern "C" {

// Returns the state after the flip, so calling it twice restores the first state.
uint32_t SEC_toggleStrictCheck(void) {
    g_uiStrictCheckEN = g_uiStrictCheckEN == 0 ? 1 : 0;
    return g_uiStrictCheckEN;
}

uint32_t SEC_isStrictCheckEnable(void) {
    return g_uiStrictCheckEN;
}

int SEC_setMaxMovraBuffSize(uint32_t size) {
    return setWithin(&g_uiMaxMovraSize, size, 1048576, 67108864);
}

uint32_t SEC_getMaxMovraBuffSize(void) {
    return g_uiMaxMovraSize;
}

int SEC_setMaxASNBuffSize(uint32_t size) {
    return setWithin(&g_uiMaxAsnSize, size, 67108864, 536870912);
}

uint32_t SEC_getMaxASNBuffSize(void) {
    return g_uiMaxAsnSize;
}

int SEC_setMaxStackDepth(uint32_t depth) {
    return setWithin(&g_uiMaxStackDepth, depth, 10, 4095);
}

uint32_t SEC_getMaxStackDepth(void) {
    return g_uiMaxStackDepth;
}

// SEC_readDERCodeFromFile allocates two bytes more than the file's length, so the largest limit
// leads to a block of at most 536870912 bytes.
int SEC_setMaxReadFileSize(uint32_t size) {
    return setWithin(&g_uiTAMSECMaxFileSize, size, 1, 536870910);
}

// Limits the output buffer, not the input: the lowest value, 65, still admits 47 bytes, which take
// 64 characters and the terminator.
int SEC_setEnocdeBase64MaxSize(uint32_t size) {
    return setWithin(&g_uiTAMSECMaxEncodeBase64Size, size, 65, 536870912);
}

// The caller owns the returned date and releases it with tamsec_free. Null means that the
// allocation or the clock failed.
SEC_DATETIME_S* SEC_sysTime(void) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(SEC_DATETIME_S)) != 0) {
        return nullptr;
    }
    auto* date = static_cast<SEC_DATETIME_S*>(block);
    if (SEC_GetSysTime(date) != SEC_SUCCESS) {
        tamsec_free(date);
        return nullptr;
    }
    return date;
}

// A null date returns 0 without a log line; a comparison that itself returns 0 is logged as an
// invalid argument.
int SEC_compareDates(const SEC_DATETIME_S* first, const SEC_DATETIME_S* second, int32_t* difference) {
    if (first == nullptr || second == nullptr) {
        return 0;
    }
    int result = tamsec_comparedates(first, second, difference);
    if (result == 0) {
        REPORT(SEC_ERR_INVALID_ARGUMENT);
    }
    return result;
}

int SEC_compareDates_ex(const SEC_DATETIME_S* first, const SEC_DATETIME_S* second, int64_t* difference) {
    if (first == nullptr || second == nullptr) {
        return 0;
    }
    int result = tamsec_comparedates_ex(first, second, difference);
    if (result == 0) {
        REPORT(SEC_ERR_INVALID_ARGUMENT);
    }
    return result;
}

// Returns the length on success and 0 on failure. Opening with "wb" empties an existing file
// first, so after a failed write the old content is gone.
uint32_t SEC_saveDERCodeToFile(const uint8_t* data, uint32_t length, const char* path) {
    if (data == nullptr || length == 0 || path == nullptr) {
        return 0;
    }
    FILE* file = SEC_vfsFopen(path, "wb");
    if (file == nullptr) {
        REPORT(SEC_ERR_FILE_OPEN_FAILED);
        return 0;
    }
    size_t written = tamsec_fwrite(data, length, file);
    // The bytes may still sit in the stream's buffer: a close that cannot write them out is a failed write too.
    bool closed = tamsec_fclose(file) == 0;
    if (written != length || !closed) {
        REPORT(SEC_ERR_FILE_WRITE_FAILED);
        return 0;
    }
    return length;
}

// On success the caller owns the buffer and releases it with tamsec_free. Past the argument check,
// a failure leaves it null and returns 0.
uint32_t SEC_readDERCodeFromFile(uint8_t** buffer, const char* path) {
    if (buffer == nullptr || path == nullptr) {
        return 0;
    }
    *buffer = nullptr;
    FILE* file = SEC_vfsFopen(path, "rb");
    if (file == nullptr) {
        REPORT(SEC_ERR_FILE_OPEN_FAILED);
        return 0;
    }
    long length = tamsec_filelength(path);
    // The sign is tested before the cast: a negative length turned into an unsigned one would
    // become a huge number. An empty file is refused as well.
    if (length < 1 || static_cast<unsigned long>(length) > g_uiTAMSECMaxFileSize) {
        REPORT(SEC_ERR_INVALID_FILE_SIZE);
        tamsec_fclose(file);
        return 0;
    }
    void* block = nullptr;
    // The two extra bytes are neither filled here nor counted in the returned length.
    if (tamsec_malloc(&block, static_cast<size_t>(length) + 2) != 0) {
        tamsec_fclose(file);
        return 0;
    }
    size_t got = tamsec_fread(block, static_cast<size_t>(length), file);
    tamsec_fclose(file);
    // The length was taken from the path, not from the open stream, so a file that has shrunk
    // since then shows up here as a short read.
    if (got != static_cast<size_t>(length)) {
        REPORT(SEC_ERR_FILE_READ_FAILED);
        tamsec_free(block);
        return 0;
    }
    *buffer = static_cast<uint8_t*>(block);
    return static_cast<uint32_t>(length);
}

char* SEC_encodeBase64(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) {
        return nullptr;
    }
    uint64_t lines = length / 48;
    // Every 48 input bytes make 64 characters, and one more byte is reserved per group. The added
    // group covers a partial one and the terminator: 47 bytes get 65, exactly 64 characters and
    // the zero; 48 bytes get 130.
    uint64_t size = (lines + 1) * 65;
    // With 66076418 groups the size is 66076419 * 65 = 4294967235, which still fits in 32 bits;
    // one group more would not.
    if (lines > 66076418 || size > g_uiTAMSECMaxEncodeBase64Size) {
        return nullptr;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, static_cast<size_t>(size)) != 0) {
        return nullptr;
    }
    char* out = static_cast<char*>(block);
    base64code::EncodeInto(data, length, out);
    out[base64code::EncodedSize(length)] = '\0';
    return out;
}

uint8_t* SEC_decodeBase64(const char* text, uint32_t* length) {
    if (length == nullptr) {
        return nullptr;
    }
    if (text == nullptr) {
        *length = 0;
        return nullptr;
    }
    size_t textLength = std::strlen(text);
    void* block = nullptr;
    // Takes the larger of two bounds, since the callback below writes without checking the room
    // left. An empty text still gets 48 bytes.
    if (tamsec_malloc(&block, std::max((textLength / 64) * 48 + 48, base64code::DecodedBound(textLength))) != 0) {
        return nullptr;
    }
    uint8_t* out = static_cast<uint8_t*>(block);
    size_t n = 0;
    // The family's texts are PEM bodies, lines of at most 64 characters that the END line follows: line breaks and
    // blanks are skipped, and a group that does not begin with a Base64 character (that line, the end of the text)
    // ends the Base64. A character outside the alphabet inside a group is an error.
    static constexpr base64code::Rules kRules{std::string_view("\r\n "), false, true};
    if (!base64code::Decode(std::string_view(text, textLength), kRules, [&](uint8_t b) { out[n++] = b; })) {
        REPORT(SEC_ERR_INVALID_BASE64);
        tamsec_free(out);
        return nullptr;
    }
    *length = static_cast<uint32_t>(n);
    // Text without any Base64 is a failure too, so a non-null result holds at least one byte.
    if (n == 0) {
        tamsec_free(out);
        REPORT(SEC_PEM_ERR_INVALID_PEM_FORMAT);
        return nullptr;
    }
    return out;
}

// The string logged is not the one returned: callers get the crypto component's version.
const char* SEC_getMovraVersion(void) {
    SEC_log(SEC_LOG_DBG, __FILE__, __LINE__, "Movra internal version %s", "tamsec-movra-build-1");
    return SEC_getCryptoVersion();
}

void SEC_displayMovraVersion(void) {
    tamsec_printf("\r\nMovra version is %s\r\n", SEC_getMovraVersion());
}

}  // extern "C"

// Result-code texts, the per-thread error rings and the error-string registry.
#include <cstring>

#include "sec_error.h"
#include "sec_internal.h"
#include "sec_log.h"
#include "sec_sys.h"

namespace tamsec_rt {

// One record per thread that has pushed or cleared errors, found by thread id in a balanced tree.
// The functions below change the root and the count together under the write lock, so that the
// count stays the number of records and can be held against the limit.
TAMSEC_ERR_STACK_NODE_S* g_tamsecPstAvlRoot = nullptr;
uint32_t g_AVLNodeCount = 0;
uint32_t g_uiMaxAVLNodes = 65535;

}  // namespace tamsec_rt

using namespace tamsec_rt;

namespace {

// Texts indexed by the code within the module; index 0 has none.
const char* const g_aCommonErrCodeTab[] = {
    nullptr,
    "Add recipient failed",  // 0x01
    "Add signer failed",  // 0x02
    "Attribute not available",  // 0x03
    "Buffer copy failed",  // 0x04
    "Certificate not available",  // 0x05
    "CID mismatch",  // 0x06
    "Convert failed",  // 0x07
    "Create digest failed",  // 0x08
    "Enveloped data creation failed",  // 0x09
    "Request creation failed",  // 0x0A
    "Signed data creation failed",  // 0x0B
    "Signer info creation failed",  // 0x0C
    "Simple data creation failed",  // 0x0D
    "Data copy failed",  // 0x0E
    "Invalid data",  // 0x0F
    "Decode Base64 failed",  // 0x10
    "Decode failed",  // 0x11
    "Decrypt failed",  // 0x12
    "Digest verify failed",  // 0x13
    "Duplicate extension",  // 0x14
    "Dulicate data in list",  // 0x15
    "Encode Base64 failed",  // 0x16
    "Encode failed",  // 0x17
    "Encrypt failed",  // 0x18
    "Excess nodes in list",  // 0x19
    "Extension not available",  // 0x1A
    "File open failed",  // 0x1B
    "File read failed",  // 0x1C
    "File write failed",  // 0x1D
    "Get OID failed",  // 0x1E
    "Hashing failed",  // 0x1F
    "Invalid algorithm identifier",  // 0x20
    "Invalid argument",  // 0x21
    "Invalid attribute",  // 0x22
    "Invalid Base64",  // 0x23
    "Invalid CID",  // 0x24
    "Invalid data length",  // 0x25
    "Invalid date/time",  // 0x26
    "Invalid extension",  // 0x27
    "Invalid file size",  // 0x28
    "Invalid issuer name",  // 0x29
    "Invalid IV",  // 0x2A
    "Invalid IV length",  // 0x2B
    "Invalid key length",  // 0x2C
    "Invalid list",  // 0x2D
    "Invalid list current pointer",  // 0x2E
    "Invalid index",  // 0x2F
    "Invalid position",  // 0x30
    "Invalid mac",  // 0x31
    "Invalid mode",  // 0x32
    "Invalid OID",  // 0x33
    "Invalid printable string",  // 0x34
    "Invalis salt length",  // 0x35
    "Invalid serial number",  // 0x36
    "Invalid version",  // 0x37
    "Issuer name and serial number mismatch",  // 0x38
    "Key derivation failed",  // 0x39
    "Key generaton failed",  // 0x3A
    "Public key mismatch",  // 0x3B
    "Asymmetric key pair mismatch",  // 0x3C
    "List operation failed",  // 0x3D
    "Name mismatch",  // 0x3E
    "Subject name not available",  // 0x3F
    "Nonce mismatch",  // 0x40
    "OID mismatch",  // 0x41
    "Open enveloped data failed",  // 0x42
    "Random generation failed",  // 0x43
    "Request Response mismatch",  // 0x44
    "Sign verify failed",  // 0x45
    "Signing failed",  // 0x46
    "String mismatch",  // 0x47
    "Memory allocation failed",  // 0x48
    "Null pointer encountered",  // 0x49
    "Verify Failed",  // 0x4A
    "Permission denied",  // 0x4B
    "No such file or directory",  // 0x4C
    "Device Not present",  // 0x4D
    "HW do not support this operation",  // 0x4E
    "HW device cannot be closed",  // 0x4F
    "HW not supported",  // 0x50
    "Library not initialized",  // 0x51
    "Device cannot be initialized",  // 0x52
    "Invalid private key",  // 0x53
    "Invalid private OID type code",  // 0x54
    "Duplicate OID found in input",  // 0x55
    "Invalid length for private OID name",  // 0x56
    "Memcpy operation failed",  // 0x57
    "Memset operation failed",  // 0x58
};

// A text's position is its code, so a new one goes at the end: one put in the middle would shift
// the codes of those after it. The bound used by lookUp follows from the array's size, here 19
// entries and so a highest code of 18 (0x12).
const char* const g_aCryptoErrCodeTab[] = {
    nullptr,
    "Invalid PKEY",  // 0x01
    "Undefined key operation",  // 0x02
    "Undefined Padding Mode",  // 0x03
    "Invalid context",  // 0x04
    "Invalid PKEY type",  // 0x05
    "Large data Size",  // 0x06
    "Small data Size",  // 0x07
    "Invalid padding in data",  // 0x08
    "Elliptic Curve Field undefined",  // 0x09
    "Inavlid public key exponent length",  // 0x0A
    "Inavlid public key modulus length",  // 0x0B
    "Key type is not RSA",  // 0x0C
    "SEC_PKEY_S structure does not have the key pointer",  // 0x0D
    "Input data size is larger than key size or data is larger than key modulus",  // 0x0E
    "AAD length exceeds maximum allowed length",  // 0x0F
    "Invalid tag length for AEAD operation",  // 0x10
    "IV length exceeds maximum allowed length",  // 0x11
    "Set AAD after partial encryption/decryption operation is not allowed",  // 0x12
};

// Module 4: code 0x73040003 gives "Invalid iteration value", and 0x73040004 gives null, being past
// the end.
const char* const g_aPkcs5ErrCodeTab[] = {
    nullptr,
    "MAC generation failed",  // 0x01
    "Get Salt failed",  // 0x02
    "Invalid iteration value",  // 0x03
};

const char* const g_aPkcs7ErrCodeTab[] = {
    nullptr,
    "Recipient info creation failed",  // 0x01
    "Invalid Signer Info",  // 0x02
};

const char* const g_aPkcs10ErrCodeTab[] = {
    nullptr,
    "Public key subject creation failed",  // 0x01
};

const char* const g_aPkcs12ErrCodeTab[] = {
    nullptr,
    "Get content failed",  // 0x01
    "Get simple data failed",  // 0x02
    "PBE Operation failed",  // 0x03
    "Invalid authenticated safe",  // 0x04
};

const char* const g_aOcspErrCodeTab[] = {
    nullptr,
    "Invalid request",  // 0x01
    "Invalid response",  // 0x02
    "Request already exists",  // 0x03
    "Response already exists",  // 0x04
};

// Module 10, which is 0x0A in the code: 0x730A0003 gives "Invalid PEM Format".
const char* const g_aPemErrCodeTab[] = {
    nullptr,
    "Invalid object type",  // 0x01
    "Invalid pem process type",  // 0x02
    "Invalid PEM Format",  // 0x03
};

const char* const g_aScepErrCodeTab[] = {
    nullptr,
    "Invalid message type",  // 0x01
    "Invalid HTTP message",  // 0x02
    "Invalid content type",  // 0x03
    "Invalid HTTP content",  // 0x04
    "Invalid enrollment status",  // 0x05
    "Invalid failure reason",  // 0x06
    "Get HTTP Content failed",  // 0x07
    "Get autheticated attribute list failed",  // 0x08
    "Get certificate failed",  // 0x09
    "Get signer info failed",  // 0x0A
    "Certificate list not available",  // 0x0B
    "Signed date not available",  // 0x0C
};

// An array passed as a pointer loses its size, so the highest valid index travels with it.
struct ModuleTexts {
    const char* const* texts;  // null: the module has no texts
    uint32_t highest;
};

// N is deduced from the array itself, so that adding a text to a table needs no second edit. The
// highest index is N - 1 because entry 0 is the null placeholder.
template <size_t N>
constexpr ModuleTexts texts(const char* const (&table)[N]) {
    return {table, static_cast<uint32_t>(N - 1)};
}

// Modules 1 and 2, indexed by module number.
const ModuleTexts g_aCryptoErrCodeTableBase[] = {
    {nullptr, 0},
    texts(g_aCommonErrCodeTab),
    texts(g_aCryptoErrCodeTab),
};

// Modules 3 to 14, indexed by module number less 3.
const ModuleTexts g_aSECErrCodeTableBase[] = {
    {nullptr, 0},                // 3 X.509
    texts(g_aPkcs5ErrCodeTab),   // 4
    texts(g_aPkcs7ErrCodeTab),   // 5
    {nullptr, 0},                // 6 PKCS#8
    texts(g_aPkcs10ErrCodeTab),  // 7
    texts(g_aPkcs12ErrCodeTab),  // 8
    texts(g_aOcspErrCodeTab),    // 9
    texts(g_aPemErrCodeTab),     // 10
    {nullptr, 0},                // 11 ASN.1
    {nullptr, 0},                // 12 CMP
    {nullptr, 0},                // 13 CRMF
    texts(g_aScepErrCodeTab),    // 14
};

constexpr uint32_t kFamilyByte = 0x73;
// Must agree with g_aSECErrCodeTableBase: its 12 entries serve modules 3 to 14, and module 14 uses
// the last index, 11. Raising this without adding an entry would read past the table.
constexpr uint32_t kHighestModule = 14;

// A code is one byte of family, one byte of module and 16 bits within the module: 0x73010023
// splits into 0x73, module 1 and 0x23, whose text is "Invalid Base64".
uint32_t familyOf(uint32_t code) {
    return code >> 24;
}
uint32_t moduleOf(uint32_t code) {
    return (code >> 16) & 0xFF;
}
uint32_t codeWithin(uint32_t code) {
    return code & 0xFFFF;
}

// Null stands for a module without texts, for code 0 and for a code beyond the table; callers pass
// it on as "no text".
const char* lookUp(const ModuleTexts& module, uint32_t within) {
    if (module.texts == nullptr || within == 0 || within > module.highest) {
        return nullptr;
    }
    return module.texts[within];
}

// Supplies the texts of modules 3 to 14 to SEC_getErrorText. While it is null those codes have no
// text there, and SEC_reportError logs nothing for them.
TAMSEC_REPORT_ERROR_FUNC g_RepErrFunc = nullptr;

// Both ends of the range belong to it. The function stays null until one is registered, and such a
// row is passed over in look-ups.
struct ErrorStringRow {
    char name[16];
    uint32_t first;
    uint32_t last;
    TAMSEC_ERROR_STRING_FUNC function;
};

// The ranges do not overlap, so a code matches one row at most. Between them lie codes that belong
// to no row, such as 35000 to 39999 and 45000 to 49999.
ErrorStringRow g_stErrStrFuncConfig[] = {
    {"PKI", 1000, 9999, nullptr},          {"EAP", 10000, 14999, nullptr},
    {"CAT", 15000, 19999, nullptr},        {"RSV_VERIFY", 20000, 24999, nullptr},
    {"RSV_CLIENT", 25000, 29999, nullptr}, {"RSV_UI", 30000, 34999, nullptr},
    {"CMP", 40000, 44999, nullptr},        {"HTTP", 50000, 54999, nullptr},
    {"SCEP", 55000, 59999, nullptr},
};

// Holds the tree lock for one stack operation while the multithread switch is on.
class TreeLock {
public:
    // The switch is read once and remembered, so the destructor releases exactly what was taken
    // here even if the switch changes in between.
    explicit TreeLock(int type) : locked_(g_tamsecMultiThread != 0) {
        if (locked_) {
            TAMSEC_lock_handler(&g_TAMSEC_locks, 1, type, 0);
        }
    }
    ~TreeLock() {
        if (locked_) {
            TAMSEC_lock_handler(&g_TAMSEC_locks, 1, TAMSEC_LOCK_RELEASE, 0);
        }
    }
    // A copy would release the same lock a second time.
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

private:
    bool locked_;
};

}  // namespace

extern "C" {

// Answers for the common and crypto modules only. The module test also keeps the index inside the
// table of three entries.
const char* SEC_getCryptoErrorText(uint32_t code) {
    if (familyOf(code) != kFamilyByte) {
        return nullptr;
    }
    uint32_t module = moduleOf(code);
    if (module != SEC_MODULE_COMMON && module != SEC_MODULE_CRYPTO) {
        return nullptr;
    }
    return lookUp(g_aCryptoErrCodeTableBase[module], codeWithin(code));
}

// Covers modules 1 to 14 without the registered function: the first two are handed to
// SEC_getCryptoErrorText, the others are looked up here.
const char* SEC_getSECErrorText(uint32_t code) {
    if (familyOf(code) != kFamilyByte) {
        return nullptr;
    }
    uint32_t module = moduleOf(code);
    if (module == SEC_MODULE_COMMON || module == SEC_MODULE_CRYPTO) {
        return SEC_getCryptoErrorText(code);
    }
    if (module < 3 || module > kHighestModule) {
        return nullptr;
    }
    // The range test above must come first: for a module below 3 the unsigned subtraction would
    // wrap to a huge index.
    return lookUp(g_aSECErrCodeTableBase[module - 3], codeWithin(code));
}

const char* SEC_getErrorText(uint32_t code) {
    if (familyOf(code) != kFamilyByte || moduleOf(code) > kHighestModule) {
        return nullptr;
    }
    // Module 0 takes this path too and gets null from SEC_getCryptoErrorText.
    if (moduleOf(code) <= SEC_MODULE_CRYPTO) {
        return SEC_getCryptoErrorText(code);
    }
    // The family and module have been checked by now, so the registered function is called only
    // with codes of modules 3 to 14.
    return g_RepErrFunc != nullptr ? g_RepErrFunc(code) : nullptr;
}

// Replaces the function registered before; null takes it away again.
void TAMSEC_register_report_error_func(TAMSEC_REPORT_ERROR_FUNC function) {
    g_RepErrFunc = function;
}

// A code without a text is dropped silently. Nothing is pushed on the thread's ring here: that is
// left to TAMSEC_push_error.
void SEC_reportError(const char* file, uint32_t line, uint32_t code, uint32_t /*unused1*/, uint32_t /*unused2*/) {
    const char* text = SEC_getErrorText(code);
    if (text != nullptr) {
        SEC_log(SEC_LOG_ERROR, file, line, "%s", text);
    }
}

// Keeps operation and reason in one value, the operation in the upper 16 bits. The reason has to
// fit in the lower 16, or its upper bits would mix with the operation.
void TAMSEC_push_error(uint32_t operation, uint32_t reason) {
    uint32_t value = (operation << 16) | reason;
    uintptr_t thread = tamsec_get_thread_id();
    // A write lock, because a thread without a record adds one to the tree and that changes its
    // shape.
    TreeLock lock(TAMSEC_LOCK_WRITE);
    TAMSEC_ERR_STACK_NODE_S* record = TAMSEC_search_thread_stack(g_tamsecPstAvlRoot, thread);
    if (record != nullptr) {
        // The ring wraps: after the last slot comes slot 0, whose oldest value is overwritten. In
        // a cleared record iTop is -1, so the first value goes to slot 0.
        record->iTop = (record->iTop + 1) % TAMSEC_ERR_STACK_SIZE;
        record->auiErrCode[record->iTop] = value;
        return;
    }
    if (g_AVLNodeCount > g_uiMaxAVLNodes) {
        return;  // Beyond the record limit the value is lost.
    }
    int failed = 0;
    // Inserting can change the root, so the returned one has to be stored. The count rises only
    // when the insertion succeeded.
    g_tamsecPstAvlRoot = TAMSEC_insert_thread_stack(g_tamsecPstAvlRoot, thread, value, &failed);
    if (failed == 0) {
        ++g_AVLNodeCount;
    }
}

void crypto_system_failure_error_push(void) {
    // Stored as 0x003703E9: 55 is 0x37 and 1001 is 0x3E9.
    TAMSEC_push_error(55, 1001);
}

// Takes the calling thread's newest error off its ring and returns it, 0 when there is none. After
// a clear and pushes of A and B, the calls give B, A and then 0.
uint32_t TAMSEC_getlast_error(void) {
    uintptr_t thread = tamsec_get_thread_id();
    // Only this thread touches its own record: a read lock keeps the tree's shape stable.
    TreeLock lock(TAMSEC_LOCK_READ);
    TAMSEC_ERR_STACK_NODE_S* record = TAMSEC_search_thread_stack(g_tamsecPstAvlRoot, thread);
    if (record == nullptr) {
        return 0;
    }
    // Adding the size first turns an iTop of -1 into the last slot. On a ring that has wrapped,
    // the next older value is there; otherwise the slot holds 0 and the ring is empty.
    int slot = (record->iTop + TAMSEC_ERR_STACK_SIZE) % TAMSEC_ERR_STACK_SIZE;
    uint32_t value = record->auiErrCode[slot];
    if (value == 0) {
        return 0;
    }
    // Zero marks a free slot. Without it, going around the ring would hand out the same error
    // again.
    record->auiErrCode[slot] = 0;
    record->iTop = slot - 1;
    return value;
}

int TAMSEC_clear_error(void) {
    return TAMSEC_clear_error_int(1);
}

// Returns 0 when done, also when suppression kept the errors; -1 when the record limit stops a new
// record; 1 when inserting failed. An honourSuppress of 0 clears whatever the thread's suppress
// count says.
int TAMSEC_clear_error_int(int honourSuppress) {
    uintptr_t thread = tamsec_get_thread_id();
    TreeLock lock(TAMSEC_LOCK_WRITE);
    TAMSEC_ERR_STACK_NODE_S* record = TAMSEC_search_thread_stack(g_tamsecPstAvlRoot, thread);
    if (record == nullptr) {
        if (g_AVLNodeCount > g_uiMaxAVLNodes) {
            return -1;
        }
        int failed = 0;
        // A thread without a record gets one holding 0, which reads as no error. A later push then
        // finds it and needs no insertion.
        g_tamsecPstAvlRoot = TAMSEC_insert_thread_stack(g_tamsecPstAvlRoot, thread, 0, &failed);
        if (failed != 0) {
            return 1;
        }
        ++g_AVLNodeCount;
        return 0;
    }
    if (honourSuppress == 0 || record->iClearSuppress == 0) {
        // Both are needed: iTop sends the next push to slot 0, and the zeros keep
        // TAMSEC_getlast_error from finding old values.
        record->iTop = -1;
        std::memset(record->auiErrCode, 0, sizeof(record->auiErrCode));
    }
    return 0;
}

// Suppression is counted, so calls may nest: after two increments, one decrement still leaves
// TAMSEC_clear_error without effect. A thread that has no record is left as it is.
void TAMSEC_increment_clear_error_flag(void) {
    uintptr_t thread = tamsec_get_thread_id();
    TreeLock lock(TAMSEC_LOCK_WRITE);
    TAMSEC_ERR_STACK_NODE_S* record = TAMSEC_search_thread_stack(g_tamsecPstAvlRoot, thread);
    if (record != nullptr) {
        ++record->iClearSuppress;
    }
}

void TAMSEC_decrement_clear_error_flag(void) {
    uintptr_t thread = tamsec_get_thread_id();
    TreeLock lock(TAMSEC_LOCK_WRITE);
    TAMSEC_ERR_STACK_NODE_S* record = TAMSEC_search_thread_stack(g_tamsecPstAvlRoot, thread);
    // The count stops at 0, so a decrement too many cannot make it negative, which would count as
    // suppression.
    if (record != nullptr && record->iClearSuppress > 0) {
        --record->iClearSuppress;
    }
}

// With all set, the records of every thread go, not just the caller's. A deleted record takes its
// suppress count with it, so a later one starts anew.
void TAMSEC_delete_err_stack(int all) {
    uintptr_t thread = tamsec_get_thread_id();
    TreeLock lock(TAMSEC_LOCK_WRITE);
    if (all != 0) {
        TAMSEC_delete_tree(g_tamsecPstAvlRoot);
        // The root must not keep pointing at the deleted tree: the next push searches from it.
        g_tamsecPstAvlRoot = nullptr;
        g_AVLNodeCount = 0;
        return;
    }
    // Searching first keeps the count right: it falls only when there was a record to delete.
    if (TAMSEC_search_thread_stack(g_tamsecPstAvlRoot, thread) != nullptr) {
        g_tamsecPstAvlRoot = TAMSEC_delete_thread_stack(g_tamsecPstAvlRoot, thread);
        --g_AVLNodeCount;
    }
}

// Accepts 255 to 0xFFFFFF, both included. Lowering the limit removes no records; it only stops new
// ones from being added while the count is above it.
int TAMSEC_setMaxErrorLimit(uint32_t limit) {
    if (limit < 255 || limit > 0xFFFFFF) {
        return -1;
    }
    g_uiMaxAVLNodes = limit;
    return 0;
}

uint32_t TAMSEC_getMaxErrorLimit(void) {
    return g_uiMaxAVLNodes;
}

// Sets the function of a row that exists already; no row is added. Both ends of the range must
// equal the row's. The result is 0 in every case, also when no row matched.
int TAMSEC_register_error_string_func(const char* name, uint32_t first, uint32_t last,
                                      TAMSEC_ERROR_STRING_FUNC function) {
    if (name == nullptr) {
        return 0;
    }
    size_t length = std::strlen(name);
    for (ErrorStringRow& row : g_stErrStrFuncConfig) {
        // Only as many characters as the given name has are compared, so the start of a row's name
        // is enough: "RSV" with 20000 and 24999 finds RSV_VERIFY. The range tells apart rows that
        // begin alike.
        if (std::strncmp(row.name, name, length) == 0 && row.first == first && row.last == last) {
            row.function = function;
        }
    }
    return 0;
}

// Never returns null: a code in no row, a row without a function and a function that gives null
// all end in "Unknown". Code 42000, for example, goes to the CMP row's function, with the argument
// passed on unchanged.
const char* TAMSEC_get_error_string(uint32_t code, uint32_t argument) {
    for (const ErrorStringRow& row : g_stErrStrFuncConfig) {
        if (row.first <= code && code <= row.last && row.function != nullptr) {
            const char* text = row.function(code, argument);
            return text != nullptr ? text : "Unknown";
        }
    }
    return "Unknown";
}

}  // extern "C"

// The crypto library's runtime: multithread switch, thread-record tree, wiping, byte helpers, object root,
// system time, version and debug switch.
#include <emmintrin.h>

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sec_error.h"
#include "sec_internal.h"
#include "sec_log.h"
#include "sec_sys.h"

namespace tamsec_rt {

int g_tamsecMultiThread = 0;
TAMSEC_RWLOCK_HANDLE g_TAMSEC_locks = nullptr;
int g_iTamsecMultiThreadCount = 0;

}  // namespace tamsec_rt

using namespace tamsec_rt;

namespace {

std::atomic<unsigned char> g_tamsec_cleanse_data_ctr{0};

// The wipe's counter steps by 17 plus the low four bits of the next byte's address. kWipeSteps[phase][k]: the sum
// of the first k steps (modulo 256) for a buffer whose address has those low four bits; kWipeRun: any 16 steps.
constexpr uintptr_t kWipeRun = 16 * 17 + 120;
struct WipeSteps {
    alignas(16) unsigned char row[16][16];
    constexpr WipeSteps() : row{} {
        for (unsigned phase = 0; phase < 16; ++phase) {
            unsigned sum = 0;
            for (unsigned k = 0; k < 16; ++k) {
                row[phase][k] = static_cast<unsigned char>(sum);
                sum += 17 + ((phase + k + 1) & 15);
            }
        }
    }
};
constexpr WipeSteps kWipeStepTable;
constexpr const unsigned char (&kWipeSteps)[16][16] = kWipeStepTable.row;
uint32_t gulSecDebugSwitch = 0;

int32_t height(const TAMSEC_ERR_STACK_NODE_S* node) {
    return node == nullptr ? 0 : node->iHeight;
}

void updateHeight(TAMSEC_ERR_STACK_NODE_S* node) {
    int32_t l = height(node->pstLeft);
    int32_t r = height(node->pstRight);
    node->iHeight = 1 + (l > r ? l : r);
}

TAMSEC_ERR_STACK_NODE_S* rotateRight(TAMSEC_ERR_STACK_NODE_S* node) {
    TAMSEC_ERR_STACK_NODE_S* top = node->pstLeft;
    node->pstLeft = top->pstRight;
    top->pstRight = node;
    updateHeight(node);
    updateHeight(top);
    return top;
}

TAMSEC_ERR_STACK_NODE_S* rotateLeft(TAMSEC_ERR_STACK_NODE_S* node) {
    TAMSEC_ERR_STACK_NODE_S* top = node->pstRight;
    node->pstRight = top->pstLeft;
    top->pstLeft = node;
    updateHeight(node);
    updateHeight(top);
    return top;
}

// The left subtree may have grown (or the right one shrunk).
TAMSEC_ERR_STACK_NODE_S* rebalanceLeft(TAMSEC_ERR_STACK_NODE_S* node) {
    if (height(node->pstLeft) > height(node->pstRight) + 1) {
        if (height(node->pstLeft->pstRight) > height(node->pstLeft->pstLeft)) {
            node->pstLeft = rotateLeft(node->pstLeft);
        }
        return rotateRight(node);
    }
    updateHeight(node);
    return node;
}

// The right subtree may have grown (or the left one shrunk).
TAMSEC_ERR_STACK_NODE_S* rebalanceRight(TAMSEC_ERR_STACK_NODE_S* node) {
    if (height(node->pstRight) > height(node->pstLeft) + 1) {
        if (height(node->pstRight->pstLeft) > height(node->pstRight->pstRight)) {
            node->pstRight = rotateRight(node->pstRight);
        }
        return rotateLeft(node);
    }
    updateHeight(node);
    return node;
}

TAMSEC_ERR_STACK_NODE_S* newRecord(uintptr_t threadId, uint32_t firstError) {
    void* block = nullptr;
    if (tamsec_malloc(&block, sizeof(TAMSEC_ERR_STACK_NODE_S)) != 0) {
        return nullptr;
    }
    auto* node = static_cast<TAMSEC_ERR_STACK_NODE_S*>(block);
    node->iHeight = 1;
    node->ulThreadId = threadId;
    node->iTop = -1;
    if (firstError != 0) {
        node->auiErrCode[0] = firstError;
        node->iTop = 0;
    }
    return node;
}

// Unlinks the rightmost record of a subtree into *out and returns the rebalanced subtree.
TAMSEC_ERR_STACK_NODE_S* unlinkRightmost(TAMSEC_ERR_STACK_NODE_S* node, TAMSEC_ERR_STACK_NODE_S** out) {
    if (node->pstRight == nullptr) {
        *out = node;
        return node->pstLeft;
    }
    node->pstRight = unlinkRightmost(node->pstRight, out);
    return rebalanceLeft(node);
}

}  // namespace

extern "C" {

int TAMSEC_enable_multithread(void) {
    if (g_iTamsecMultiThreadCount == 0) {
        g_tamsecMultiThread = 1;
        if (tamsec_rwlock_create(&g_TAMSEC_locks) != 0) {
            g_tamsecMultiThread = 0;
            return -1;
        }
    }
    ++g_iTamsecMultiThreadCount;
    return 0;
}

void TAMSEC_free_multithread(void) {
    if (g_iTamsecMultiThreadCount <= 0) {
        return;
    }
    --g_iTamsecMultiThreadCount;
    if (g_iTamsecMultiThreadCount == 0) {
        if (g_tamsecMultiThread == 1) {
            tamsec_rwlock_destroy(g_TAMSEC_locks);
            g_TAMSEC_locks = nullptr;
        }
        g_tamsecMultiThread = 0;
    }
}

void TAMSEC_lock_handler(TAMSEC_RWLOCK_HANDLE* locks, int /*count*/, int type, int index) {
    if (locks == nullptr) {
        return;
    }
    switch (type) {
        case TAMSEC_LOCK_READ:
            if (tamsec_rwlock_rdlock(locks[index]) != 0) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "read lock acquire failed in common TAMSEC lock fraemwork");
            }
            break;
        case TAMSEC_LOCK_WRITE:
            if (tamsec_rwlock_wrlock(locks[index]) != 0) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__,
                        "write lock acquire failed in common TAMSEC lock fraemwork");
            }
            break;
        case TAMSEC_LOCK_RELEASE:
            if (tamsec_rwlock_unlock(locks[index]) != 0) {
                SEC_log(SEC_LOG_ERROR, __FILE__, __LINE__, "lock release failed in common TAMSEC lock fraemwork");
            }
            break;
        default:
            break;
    }
}

TAMSEC_ERR_STACK_NODE_S* TAMSEC_insert_thread_stack(TAMSEC_ERR_STACK_NODE_S* root, uintptr_t threadId,
                                                    uint32_t firstError, int* allocFailed) {
    if (root == nullptr) {
        TAMSEC_ERR_STACK_NODE_S* node = newRecord(threadId, firstError);
        if (node == nullptr && allocFailed != nullptr) {
            *allocFailed = 1;
        }
        return node;
    }
    if (threadId < root->ulThreadId) {
        root->pstLeft = TAMSEC_insert_thread_stack(root->pstLeft, threadId, firstError, allocFailed);
        return rebalanceLeft(root);
    }
    root->pstRight = TAMSEC_insert_thread_stack(root->pstRight, threadId, firstError, allocFailed);
    return rebalanceRight(root);
}

TAMSEC_ERR_STACK_NODE_S* TAMSEC_search_thread_stack(TAMSEC_ERR_STACK_NODE_S* root, uintptr_t threadId) {
    while (root != nullptr && root->ulThreadId != threadId) {
        root = threadId < root->ulThreadId ? root->pstLeft : root->pstRight;
    }
    return root;
}

TAMSEC_ERR_STACK_NODE_S* TAMSEC_delete_thread_stack(TAMSEC_ERR_STACK_NODE_S* root, uintptr_t threadId) {
    if (root == nullptr) {
        return nullptr;
    }
    if (threadId < root->ulThreadId) {
        root->pstLeft = TAMSEC_delete_thread_stack(root->pstLeft, threadId);
        return rebalanceRight(root);
    }
    if (threadId > root->ulThreadId) {
        root->pstRight = TAMSEC_delete_thread_stack(root->pstRight, threadId);
        return rebalanceLeft(root);
    }
    if (root->pstLeft == nullptr || root->pstRight == nullptr) {
        TAMSEC_ERR_STACK_NODE_S* child = root->pstLeft != nullptr ? root->pstLeft : root->pstRight;
        tamsec_free(root);
        return child;
    }
    // Two children: the greatest smaller record moves its key and its ring into this node.
    TAMSEC_ERR_STACK_NODE_S* predecessor = nullptr;
    root->pstLeft = unlinkRightmost(root->pstLeft, &predecessor);
    root->ulThreadId = predecessor->ulThreadId;
    root->iTop = predecessor->iTop;
    root->iClearSuppress = predecessor->iClearSuppress;
    for (int i = 0; i < TAMSEC_ERR_STACK_SIZE; ++i) {
        root->auiErrCode[i] = predecessor->auiErrCode[i];
    }
    tamsec_free(predecessor);
    return rebalanceRight(root);
}

void TAMSEC_delete_tree(TAMSEC_ERR_STACK_NODE_S* root) {
    if (root == nullptr) {
        return;
    }
    TAMSEC_delete_tree(root->pstLeft);
    TAMSEC_delete_tree(root->pstRight);
    tamsec_free(root);
}

void tamsec_cleanseData(void* buffer, size_t length) {
    // Each byte depends on the previous wipe and on the buffer's address, and the final search reads the result
    // back, so the compiler cannot prove the stores dead.
    auto* bytes = static_cast<unsigned char*>(buffer);
    const auto start = static_cast<unsigned char>(g_tamsec_cleanse_data_ctr.load(std::memory_order_relaxed));
    // Only the counter's low byte is ever written or kept, so the rule works modulo 256. Byte k of a run of 16 is
    // the start plus the steps before it, which depend only on where the buffer starts within 16 bytes (a table
    // row); any 16 consecutive steps add 16 x 17 plus the residues 0 to 15, 392 in all, so each run of 16 is the
    // one before it raised by 392.
    const unsigned char* steps = kWipeSteps[reinterpret_cast<uintptr_t>(bytes) & 15];
    __m128i pattern = _mm_add_epi8(_mm_set1_epi8(static_cast<char>(start)),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(steps)));
    const __m128i run = _mm_set1_epi8(static_cast<char>(kWipeRun & 255));
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), pattern);
        pattern = _mm_add_epi8(pattern, run);
    }
    if (i < length) {
        alignas(16) unsigned char last[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(last), pattern);
        std::memcpy(bytes + i, last, length - i);
    }
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
    uintptr_t c = static_cast<uintptr_t>(start) + (length / 16) * kWipeRun + steps[length % 16];
    if (length > 0) {
        void* found = tamsec_memchr(buffer, static_cast<int>(c & 255), length);
        if (found != nullptr) {
            c += 63 + reinterpret_cast<uintptr_t>(found);
        }
    }
    g_tamsec_cleanse_data_ctr.store(static_cast<unsigned char>(c), std::memory_order_relaxed);
}

void tamsec_memxor(uint8_t* dest, const uint8_t* a, const uint8_t* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        dest[i] = static_cast<uint8_t>(b[i] ^ a[i]);
    }
}

void tamsec_memrotate(uint8_t* buffer, size_t size, size_t rotate) {
    if (rotate == 0 || rotate >= size) {
        return;
    }
    // Three reversals: no extra memory and no limit on the size.
    auto reverse = [](uint8_t* first, uint8_t* last) {
        while (first < last) {
            uint8_t t = *first;
            *first++ = *--last;
            *last = t;
        }
    };
    reverse(buffer, buffer + rotate);
    reverse(buffer + rotate, buffer + size);
    reverse(buffer, buffer + size);
}

void* SEC_memCalloc(uint32_t count, uint32_t size) {
    uint64_t total = static_cast<uint64_t>(count) * size;
    if (total == 0 || total > UINT32_MAX) {
        return nullptr;
    }
    void* block = nullptr;
    if (tamsec_malloc(&block, static_cast<size_t>(total)) != 0) {
        return nullptr;
    }
    tamsec_memset_s(block, static_cast<size_t>(total), 0, static_cast<size_t>(total));
    return block;
}

FILE* SEC_vfsFopen(const char* path, const char* mode) {
    FILE* stream = nullptr;
    if (tamsec_fopen(&stream, path, mode) != 0) {
        return nullptr;
    }
    return stream;
}

uint32_t SEC_GetSysTime(SEC_DATETIME_S* date) {
    if (date == nullptr) {
        return SEC_ERR_INVALID_ARGUMENT;
    }
    if (tamsec_get_utc_time_ex(date) != 0) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_CONVERT_FAILED, 0, 0);
        return SEC_ERR_CONVERT_FAILED;
    }
    return SEC_SUCCESS;
}

const char* SEC_getCryptoVersion(void) {
    return "tamsec crypto 1.0.0";
}

void SEC_displayCryptoVersion(void) {
    tamsec_printf("\r\n Crypto version is %s\r\n", SEC_getCryptoVersion());
}

void SEC_setDebugSwitch(uint32_t value) {
    if (value > 1) {
        SEC_reportError(__FILE__, __LINE__, SEC_ERR_INVALID_MODE, 0, 0);
        return;
    }
    gulSecDebugSwitch = value;
    if (value == 1) {
        SEC_setLogLevel(SEC_LOG_DBG);
    }
}

uint32_t SEC_getDebugSwitch(void) {
    return gulSecDebugSwitch;
}

void SEC_showDebugSwitch(void) {
    tamsec_printf(gulSecDebugSwitch != 0 ? "\r\nDbg Switch is ON" : "\r\nDbg Switch is OFF");
}

void Object_abstract(void) {
    // Reaching an abstract slot is a programming error; the report names the slot body so the defect can be found.
    std::fputs("Object_abstract: an abstract method was called\n", stderr);
    tamsec_assert(0);
}

int Object_isKindOf__(const void* object, const void* classTable) {
    if (object == nullptr) {
        return 0;
    }
    // The first word of an object points to its method table; slot 0 of each table is the parent's table.
    const void* const* table = *static_cast<const void* const* const*>(object);
    while (table != nullptr) {
        if (table == classTable) {
            return 1;
        }
        table = static_cast<const void* const*>(table[0]);
    }
    return 0;
}

}  // extern "C"

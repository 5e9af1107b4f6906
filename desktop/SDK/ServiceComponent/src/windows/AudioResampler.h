#pragma once
// One channel of 16-bit PCM between seven fixed rates, as an algorithm object: a function table, memory records,
// create, process, control and free. Polyphase FIR kernels keep their input history in the instance, so blocks
// passed in order join without gaps; 44,100 or 22,050 Hz to 48,000 Hz take a fractional path (441 samples a call).
// An instance serves one thread at a time; instances share only the constant tables.
#include <cstdint>

// Rate indexes.
enum SRC_SampleRate : uint32_t {
    SRC_RATE_8000 = 0,
    SRC_RATE_16000 = 1,
    SRC_RATE_22050 = 2,
    SRC_RATE_32000 = 3,
    SRC_RATE_44100 = 4,
    SRC_RATE_48000 = 5,
    SRC_RATE_96000 = 6,
};

// Status codes (0 success).
constexpr uint32_t SRC_OK = 0;
constexpr uint32_t SRC_ERR_NULL_PTR = 0xC00B0000;      // a required pointer is null
constexpr uint32_t SRC_ERR_STATE_SIZE = 0xC00B0001;    // the caller's state block is not 3,764 bytes
constexpr uint32_t SRC_ERR_MEM_MODE = 0xC00B0002;      // a memory mode other than 0 and 1
constexpr uint32_t SRC_ERR_RATE = 0xC00B0003;          // a rate index above 6, or an unknown filter type
constexpr uint32_t SRC_ERR_ALLOC = 0xC00B0004;         // an allocation failed while creating
constexpr uint32_t SRC_ERR_NO_FILTER = 0xC00B0005;     // no filter for this pair of rates
constexpr uint32_t SRC_ERR_ALIGN = 0xC00B0006;         // the caller's state block is not 8-byte aligned
constexpr uint32_t SRC_ERR_COMMAND = 0xC00B0007;       // a control command other than 0 to 3
constexpr uint32_t SRC_ERR_COUNT = 0xC00B0008;         // a sample count the conversion cannot take
constexpr uint32_t SRC_ERR_SAME_RATE = 0xC00B0009;     // input and output rate are the same
constexpr uint32_t SRC_ERR_MAGIC = 0xC00B000A;         // the function table or instance lacks its identifying value

constexpr uint32_t SRC_STATE_SIZE = 3764;      // a caller's state block (memory mode 1 and control command 2)
constexpr uint32_t SRC_STATE_REC_SIZE = 3768;  // the state record the resampler allocates in memory mode 0
constexpr uint32_t SRC_FXNS_MAGIC = 0xF67690CA;
constexpr uint32_t SRC_OBJ_MAGIC = 0xFCA67690;

// Control commands.
constexpr uint32_t SRC_CMD_GET_PARAMS = 0;  // mode and rate indexes into the record
constexpr uint32_t SRC_CMD_GET_STATE = 1;   // the state's address and size into the record
constexpr uint32_t SRC_CMD_SET_STATE = 2;   // the record's block becomes the state (prepared anew)
constexpr uint32_t SRC_CMD_RESET = 3;       // the internal state prepared anew

// Creation parameters (the block's address widened to a pointer).
struct SRC_Params {
    uint32_t stateSize;
    void* stateAddr;
    uint32_t memMode;  // 0: the resampler allocates its state; 1: the caller's block is the state
    uint32_t inRate;   // rate indexes
    uint32_t outRate;
};

// One memory record.
struct SRC_MemRec {
    uint32_t size;
    uint32_t alignment;
    uint32_t space;
    uint32_t attrs;
    void* base;
};

// What control reads and writes.
struct SRC_Status {
    uint32_t memMode;
    uint32_t inRate;
    uint32_t outRate;
    void* stateAddr;
    uint32_t stateSize;
};

struct SRC_Obj;
typedef SRC_Obj* SRC_Handle;

// The function table, in slot order, followed by its identifying value.
struct SRC_Fxns {
    const void* implementationId;
    void (*activate)(SRC_Handle handle);
    int32_t (*alloc)(const SRC_Params* params, SRC_MemRec* records);  // number of records, or a status (< 0)
    uint32_t (*control)(SRC_Handle handle, uint32_t command, SRC_Status* status);
    void (*deactivate)(SRC_Handle handle);
    int32_t (*free)(SRC_Handle handle, SRC_MemRec* records);  // number of records to free, or a status (< 0)
    uint32_t (*initObj)(SRC_Handle handle, const SRC_MemRec* records, const SRC_Params* params);
    void (*moved)(SRC_Handle handle);  // absent (null)
    int32_t (*numAlloc)();
    uint32_t (*process)(SRC_Handle handle, const int16_t* in, int32_t inCount, uint32_t inRate, int16_t* out,
                        int32_t* outCount, uint32_t outRate);
    uint32_t magic;
};

// The resampler's function table.
extern const SRC_Fxns SRC_FXNS;

// Makes an instance with the table's memory query and initialisation; null with *status set on failure (nothing
// happens without a status pointer).
SRC_Handle SRC_Create(const SRC_Fxns* fxns, const SRC_Params* params, uint32_t* status);
// Converts one block through the instance's table (activate, process, deactivate); *outCount is 0 on failure.
uint32_t SRC_Process(SRC_Handle handle, const int16_t* in, int32_t inCount, uint32_t inRate, int16_t* out,
                     int32_t* outCount, uint32_t outRate);
// Runs a control command through the instance's table.
uint32_t SRC_Control(SRC_Handle handle, uint32_t command, SRC_Status* status);
// Frees every record the free query names. Null is ignored.
void SRC_Delete(SRC_Handle handle);

// The output count for a block of n samples, or -1 when the pair or count is refused (for sizing buffers).
int32_t SRC_OutputCount(uint32_t inRate, uint32_t outRate, int32_t n);

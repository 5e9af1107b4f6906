/* Qor264Dec_Api.h: the H.264 decoder's exported interface.
 *
 * The decoder takes one NAL unit per IQor264D_Decode call and hands decoded 4:2:0 pictures back in the output
 * record. All memory comes from the caller's allocation callbacks; all messages go to the caller's log callback.
 * Every function returns 0 or one of the QOR264D_ERR_* codes below.
 *
 * Records (x86-64 layout): the two user words are pointer-sized (uintptr_t), plane and stream pointers are native
 * pointers, every other field is a 32-bit signed integer; fields stand in the order declared.
 *
 * Threads: one decoder instance must not be entered by two threads at once; separate instances and the
 * instance-less functions may run on any thread at the same time. Callbacks run on the calling thread.
 */
#ifndef QOR264DEC_API_H
#define QOR264DEC_API_H

#include <stdint.h>

#define QOR264D_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ---- */
#define QOR264D_OK 0x00000000u
#define QOR264D_ERR_HANDLE_NULL 0xF0201000u    /* null handle */
#define QOR264D_ERR_HANDLE_TAG 0xF0201001u     /* the handle is not a live decoder */
#define QOR264D_ERR_MALLOC 0xF0201002u         /* an allocation failed */
#define QOR264D_ERR_NULL_ARG 0xF0202000u       /* a required pointer argument or record is null */
#define QOR264D_ERR_MALLOC_FXN 0xF0202001u     /* MallocFxn is null */
#define QOR264D_ERR_FREE_FXN 0xF0202002u       /* FreeFxn is null */
#define QOR264D_ERR_LOG_FXN 0xF0202003u        /* LogFxn is null */
#define QOR264D_ERR_INTERVAL 0xF0202004u       /* iRsolutionInterval below 15 */
#define QOR264D_ERR_STREAM_NULL 0xF0202005u    /* pStream is null */
#define QOR264D_ERR_STREAM_SIZE 0xF0202006u    /* iStreamSize is 3 or less */
#define QOR264D_ERR_SPS_PROFILE 0xF0204001u    /* profile_idc is not 66, 77 or 100 */
#define QOR264D_ERR_SPS_LEVEL 0xF0204002u      /* level_idc above 51 */
#define QOR264D_ERR_SPS_SIZE 0xF0204003u       /* picture width or height out of range */
#define QOR264D_ERR_SPS_REF_FRAMES 0xF0204005u /* num_ref_frames above 16 */
#define QOR264D_ERR_SPS_FIELD 0xF0204006u      /* field coding */
#define QOR264D_ERR_PPS_WEIGHTED 0xF0204007u   /* weighted prediction */
#define QOR264D_ERR_SPS 0xF0204008u            /* sequence parameter set refused for another reason */
#define QOR264D_ERR_PPS 0xF0204009u            /* picture parameter set refused for another reason */
#define QOR264D_ERR_NAL 0xF020400Au            /* no complete, supported or awaited NAL unit */
#define QOR264D_ERR_STREAM 0xF020400Bu         /* stream error */
#define QOR264D_ERR_NO_SPS 0xF020400Cu         /* slice without its sequence parameter set */
#define QOR264D_ERR_NO_PPS 0xF020400Du         /* slice without its picture parameter set */
#define QOR264D_ERR_SLICE_HEADER 0xF020400Eu   /* stand-alone slice header refused */

/* ---- Records ---- */

/* Allocation callback: returns a block of iSize bytes or null. */
typedef void* (*QOR264D_MALLOC_FXN)(uintptr_t uiUserData0, uintptr_t uiUserData1, uint32_t uiSize);
/* Release callback for blocks of the allocation callback. */
typedef void (*QOR264D_FREE_FXN)(uintptr_t uiUserData0, uintptr_t uiUserData1, void* pBlock);
/* Log callback in the manner of printf; iLevel is always 0; a format with %d is followed by one int. */
typedef void (*QOR264D_LOG_FXN)(uintptr_t uiUserData0, uintptr_t uiUserData1, int32_t iLevel, const char* pcFormat,
                                ...);

/* Creation record. */
typedef struct {
    uintptr_t uiUserData0;      /* first argument of every callback */
    uintptr_t uiUserData1;      /* second argument of every callback */
    int32_t iRsolutionInterval; /* must be at least 15 */
    QOR264D_MALLOC_FXN MallocFxn;
    QOR264D_FREE_FXN FreeFxn;
    QOR264D_LOG_FXN LogFxn;
} IQOR264D_INIT_PARAM_S;

/* Input record of one IQor264D_Decode call. */
typedef struct {
    uint8_t* pStream; /* writable: emulation-prevention bytes are removed in place inside the unit decoded */
    int32_t iStreamSize;
    int32_t iSingleNal; /* 1: the buffer is exactly one NAL unit with its start code; else the buffer is searched */
} IQOR264D_INARGS_S;

/* Macroblock counters of a returned picture. */
typedef struct {
    int32_t iIntra4x4;   /* intra 4x4 blocks */
    int32_t iIntra8x8;   /* intra 8x8 blocks */
    int32_t iIntra16x16; /* I_16x16 macroblocks */
    int32_t iInter16x16; /* P_L0_16x16 macroblocks */
    int32_t iInter16x8;  /* 16x8 partitions */
    int32_t iInter8x16;  /* 8x16 partitions */
    int32_t iInter8x8;   /* 8x8 partitions */
    int32_t iSkip;       /* P_Skip macroblocks */
} IQOR264D_MB_OUT_INFO_S;

/* Output record of one IQor264D_Decode call. */
typedef struct {
    int32_t iBytesUsed; /* bytes the caller drops from the front of its buffer before the next call */
    int32_t iNalType;   /* nal_unit_type handled, -1 when no NAL header was read */
    uintptr_t uiUserData0;
    uintptr_t uiUserData1;
    int32_t iProfileIdc;
    int32_t iLevelIdc;
    int32_t iNumRefFrames;
    int32_t iWidth;  /* display width after cropping */
    int32_t iHeight; /* display height after cropping */
    int32_t iStride; /* luma pitch, 16 x width in macroblocks + 64; chroma pitch is half of it */
    IQOR264D_MB_OUT_INFO_S stMbOutInfo;
    int32_t iFrameReady; /* 1 when pY, pU, pV hold a picture */
    uint8_t* pY;
    uint8_t* pU;
    uint8_t* pV;
    int32_t iPoc;
    int32_t iFrameType; /* 3 for an IDR picture, else 0 */
} IQOR264D_OUTARGS_S;

/* Stream parameters reported by the stand-alone parsers; fields a parser does not reach keep their value. */
typedef struct {
    int32_t iProfileIdc;
    int32_t iLevelIdc;
    int32_t iWidth;
    int32_t iHeight;
    int32_t iNumRefFrames;
    int32_t iEntropyCodingMode;
    int32_t iTransform8x8Mode;
    int32_t iScalingMatrixPresent;
    int32_t iWidthInMbs;
    int32_t iHeightInMapUnits;
    int32_t iLog2MaxFrameNumMinus4;
} IQOR264D_STREAM_PARAM_S;

/* Result of the stand-alone slice header parser. */
typedef struct {
    int32_t iFirstMbInSlice;
    int32_t iFrameNum;
} IQOR264D_SLICE_INFO_S;

/* Bit reader over one RBSP, as the stand-alone NAL parsers take it (the caller provides the storage). */
typedef struct {
    uint8_t* data;     /* first RBSP byte */
    int32_t end;       /* RBSP length in bytes */
    int32_t size;      /* RBSP length in bytes, the refill limit */
    int32_t pos;       /* bytes loaded into the cache */
    uint32_t cache;    /* next unread bits, most significant first */
    uint32_t next;     /* the bits after them */
    int32_t valid;     /* valid bits in cache */
    int32_t nextValid; /* valid bits in next */
    int32_t consumed;  /* bits read since the RBSP start */
} QOR264D_BITSTREAM_S;

/* The decoder handle: the address of an instance made by IQor264D_Create. */
typedef void* IQOR264D_HANDLE;

/* ---- Create and delete ---- */

/* Creates a decoder. Returns 0 and stores the handle in *phDecoder, or: QOR264D_ERR_NULL_ARG for a null
 * argument, QOR264D_ERR_LOG_FXN, QOR264D_ERR_MALLOC_FXN, QOR264D_ERR_FREE_FXN, QOR264D_ERR_INTERVAL for a bad
 * creation record, QOR264D_ERR_MALLOC when an allocation failed (everything allocated is released again). */
QOR264D_API uint32_t IQor264D_Create(IQOR264D_HANDLE* phDecoder, const IQOR264D_INIT_PARAM_S* pstInitParam);

/* Releases every block of the decoder and the decoder itself through FreeFxn. Returns 0, QOR264D_ERR_HANDLE_NULL
 * or QOR264D_ERR_HANDLE_TAG. WARNING: the handle is invalid afterwards. */
QOR264D_API uint32_t IQor264D_Delete(IQOR264D_HANDLE hDecoder);

/* ---- Decoding ---- */

/* Handles at most one NAL unit of pstInArgs->pStream and fills pstOutArgs. After every call that passed the
 * argument checks the caller drops iBytesUsed bytes and calls again while bytes remain; QOR264D_ERR_NAL with no
 * unit located asks for more data first. WARNING: the stream bytes of the unit are changed in place. */
QOR264D_API uint32_t IQor264D_Decode(IQOR264D_HANDLE hDecoder, IQOR264D_INARGS_S* pstInArgs,
                                     IQOR264D_OUTARGS_S* pstOutArgs);

/* Writes the picture order counts of the long-term reference frames into piLongPoc[0..31] (-1 where none) and
 * the value of the last SEI unit (0 before any) into *piSeiValue. Returns 0, a handle code or
 * QOR264D_ERR_NULL_ARG. */
QOR264D_API uint32_t IQor264D_GetLongIndex(IQOR264D_HANDLE hDecoder, int32_t* piLongPoc, int32_t* piSeiValue);

/* Copies the 80-byte version block (name ending in " 1.2.1", then the build time) into pcVersion.
 * Returns 0 or QOR264D_ERR_NULL_ARG. */
QOR264D_API uint32_t IQor264D_GetVersion(char* pcVersion);

/* ---- Stand-alone parsers (no instance; the caller's bytes are not changed) ---- */

/* Reads an SPS and a PPS, each with its start code, into *pstParam. Returns 0, QOR264D_ERR_NULL_ARG,
 * QOR264D_ERR_SPS or QOR264D_ERR_PPS for short or mistyped units, QOR264D_ERR_STREAM for a bad start code or
 * unreadable content. SPS beyond 2050 and PPS beyond 10000 bytes are read from their start only. */
QOR264D_API uint32_t IQor264D_DecodeSpsPps(const uint8_t* pSps, int32_t iSpsLen, const uint8_t* pPps, int32_t iPpsLen,
                                           IQOR264D_STREAM_PARAM_S* pstParam, QOR264D_LOG_FXN LogFxn);

/* Reads first_mb_in_slice and frame_num of a slice NAL unit with its start code (its first 32 bytes only).
 * Returns 0, QOR264D_ERR_NULL_ARG, QOR264D_ERR_SLICE_HEADER or QOR264D_ERR_STREAM. */
QOR264D_API uint32_t IQor264D_DecodeSliceHeader(const uint8_t* pNal, int32_t iNalLen, int32_t iLog2MaxFrameNumMinus4,
                                                IQOR264D_SLICE_INFO_S* pstSlice, QOR264D_LOG_FXN LogFxn);

/* Reads an SPS NAL unit from its header byte through pstBs into *pstParam. WARNING: removes emulation-prevention
 * bytes from pNal in place. Returns 0 or QOR264D_ERR_STREAM. */
QOR264D_API uint32_t Qor264D_DecodeSPSNal(uint8_t* pNal, int32_t iNalLen, QOR264D_BITSTREAM_S* pstBs,
                                          IQOR264D_STREAM_PARAM_S* pstParam, QOR264D_LOG_FXN LogFxn);

/* Reads a PPS NAL unit like Qor264D_DecodeSPSNal; uses iWidthInMbs and iHeightInMapUnits of *pstParam, so the
 * SPS is read first. Returns 0 or QOR264D_ERR_STREAM. */
QOR264D_API uint32_t Qor264D_DecodePPSNal(uint8_t* pNal, int32_t iNalLen, QOR264D_BITSTREAM_S* pstBs,
                                          IQOR264D_STREAM_PARAM_S* pstParam, QOR264D_LOG_FXN LogFxn);

/* Reads first_mb_in_slice and frame_num of a slice NAL unit from its header byte. WARNING: changes pNal in place.
 * Returns 0, QOR264D_ERR_STREAM or QOR264D_ERR_SLICE_HEADER. */
QOR264D_API uint32_t Qor264D_DecodeSliceNal(uint8_t* pNal, int32_t iNalLen, int32_t iLog2MaxFrameNumMinus4,
                                            IQOR264D_SLICE_INFO_S* pstSlice, QOR264D_LOG_FXN LogFxn);

/* ---- Bounded fill and copy ---- */

/* Fills iCount bytes of pDest (of iDestMax bytes) with iByte. Returns 0; 34 when iDestMax <= 0; 22 for a null
 * pDest; 162 when iCount exceeds iDestMax (the whole destination is filled then). */
QOR264D_API int32_t h264d_memset_s(void* pDest, int32_t iDestMax, int32_t iByte, int32_t iCount);

/* Copies iCount bytes from pSrc to pDest (of iDestMax bytes). Returns 0; 34 when iDestMax <= 0; 22 for a null
 * pDest; 150 for a null pSrc and 162 when iCount exceeds iDestMax (the destination is cleared in both); 182 for
 * overlapping areas (destination cleared); a copy onto itself does nothing and returns 0. */
QOR264D_API int32_t h264d_memcpy_s(void* pDest, int32_t iDestMax, const void* pSrc, int32_t iCount);

#ifdef __cplusplus
}
#endif

#endif

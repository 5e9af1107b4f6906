/*
 * The 60-byte head that the projection client and the media service put before the data of their messages: the
 * message id, two reserved words, a result, three tagged parameters (tag 1 to 3, length 4, value) and a fourth tag
 * with the data's length. The data follows the head, unaligned. Both libraries build and read it here, so that
 * one layout serves every message between their threads. C++ only, inline.
 */
#ifndef KELTO_MSG_HEAD_H
#define KELTO_MSG_HEAD_H

#include <stdint.h>
#include <string.h>

#include "kelto_msg.h"

struct KeltoMsgHead {
    uint32_t msgId;
    uint32_t reserved[2];
    uint32_t result;
    uint32_t tag1, len1, param1;
    uint32_t tag2, len2, param2;
    uint32_t tag3, len3, param3;
    uint32_t tag4, dataLen;
};
static_assert(sizeof(KeltoMsgHead) == 60, "the message head is 60 bytes");

constexpr uint32_t KELTO_MSG_HEAD_LEN = sizeof(KeltoMsgHead);

/* A head with its four tags and three lengths as every sender writes them. */
inline KeltoMsgHead KeltoMsgHeadMake(uint32_t msgId, uint32_t result, uint32_t param1, uint32_t param2,
                                     uint32_t param3, uint32_t dataLen) {
    KeltoMsgHead head{};
    head.msgId = msgId;
    head.result = result;
    head.tag1 = 1;
    head.len1 = 4;
    head.param1 = param1;
    head.tag2 = 2;
    head.len2 = 4;
    head.param2 = param2;
    head.tag3 = 3;
    head.len3 = 4;
    head.param3 = param3;
    head.tag4 = 4;
    head.dataLen = dataLen;
    return head;
}

/* Writes the head and the data into buf, which holds at least KELTO_MSG_HEAD_LEN + dataLen bytes. */
inline void KeltoMsgHeadWrite(uint8_t* buf, const KeltoMsgHead& head, const void* data) {
    memcpy(buf, &head, sizeof head);
    if (head.dataLen != 0 && data != nullptr) memcpy(buf + KELTO_MSG_HEAD_LEN, data, head.dataLen);
}

/* Reads the head of a received block and points *data at its data (null when it has none). False when the block
 * is null or shorter than a head, or its data length passes what arrived. */
inline bool KeltoMsgHeadRead(const tagMSG_S_Block* block, KeltoMsgHead* head, const uint8_t** data) {
    if (block == nullptr || block->ulLength < KELTO_MSG_HEAD_LEN) return false;
    memcpy(head, block->aucData, sizeof *head);
    if (head->dataLen > block->ulLength - KELTO_MSG_HEAD_LEN) return false;
    *data = head->dataLen != 0 ? block->aucData + KELTO_MSG_HEAD_LEN : nullptr;
    return true;
}

#endif

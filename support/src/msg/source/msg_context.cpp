// Answers and kept contexts: a handler answers a message now, or clones its context and answers it later from
// any thread.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "msg_internal.h"

// Answers go back through Send with the message's source and destination swapped. The flags in the
// block decide what is still allowed: a cloned original can no longer be answered, and a
// synchronous message takes one answer. A clone is a header-only copy kept in its module's context
// list; answering it does not free it, ZORP_MSG_ReleaseCtxt does.
#define MSG_SRC_FILE "support/src/msg/source/msg_context"

using namespace kelto::msg;

extern "C" uint32_t ZORP_MSG_SendResp(tagMSG_S_Block* pstCtxt, const void* pPayload, uint32_t ulLen,
                                      uint32_t ulPriority) {
    if (pstCtxt == nullptr) return ZORP_MSG_ERR_NULLPTR;
    BlockHead* h = HeadOf(pstCtxt);
    uint32_t flags = pstCtxt->ulFlags;
    bool sync = (flags & ZORP_MSG_FLAG_SYNC) != 0;
    // Asynchronous messages may be answered more than once; only the synchronous case looks at the
    // answered flag.
    if ((flags & ZORP_MSG_FLAG_CLONED) || (sync && (flags & ZORP_MSG_FLAG_ANSWERED))) {
        return ZORP_MSG_ERR_CTXT_NOANSWER;
    }
    SendArgs a;
    if (sync) {
        // The type singles out the requesting thread: number 5 gives 5 * 4 + 6 = 26. ulPriority is
        // not used here.
        a.type = RespType(pstCtxt->ulSenderThread);
        a.flags = ZORP_MSG_FLAG_KEEPSEQ | ZORP_MSG_FLAG_SYNC;
    } else {
        // Type 1 is kSyncType, so it is refused as a priority; 0, 2, 3 and 4 remain.
        if (ulPriority > 4 || ulPriority == 1) return ZORP_MSG_ERR_PARA;
        a.type = ulPriority;
    }
    char src[kNameLen], dst[kNameLen];
    memcpy(src, pstCtxt->acDstName, kNameLen);
    memcpy(dst, pstCtxt->acSrcName, kNameLen);
    src[kNameLen - 1] = dst[kNameLen - 1] = '\0';
    // A copy, because Send writes a number back through a.seq unless ZORP_MSG_FLAG_KEEPSEQ is set;
    // the message's own header stays unchanged.
    uint32_t seq = h->seq;
    a.payload = pPayload;
    a.len = ulLen;
    a.src = src;
    a.srcMid = pstCtxt->ulDstMid;
    a.dst = dst;
    a.dstMid = pstCtxt->ulSenderThread;
    a.seq = &seq;
    uint32_t r = Send(a);
    if (sync && r == ZORP_MSG_ERR_QSEND) {
        MSG_LOG(3, ZORP_MSG_ERR_QSEND, "ZORP_MSG_SendResp(Sync Resp): MSG_send fail, cancel pucResp");
        // Take back the blocks that went through, so the requester never finds a partial response.
        ModulePtr owner = RegistryOwner();
        if (owner != nullptr) {
            Registry reg = owner->Reg();
            int32_t qid = -1;
            {
                // Held only for the look-up. With no entry, qid stays -1 and nothing is drained.
                std::lock_guard<std::mutex> lock(reg.RegMutex());
                if (ModEntry* e = reg.FindEntry(dst)) qid = e->queueId;
            }
            unsigned char junk[8 + 12];
            while (qid >= 0 && ZORP_MsgRcv(qid, junk, 12, a.type, 0, ZORP_MSG_IPC_NOWAIT) >= 0) {
            }
        }
    }
    // Set whatever Send returned, so a synchronous message cannot be answered again and
    // ZORP_MSG_ReleaseCtxt sends no second acknowledgement for a clone.
    pstCtxt->ulFlags |= ZORP_MSG_FLAG_ANSWERED;
    // For a synchronous clone r travels in the acknowledgement, and the caller gets the outcome of
    // SendAck instead.
    if (sync && (flags & ZORP_MSG_FLAG_CLONE)) return SendAck(h, r, true);
    return r;
}

extern "C" uint32_t ZORP_MSG_CloneCtxt(tagMSG_S_Block* pstCtxt, tagMSG_S_Block** ppstClone) {
    if (pstCtxt == nullptr || ppstClone == nullptr) return ZORP_MSG_ERR_NULLPTR;
    uint32_t flags = pstCtxt->ulFlags;
    if (flags & ZORP_MSG_FLAG_CLONE) return ZORP_MSG_ERR_CTXT_ISCLONE;
    if (flags & ZORP_MSG_FLAG_CLONED) return ZORP_MSG_ERR_CTXT_CLONED;
    if (flags & ZORP_MSG_FLAG_ANSWERED) return ZORP_MSG_ERR_CTXT_ANSWERED;
    // The clone keeps the header and room for an acknowledgement's result, not the payload.
    BlockHead* clone = static_cast<BlockHead*>(ZAlloc(kHeadLen + 4));
    if (clone == nullptr) return ZORP_MSG_ERR_NOMEM;
    // Copied before ZORP_MSG_FLAG_CLONED is set on the original; otherwise ZORP_MSG_SendResp would
    // refuse the clone.
    memcpy(clone, HeadOf(pstCtxt), kHeadLen);
    // Without the payload, the clone's length is 0: a reader of its data must not run past the block.
    clone->msg.ulLength = 0;
    char name[kNameLen];
    memcpy(name, pstCtxt->acDstName, kNameLen);
    name[kNameLen - 1] = '\0';
    ModulePtr m = FindModule(name);
    if (m == nullptr || m->attachCount == 0) {
        WipeFree(clone, kHeadLen + 4);
        return ZORP_MSG_ERR_CTXT_MODULE;
    }
    {
        std::lock_guard<std::mutex> lock(m->handlerMutex);
        if (m->contexts == nullptr) {
            WipeFree(clone, kHeadLen + 4);
            return ZORP_MSG_ERR_CTXT_MODULE;
        }
        if (ZORP_DLinkList_Insert(m->contexts, clone, ZORP_LIST_POS_TAIL) != 0) {
            WipeFree(clone, kHeadLen + 4);
            return ZORP_MSG_ERR_NOMEM;
        }
        clone->msg.ulFlags |= ZORP_MSG_FLAG_CLONE;
    }
    // Set last: a failed attempt leaves the original free to be answered or cloned again.
    pstCtxt->ulFlags |= ZORP_MSG_FLAG_CLONED;
    *ppstClone = &clone->msg;
    return 0;
}

extern "C" uint32_t ZORP_MSG_ReleaseCtxt(tagMSG_S_Block* pstClone) {
    if (pstClone == nullptr) return ZORP_MSG_ERR_NULLPTR;
    if (!(pstClone->ulFlags & ZORP_MSG_FLAG_CLONE)) return ZORP_MSG_ERR_CTXT_NOTCLONE;
    char name[kNameLen];
    memcpy(name, pstClone->acDstName, kNameLen);
    name[kNameLen - 1] = '\0';
    ModulePtr m = FindModule(name);
    if (m == nullptr || m->attachCount == 0) return ZORP_MSG_ERR_CTXT_MODULE;
    BlockHead* h = HeadOf(pstClone);
    void* removed = nullptr;
    uint32_t rr;
    {
        std::lock_guard<std::mutex> lock(m->handlerMutex);
        if (m->contexts == nullptr) return ZORP_MSG_ERR_CTXT_MODULE;
        // Taking the clone off the list makes this call its owner; only then may it be
        // acknowledged and freed.
        rr = ZORP_DLinkList_Remove(m->contexts, h, nullptr, &removed);
    }
    if (rr != 0) return ZORP_MSG_ERR_CTXT_NOTCLONE;  // not one of this module's kept contexts: leave it alone
    if (removed != h) fprintf(stderr, "Assert at: <%s>[%d]\r\n", MSG_SRC_FILE, __LINE__);
    uint32_t r = 0;
    // A synchronous clone dropped without an answer is acknowledged with result 0. SendAck reads
    // h, so it must run before WipeFree.
    if ((pstClone->ulFlags & ZORP_MSG_FLAG_SYNC) && !(pstClone->ulFlags & ZORP_MSG_FLAG_ANSWERED)) {
        r = SendAck(h, 0, true);
    }
    // The clone is gone from here on, even when SendAck failed and r is not 0.
    WipeFree(h, kHeadLen + 4);
    return r;
}

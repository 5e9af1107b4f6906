#ifndef KELTO_HTTP_TRANSFER_H
#define KELTO_HTTP_TRANSFER_H
// What the download and upload services share: the request settings a transfer applies to its session, account
// copies, and a semaphore kept with whether it was made.
#include <stdint.h>

#include <mutex>

#include "http_internal.h"
#include "qen_http_transfer.h"

// Markers of the transfer records (each kind its own, so one kind's handle is never taken for another's).
#define HTTP_UPLOAD_MAGIC 0x48545550u // "HTUP"
#define HTTP_SLICE_MAGIC 0x48545343u  // "HTSC"

// A semaphore of the OS adapter that remembers whether it was made.
struct TransferSem {
    ZORP_SEM_S sem{};
    bool made = false;
    bool Make() { return made = ZORP_SemInit(&sem, 0, 0) == 0; }
    void Post()
    {
        if (made) {
            (void)ZORP_SemPost(&sem);
        }
    }
    void Wait()
    {
        if (made) {
            (void)ZORP_SemWait(&sem);
        }
    }
    void Destroy()
    {
        if (made) {
            (void)ZORP_SemDestroy(&sem);
            made = false;
        }
    }
};

// A copy of an account when both texts are present (else *copy stays null): 0, QEN_HTTP_ERR_PARA (a text longer
// than 256 characters) or QEN_HTTP_ERR_NO_MEMORY.
uint32_t TransferCopyAuth(HTTP_AUTH_PAIR_S** copy, const char* user, const char* password);
// Wipes and frees an account copy; null is ignored.
void TransferFreeAuth(HTTP_AUTH_PAIR_S* pair);
// Applies proxy, local address, time-outs, TLS set and resolver of parameters to the session; a zero time-out
// becomes defaultTimeout. DSCP, receive buffer and delay only when download is true. 0 or the client's error.
uint32_t TransferApplySettings(uint32_t session, QEN_HTTP_TRANS_PARA* parameters, uint32_t defaultTimeout,
                               bool download);

// Stops a transfer's session (none: nothing) and, when a STOP_SESSION event follows, waits for stop, which the
// transfer's callback posts on it.
void TransferStopSession(uint32_t session, TransferSem* stop);

#endif

/* The C host of the projection client's calls (projection_host.c): the share process and the audio process. */
#ifndef PROJECTION_HOST_H
#define PROJECTION_HOST_H

#include <stdint.h>

#include "kelto_call_mediaservice.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProjectionHost {
    void (*prepare)(struct ProjectionHost* host); /* called after MEDIA_Init, before the session */
    void (*sharing)(struct ProjectionHost* host); /* called while the share runs, after its controls */
    /* Each encoded frame the aux send function receives, with its hook record's size and time stamp. Runs on the
     * engine's encoder thread. */
    void (*unit)(struct ProjectionHost* host, const uint8_t* data, uint32_t length, uint32_t width, uint32_t height,
                 uint32_t timeStamp);
    void* user;
    uint32_t screenWidth;   /* the screen the capture function shows; 0 x 0: it gives no frames */
    uint32_t screenHeight;
    uint32_t audioPortStart; /* the audio process's port range (MEDIA_Config) */
    uint32_t audioPortEnd;
    uint32_t audioRemotePort; /* where the audio channel sends */
    const char* playFile;     /* the file the main process has played (at most 255 characters) */
    int failedStep;         /* 0 when every step passed */
    int notifications;       /* calls of the notify function, counted at the end of the run */
    int secondVideoControl;
    int icpAddr;             /* MEDIA_GetLocalAddr of the ICP audio with the channel open */
    int resetOutput;
    _MEDIA_NET_ADDR_S audioAddr; /* the audio channel's local address asked before it opens */
    int32_t (*doSecondVideo)(void*, uint32_t, void*, uint32_t);
} ProjectionHost;

/* The share process (MEDIA_Init with video and data) against the library lib (dlopen'ed); the failed step, or 0. */
int ProjectionHostShare(void* lib, ProjectionHost* host);
/* The audio process (MEDIA_Init with audio only); the failed step, or 0. */
int ProjectionHostAudio(void* lib, ProjectionHost* host);
/* Calls of the capture function so far, and the frames it wrote. */
int ProjectionHostCaptureCalls(void);
int ProjectionHostFramesGiven(void);

#ifdef __cplusplus
}
#endif

#endif

/* The C host of the projection client's calls (projection_host.c). */
#ifndef PROJECTION_HOST_H
#define PROJECTION_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProjectionHost {
    void (*prepare)(struct ProjectionHost* host); /* called after MEDIA_Init, before the share */
    void* user;
    int failedStep;                               /* 0 when every step passed */
    int notifications;
    int secondVideoControl;
    int icpAddr;
    int resetOutput;
    int32_t (*doSecondVideo)(void*, uint32_t, void*, uint32_t);
} ProjectionHost;

/* Runs the order against the library lib (dlopen'ed); the failed step, or 0. */
int ProjectionHostRun(void* lib, ProjectionHost* host);

#ifdef __cplusplus
}
#endif

#endif

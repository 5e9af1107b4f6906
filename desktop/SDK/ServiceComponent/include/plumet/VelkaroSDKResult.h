#pragma once
// The host's result callback of the SDK facade, shared by both of its forms.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Called with a message number, two numbers and data (not zero-terminated; null when length is 0).
typedef void (*VELKARO_SDK_RESULT_FUNC)(uint32_t message, uint32_t param1, uint32_t param2, const uint8_t* data,
                                        int length);

#ifdef __cplusplus
}
#endif

#ifndef APP_BUNDLE_APP_BUNDLE_H
#define APP_BUNDLE_APP_BUNDLE_H
/* The folders an application bundle gives its program, answered from what Linux has:
 * the resources sit in the folder of the running executable, the bundle is named after that executable,
 * and the user's support folder is the XDG data folder.
 *
 * Each function writes zero-terminated text into out (capacity outSize, terminator included) and returns
 * its length, or -1 when the answer is unknown or does not fit (out then holds the empty text when outSize > 0). */
#include <stddef.h>

#define APP_BUNDLE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The folder of the running executable (from /proc/self/exe), without a trailing "/". */
APP_BUNDLE_API int app_bundle_resource_path(char* out, size_t outSize);
/* The file name of the running executable. */
APP_BUNDLE_API int app_bundle_name(char* out, size_t outSize);
/* $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; -1 when neither is known. */
APP_BUNDLE_API int app_bundle_user_support_dir(char* out, size_t outSize);

#ifdef __cplusplus
}
#endif

#endif

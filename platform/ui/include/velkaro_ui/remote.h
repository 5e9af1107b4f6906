#pragma once
// Windows of other processes: a local window exposed as an endpoint, a Unix-domain socket in a private folder
// of the user ($XDG_RUNTIME_DIR/velkaro-windows/, else velkaro-runtime-<host>/velkaro-windows/ in the user's
// cache folder, which no other user can make first; mode 0700), named by a
// positive 32-bit number that another process uses as the window's handle. IsWindow, PostMessage and
// SendMessage (window.h) reach such a handle when it names no local window; WM_COPYDATA carries its block
// across. A message from another process is run on the GUI thread like a local one, and the sender's process
// id is known while it runs. A window whose GUI thread has stopped handling messages (a hung program) still
// counts for IsWindow, and nobody waits on it to connect: once its endpoint's queue is full, posts fail at once
// and sends give 0.
#include "velkaro_ui/win_types.h"

namespace ui {

// Sends a block of bytes to a window (SendMessage only): wParam the sending window, lParam a COPYDATASTRUCT*.
constexpr UINT WM_COPYDATA = 0x004A;

struct COPYDATASTRUCT {
    UINT_PTR dwData;
    DWORD cbData;
    void* lpData;
};

// The largest WM_COPYDATA block that crosses to another process.
constexpr DWORD kMaxRemoteCopyData = 4 * 1024 * 1024;

// Makes a live local window reachable from other processes of this user and returns the handle they use for
// it (the same one on every call for that window). Null when hwnd names no local window, there is no
// QApplication, or the endpoint cannot be made. Call on the GUI thread. The endpoint closes with the window.
VELKARO_UI_API HWND ExposeWindow(HWND hwnd);
// True when hwnd has the form of another process's window handle (it may still name nothing).
VELKARO_UI_API bool IsRemoteHandle(HWND hwnd);
// The process id of the process whose message the GUI thread is handling right now; 0 while it handles a
// message of its own process (or none).
VELKARO_UI_API DWORD GetMessageSenderProcessId();
// The process that owns a window: this process for a live local window, the endpoint's process for another
// process's window (as the kernel reports the listening socket's owner); 0 when the handle names nothing.
VELKARO_UI_API DWORD GetWindowProcessId(HWND hwnd);
// How long SendMessage to another process waits for the answer (default 10,000 ms); it returns 0 when the time
// runs out. WARNING: the waiting thread handles no messages meanwhile, so two GUI threads sending to each other
// at once each wait for this long.
VELKARO_UI_API void SetRemoteSendTimeout(DWORD milliseconds);

// A WM_COPYDATA message to another process's window made ready in advance, so that it can be sent where nothing
// may be allocated or locked (a signal handler): the endpoint's address and the whole message.
struct PreparedCopyData {
    char path[108];
    unsigned char bytes[48 + 4096];
    size_t size;
};
// Prepares block (at most 4,096 bytes) for the window target of another process, sent as from window from.
// False (out cleared) when target has no remote form, the block is too large or the endpoint folder is unsafe.
VELKARO_UI_API bool PrepareCopyData(HWND target, HWND from, UINT_PTR dwData, const void* data, DWORD size,
                                    PreparedCopyData* out);
// Sends a prepared message and waits at most timeoutMs for the answer; uses only async-signal-safe calls.
// True once the receiver answered.
VELKARO_UI_API bool SendPreparedCopyData(const PreparedCopyData& prepared, int timeoutMs);

}  // namespace ui

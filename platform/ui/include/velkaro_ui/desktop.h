#pragma once
// What the program asks of the desktop beyond its own windows: keeping a window above the others,
// bringing it to the front, and opening a web address in the user's browser.
#include <functional>
#include <string>

#include "velkaro_ui/win_types.h"

namespace ui {

// SetWindowPos's insert-after values: HWND_TOPMOST keeps the window above every window that is not
// topmost, HWND_NOTOPMOST makes it an ordinary window again. No live handle has these numbers.
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;

// Places a top-level window: insertAfter HWND_TOPMOST keeps it above the others (Qt's stays-on-top hint),
// HWND_NOTOPMOST drops that hint, null leaves its stacking as it is (a visible window stays visible);
// SWP_NOZORDER ignores insertAfter; x, y and cx, cy move and size it unless SWP_NOMOVE / SWP_NOSIZE; SWP_SHOWWINDOW shows it, without
// taking the focus when SWP_NOACTIVATE is given too. FALSE, nothing changed, for a handle that is not
// live, a child window or another insertAfter (this layer orders no window below or behind another).
VELKARO_UI_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Raises and activates the window; FALSE for a handle that is not live.
VELKARO_UI_API BOOL SetForegroundWindow(HWND hwnd);

// Hands url to the desktop's URL opener (the user's browser for a web address). It opens whatever it is
// given: WARNING: a caller with an address from outside reads it with CheckWebAddress first. FALSE for a null or
// empty url, or when the opener refused it.
VELKARO_UI_API BOOL OpenUrl(const wchar_t* url);

// Why an address from outside (a peer's download location) is not handed to the opener.
enum class WebAddressRefusal {
    None,
    Empty,
    // Not an absolute https address with a host: a plain http one anyone on the way may change, a file, a script.
    NotHttps,
    // A user (or password) before the host: "https://updates.example@evil.example/" reads as the first name and
    // opens the second.
    UserInfo,
    // A control, direction or other invisible formatting character, also percent-encoded: each changes how the
    // address reads (a right-to-left override shows it reversed).
    HiddenCharacters,
};

// Why a host that is taken may still be misread: it is then shown only in its ASCII form, with a warning, and
// opened only once the user confirmed that form.
enum class WebHostWarning {
    None,
    // The host as written is not its ASCII form: an international name (a Cyrillic "а" passes for a Latin "a",
    // a name wholly in Cyrillic for a Latin one), a name in its "xn--" form that reads as letters, full-width or
    // percent-encoded letters.
    NotAsWritten,
    // Besides, one of its labels mixes the letters of more than one script: how a look-alike of a known name is
    // made.
    MixedScripts,
};

// An address from outside as the user is to be shown it before a click opens it.
struct WebAddress {
    WebAddressRefusal refusal = WebAddressRefusal::Empty;
    // The host the opener reaches, in plain ASCII (an international name in its "xn--" form, so that look-alike
    // letters show as what they are); empty when refused.
    std::wstring host;
    WebHostWarning warning = WebHostWarning::None;
    // The address to show and to open: as given, but wholly in ASCII (its host as above) when warning is set, so
    // that what the user confirms is what is opened; empty when refused.
    std::wstring shown;
};

// Reads url (UTF-32 wide text) as an address a click may hand to OpenUrl: refusal None only for an absolute https
// address with a host, without user information and without hidden characters; warning for a host that reads as
// another.
VELKARO_UI_API WebAddress CheckWebAddress(const std::wstring& url);

// ---- Seen by the test support (testing library)

// Replaces the desktop's opener: OpenUrl calls opener with the address and answers its result. An empty
// function gives the desktop's opener back.
VELKARO_UI_API void SetUrlOpener(std::function<bool(const std::wstring& url)> opener);

}  // namespace ui

// Arbitrary web-interface answers into every reader of the web control channel: session (cookie and body),
// log-in, mailbox, speaker volume and general answers. Reads stay inside the zero-terminated answer, copies inside
// their fields, nothing throws, and a failed answer never looks like a success.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sarvo_session.h"
#include "sarvo_web_ctrl_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();

    // The session answer: the Set-Cookie value up to the first line end, the body after it.
    std::string cookie = input.substr(0, input.find('\n'));
    std::string body = cookie.size() < input.size() ? input.substr(cookie.size() + 1) : std::string();
    SarvoWebSession session;
    WebParseSessionAnswer(cookie.c_str(), body.c_str(), &session);
    if (session.status == 1 && (session.sessionId[0] == '\0' || std::strlen(session.sessionId) + 10 >= SARVO_WEB_TEXT_LEN)) {
        std::abort();
    }
    if (session.status != 1 && session.errorCode == 0) std::abort();

    struct {
        char token[SARVO_WEB_TEXT_LEN];
        char guard = 0x5A;
    } login;
    uint32_t code = 0;
    uint32_t ok = ResponseWebAuth(text, login.token, sizeof login.token, &code);
    if (login.guard != 0x5A || (ok == 1 && code != 0) || (ok != 1 && code == 0)) std::abort();

    tagSARVO_S_WEB_CTRL_MAIL_CONTENT mail{};
    uint32_t errorId = 0;
    ResponseWebMailContent(text, &mail, &errorId);
    tagSARVO_S_WEB_CTRL_SPEAKERVOLUME volume{};
    ResponseWebSpeakerVolume(text, &volume, &errorId);
    SarvoGeneralResponse general{};
    GetGeneralResponse(text, &general);

    char escaped[SARVO_WEB_OPR_TEXT_MAX + 1];
    WebCtrlTransferString(text, escaped, sizeof escaped);
    if (std::strlen(escaped) > SARVO_WEB_OPR_TEXT_MAX) std::abort();
    return 0;
}

// An event id, two parameters and a body, as the projection client hands them to the pump: the converter's
// document must parse back, with the right root, and the texts taken from the body must read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brinx/xml/XML.h"
#include "plumet/KELTOManager.h"

using uc::model::keltomanager::KELTOManager;

namespace {

// Copied bytewise because the parameters start at offsets 1 and 5 of the input, where a direct
// 32-bit read could be misaligned; the value takes the host's byte order.
uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Stops at the terminator or at the field's end, since arbitrary bytes may fill the whole field
// and leave no terminator.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t kIds[] = {1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,
                                    12,   13,   14,   15,   16,   17,   18,   19,   20,   21,   22,
                                    1000, 1001, 1002, 1003, 1004, 1005, 1006, 1010, 1017, 1018, 0xFFFFFFFFu};
    // One byte picks the id and two words of four bytes follow, so the body starts at offset 9.
    // This check also keeps size - 9 below from wrapping; at exactly 9 the body stays all zero.
    if (size < 9) return 0;
    KELTOManager::InitKeltoMsgProcFuncMap();
    KELTOManager::InitKeltoMsgInfoBodySize();
    // The modulo keeps any byte inside the 33 entries: 40 gives index 7, which is id 8.
    const uint32_t id = kIds[data[0] % (sizeof(kIds) / sizeof(kIds[0]))];
    const uint32_t param1 = Word(data + 1);
    const uint32_t param2 = Word(data + 5);
    // The callback's copy: the body size of the event, zero-filled past what arrived.
    const int32_t bodySize = KELTOManager::GetMsgInfoBodySizeByMsgId(id, 0, 0);
    // A size of zero or less gives an empty body, which the converter receives as a null pointer.
    std::vector<uint8_t> body(bodySize > 0 ? static_cast<size_t>(bodySize) : 0);
    if (!body.empty()) std::memcpy(body.data(), data + 9, std::min(body.size(), size - 9));

    davo::framework::MsgItem item;
    KELTOManager::FindKeltoMsgProcFuncAndExecute(id, param1, param2, body.empty() ? nullptr : body.data(), item);
    // Without a document there is nothing to parse, so this counts as a pass.
    if (item.content.empty()) return 0;

    brinx::xml::XMLParser parser;
    try {
        parser.parse(brinx::istr(item.content));
    } catch (...) {
        // A parser exception means the converter wrote a malformed document, so it ends the run as
        // a failure.
        std::abort();
    }
    const brinx::xml::XMLNode* root = parser.rootNode();
    Check(root != nullptr && !root->name().empty());
    auto text = [&](const char* child) {
        std::string value;
        (*root)[brinx::istr(child)] >> value;
        return value;
    };
    // The id alone doesn't select this check; the item must also have been given the search result
    // type.
    if (id == 1 && item.type == davo::framework::MSGTYPE_SEARCH_RESULT) {
        const auto* notify = reinterpret_cast<const tagSARVO_S_SEARCHDEV_NOTIFY*>(body.data());
        Check(text("name") == FieldText(notify->dev_name, sizeof(notify->dev_name)));
    } else if (id == 15) {
        const auto* info = reinterpret_cast<const tagSARVO_S_TERMINAL_INFO*>(body.data());
        Check(text("devName") == FieldText(info->dev_name, sizeof(info->dev_name)));
        Check(text("solutionVersion") == FieldText(info->sarvo_sln_version, sizeof(info->sarvo_sln_version)));
        // Expected to be "0" whatever the body holds, unlike the two texts above, which follow its
        // bytes.
        Check(text("devAuxAscendInconf") == "0");
    } else if (id == 1004 && item.type == davo::framework::MSGTYPE_CALL_RESPONSE) {
        const auto* mail = reinterpret_cast<const tagSARVO_S_WEB_CTRL_MAIL_CONTENT*>(body.data());
        Check(text("remotename") ==
              FieldText(mail->call_response.remote_name, sizeof(mail->call_response.remote_name)));
    } else if (id == 21) {
        const auto* detect = reinterpret_cast<const tagSARVO_S_CTRL_DETECT_INFO*>(body.data());
        Check(text("ServerIp") == FieldText(detect->detect_ip, sizeof(detect->detect_ip)));
    }
    return 0;
}

// The message pump: the XML each converter writes, the body sizes, the dispatch to the managers, the debug
// command, and the whole path from the real projection client (searching the fake terminal) through the queue
// and the pump's thread to the managers; bursts, a stop in the middle of a burst, and secrets kept out of logs.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brinx/xml/XML.h"
#include "kelto_msg.h"
#include "fake_dongle.h"
#include "plumet/KELTOManager.h"
#include "plumet/USBcontrol.h"
#include "pump_fixture.h"

namespace fake_dongle = velkaro::testkit::fake_dongle;
#include "testkit/fake_terminal.h"
#include "testkit/timing.h"

using davo::framework::MsgItem;
using uc::model::keltomanager::KELTOManager;

namespace {

using pumptest::EnsureMsgLoop;

// Runs the converter of the event on a fresh item.
MsgItem Convert(uint32_t id, uint32_t param1, uint32_t param2, void* body) {
    // The map is filled on each call because the converter tests never start a pump, which would
    // leave the lookup below without its table.
    KELTOManager::InitKeltoMsgProcFuncMap();
    MsgItem item;
    // An id without a converter leaves the item as constructed, with type MSGTYPE_NONE and empty
    // content. The rows for 17, 18, 22, 999 and 1018 rely on that.
    KELTOManager::FindKeltoMsgProcFuncAndExecute(id, param1, param2, body, item);
    return item;
}

// Builds the exact text a converter is expected to write: one child per line, indented by four
// blanks, and no newline after the closing root. Values go in as given, so a caller passes them
// already escaped; escaping here would hide a converter that forgot to do it.
std::string Xml(const std::string& root, const std::vector<std::pair<std::string, std::string>>& children) {
    if (children.empty()) return "<" + root + "/>";
    std::string text = "<" + root + ">\n";
    // A child with an empty value is expected in the short self-closing form, not as an opening
    // and closing pair.
    for (const auto& [name, value] : children)
        text += "    " + (value.empty() ? "<" + name + "/>" : "<" + name + ">" + value + "</" + name + ">") + "\n";
    return text + "</" + root + ">";
}

// Copies the raw bytes of a record, padding included, so a table row can keep its body after the
// local record is gone. It suits plain records without pointers or owning members; a std::string
// inside would leave the copy pointing into the original.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof(record));
}

// Fills a fixed character field the way a terminal's record carries it. The field is zeroed first,
// so a shorter text ends in NUL, while a text of N or more characters is cut at N and has no NUL.
// "Hall" in a 32-byte field would give 4 letters and 28 zero bytes.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// One row of the converter table: the event as it is handed in, followed by the item type and the
// document expected back. An empty body reaches the converter as a null pointer, not as a record
// of zeros.
struct ConverterCase {
    const char* label;
    uint32_t id;
    uint32_t param1;
    uint32_t param2;
    std::vector<uint8_t> body;  // empty: no body
    davo::framework::msgtype type;
    std::string xml;
};

// Fills one record per kind of body, then lists the events. Bytes copies each record into its row,
// so a record can be copied and altered for the next variant, as the three mail records are.
std::vector<ConverterCase> ConverterCases() {
    using namespace davo::framework;
    // The values sit at the edges of their types, so a wrong width or sign in the converter
    // changes the text: the port is the highest 16-bit number, and the name holds markup
    // characters that must come out escaped.
    tagSARVO_S_SEARCHDEV_NOTIFY search{};
    Put(search.dev_name, "Room <A> & \"B\"");
    search.dev_ip.type = SARVO_E_IPV6;
    inet_pton(AF_INET6, "fd00::7", search.dev_ip.addr);
    search.dev_port = 65535;
    // With all bits set the expected text is -1, so the status is written as a signed number.
    search.dev_status = 0xFFFFFFFFu;
    // Above 2147483647, the highest signed 32-bit number. Written signed it would read -294967296;
    // the row expects 4000000000.
    search.seach_id = 4000000000u;

    tagSARVO_S_APP_VER_INFO upgrade{};
    Put(upgrade.app_version, "v2.1.0.3");
    // The ampersand is there to be escaped: the row for event 14 expects its entity in the
    // location.
    Put(upgrade.download_address, "https://example.invalid/a?b=1&c=2");

    tagSARVO_S_TERMINAL_INFO terminal{};
    Put(terminal.sarvo_sln_version, "SLN 9.0");
    Put(terminal.dev_name, "Hall");
    terminal.verify_mode = 1;
    terminal.aux_send_status = 2;
    // Nonzero on purpose. The expected document has no 7 in it, and devAuxAscendInconf stays 0
    // whatever this field holds.
    terminal.is_support_remote_ctrl = 7;

    tagSARVO_S_CTRL_SESSINFO session{};
    std::memset(session.acCtrlSessionID, 'S', sizeof(session.acCtrlSessionID));  // fills the field, no NUL

    // The result itself is not in this record: the Result child of event 19 comes from the first
    // parameter, as it does for event 21. That is why the row without a body still gets msgid and
    // Result, but none of the children below them.
    tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT code{};
    Put(code.acTermIpAddress, "10.1.2.3");
    Put(code.acTempKey, "k3y");
    code.uiResultCode = 5;
    code.uiRemainTimes = 2;
    code.uiRemainLockTime = 60;

    tagSARVO_S_CTRL_DETECT_INFO detect{};
    Put(detect.detect_ip, "192.0.2.9");

    tagSARVO_S_WEB_CTRL_SPEAKERVOLUME volume{};
    volume.result = 0;
    volume.error_id = 3;
    volume.speaker_volume = 0x1FFFF;  // the low 16 bits, signed: -1

    tagSARVO_S_GENE_RESPONSE general{};
    general.result = 1;
    general.error_id = 42;
    // Must not show up in the document: the errorcode child carries error_id, 42, and not this 9.
    general.error_code = 9;

    // Four different numbers, so that two swapped fields are noticed. The document names them
    // differently: chair 11, mic 13 and callstate 14 keep their sense, and share_flag 12 is
    // written as auxstate.
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT mail{};
    mail.success = 1;
    mail.chair = 11;
    mail.share_flag = 12;
    mail.mic = 13;
    mail.call_state = 14;
    // Selects between the two documents of event 1004: 0 gives the mailbox data and 1 the call
    // response, which repeats the same four states after its own fields.
    mail.call_rsp_flag = 0;
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT call = mail;
    call.call_rsp_flag = 1;
    call.call_response.call_result = 0;
    // Written as errorcode, and site_num below as sitehandle; 77 and 88 show which field landed in
    // which child.
    call.call_response.resource_id = 77;
    call.call_response.site_num = 88;
    Put(call.call_response.remote_name, "Far <end>");
    // A failed mail gets neither document: the type is MSGTYPE_NONE and the content a lone
    // InvalidMsgType element. A missing body gives the same result for this event.
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT failed = mail;
    failed.success = 0;

    // Where an event has no body, its text comes from the two parameters. Event 6 writes both, 3
    // as errorcode and 4 as retrycount, while event 7 is given 5 and 6 and must write neither.
    // Event 12 gets all bits set and expects 4294967295, so that result is unsigned, unlike the
    // status of event 1.
    return {
        {"1 search result", 1, 0, 0, Bytes(search), MSGTYPE_SEARCH_RESULT,
         Xml("VKTerminalSearchResultMsg", {{"iptype", "1"},
                                           {"ipaddress", "fd00::7"},
                                           {"port", "65535"},
                                           {"name", "Room &lt;A&gt; &amp; \"B\""},
                                           {"status", "-1"},
                                           {"searchid", "4000000000"}})},
        {"2 search stop", 2, 1, 99, {}, MSGTYPE_SEARCH_STOP,
         Xml("VKTerminalSearchStopMsg", {{"reason", "1"}, {"searchid", "99"}})},
        {"3 connect", 3, 8, 0, {}, MSGTYPE_CLIENT_CONNECT, Xml("VKClientConnectResultMsg", {{"errorcode", "8"}})},
        {"4 disconnect", 4, 1, 0, {}, MSGTYPE_CLIENT_DISCONNECT_RESULT,
         Xml("VKClientDisconnectMsg", {{"errorcode", "1"}})},
        {"5 server disconnect", 5, 26, 0, {}, MSGTYPE_SERVER_DISCONNECT,
         Xml("VKServerDisconnectMsg", {{"errorcode", "26"}})},
        {"6 auth", 6, 3, 4, {}, MSGTYPE_CLIENT_VERIFY_RESULT,
         Xml("VKClientAuthResultMsg", {{"errorcode", "3"}, {"retrycount", "4"}})},
        {"7 terminal takes the share", 7, 5, 6, {}, MSGTYPE_SERVER_SEND_AUX, "<VKServerSendAuxMsg/>"},
        {"8 terminal stops the share", 8, 2, 0, {}, MSGTYPE_SERVER_STOP_AUX,
         Xml("VKServerStopAuxMsg", {{"reason", "2"}})},
        {"9 send data", 9, 0, 0, {}, MSGTYPE_CLIENT_SEND_DATA_RESULT, Xml("VKClientSendDataMsg", {{"errorcode", "0"}})},
        {"10 send aux", 10, 12, 0, {}, MSGTYPE_CLIENT_SEND_AUX_RESULT, Xml("VKClientSendAuxMsg", {{"errorcode", "12"}})},
        {"11 stop aux", 11, 1, 0, {}, MSGTYPE_CLIENT_STOP_AUX_RESULT, Xml("VKClientStopAuxMsg", {{"errorcode", "1"}})},
        {"12 token", 12, 0xFFFFFFFFu, 0, {}, MSGTYPE_AUX_TOKEN_REQUEST_RESULT,
         Xml("VKAuxTokenRequeskResultMsg", {{"result", "4294967295"}})},
        {"13 conference state", 13, 1, 0, {}, MSGTYPE_SERVER_CONF_STATE,
         Xml("VKServerConfStateMsg", {{"confstate", "1"}, {"auxstate", "0"}})},
        {"14 upgrade", 14, 0, 0, Bytes(upgrade), MSGTYPE_UPGRADE_INFO,
         Xml("VKVersionUpgradeInfoMsg",
             {{"version", "v2.1.0.3"}, {"location", "https://example.invalid/a?b=1&amp;c=2"}})},
        {"15 terminal info, ascend always 0", 15, 0, 0, Bytes(terminal), MSGTYPE_TERMINAL_INFO_RESULT,
         Xml("VKTerminalInfoMsg", {{"solutionVersion", "SLN 9.0"},
                                   {"devName", "Hall"},
                                   {"verifyMode", "1"},
                                   {"devAuxStatus", "2"},
                                   {"devAuxAscendInconf", "0"}})},
        {"16 session id filling its field", 16, 0, 0, Bytes(session), MSGTYPE_WEB_CHANNEL_CONTROL_SESSION,
         Xml("VKVirtualRemoteControlChannelControlSessionIDMsg", {{"controlSessionID", std::string(32, 'S')}})},
        {"19 projection code", 19, 0, 0, Bytes(code), MSGTYPE_SEARCH_PROJECTION_CODE_RESULT,
         Xml("VKSearchProjectionCodeRespMsg", {{"msgid", "19"},
                                               {"Result", "0"},
                                               {"TermIpAddress", "10.1.2.3"},
                                               {"TempKey", "k3y"},
                                               {"ResultCode", "5"},
                                               {"RemainTimes", "2"},
                                               {"RemainLockTime", "60"}})},
        {"19 without a body", 19, 1, 0, {}, MSGTYPE_SEARCH_PROJECTION_CODE_RESULT,
         Xml("VKSearchProjectionCodeRespMsg", {{"msgid", "19"}, {"Result", "1"}})},
        {"21 detection", 21, 0, 0, Bytes(detect), MSGTYPE_YELT_HTTP_DETECT_RESULT,
         Xml("VKYeltHttpDetectRespMsg", {{"msgid", "21"}, {"Result", "0"}, {"ServerIp", "192.0.2.9"}})},
        {"1000 channel create", 1000, 8, 0, {}, MSGTYPE_WEB_CHANNEL_CREATE,
         Xml("VKVirtualRemoteControlChannelCreateResultMsg", {{"errorcode", "8"}})},
        {"1001 channel close", 1001, 1, 0, {}, MSGTYPE_WEB_CHANNEL_CLOSE,
         Xml("VKVirtualRemoteControlChannelCloseResultMsg", {{"errorcode", "1"}})},
        {"1002 operate", 1002, 4, 18, {}, MSGTYPE_WEB_CHANNEL_OPERATE_RESULT,
         Xml("VKVirtualRemoteControlChannelOperateResultMsg", {{"operate", "4"}, {"errorcode", "18"}})},
        {"1003 continue", 1003, 26, 0, {}, MSGTYPE_WEB_CHANNEL_CONTINUE,
         Xml("VKVirtualRemoteControlChannelContinueStatusMsg", {{"errorcode", "26"}})},
        {"1004 mailbox", 1004, 0, 0, Bytes(mail), MSGTYPE_MAILBOX_DATA,
         Xml("VKServerNormalMailBoxDataMsg", {{"mic", "13"}, {"chair", "11"}, {"callstate", "14"}, {"auxstate", "12"}})},
        {"1004 call response", 1004, 0, 0, Bytes(call), MSGTYPE_CALL_RESPONSE,
         Xml("VKCallResponseMsg", {{"callresult", "0"},
                                   {"errorcode", "77"},
                                   {"sitehandle", "88"},
                                   {"remotename", "Far &lt;end&gt;"},
                                   {"mic", "13"},
                                   {"chair", "11"},
                                   {"callstate", "14"},
                                   {"auxstate", "12"}})},
        {"1004 failed", 1004, 0, 0, Bytes(failed), MSGTYPE_NONE, "<InvalidMsgType/>"},
        {"1005 speaker volume", 1005, 0, 0, Bytes(volume), MSGTYPE_SPEAKER_INIT_VOLUME_RESULT,
         Xml("VKSpeakerInitVolumeResultMsg", {{"result", "0"}, {"errorcode", "3"}, {"volume", "-1"}})},
        {"1006 general", 1006, 0, 0, Bytes(general), MSGTYPE_WEB_API_OPERATE_RESPONSE,
         Xml("VKWebAPIOperateResponseMsg", {{"msgid", "1006"}, {"operesult", "1"}, {"errorcode", "42"}})},
        {"1017 general", 1017, 0, 0, Bytes(general), MSGTYPE_WEB_API_OPERATE_RESPONSE,
         Xml("VKWebAPIOperateResponseMsg", {{"msgid", "1017"}, {"operesult", "1"}, {"errorcode", "42"}})},
        // No body where one belongs: the type the converter set stands, without content, or the item is dropped.
        {"1 without a body", 1, 0, 0, {}, MSGTYPE_SEARCH_RESULT, ""},
        {"15 without a body", 15, 0, 0, {}, MSGTYPE_TERMINAL_INFO_RESULT, ""},
        {"1004 without a body", 1004, 0, 0, {}, MSGTYPE_NONE, "<InvalidMsgType/>"},
        {"1010 without a body", 1010, 0, 0, {}, MSGTYPE_NONE, ""},
        // No converter.
        {"17", 17, 1, 2, {}, MSGTYPE_NONE, ""},
        {"18", 18, 1, 2, {}, MSGTYPE_NONE, ""},
        {"22", 22, 0, 0, {}, MSGTYPE_NONE, ""},
        {"999", 999, 0, 0, {}, MSGTYPE_NONE, ""},
        {"1018", 1018, 0, 0, {}, MSGTYPE_NONE, ""},
    };
}

// Reads one child's text back through the framework's parser.
std::string ReadBack(const std::string& xml, const char* child) {
    // Reading back through the parser checks the meaning of a document, where the table above
    // checks its exact characters. A test that compares with ReadBack therefore does not notice a
    // change in layout.
    brinx::xml::XMLParser parser;
    parser.parse(brinx::istr(xml));
    // A document the parser rejects yields a marker text, so the comparison fails with a readable
    // cause and no null root is followed.
    if (parser.rootNode() == nullptr) return "<no root>";
    std::string text;
    (*parser.rootNode())[brinx::istr(child)] >> text;
    return text;
}

}  // namespace

TEST(MessagePumpConverters, EveryEventWritesItsTypeAndExactDocument) {
    for (const ConverterCase& c : ConverterCases()) {
        SCOPED_TRACE(c.label);
        // The row is const and the converter takes a plain void pointer, so it works on a copy.
        std::vector<uint8_t> body = c.body;
        MsgItem item = Convert(c.id, c.param1, c.param2, body.empty() ? nullptr : body.data());
        // Type and text are checked separately because they can differ in kind: event 1 without a
        // body still has its type set, with no content.
        EXPECT_EQ(c.type, item.type);
        EXPECT_EQ(c.xml, item.content);
    }
}

TEST(MessagePumpConverters, MarkupInNamesReadsBackUnchanged) {
    // " " is the name of the pump events fuzz target's crash-46d136ac327ba35b4eda4cf29d1114502d806696 (minimised):
    // the reader dropped the white space a text starts with.
    const std::vector<std::string> names = {"a<b",   "R&D",   "\"quoted\" 'single'", "<![CDATA[x]]>", "&amp;", "x>y",
                                            " ",     " Room", "\t\r\nx ",            "]&amp;",        "]",     " ]<"};
    // Each name goes through two converters, events 1 and 15, since each writes a name from a
    // record of its own. The list mixes characters that need escaping, text that looks escaped
    // already and must be escaped once more, and white space at the start, which a reader could
    // trim.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        tagSARVO_S_SEARCHDEV_NOTIFY search{};
        Put(search.dev_name, name);
        // The record is passed directly and not through Bytes, as it lives until the call has
        // returned.
        MsgItem item = Convert(1, 0, 0, &search);
        EXPECT_EQ(name, ReadBack(item.content, "name"));
        tagSARVO_S_TERMINAL_INFO terminal{};
        Put(terminal.dev_name, name);
        item = Convert(15, 0, 0, &terminal);
        EXPECT_EQ(name, ReadBack(item.content, "devName"));
    }
}

// The pump events fuzz target's crash-29aa6efe572f69f79d43cd1358fae61caf3e5358: a search result whose address type
// word lies past the type's range is written with that word, no address, and the rest of the record.
TEST(MessagePumpConverters, AddressTypesPastTheirRangeAreWrittenAsNumbers) {
    tagSARVO_S_SEARCHDEV_NOTIFY search{};
    // 0xFFFF3E3E is 4294917694 unsigned, the text expected below; written signed it would be
    // -49602.
    search.dev_ip.type = 0xFFFF3E3Eu;
    Put(search.dev_name, "Room");
    const MsgItem item = Convert(1, 0, 0, &search);
    EXPECT_EQ("4294917694", ReadBack(item.content, "iptype"));
    EXPECT_EQ("", ReadBack(item.content, "ipaddress"));
    EXPECT_EQ("Room", ReadBack(item.content, "name"));
}

TEST(MessagePumpConverters, TextsFillingTheirFieldsStopAtTheFieldsEnd) {
    tagSARVO_S_SEARCHDEV_NOTIFY search{};
    // No NUL is left in the field, so a converter that reads up to a NUL would run on into the
    // bytes that follow. The name must stop after 512 characters.
    std::memset(search.dev_name, 'N', sizeof(search.dev_name));
    search.dev_ip.type = SARVO_E_IPV4;  // the bytes after the name are not text
    std::memset(search.dev_ip.addr, 'X', 4);
    MsgItem item = Convert(1, 0, 0, &search);
    EXPECT_EQ(std::string(512, 'N'), ReadBack(item.content, "name"));
    EXPECT_EQ("88.88.88.88", ReadBack(item.content, "ipaddress"));

    tagSARVO_S_CTRL_DETECT_INFO detect{};
    // The same check for a record whose text is the last thing in it: the field's 257 bytes are
    // also the whole body size listed for event 21, so reading on would leave the body.
    std::memset(detect.detect_ip, 'd', sizeof(detect.detect_ip));
    item = Convert(21, 0, 0, &detect);
    EXPECT_EQ(std::string(257, 'd'), ReadBack(item.content, "ServerIp"));
}

TEST(MessagePumpConverters, BodySizesByEvent) {
    // The size table is separate from the converter table and has to be filled by itself before
    // sizes are asked for.
    KELTOManager::InitKeltoMsgInfoBodySize();
    // The notify callback gets a body pointer and no length, so the size has to follow from the
    // event id. A number here that is smaller than the record cuts the body, and a larger one
    // reads past it. An id with no body, or one that is not known, such as 0 or 0xFFFFFFFF, gives
    // 0.
    const std::vector<std::pair<uint32_t, int32_t>> sizes = {
        {1, 544},   {2, 0},     {13, 0},    {14, 324},  {15, 652},  {16, 32},   {17, 0},   {18, 0},
        {19, 172},  {20, 8},    {21, 257},  {22, 0},    {1000, 0},  {1003, 0},  {1004, 240}, {1005, 12},
        {1006, 12}, {1017, 12}, {1018, 0},  {0, 0},     {0xFFFFFFFFu, 0}};
    for (const auto& [id, size] : sizes) {
        SCOPED_TRACE(id);
        // The two parameters are arbitrary: the expected size is that of the id alone.
        EXPECT_EQ(size, KELTOManager::GetMsgInfoBodySizeByMsgId(id, 123, 456));
    }
}

TEST(MessagePumpConverters, DebugCommandSetsOrClearsTheCifFlagAndIsDropped) {
    struct Case {
        bool before;
        uint32_t type;
        uint32_t value;
        bool after;
    };
    // With type 0, the value 1 sets the flag and the other values tried, 2 and 0, clear it. With
    // another type the flag keeps its state: type 1 with value 1 leaves it false, and type 7 with
    // value 0 leaves it true.
    const Case cases[] = {{false, 0, 1, true}, {true, 0, 2, false}, {true, 0, 0, false},
                          {false, 1, 1, false}, {true, 7, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.value));
        // Set before each case, since the cases that expect no change could not be told from a
        // plain overwrite if the flag carried over from the case before.
        g_isForceCIFflag = c.before;
        tagSARVO_S_DEBUG_CMD command{c.type, c.value};
        MsgItem item = Convert(20, 0, 0, &command);
        EXPECT_EQ(c.after, g_isForceCIFflag.load());
        EXPECT_EQ(davo::framework::MSGTYPE_NONE, item.type);
        EXPECT_EQ("", item.content);
    }
    // The flag is global to the process, so it is put back for tests that run after this one.
    g_isForceCIFflag = false;
}

namespace {

// A pump fed by the real projection client (over the test program's message loop), with recording managers.
class MessagePump : public ::testing::Test {
protected:
    // The message loop has to run before a test starts the projection client. The product type is
    // global, and the dongle tests change it, so each test begins by setting the normal edition
    // again.
    void SetUp() override {
        EnsureMsgLoop();
        kelto_sarvo_client_test_mode();
        g_ProductType = VK_E_PRODUCT_NORMAL;
    }
    // The pump is stopped before the client that feeds it. This also runs after tests that stopped
    // the pump themselves or never got it started, so QX_KeltoFrameUnInit has to accept repeated
    // calls and calls without a start.
    void TearDown() override {
        pump_.QX_KeltoFrameUnInit();
        if (clientStarted_) kelto_sarvo_client_uninit();
    }
    // A failed ASSERT returns from this method alone, so tests call it inside
    // ASSERT_NO_FATAL_FAILURE; without that they would carry on with a pump that is not running.
    void Start() {
        ASSERT_TRUE(pump_.QX_KeltoFrameInit());
        // Set after the start succeeded, so TearDown does not stop a client that this test never
        // started.
        clientStarted_ = true;
        ASSERT_TRUE(KELTOManager::IsRunning());
    }
    // An event as the projection client's notify thread hands it over.
    template <class T>
    static void Notify(uint32_t id, uint32_t param1, uint32_t param2, T& body) {
        // The body is passed by address, without its type or length, so T has to be the record
        // that belongs to the id. Callers pass local records and change them after the call, so
        // the pump must have its own copy by the time this returns.
        KELTOManager::QX_KeltoMsgNotifyCB(id, param1, param2, &body);
    }
    static void Notify(uint32_t id, uint32_t param1 = 0, uint32_t param2 = 0) {
        KELTOManager::QX_KeltoMsgNotifyCB(id, param1, param2, nullptr);
    }

    // Declared before the pump, which is built with its address and destroyed ahead of it.
    // Swapping the two members would let the pump outlive its managers.
    pumptest::Client client_;
    KELTOManager pump_{&client_};
    bool clientStarted_ = false;
};

// Makes an IPv4 address record from dotted text. The first four bytes of addr hold the address in
// network order and the rest stay zero.
tagSARVO_S_IP_ADDR V4(const char* text) {
    tagSARVO_S_IP_ADDR a{};
    a.type = SARVO_E_IPV4;
    inet_pton(AF_INET, text, a.addr);
    return a;
}

}  // namespace

TEST_F(MessagePump, SearchResultsFromTheFakeTerminalReachTheConnectionManagerByteForByte) {
    velkaro::testkit::FakeTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    // The first terminal has markup in its name, to be escaped on the way. The second sends a name
    // that fills its field without an end, so both edge cases of the converter are met again with
    // data that came over a socket.
    ASSERT_TRUE(terminal.addTerminal("127.0.0.2", "Room <A> & co", 1));
    ASSERT_TRUE(terminal.addTerminal(velkaro::testkit::FakeTerminalScript{
        "127.0.0.3", {{velkaro::testkit::FakeTerminal::unterminatedAnswer('Z', 0), 20}}}));
    ASSERT_NO_FATAL_FAILURE(Start());

    tagSARVO_S_SEARCHDEV_INFO info{};
    info.multicast_ip = V4("127.0.0.1");
    info.broadcast_ip = V4("127.0.0.1");
    info.local_addrs[0].local_addr = V4("127.0.0.1");
    info.local_addrs[0].local_get = 1;
    // The fake terminal's own port, so that the search asks it and nothing else on the machine.
    info.group_port = terminal.port();
    // Equal to the number of terminals added above, so the search ends because it has enough, with
    // reason 2, and not because time ran out. With 3 here the last item would differ.
    info.max_dev_num = 2;
    info.over_time = 3000;
    // Comes back in both results and in the stop, which ties them to this search.
    info.seach_id = 77;
    ASSERT_EQ(0u, kelto_sarvo_start_search_dev(&info));

    // Two results and the stop (reason 2: enough terminals).
    ASSERT_TRUE(client_.connection.WaitFor(3));
    auto items = client_.connection.Items();
    // WaitFor is content with more than three items, so the exact count is checked by itself.
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(davo::framework::MSGTYPE_SEARCH_RESULT, items[0].type);
    EXPECT_EQ(Xml("VKTerminalSearchResultMsg", {{"iptype", "0"},
                                                {"ipaddress", "127.0.0.2"},
                                                {"port", "0"},
                                                {"name", "Room &lt;A&gt; &amp; co"},
                                                {"status", "1"},
                                                {"searchid", "77"}}),
              items[0].content);
    EXPECT_EQ(Xml("VKTerminalSearchResultMsg", {{"iptype", "0"},
                                                {"ipaddress", "127.0.0.3"},
                                                {"port", "0"},
                                                {"name", std::string(512, 'Z')},
                                                {"status", "0"},
                                                {"searchid", "77"}}),
              items[1].content);
    EXPECT_EQ(davo::framework::MSGTYPE_SEARCH_STOP, items[2].type);
    EXPECT_EQ(Xml("VKTerminalSearchStopMsg", {{"reason", "2"}, {"searchid", "77"}}), items[2].content);
    // The other two managers must stay empty: search events belong to the connection manager.
    EXPECT_EQ(0u, client_.web.Count());
    EXPECT_EQ(0u, client_.call.Count());
}

TEST_F(MessagePump, ConnectionAndWebControlAnswersOfTheProjectionClientAreDispatched) {
    ASSERT_NO_FATAL_FAILURE(Start());
    tagSARVO_S_CONNECTDEV_INFO dev{};
    Put(dev.dev_addr, "127.0.0.2");
    dev.ctrl_port = 4999;
    dev.data_port = 443;
    // The 0 says that the request was accepted. Its outcome arrives later as an event, which is
    // why each request is followed by a wait.
    ASSERT_EQ(0u, kelto_sarvo_connect_dev(&dev));
    // Waiting here, before the code search further down, fixes the order of the two connection
    // items that are checked by index.
    ASSERT_TRUE(client_.connection.WaitFor(1));
    tagSARVO_S_WEB_CTRL_CHN channel{};
    Put(channel.ctrl_addr, "127.0.0.2");
    ASSERT_EQ(0u, kelto_sarvo_web_ctrl_create_channel(&channel));
    ASSERT_TRUE(client_.web.WaitFor(1));
    // The temporary lives until the end of the full expression, so the pointer is valid during the
    // call. make_unique sets the plain record to zeros.
    ASSERT_EQ(0u, kelto_sarvo_search_projection_code(std::make_unique<tagSEARCH_PROJECTION_CODE_PARAM>().get()));
    // The count includes the connect result from before, so 2 means that one new item came.
    ASSERT_TRUE(client_.connection.WaitFor(2));

    // The projection client answers with failures (nothing listens there); their codes are its own business,
    // the documents around them are the pump's.
    auto connection = client_.connection.Items();
    ASSERT_EQ(2u, connection.size());
    EXPECT_EQ(davo::framework::MSGTYPE_CLIENT_CONNECT, connection[0].type);
    // The code is read out of the document and put into the expected one. That checks the exact
    // layout while leaving the number open, apart from its not being 0.
    const std::string connectCode = ReadBack(connection[0].content, "errorcode");
    EXPECT_NE("0", connectCode);
    EXPECT_EQ(Xml("VKClientConnectResultMsg", {{"errorcode", connectCode}}), connection[0].content);
    EXPECT_EQ(davo::framework::MSGTYPE_SEARCH_PROJECTION_CODE_RESULT, connection[1].type);
    EXPECT_EQ("19", ReadBack(connection[1].content, "msgid"));
    EXPECT_NE("0", ReadBack(connection[1].content, "Result"));
    // An event of a body size still reaches its converter with a body, zeroed where none came.
    EXPECT_EQ("0", ReadBack(connection[1].content, "RemainTimes"));
    auto web = client_.web.Items();
    ASSERT_EQ(1u, web.size());
    EXPECT_EQ(davo::framework::MSGTYPE_WEB_CHANNEL_CREATE, web[0].type);
    const std::string createCode = ReadBack(web[0].content, "errorcode");
    EXPECT_NE("0", createCode);
    EXPECT_EQ(Xml("VKVirtualRemoteControlChannelCreateResultMsg", {{"errorcode", createCode}}), web[0].content);
    EXPECT_EQ(0u, client_.call.Count());
}

TEST_F(MessagePump, DispatchByEvent) {
    ASSERT_NO_FATAL_FAILURE(Start());
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT mail{};
    mail.success = 1;
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT call = mail;
    call.call_rsp_flag = 1;
    // All zero, so success is 0 and the event has to be dropped.
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT failed{};
    tagSARVO_S_GENE_RESPONSE general{};
    tagSARVO_S_CTRL_SESSINFO session{};
    tagSARVO_S_DEBUG_CMD debug{1, 1};

    struct Case {
        const char* label;
        std::function<void()> notify;
        // Items expected at each manager, without the marker that follows the event. At most one
        // of the three is 1; rows with MSGTYPE_NONE have none.
        size_t connection, web, call;
        davo::framework::msgtype type;
    };
    const Case cases[] = {
        {"7 share taken", [] { Notify(7); }, 1, 0, 0, davo::framework::MSGTYPE_SERVER_SEND_AUX},
        {"13", [] { Notify(13, 1, 1); }, 1, 0, 0, davo::framework::MSGTYPE_SERVER_CONF_STATE},
        {"16", [&] { Notify(16, 0, 0, session); }, 0, 1, 0, davo::framework::MSGTYPE_WEB_CHANNEL_CONTROL_SESSION},
        {"1003", [] { Notify(1003, 0); }, 0, 1, 0, davo::framework::MSGTYPE_WEB_CHANNEL_CONTINUE},
        {"1012", [&] { Notify(1012, 0, 0, general); }, 0, 1, 0, davo::framework::MSGTYPE_WEB_API_OPERATE_RESPONSE},
        {"1004 mailbox", [&] { Notify(1004, 0, 0, mail); }, 0, 1, 0, davo::framework::MSGTYPE_MAILBOX_DATA},
        {"1004 call response", [&] { Notify(1004, 0, 0, call); }, 0, 0, 1, davo::framework::MSGTYPE_CALL_RESPONSE},
        {"1004 failed", [&] { Notify(1004, 0, 0, failed); }, 0, 0, 0, davo::framework::MSGTYPE_NONE},
        {"17", [] { Notify(17, 1, 1); }, 0, 0, 0, davo::framework::MSGTYPE_NONE},
        {"18", [] { Notify(18, 1, 1); }, 0, 0, 0, davo::framework::MSGTYPE_NONE},
        {"20", [&] { Notify(20, 0, 0, debug); }, 0, 0, 0, davo::framework::MSGTYPE_NONE},
        {"5000", [] { Notify(5000); }, 0, 0, 0, davo::framework::MSGTYPE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Nothing from the case before can still arrive after this: that case waited for its
        // marker, which is handled after its event.
        client_.Clear();
        c.notify();
        // A marker for the connection manager behind the event shows that the event was taken and handled.
        Notify(3, 1234);
        // One more than the row says, for the marker. Event 7 goes to the connection manager and
        // gives 2 items, while event 1003 goes to the web channel and leaves the marker alone, 1.
        ASSERT_TRUE(client_.connection.WaitFor(c.connection + 1));
        auto connection = client_.connection.Items();
        ASSERT_EQ(c.connection + 1, connection.size());
        EXPECT_EQ(Xml("VKClientConnectResultMsg", {{"errorcode", "1234"}}), connection.back().content);
        // Can be checked without a wait, since the marker has arrived and items are handled in
        // order. If the pump handled events in parallel, this would be a race.
        EXPECT_EQ(c.web, client_.web.Count());
        EXPECT_EQ(c.call, client_.call.Count());
        if (c.type == davo::framework::MSGTYPE_NONE) continue;
        // Picks the manager that the row expects an item at. The casts give the three different
        // classes one common type, which the conditional needs.
        pumptest::Recorder& to = c.connection   ? static_cast<pumptest::Recorder&>(client_.connection)
                                 : c.web        ? static_cast<pumptest::Recorder&>(client_.web)
                                                : static_cast<pumptest::Recorder&>(client_.call);
        // The first item and not the last, as the connection manager also holds the marker behind
        // it.
        EXPECT_EQ(c.type, to.Items().front().type);
    }
}

TEST_F(MessagePump, ABurstIsHandedOnInArrivalOrder) {
    ASSERT_NO_FATAL_FAILURE(Start());
    constexpr uint32_t kEvents = 2000;
    std::thread notify([] {
        // The loop index travels as the search id, so each item shows its place in the sequence
        // and a lost, doubled or swapped event is found at its index.
        for (uint32_t i = 0; i < kEvents; ++i) Notify(2, 0, i);
    });
    notify.join();
    // A longer limit than the usual 5 seconds, as 2000 items must be converted and handed on.
    ASSERT_TRUE(client_.connection.WaitFor(kEvents, 20000));
    auto items = client_.connection.Items();
    ASSERT_EQ(kEvents, items.size());
    for (uint32_t i = 0; i < kEvents; ++i)
        ASSERT_EQ(Xml("VKTerminalSearchStopMsg", {{"reason", "0"}, {"searchid", std::to_string(i)}}), items[i].content)
            << i;
}

TEST_F(MessagePump, StoppingInTheMiddleOfABurstDropsTheRestAndLeavesNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sent{0};
    tagSARVO_S_TERMINAL_INFO info{};
    Put(info.dev_name, "Burst");
    std::thread notify([&] {
        while (!stop.load()) {
            Notify(15, 0, 0, info);
            sent.fetch_add(1);
        }
    });
    // Ten items show that the worker is busy when the stop comes, while the other thread keeps
    // sending.
    ASSERT_TRUE(client_.connection.WaitFor(10));
    pump_.QX_KeltoFrameUnInit();
    EXPECT_FALSE(KELTOManager::IsRunning());
    // Counted after the stop has returned. From here on the number must not grow, or the worker
    // would still be using the managers.
    const size_t handled = client_.connection.Count();
    // Events arriving while stopped are dropped (not queued: nothing would free them).
    ASSERT_TRUE(velkaro::testkit::eventually([&] { return sent.load() > 100; }));
    stop = true;
    // Joined before the test returns, because the thread uses stop, sent and info by reference.
    notify.join();
    // That nothing more arrives cannot be waited for as an event, so a late item is given a moment
    // to show itself before the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(handled, client_.connection.Count());
    EXPECT_LT(handled, sent.load());
}

// The process ends (a program returns from main) while its pump runs and events keep coming, as the programs do:
// they never stop the client. The pump's worker and the event callback must not touch the pump's queue and tables
// once those are destroyed. Run in a process of its own; the sanitizer's report would change the exit code.
pumptest::Client* g_exitClient = nullptr;
KELTOManager* g_exitPump = nullptr;

// Runs as the body of the death test, in a process of its own. The exit codes tell the causes
// apart: 3 when the pump did not start and 4 when the events did not flow. Both use _Exit, which
// skips the static destructors, so an early failure is not mixed up with one at the end.
[[noreturn]] void exitWhileThePumpRuns() {
    pumptest::EnsureMsgLoopToTheEnd();
    kelto_sarvo_client_test_mode();
    g_ProductType = VK_E_PRODUCT_NORMAL;
    // Never deleted, as the programs' client is not.
    g_exitClient = new pumptest::Client;
    g_exitPump = new KELTOManager(g_exitClient);
    if (!g_exitPump->QX_KeltoFrameInit()) std::_Exit(3);
    // Two senders that never stop and are detached, so they are still calling the callback while
    // the process is being taken down.
    for (int i = 0; i < 2; ++i) {
        std::thread([] {
            for (uint32_t n = 0;; ++n) KELTOManager::QX_KeltoMsgNotifyCB(SARVO_E_C_EVT_DEV_SEARCHED_STOP, 0, n, nullptr);
        }).detach();
    }
    // Makes sure that the worker and both senders are in full flow before the end begins.
    if (!g_exitClient->connection.WaitFor(200, 20000)) std::_Exit(4);
    // Runs the static destructors with the pump's worker and the senders still alive, which is the
    // situation under test. _Exit would skip them and prove nothing.
    std::exit(0);
}

TEST(MessagePumpAtExit, AProcessEndingWhileEventsArriveEndsCleanly) {
    // In this style the child runs the test program anew up to this test, and does not continue
    // from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileThePumpRuns(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MessagePump, ReceiversWithoutAManagerOrWithoutTheMessageSideGetNothing) {
    // The pointers are changed before the start, so the worker never sees them change. The
    // recorders inside client_ stay but are no longer reachable for the pump, and their counts
    // must remain 0.
    client_.webControlChannelMgr = nullptr;
    // Has the manager's interface but not the Recorder side that takes items, so a call response
    // finds a manager that cannot receive it.
    pumptest::PlainCallControl plain;
    client_.callControlMgr = &plain;
    ASSERT_NO_FATAL_FAILURE(Start());
    Notify(1000, 1);
    tagSARVO_S_WEB_CTRL_MAIL_CONTENT mail{};
    mail.success = 1;
    Notify(1004, 0, 0, mail);
    // The same record is changed and sent again: first as mailbox data for the missing web channel
    // manager, now as a call response for the plain call manager.
    mail.call_rsp_flag = 1;
    Notify(1004, 0, 0, mail);
    Notify(3, 5);
    ASSERT_TRUE(client_.connection.WaitFor(1));
    EXPECT_EQ(0u, client_.web.Count());
    EXPECT_EQ(0u, client_.call.Count());
    // Stopped here and not left to TearDown, which runs after plain has been destroyed while
    // callControlMgr still points to it.
    pump_.QX_KeltoFrameUnInit();
}

TEST_F(MessagePump, TheDongleEditionCannotStartWithoutItsController) {
    fake_dongle::Reset();
    fake_dongle::SetPresent(false);
    g_ProductType = VK_E_PRODUCT_USB_DONGLE;
    // Called directly, because Start expects success. The failed start must leave no running pump
    // and no controller instance, and clientStarted_ stays false, so TearDown leaves the client
    // alone.
    EXPECT_FALSE(pump_.QX_KeltoFrameInit());
    EXPECT_FALSE(KELTOManager::IsRunning());
    EXPECT_EQ(USBcontrol::getInstance(), nullptr);
    // The product type and the fake device are shared by the whole process, so both are put back
    // before the next test.
    g_ProductType = VK_E_PRODUCT_NORMAL;
    fake_dongle::Reset();
}

TEST_F(MessagePump, TheDongleEditionStartsWithItsController) {
    fake_dongle::Reset();
    g_ProductType = VK_E_PRODUCT_USB_DONGLE;
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(fake_dongle::IsOpen());
    EXPECT_EQ(fake_dongle::LastVendorId(), USBcontrol::kDongleVendorId);
    EXPECT_EQ(fake_dongle::LastProductId(), USBcontrol::kDongleProductId);
    // The pump is stopped before its controller is released. The release is explicit because the
    // UnInit of the recording connection manager is empty.
    pump_.QX_KeltoFrameUnInit();
    USBcontrol::releaseInstance();  // the connection manager's UnInit does this in the product
    EXPECT_FALSE(fake_dongle::IsOpen());
    g_ProductType = VK_E_PRODUCT_NORMAL;
}

TEST_F(MessagePump, RestartsAfterTheProjectionClientStoppedAndRunsOnlyOncePerProcess) {
    ASSERT_NO_FATAL_FAILURE(Start());
    pump_.QX_KeltoFrameUnInit();
    kelto_sarvo_client_uninit();
    // Cleared because the client was just stopped by hand. If the second start failed, TearDown
    // would otherwise stop it again.
    clientStarted_ = false;
    ASSERT_NO_FATAL_FAILURE(Start());
    // A second pump neither starts nor stops the running one.
    {
        // Lives in a block of its own, so its destructor also runs while the first pump is
        // working. The checks after the block show that neither the refused start nor the
        // destruction stopped that pump.
        KELTOManager second(&client_);
        EXPECT_FALSE(second.QX_KeltoFrameInit());
    }
    EXPECT_TRUE(KELTOManager::IsRunning());
    Notify(11, 3);
    ASSERT_TRUE(client_.connection.WaitFor(1));
    EXPECT_EQ(Xml("VKClientStopAuxMsg", {{"errorcode", "3"}}), client_.connection.Items()[0].content);
}

TEST_F(MessagePump, SessionIdsAndTemporaryKeysReachTheManagersButNoLog) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string sessionId = "SeSsIoN0123456789abcdefABCDEF-_x";  // 32 characters, no NUL
    const std::string tempKey = "TeMpKeY-4711-zz";
    tagSARVO_S_CTRL_SESSINFO session{};
    // All 32 bytes of the field are used, so the id has no NUL behind it, and the reader must
    // still return exactly these characters.
    std::memcpy(session.acCtrlSessionID, sessionId.data(), 32);
    tagSARVO_S_SEARCH_PROJECTON_CODE_RESULT code{};
    Put(code.acTermIpAddress, "10.0.0.1");
    Put(code.acTempKey, tempKey);
    Notify(16, 0, 0, session);
    Notify(19, 0, 0, code);
    // Both items must have arrived before the pump is stopped, as a stop drops what is still
    // queued.
    ASSERT_TRUE(client_.web.WaitFor(1));
    ASSERT_TRUE(client_.connection.WaitFor(1));
    EXPECT_EQ(sessionId, ReadBack(client_.web.Items()[0].content, "controlSessionID"));
    EXPECT_EQ(tempKey, ReadBack(client_.connection.Items()[0].content, "TempKey"));
    // Stopped before the logs are searched, so that the pump's worker adds nothing while they are
    // read.
    pump_.QX_KeltoFrameUnInit();

    pumptest::ExpectNoSecretInLogs({sessionId, tempKey});
}

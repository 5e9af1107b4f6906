// The debug commands against a session built on the share road (the fake call-video engine): the configuration
// dump and the channel dump as golden text, their cut at small buffers (exact-size heap buffers, so ASan sees any
// write past them), the size word and the refusals.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "MediaServiceGlobal.h"
#include "MediaServiceImpl.h"
#include "media_audio_test_support.h"
#include "media_session_test_support.h"
#include "media_test_support.h"

using mediatest::HostLog;

namespace {

class MediaDebugDump : public mediatest::InitialisedService<mediatest::VideoEngineTest> {
protected:
    void SetUp() override {
        InitialisedService::SetUp();
        mediatest::PrepareShare(*m_service, *engine);
        CMediaServiceConfig& c = *m_service->GetConfigPtr();
        c.bLoosePortNego = 1;
        c.uiSecondSession = 0;
        c.RtpRedirectInterval = 7;
        c.audioPorts = {20000, 20100};
        c.audioQos = 46;
        c.Mostime = 3;
        c.NetAteLevel = 2;
        c.bSystemVqe = 1;
        c.videoPorts = {22000, 22100};
        c.videoQos = 34;
        c.ForceIdrInfo = 1;
        c.video.bHdEncoder = 1;
        c.video.bHdDecoder = 0;
        c.video.keyFrameInterval = 10;
        c.video.arqLatency = 200;
        c.video.ars = {1, 1, 30, 1, 0, 1, 0};
        c.auxQos = 26;
        c.aux.ars = {1, 0, 20, 0, 1, 0, 1};
        c.rdcPorts = {40000, 40010};
        ASSERT_EQ(0, MEDIA_CreateSession(0x2A, 3, 1, &id));
        tagMEDIA_CHAN_PARAMS chan = mediatest::ShareRecord();
        ASSERT_EQ(0, MEDIA_OpenChannel(id, &chan));
        // The main video's receive side with three decoders.
        CMediaVideoCodec& decoder = m_service->GetSessionById(id)->GetVideoParamsPtr()->stDecoder;
        decoder.usDecPtNum = 3;
        const uint16_t pts[] = {96, 97, 98};
        const uint16_t profiles[] = {66, 77, 100};
        for (int i = 0; i < 3; ++i) {
            decoder.ausDecPt[i] = pts[i];
            decoder.ausDecProfile[i] = profiles[i];
        }
        HostLog::Get().Clear();
    }
    void TearDown() override {
        MEDIA_CloseChannel(id, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_TX);
        InitialisedService::TearDown();
    }
    // The whole text of a command with a roomy buffer; the result and size word checked.
    std::string Dump(KELTO_DEBUG_COMMAND cmd, std::vector<std::string> args = {}) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        std::vector<char> buffer(16384, 'x');
        uint32_t size = static_cast<uint32_t>(buffer.size());
        EXPECT_EQ(0, MEDIA_ExecDebugCommand(cmd, static_cast<int32_t>(argv.size()), argv.empty() ? nullptr : argv.data(),
                                            buffer.data(), &size));
        EXPECT_EQ(strlen(buffer.data()), size) << "the size word holds the text's length";
        return std::string(buffer.data());
    }
    uint32_t id = 0;
};

const char kConfigGolden[] =
    "=====session config=====\r\nbLoosePortNego:1, bLoosePortNego:0 RtpRedirectInterval:7 \r\n"
    "\r\n=====Audio config=====\r\nStartPort:20000, EndPort:20100, Qos:46, Mostime:3, NetAteLevel:2, bSystemVqe:1\r\n"
    "\r\n=====Video config=====\r\nStartPort:22000, EndPort:22100, Qos:34, ForceIdrInfo:1, bHdEncoder:1, "
    "bHdDecoder:0, keyFrameInterval:10, arqLatency:200\r\nbArs:1, bArsCtrlFec:1, bArsCtrlBitRate:1, "
    "uiMaxFecProFac:30, bArsCtrlBitRate:1, bArsCtrlFrameRate:0, bArsCtrlFrameSize:1,bArsCtrlDataShaping:0\r\n"
    "\r\n=====Aux config=====\r\nStartPort:30000, EndPort:30100, Qos:26, ForceIdrInfo:1, bHdEncoder:1, "
    "bHdDecoder:1, keyFrameInterval:10, arqLatency:200\r\nbArs:1, bArsCtrlFec:0, bArsCtrlBitRate:0, "
    "uiMaxFecProFac:20, bArsCtrlBitRate:0, bArsCtrlFrameRate:1, bArsCtrlFrameSize:0,bArsCtrlDataShaping:1\r\n"
    "\r\n=====Rdc config=====\r\nStartPort:40000, EndPort:40010\r\n";

TEST_F(MediaDebugDump, ConfigurationGolden) { EXPECT_EQ(kConfigGolden, Dump(KELTO_DEBUG_DUMP_CONFIG)); }

TEST_F(MediaDebugDump, ChannelGolden) {
    const std::string text = Dump(KELTO_DEBUG_DUMP_CHANNEL);
    const std::string session = "\r\n--------------------Session--------------------\r\nssd:" + std::to_string(id) +
                                ", callId:0x2a, callProtocol:3, bRtpRedirection:1\r\n";
    const std::string pieces[] = {
        session,
        "\r\n--------------------Audio--------------------\r\n=====ip addr=====\r\ntype:",
        "=====Encoder=====\r\nbIsVirtualChan:0, bEncrypted:0, bandWidth:",
        "\r\n--------------------Video--------------------\r\n=====ip addr=====\r\n",
        "decodePtNum:3\r\n"
        "index:0, pt:96, profile:66\r\nindex:1, pt:97, profile:77\r\nindex:2, pt:98, profile:100\r\n",
        "\r\n--------------------Aux--------------------\r\n=====ip addr=====\r\n",
        "=====Encoder=====\r\nbIsVirtualChan:0, bEncrypted:0, bandWidth:1920, encryptBandWidth:0, codecType:0, "
        "pt:105, h264profile:100, h264level:40\r\nframewidth::1280, frameheight:720, framerate:15, packetmode:1, "
        "ulAuxEncFormatCap:",
        "\r\n\r\n--------------------RealTimeInfo--------------------\r\n--------------------Audio--------------------\r\n"
        "=====Encoder=====\r\nuiBitRate:0, uiLost:0, uiLostPkts:0, uiDelay:0, uiJitter:0, fMos:0.000000\r\n",
        "\r\n--------------------Aux--------------------\r\n=====Encoder=====\r\nacFramesize:",
    };
    size_t at = 0;
    for (const std::string& piece : pieces) {
        SCOPED_TRACE(piece);
        const size_t found = text.find(piece, at);
        ASSERT_NE(std::string::npos, found) << text;
        at = found + piece.size();
    }
    EXPECT_EQ(0u, text.find(session)) << "the session header comes first";
    EXPECT_EQ(text.size() - 2, text.rfind("\r\n")) << "ends with a line end";
    EXPECT_EQ(text, Dump(KELTO_DEBUG_DUMP_CHANNEL, {"1"})) << "no argument is index 1";
}

TEST_F(MediaDebugDump, EmptyIndexAndRefusals) {
    EXPECT_EQ("No media chan exist !", Dump(KELTO_DEBUG_DUMP_CHANNEL, {"5"}));
    EXPECT_TRUE(HostLog::Get().Has("ssD invalid, uiIndex:5"));
    char buffer[32];
    uint32_t size = sizeof(buffer);
    EXPECT_EQ(-1, MEDIA_ExecDebugCommand(static_cast<KELTO_DEBUG_COMMAND>(7), 0, nullptr, buffer, &size));
    EXPECT_TRUE(HostLog::Get().Has("Command not support, cmd:7"));
    EXPECT_EQ(-1, MEDIA_ExecDebugCommand(KELTO_DEBUG_DUMP_CONFIG, 0, nullptr, buffer, nullptr));
}

// Each dump at buffers of 1, 64 and 300 bytes: the text is the start of the full one, cut at the buffer's last
// byte, and the size word says so; a buffer of 1 holds no text, which is reported as a failure.
TEST_F(MediaDebugDump, SmallBuffersCutTheText) {
    for (KELTO_DEBUG_COMMAND cmd : {KELTO_DEBUG_DUMP_CONFIG, KELTO_DEBUG_DUMP_CHANNEL}) {
        const std::string full = Dump(cmd);
        ASSERT_GT(full.size(), 300u);
        for (uint32_t bytes : {1u, 64u, 300u}) {
            SCOPED_TRACE(std::to_string(cmd) + " in " + std::to_string(bytes));
            std::unique_ptr<char[]> buffer(new char[bytes]);
            memset(buffer.get(), 'x', bytes);
            uint32_t size = bytes;
            const int32_t rc = MEDIA_ExecDebugCommand(cmd, 0, nullptr, buffer.get(), &size);
            EXPECT_EQ(bytes - 1, size);
            EXPECT_EQ('\0', buffer[bytes - 1]);
            EXPECT_EQ(full.substr(0, bytes - 1), std::string(buffer.get()));
            if (bytes == 1) {
                EXPECT_EQ(-1, rc);
                EXPECT_TRUE(HostLog::Get().Has("Out buf len is 0, cmd:" + std::to_string(cmd)));
            } else {
                EXPECT_EQ(0, rc);
            }
        }
    }
}

} // namespace

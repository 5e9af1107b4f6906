// The engine's kept encoder records read back as written, its refusals of unknown attributes and handles, and the
// headless render's start picture: 24- and 32-bit BMP files of either row order and odd sizes decoded,
// everything else (truncated, oversized, compressed, other depths, offsets outside the file) refused.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vimo_video.h"

namespace {

// Gives each test an idle encoder and a render without a window. Each also serves as a live handle
// of the wrong kind for the other's calls.
class VimoKept : public ::testing::Test {
protected:
    void SetUp() override {
        tagMMVENGINELOGPARAMS log{};
        ASSERT_EQ(VIMO_V_Engine_Init(&log), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Encoder_Create(&encoder_, 1, 0), VIMO_V_OK);
        ASSERT_EQ(VIMO_V_Render_Create(&render_, nullptr, 0), VIMO_V_OK);
    }
    void TearDown() override {
        VIMO_V_Encoder_Delete(encoder_);
        VIMO_V_Render_Delete(render_);
        VIMO_V_Engine_Exit();
    }
    VIMO_V_HANDLE encoder_ = 0, render_ = 0;
};

// These two are there to be registered: the encoder is never started in this test, so their
// signatures matter and their bodies do not.
void PacketSink(uint64_t, uint32_t, uint8_t*, uint32_t, int32_t) {}
uint32_t Unsent(uint64_t) { return 0; }

TEST_F(VimoKept, EncoderRecordsReadBack) {
    // The 9, like the 0.5 and the 7s further down, is a value the call must overwrite; a read that
    // reports success without writing anything fails the next check.
    uint32_t enable = 9;
    VIMO_V_ENCODER_ARS_PARAMS ars{};
    ASSERT_EQ(VIMO_V_Encoder_GetArsParams(encoder_, &enable, &ars), VIMO_V_OK);
    EXPECT_EQ(enable, 0u);
    const VIMO_V_ENCODER_ARS_PARAMS set{1, 0, 1, 0, 1, 3000, 100, 30, 5};
    ASSERT_EQ(VIMO_V_Encoder_SetArsParams(encoder_, 1, &set), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_GetArsParams(encoder_, &enable, &ars), VIMO_V_OK);
    EXPECT_EQ(enable, 1u);
    // The whole record is compared at once, so a field that came back changed shows without being
    // named.
    EXPECT_EQ(memcmp(&ars, &set, sizeof ars), 0);

    VIMO_V_ENCODER_FEC_PARAMS fec{0.5f, 1};
    ASSERT_EQ(VIMO_V_Encoder_GetFecParams(encoder_, &fec), VIMO_V_OK);
    EXPECT_EQ(fec.fLossRate, 0.0f);
    // 0.25 has an exact binary form, so the value read back can be compared for equality.
    const VIMO_V_ENCODER_FEC_PARAMS newFec{0.25f, 1};
    ASSERT_EQ(VIMO_V_Encoder_SetFecParams(encoder_, &newFec), VIMO_V_OK);
    ASSERT_EQ(VIMO_V_Encoder_GetFecParams(encoder_, &fec), VIMO_V_OK);
    EXPECT_EQ(fec.fLossRate, 0.25f);
    const VIMO_V_ENCODER_FEC_PARAMS badFec{150.0f, 1};
    EXPECT_EQ(VIMO_V_Encoder_SetFecParams(encoder_, &badFec), VIMO_V_ERR_PARAM);

    // The attribute number settles what the untyped pointer leads to: two 32-bit words for this
    // one, a single byte for the next and a float for the one after. A caller must pass storage of
    // the matching size.
    const uint32_t grell[2] = {0, 1};
    ASSERT_EQ(VIMO_V_Encoder_SetHighExtAttribute(encoder_, VIMO_V_ENCODER_GRELL_MODE, grell), VIMO_V_OK);
    uint32_t back[2] = {7, 7};
    ASSERT_EQ(VIMO_V_Encoder_GetHighExtAttribute(encoder_, VIMO_V_ENCODER_GRELL_MODE, back), VIMO_V_OK);
    EXPECT_EQ(back[0], 0u);
    EXPECT_EQ(back[1], 1u);
    const uint8_t id = 3;
    ASSERT_EQ(VIMO_V_Encoder_SetHighExtAttribute(encoder_, VIMO_V_ENCODER_RTPHEADEXT_HARQ_ID, &id), VIMO_V_OK);
    uint8_t idBack = 0;
    ASSERT_EQ(VIMO_V_Encoder_GetHighExtAttribute(encoder_, VIMO_V_ENCODER_RTPHEADEXT_HARQ_ID, &idBack), VIMO_V_OK);
    EXPECT_EQ(idBack, 3);
    const float rate = 1.5f;
    EXPECT_EQ(VIMO_V_Encoder_SetHighExtAttribute(encoder_, VIMO_V_ENCODER_OVERADJ_RATE, &rate), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetHighExtAttribute(encoder_, 107, &rate), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Encoder_SetHighExtAttribute(encoder_, VIMO_V_ENCODER_OVERADJ_RATE, nullptr), VIMO_V_ERR_PARAM);

    VIMO_V_ENCODER_QUALITY_PARAMS quality{};
    // 7 is the highest count accepted; the 8 tried next is refused.
    quality.usCount = 7;
    EXPECT_EQ(VIMO_V_Encoder_SetQulityModeParams(encoder_, 1, &quality), VIMO_V_OK);
    quality.usCount = 8;
    EXPECT_EQ(VIMO_V_Encoder_SetQulityModeParams(encoder_, 1, &quality), VIMO_V_ERR_PARAM);

    const VIMO_V_ENCODER_RTCP_PARAMS rtcp{1, 1, 0};
    const VIMO_V_ENCODER_PRIVATE_FEC_PARAMS pfec{120, 121};
    const VIMO_V_ENCODER_NETTYPE_PARAMS net{2, 2};
    const VIMO_V_ENCODER_CHR_PARAMS chr{{33, 5, 18}};
    const VIMO_V_ENCODER_PREPROCESS_PARAMS pre{0, 0, 2};
    EXPECT_EQ(VIMO_V_Encoder_SetRtcpParams(encoder_, &rtcp), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetPrivateFecParams(encoder_, &pfec), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetNetTypeParams(encoder_, &net), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetChrParams(encoder_, &chr), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetPreProcessParams(encoder_, &pre), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetConnectMode(encoder_, 1), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetArqParams(encoder_, 1000), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_Enable_ComplexityControlQP(encoder_, 1), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetFirResponseInterval(encoder_, 500), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetPktCallBack(encoder_, 5, PacketSink), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetUnsentPktCallBack(encoder_, 5, Unsent), VIMO_V_OK);
    // Null is a valid callback here and is accepted, unlike the null records refused just below.
    EXPECT_EQ(VIMO_V_Encoder_SetPktCallBack(encoder_, 5, nullptr), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Encoder_SetRtcpParams(encoder_, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Encoder_GetArsParams(encoder_, nullptr, &ars), VIMO_V_ERR_PARAM);

    // Unknown objects: a render is no encoder, and no decoder exists to link to.
    EXPECT_EQ(VIMO_V_Encoder_SetRtcpParams(render_, &rtcp), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Encoder_SetConnectMode(0, 1), VIMO_V_ERR_HANDLE);
    // Connecting is tried with a render on either side, so the kind of both handles has to be
    // checked, not just the first.
    EXPECT_EQ(VIMO_V_Encoder_Connect(encoder_, render_), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Encoder_Connect(render_, encoder_), VIMO_V_ERR_HANDLE);
}

// A BMP file image: rows as given (padded to 4 bytes by the caller's stride), header fields overridable.
struct Bmp {
    // The defaults describe a valid 2x2 picture of 24 bits. The pixels are not derived from these
    // fields, which is what lets a case make header and contents disagree.
    int32_t width = 2, height = 2;
    uint16_t bits = 24;
    uint32_t compression = 0, offset = 54, infoSize = 40;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> Bytes() const {
        // The pixels are always laid down from byte 54, whatever offset and infoSize claim.
        // Changing offset therefore alters the header's statement and not the layout.
        std::vector<uint8_t> f(54 + pixels.size(), 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        f[0] = 'B';
        f[1] = 'M';
        put32(2, static_cast<uint32_t>(54 + pixels.size()));
        put32(10, offset);
        put32(14, infoSize);
        // Negative sizes go in as two's complement: a height of -2 is stored as 0xFFFFFFFE, which
        // a reader gets back as -2, meaning top row first.
        put32(18, static_cast<uint32_t>(width));
        put32(22, static_cast<uint32_t>(height));
        f[26] = 1;
        f[28] = static_cast<uint8_t>(bits);
        put32(30, compression);
        std::copy(pixels.begin(), pixels.end(), f.begin() + 54);
        return f;
    }
};

// A 2x2 picture, rows padded to 8 bytes (24-bit) or 8 bytes (32-bit): white first row in file, black second.
Bmp TwoRows(uint16_t bits, int32_t height) {
    Bmp b;
    b.bits = bits;
    b.height = height;
    // Two pixels take 6 bytes at 24 bits, padded to 8, and exactly 8 at 32 bits, so one stride
    // serves both depths. The loop below whitens the 6 or 8 pixel bytes and leaves any padding 0.
    const size_t stride = 8;
    b.pixels.assign(stride * 2, 0);
    for (size_t i = 0; i < static_cast<size_t>(bits / 8) * 2; ++i) b.pixels[i] = 255;
    return b;
}

// Returns the engine's code unchecked, so that one helper serves accepted and refused pictures.
// The buffer ends with the call, and the render must not rely on it afterwards.
int32_t SetPicture(VIMO_V_HANDLE render, const std::vector<uint8_t>& bytes, uint32_t format = 300) {
    std::vector<uint8_t> copy(bytes);  // exactly sized, so a read past the end is caught
    VIMO_V_FRAME picture{format, 0, 0, copy.data(), static_cast<uint32_t>(copy.size())};
    return VIMO_V_Render_SetStartImage(render, &picture);
}

TEST_F(VimoKept, StartPictures) {
    struct Case {
        const char* name;
        Bmp bmp;
        int32_t result;
        uint32_t width, height;
    };
    Bmp wide = TwoRows(24, 2);
    wide.width = 4097;
    Bmp tall = TwoRows(24, 2);
    // The height is negative, so a limit has to be applied to its size without the sign.
    tall.height = -4097;
    Bmp offsetOut = TwoRows(24, 2);
    // The file is 54 + 16 = 70 bytes long, so this offset points exactly at its end and leaves no
    // pixels. The 20 below errs the other way, into the headers.
    offsetOut.offset = 70;
    Bmp offsetIn = TwoRows(24, 2);
    offsetIn.offset = 20;
    Bmp truncated = TwoRows(24, 2);
    // One byte short of the two full 8-byte rows.
    truncated.pixels.resize(15);
    Bmp rle = TwoRows(24, 2);
    rle.compression = 1;
    Bmp eight = TwoRows(24, 2);
    eight.bits = 8;
    Bmp odd = TwoRows(24, 2);
    odd.width = 1;
    odd.height = 3;
    // One pixel is 3 bytes, padded to 4, and three rows make 12. It covers the padding of an odd
    // width together with an odd height.
    odd.pixels.assign(12, 128);
    Bmp hugeHeight = TwoRows(24, 2);
    // This height has no positive counterpart in 32 bits, so it must be turned down without
    // negating it as an int32_t.
    hugeHeight.height = INT32_MIN;
    Bmp zero = TwoRows(24, 2);
    zero.height = 0;
    const Case cases[] = {
        {"24-bit bottom-up", TwoRows(24, 2), VIMO_V_OK, 2, 2},
        {"24-bit top-down", TwoRows(24, -2), VIMO_V_OK, 2, 2},
        {"32-bit", TwoRows(32, 2), VIMO_V_OK, 2, 2},
        {"odd size", odd, VIMO_V_OK, 1, 3},
        {"too wide", wide, VIMO_V_ERR_PARAM, 0, 0},
        {"too tall, top-down", tall, VIMO_V_ERR_PARAM, 0, 0},
        {"offset beyond the pixels", offsetOut, VIMO_V_ERR_PARAM, 0, 0},
        {"offset inside the headers", offsetIn, VIMO_V_ERR_PARAM, 0, 0},
        {"truncated rows", truncated, VIMO_V_ERR_PARAM, 0, 0},
        {"compressed", rle, VIMO_V_ERR_PARAM, 0, 0},
        {"8-bit", eight, VIMO_V_ERR_PARAM, 0, 0},
        {"height of INT32_MIN", hugeHeight, VIMO_V_ERR_PARAM, 0, 0},
        {"height 0", zero, VIMO_V_ERR_PARAM, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh render for each case, so the size read back cannot be left over from a picture
        // accepted earlier. A refused picture must report 0x0, and the 9s show that both values
        // were written.
        VIMO_V_HANDLE render = 0;
        ASSERT_EQ(VIMO_V_Render_Create(&render, nullptr, 0), VIMO_V_OK);
        EXPECT_EQ(SetPicture(render, c.bmp.Bytes()), c.result);
        uint32_t w = 9, h = 9;
        ASSERT_EQ(VIMO_V_Render_GetStartImageSize(render, &w, &h), VIMO_V_OK);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(VIMO_V_Render_Delete(render), VIMO_V_OK);
    }
    // One byte less than the two headers need, so even the fixed fields cannot all be read.
    EXPECT_EQ(SetPicture(render_, std::vector<uint8_t>(53, 'B')), VIMO_V_ERR_PARAM);
    EXPECT_EQ(SetPicture(render_, {'n', 'o', 't'}), VIMO_V_ERR_PARAM);
    EXPECT_EQ(SetPicture(render_, TwoRows(24, 2).Bytes(), VIMO_V_FORMAT_I420), VIMO_V_ERR_PARAM);
    EXPECT_EQ(VIMO_V_Render_SetStartImage(render_, nullptr), VIMO_V_ERR_PARAM);
    EXPECT_EQ(SetPicture(encoder_, TwoRows(24, 2).Bytes()), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(VIMO_V_Render_Delete(render_), VIMO_V_OK);
    EXPECT_EQ(VIMO_V_Render_Delete(render_), VIMO_V_ERR_HANDLE);
    EXPECT_EQ(SetPicture(render_, TwoRows(24, 2).Bytes()), VIMO_V_ERR_HANDLE);
    // The handle was deleted above; 0 keeps TearDown from passing it on again.
    render_ = 0;
}

}  // namespace

// Reference decoding of H.264 for tests: see testkit/h264_decode.h.
#include "testkit/h264_decode.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace velkaro::testkit {

// Feeds each unit to libavcodec as one packet and collects the pictures in the order the decoder
// returns them, each as tightly packed I420. The drain step runs after every packet and once more
// after the flush, so one unit may yield no picture or several.
std::vector<DecodedPicture> DecodeH264(const std::vector<std::vector<uint8_t>>& units) {
    std::vector<DecodedPicture> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            DecodedPicture pic{frame->width, frame->height, {}};
            for (int plane = 0; plane < 3; ++plane) {
                // Chroma halves round up, so a 5x3 picture has 3x2 chroma planes and takes 15 + 6
                // + 6 = 27 bytes.
                const int pw = plane == 0 ? pic.width : (pic.width + 1) / 2;
                const int ph = plane == 0 ? pic.height : (pic.height + 1) / 2;
                // Rows are copied singly because linesize may exceed the visible width.
                for (int y = 0; y < ph; ++y)
                    pic.i420.insert(pic.i420.end(), frame->data[plane] + y * frame->linesize[plane],
                                    frame->data[plane] + y * frame->linesize[plane] + pw);
            }
            out.push_back(std::move(pic));
        }
    };
    for (const auto& u : units) {
        std::vector<uint8_t> copy(u);
        // The decoder may read past the end of the data, so zeroed padding follows it; pkt->size
        // leaves it out.
        copy.resize(u.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        pkt->data = copy.data();
        pkt->size = static_cast<int>(u.size());
        EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
        drain();
    }
    // A null packet starts the flush, which releases pictures still held back.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace velkaro::testkit

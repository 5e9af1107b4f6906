// The exported interface: creation, deletion, version, locating NAL units, the per-type table, parameter set
// refusals and the instance-less parsers, each on crafted input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qor264d_common.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;
using Bytes = std::vector<uint8_t>;

// Joins byte runs in the order given, so that a test can put junk, padding or a shifted start code
// around units from the make_ helpers. An empty part adds nothing.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// ---- Create, delete, version ----

TEST(Create, ArgumentChecks) {
    // One heap serves the whole test: its log is cleared for each case but its call count is not,
    // so the last check covers all the refusals together.
    Heap heap;
    struct Case {
        const char* name;
        void (*edit)(IQOR264D_INIT_PARAM_S*);
        uint32_t rc;
        const char* message;  // nullptr: nothing logged
    };
    // The first row expects no message because a missing LogFxn leaves nothing to log through. 14
    // is one below the lowest interval, 15; -100 would pass a comparison made on unsigned values.
    const Case cases[] = {
        {"no log callback", [](IQOR264D_INIT_PARAM_S* p) { p->LogFxn = nullptr; }, QOR264D_ERR_LOG_FXN, nullptr},
        {"no malloc", [](IQOR264D_INIT_PARAM_S* p) { p->MallocFxn = nullptr; }, QOR264D_ERR_MALLOC_FXN,
         "IQor264D_Create : pstInitParam->MallocFxn is NULL !\n"},
        {"no free", [](IQOR264D_INIT_PARAM_S* p) { p->FreeFxn = nullptr; }, QOR264D_ERR_FREE_FXN,
         "IQor264D_Create : pstInitParam->FreeFxn is NULL !\n"},
        {"interval 14", [](IQOR264D_INIT_PARAM_S* p) { p->iRsolutionInterval = 14; }, QOR264D_ERR_INTERVAL,
         "IQor264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n"},
        {"interval negative", [](IQOR264D_INIT_PARAM_S* p) { p->iRsolutionInterval = -100; }, QOR264D_ERR_INTERVAL,
         "IQor264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heap.log.clear();
        // Built anew for each case, so that one row's edit does not carry over into the next.
        IQOR264D_INIT_PARAM_S p = init_params(&heap);
        c.edit(&p);
        IQOR264D_HANDLE h = nullptr;
        EXPECT_EQ(IQor264D_Create(&h, &p), c.rc);
        EXPECT_EQ(h, nullptr);
        if (c.message) {
            ASSERT_EQ(heap.log.size(), 1u);
            EXPECT_EQ(heap.log[0], c.message);
        } else {
            EXPECT_TRUE(heap.log.empty());
        }
    }
    IQOR264D_INIT_PARAM_S p = init_params(&heap);
    IQOR264D_HANDLE h = nullptr;
    EXPECT_EQ(IQor264D_Create(nullptr, &p), QOR264D_ERR_NULL_ARG);
    EXPECT_EQ(IQor264D_Create(&h, nullptr), QOR264D_ERR_NULL_ARG);
    // Argument checks have to come before the first allocation: after five table cases and two
    // null arguments the heap has not been asked for a block.
    EXPECT_EQ(heap.calls, 0);
}

// Fails creation at each of its allocations in turn. The row number is the allocation's position,
// so the messages stand in allocation order, and rows 1 and 2 share a text because one message
// covers both blocks. An allocation added to creation needs a row at its place and a higher loop
// bound.
TEST(Create, EveryAllocationFailureReleasesEverything) {
    const char* messages[] = {
        "IQor264D_Create : p_dec_obj malloc failed!\n",
        "IQor264D_Create : common or bitstream malloc failed!\n",
        "IQor264D_Create : common or bitstream malloc failed!\n",
        "IQor264D_Create : p_dpb malloc failed!\n",
        "IQor264D_Create : p_mb_out_info malloc failed!\n",
        "mb_init : p_residual malloc failed!\n",
    };
    for (int fail_at = 0; fail_at < 6; ++fail_at) {
        SCOPED_TRACE(fail_at);
        // A fresh heap per round restarts the count that fail_at is measured against. With fail_at
        // 3, allocations 0 to 2 succeed first, and all three must be given back for live to return
        // to 0.
        Heap heap;
        heap.fail_at = fail_at;
        IQOR264D_INIT_PARAM_S p = init_params(&heap);
        IQOR264D_HANDLE h = nullptr;
        EXPECT_EQ(IQor264D_Create(&h, &p), QOR264D_ERR_MALLOC);
        EXPECT_EQ(heap.live, 0);
        // A single entry means the failure is reported once and the clean-up after it logs nothing
        // more.
        ASSERT_EQ(heap.log.size(), 1u);
        EXPECT_EQ(heap.log[0], messages[fail_at]);
    }
}

TEST(Create, InstanceIsAlignedAndDeleteReleasesAll) {
    Heap heap;
    IQOR264D_INIT_PARAM_S p = init_params(&heap);
    IQOR264D_HANDLE h = nullptr;
    ASSERT_EQ(IQor264D_Create(&h, &p), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u);
    EXPECT_EQ(static_cast<qor264d::Decoder*>(h)->tag, 0x11335577u);
    EXPECT_EQ(IQor264D_Delete(nullptr), QOR264D_ERR_HANDLE_NULL);
    // All-zero memory stands in for a foreign handle. The tag follows two pointer-sized words, so
    // with 8-byte pointers it is word 4 here and reads 0 instead of kTag. The call must return on
    // that mismatch, since the array is far shorter than a Decoder.
    uint32_t fake[64] = {};
    EXPECT_EQ(IQor264D_Delete(fake), QOR264D_ERR_HANDLE_TAG);
    // The real deletion comes last, which also shows that the two refused ones did no harm to the
    // instance.
    EXPECT_EQ(IQor264D_Delete(h), 0u);
    EXPECT_EQ(heap.live, 0);
}

TEST(Version, EightyBytes) {
    char buf[96];
    // A nonzero filler tells a byte that was written as zero from one that was not written, both
    // in the padding of the name and past the end of the record.
    std::memset(buf, 0x7E, sizeof(buf));
    EXPECT_EQ(IQor264D_GetVersion(buf), 0u);
    // The record is two zero-terminated texts: the name at bytes 0 to 47 and a second one at 48 to
    // 79. The remaining 16 bytes of the buffer act as a guard.
    const std::string name(buf);
    ASSERT_GE(name.size(), 6u);
    EXPECT_EQ(name.substr(name.size() - 6), " 1.2.1");
    for (size_t i = name.size(); i < 48; ++i) {
        EXPECT_EQ(buf[i], 0) << i;
    }
    const std::string built(buf + 48);
    // Just the shape of the second text is tested, two spaces in a row and a terminator within its
    // 32 bytes, so the test does not depend on the exact wording.
    EXPECT_NE(built.find("  "), std::string::npos);
    EXPECT_LT(built.size(), 32u);
    for (int i = 80; i < 96; ++i) {
        EXPECT_EQ(buf[i], 0x7E) << i;
    }
    EXPECT_EQ(IQor264D_GetVersion(nullptr), QOR264D_ERR_NULL_ARG);
}

// ---- Decoding ----

TEST_F(DecoderFixture, ArgumentChecks) {
    // A well-formed unit, so that each refusal below can come from nothing but the argument under
    // test.
    Bytes s = make_sps({});
    IQOR264D_INARGS_S in{s.data(), static_cast<int32_t>(s.size()), 1};
    // No log entry is expected for a null or untagged handle: the callback is stored in the
    // instance, and neither handle leads to one.
    EXPECT_EQ(IQor264D_Decode(nullptr, &in, &out), QOR264D_ERR_HANDLE_NULL);
    uint32_t fake[64] = {};
    EXPECT_EQ(IQor264D_Decode(fake, &in, &out), QOR264D_ERR_HANDLE_TAG);
    EXPECT_EQ(IQor264D_Decode(h, nullptr, &out), QOR264D_ERR_NULL_ARG);
    EXPECT_EQ(heap.log.back(), "IQor264D_Decode : pstInArgs is NULL !\n");
    EXPECT_EQ(IQor264D_Decode(h, &in, nullptr), QOR264D_ERR_NULL_ARG);
    EXPECT_EQ(heap.log.back(), "IQor264D_Decode : pstOutArgs is NULL !\n");
    IQOR264D_INARGS_S no_stream{nullptr, 10, 1};
    EXPECT_EQ(IQor264D_Decode(h, &no_stream, &out), QOR264D_ERR_STREAM_NULL);
    EXPECT_EQ(heap.log.back(), "IQor264D_Decode : pstInArgs->pStream is NULL !\n");
    // The size test comes before any search for a start code, so three bytes that are themselves a
    // start code are still refused. The output record is filled in all the same, with no bytes
    // used and the user word.
    EXPECT_EQ(feed({0, 0, 1}), QOR264D_ERR_STREAM_SIZE);
    EXPECT_EQ(out.iBytesUsed, 0);
    EXPECT_EQ(out.uiUserData1, 0x5A5Au);
    EXPECT_EQ(heap.log.back(), "IQor264D_Decode : pstInArgs->iStreamSize is too small !\n");
    // Four bytes are accepted: an access unit delimiter after a three-byte start code.
    EXPECT_EQ(feed({0, 0, 1, 0x09}), 0u);
    // The type is the low five bits of the header byte: 0x09 & 31 = 9.
    EXPECT_EQ(out.iNalType, 9);
    EXPECT_EQ(out.iFrameReady, 0);
    EXPECT_EQ(out.iBytesUsed, 4);
}

TEST_F(DecoderFixture, SearchModeLocatesOneUnitPerCall) {
    const Bytes sps = make_sps({});
    const Bytes pps = make_pps({});
    // Junk, a four-byte SPS, trailing zeros, a three-byte PPS, the start of a third unit.
    Bytes pps3(pps.begin() + 1, pps.end());
    // The SPS starts after two junk bytes. Dropping the first byte of the PPS turns its four-byte
    // start code into a three-byte one.
    const Bytes stream = cat({{7, 7}, sps, {0, 0}, pps3, {0, 0, 0, 1, 0x09, 0xF0}});
    EXPECT_EQ(feed(stream, 0), 0u);
    EXPECT_EQ(out.iNalType, 7);
    EXPECT_EQ(out.iBytesUsed, static_cast<int32_t>(sps.size()));  // junk and trailing zeros not counted
    // The count leaves out the two junk bytes, so advancing by it stops two bytes before the end
    // of the SPS. Those two bytes are the junk in front of the next unit.
    Bytes rest(stream.begin() + out.iBytesUsed, stream.end());
    EXPECT_EQ(feed(rest, 0), 0u);
    EXPECT_EQ(out.iNalType, 8);
    // The second zero and the three-byte code form a four-byte code; the first zero stays in front.
    EXPECT_EQ(out.iBytesUsed, 1 + static_cast<int32_t>(pps3.size()));
    // In front of the PPS stood two SPS bytes and one zero, three bytes that were not counted. The
    // remainder therefore begins with the last three bytes of the PPS, followed by the third
    // unit's start code.
    rest.assign(rest.begin() + out.iBytesUsed, rest.end());
    // The last unit has no start code after it: keep it, append data.
    // Bytes in front of a start code are never counted, so the junk's count carries forward to here.
    EXPECT_EQ(feed(rest, 0), QOR264D_ERR_NAL);
    // Those three bytes are used up while the unfinished unit stays in the buffer, so a caller can
    // append data and try again from its start code.
    EXPECT_EQ(out.iBytesUsed, 3);
    EXPECT_EQ(out.iNalType, 0x55555555);
    // No start code at all: the bytes that cannot begin one are dropped.
    EXPECT_EQ(feed({5, 5, 5, 5, 5, 5}, 0), QOR264D_ERR_NAL);
    // 6 - 3 = 3: the last three bytes are held back whatever their values, because a four-byte
    // start code may be split across two buffers.
    EXPECT_EQ(out.iBytesUsed, 3);
}

TEST_F(DecoderFixture, SingleModeNeedsAStartCodeAndTrimsZeros) {
    // A byte in front of the start code is junk to the search mode, but here the unit must begin
    // at byte 0. The whole buffer, five bytes, counts as used, so the caller does not meet the
    // same data again.
    EXPECT_EQ(feed({1, 0, 0, 1, 0x09}), QOR264D_ERR_NAL);
    EXPECT_EQ(out.iBytesUsed, 5);
    // Trailing zero bytes are cut after a three-byte start code as well: the PPS tail test must not see them.
    Bytes pps = make_pps({});
    Bytes pps3 = cat({Bytes(pps.begin() + 1, pps.end()), {0, 0, 0}});
    EXPECT_EQ(feed(pps3), 0u);
    // The count is one below the size of the four-byte form because of the shorter start code. The
    // three padding zeros are not in it.
    EXPECT_EQ(out.iBytesUsed, static_cast<int32_t>(pps.size()) - 1);
    EXPECT_EQ(dec()->pps_list[0]->transform_8x8_mode_flag, 0);
    // Without a tail this offset is copied from chroma_qp_index_offset, so a tail read by mistake
    // out of the padding could show up here as another value.
    EXPECT_EQ(dec()->pps_list[0]->second_chroma_qp_index_offset, 0);
}

TEST_F(DecoderFixture, EmptyUnitHasNoType) {
    // Two start codes back to back enclose a unit of zero bytes, which has no header to take a
    // type from. Four bytes are used, so the next call begins at the second start code and the
    // search moves on.
    EXPECT_EQ(feed({0, 0, 0, 1, 0, 0, 0, 1, 0x09}, 0), QOR264D_ERR_NAL);
    EXPECT_EQ(out.iNalType, -1);
    EXPECT_EQ(out.iBytesUsed, 4);
}

TEST_F(DecoderFixture, SliceNeedsParameterSets) {
    // 0x65 is nal_ref_idc 3 and type 5, an IDR slice. A missing SPS is reported ahead of a missing
    // PPS, and neither case logs, which the empty log after each call confirms.
    const Bytes idr = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
    EXPECT_EQ(feed(idr), QOR264D_ERR_NO_SPS);
    EXPECT_TRUE(heap.log.empty());
    EXPECT_EQ(feed(make_sps({})), 0u);
    EXPECT_EQ(feed(idr), QOR264D_ERR_NO_PPS);
    EXPECT_TRUE(heap.log.empty());
}

TEST_F(DecoderFixture, SpsFillsTheOutputRecord) {
    SpsFields f;
    f.profile_idc = 77;
    f.level_idc = 31;
    f.num_ref_frames = 4;
    // 119 + 1 = 120 macroblocks give 1920 samples and 67 + 1 = 68 give 1088. The bottom crop of 4
    // counts in units of two luma rows, so 1088 - 8 = 1080.
    f.width_mbs_minus1 = 119;
    f.height_mbs_minus1 = 67;
    f.crop = true;
    f.crop_lrtb[3] = 4;
    EXPECT_EQ(feed(make_sps(f)), 0u);
    EXPECT_EQ(out.iNalType, 7);
    EXPECT_EQ(out.iProfileIdc, 77);
    EXPECT_EQ(out.iLevelIdc, 31);
    EXPECT_EQ(out.iNumRefFrames, 4);
    EXPECT_EQ(out.iWidth, 1920);
    EXPECT_EQ(out.iHeight, 1080);
    // The stride is wider than the picture by 64 bytes of border, so a caller must step rows by
    // iStride and not by iWidth.
    EXPECT_EQ(out.iStride, 1920 + 64);
    EXPECT_EQ(out.iFrameReady, 0);
    EXPECT_EQ(out.iFrameType, 3);
    // The user words given at creation come back with the output, the first of them being the
    // address of the heap.
    EXPECT_EQ(out.uiUserData0, reinterpret_cast<uintptr_t>(&heap));
    EXPECT_EQ(out.uiUserData1, 0x5A5Au);
}

// One refusal: edit spoils an otherwise valid field set, and rc and message tell which check
// caught it.
struct SpsRefusal {
    const char* name;
    void (*edit)(SpsFields*);
    uint32_t rc;
    const char* message;
};

TEST_F(DecoderFixture, SpsRefusals) {
    // Where a field has a limit, most rows sit one past it and SpsAcceptedAtItsLimits holds the
    // matching accepted value, such as level 52 against 51. Level 14 is below the maximum but not
    // a defined level, hence its other code. For id 70000 the code has 16 leading zeros and 33
    // bits, so the reader returns UINT32_MAX, which must fail the range check and not turn into a
    // small or negative index.
    const SpsRefusal cases[] = {
        {"Extended profile", [](SpsFields* f) { f->profile_idc = 88; }, QOR264D_ERR_SPS_PROFILE,
         "decode_sps : profile_idc is not 66/77/100!\n"},
        {"High 10 profile", [](SpsFields* f) { f->profile_idc = 110; }, QOR264D_ERR_SPS_PROFILE,
         "decode_sps : profile_idc is not 66/77/100!\n"},
        {"level 52", [](SpsFields* f) { f->level_idc = 52; }, QOR264D_ERR_SPS_LEVEL,
         "decode_sps : level_idc exceeds 51!\n"},
        {"level 14", [](SpsFields* f) { f->level_idc = 14; }, QOR264D_ERR_SPS,
         "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n"},
        {"sps id 32", [](SpsFields* f) { f->sps_id = 32; }, QOR264D_ERR_SPS, "decode_sps : sps_id exceeds 31!\n"},
        {"sps id code of 33 bits", [](SpsFields* f) { f->sps_id = 70000; }, QOR264D_ERR_SPS,
         "decode_sps : sps_id exceeds 31!\n"},
        {"monochrome",
         [](SpsFields* f) {
             // Profile 100 is needed here and in the next four rows: chroma format, bit depths and
             // the bypass flag are coded in the SPS for the High profiles and are absent for the
             // Baseline and Main ones.
             f->profile_idc = 100;
             f->chroma_format_idc = 0;
         },
         QOR264D_ERR_SPS, "decode_sps : chroma_format_idc is not 1!\n"},
        {"4:2:2",
         [](SpsFields* f) {
             f->profile_idc = 100;
             f->chroma_format_idc = 2;
         },
         QOR264D_ERR_SPS, "decode_sps : chroma_format_idc is not 1!\n"},
        {"10-bit luma",
         [](SpsFields* f) {
             f->profile_idc = 100;
             f->bit_depth_luma = 2;
         },
         QOR264D_ERR_SPS, "decode_sps : bit_depth_luma_minus8 is not 0!\n"},
        {"10-bit chroma",
         [](SpsFields* f) {
             f->profile_idc = 100;
             f->bit_depth_chroma = 2;
         },
         QOR264D_ERR_SPS, "decode_sps : bit_depth_chroma_minus8 is not 0!\n"},
        {"lossless",
         [](SpsFields* f) {
             f->profile_idc = 100;
             f->bypass = 1;
         },
         QOR264D_ERR_SPS, "decode_sps : qpprime_y_zero_transform_bypass_flag is not 0!\n"},
        {"frame num 13", [](SpsFields* f) { f->log2_max_frame_num_minus4 = 13; }, QOR264D_ERR_SPS,
         "decode_sps : log2_max_frame_num_minus4 exceeds 12!\n"},
        {"poc type 3", [](SpsFields* f) { f->poc_type = 3; }, QOR264D_ERR_SPS,
         "decode_sps : pic_order_cnt_type exceeds 2!\n"},
        {"poc lsb 13",
         [](SpsFields* f) {
             // The lsb length is coded for picture order count type 0, so the type has to be set
             // for the value to reach the parser.
             f->poc_type = 0;
             f->log2_max_poc_lsb_minus4 = 13;
         },
         QOR264D_ERR_SPS, "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n"},
        {"poc cycle 0",
         [](SpsFields* f) {
             // The cycle length is coded for type 1. A length of zero gives the stream error,
             // while one above 255 gives the SPS error, and callers can tell the two apart.
             f->poc_type = 1;
             f->poc_cycle = 0;
         },
         QOR264D_ERR_STREAM, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n"},
        {"poc cycle 256",
         [](SpsFields* f) {
             f->poc_type = 1;
             f->poc_cycle = 256;
         },
         QOR264D_ERR_SPS, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n"},
        {"17 references", [](SpsFields* f) { f->num_ref_frames = 17; }, QOR264D_ERR_SPS_REF_FRAMES,
         "decode_sps : num_ref_frames exceeds 16!\n"},
        {"one macroblock wide", [](SpsFields* f) { f->width_mbs_minus1 = 0; }, QOR264D_ERR_SPS_SIZE,
         "decode_sps : pic_width_in_mbs_minus1 exceeds the range!\n"},
        {"one macroblock high", [](SpsFields* f) { f->height_mbs_minus1 = 0; }, QOR264D_ERR_SPS_SIZE,
         "decode_sps : pic_height_in_map_units_minus1 exceeds the range!\n"},
        {"128x72 macroblocks",
         [](SpsFields* f) {
             // 128 x 72 = 9216 macroblocks are refused as a pair, with a message naming both
             // dimensions, where the two rows before fail on one dimension each. 90 x 100 = 9000
             // is accepted.
             f->width_mbs_minus1 = 127;
             f->height_mbs_minus1 = 71;
         },
         QOR264D_ERR_SPS_SIZE,
         "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n"},
        {"field coding", [](SpsFields* f) { f->frame_mbs_only = 0; }, QOR264D_ERR_SPS_FIELD,
         "decode_sps : frame_mbs_only_flag indicates field!\n"},
        {"crop beyond half width",
         [](SpsFields* f) {
             f->crop = true;
             f->crop_lrtb[0] = 16;
             f->crop_lrtb[1] = 17;
         },
         QOR264D_ERR_SPS, "decode_sps : crop offsets exceeds limits!\n"},
        {"crop beyond half height",
         [](SpsFields* f) {
             f->crop = true;
             // One more than the vertical crop of 24 that SpsAcceptedAtItsLimits gets through.
             f->crop_lrtb[3] = 25;
         },
         QOR264D_ERR_SPS, "decode_sps : crop offsets exceeds limits!\n"},
        {"hrd with 33 schedules",
         [](SpsFields* f) {
             // Both flags are needed before a schedule count is coded at all. The field holds the
             // count less one, so 32 asks for 33 schedules, and the message comes from the HRD
             // parser.
             f->vui = true;
             f->hrd = true;
             f->cpb_cnt_minus1 = 32;
         },
         QOR264D_ERR_SPS, "hrd_parameters : cpb_cnt_minus1 exceeds 31!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpsFields f;
        c.edit(&f);
        EXPECT_EQ(feed(make_sps(f)), c.rc);
        EXPECT_EQ(out.iNalType, 7);
        ASSERT_EQ(heap.log.size(), 1u);
        EXPECT_EQ(heap.log[0], c.message);
        // A refused set must not be left in the list, where a later slice could pick it up. The
        // rows share one instance, so each also shows that the refusals before it leave the parser
        // working.
        EXPECT_EQ(dec()->sps_list[0], nullptr);
    }
}

TEST_F(DecoderFixture, SpsAcceptedAtItsLimits) {
    struct Case {
        const char* name;
        void (*edit)(SpsFields*);
    };
    // The largest or smallest accepted values, all fed to one instance. A row that keeps the
    // default id replaces the record of the row before, so the order of the rows matters to the
    // checks after the loop.
    const Case cases[] = {
        {"level 9", [](SpsFields* f) { f->level_idc = 9; }},
        {"level 11", [](SpsFields* f) { f->level_idc = 11; }},
        {"level 51", [](SpsFields* f) { f->level_idc = 51; }},
        {"sps id 31", [](SpsFields* f) { f->sps_id = 31; }},
        {"16 references", [](SpsFields* f) { f->num_ref_frames = 16; }},
        {"1920x1088",
         [](SpsFields* f) {
             // 120 x 68 = 8160 macroblocks, below the 9000 of the next row.
             f->width_mbs_minus1 = 119;
             f->height_mbs_minus1 = 67;
         }},
        {"9000 macroblocks",
         [](SpsFields* f) {
             f->width_mbs_minus1 = 89;
             f->height_mbs_minus1 = 99;
         }},
        {"frame num 12 and poc lsb 12",
         [](SpsFields* f) {
             f->log2_max_frame_num_minus4 = 12;
             f->poc_type = 0;
             f->log2_max_poc_lsb_minus4 = 12;
         }},
        {"poc cycle 255",
         [](SpsFields* f) {
             f->poc_type = 1;
             // 255 offsets fill offset_for_ref_frame to its last element, so accepting a longer
             // cycle would write past the array.
             f->poc_cycle = 255;
         }},
        {"crop exactly half",
         [](SpsFields* f) {
             f->crop = true;
             f->crop_lrtb[0] = 16;
             f->crop_lrtb[2] = 24;
         }},
        {"hrd with 32 schedules",
         [](SpsFields* f) {
             f->vui = true;
             f->hrd = true;
             f->cpb_cnt_minus1 = 31;
         }},
        {"High with scaling list",
         [](SpsFields* f) {
             f->profile_idc = 100;
             f->scaling = true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpsFields f;
        c.edit(&f);
        EXPECT_EQ(feed(make_sps(f)), 0u);
        EXPECT_TRUE(heap.log.empty()) << (heap.log.empty() ? "" : heap.log[0]);
    }
    // HRD values are kept; the scaling list lands at transposed zig-zag positions.
    const qor264d::Sps* sps = dec()->sps_list[0];
    ASSERT_NE(sps, nullptr);
    EXPECT_EQ(sps->seq_scaling_list_present_flag[0], 1);
    EXPECT_EQ(sps->scaling_list_4x4[0][0], 16);
    // Index 4 is column 1, row 0 in the 4x + y layout, which is the second position of the zig-zag
    // scan. In row order the same coefficient would be at index 1.
    EXPECT_EQ(sps->scaling_list_4x4[0][4], 16);
    EXPECT_EQ(sps->use_default_scaling_matrix_flag[0], 0);
}

TEST_F(DecoderFixture, SpsRecordsAndHrd) {
    SpsFields f;
    f.vui = true;
    f.hrd = true;
    f.cpb_cnt_minus1 = 2;
    f.poc_type = 1;
    f.poc_cycle = 3;
    ASSERT_EQ(feed(make_sps(f)), 0u);
    const qor264d::Sps* sps = dec()->sps_list[0];
    EXPECT_EQ(sps->nal_hrd_parameters_present_flag, 1);
    EXPECT_EQ(sps->nal_hrd.cpb_cnt_minus1, 2);
    // This length follows the per-schedule entries in the stream, so it comes out right only if
    // the parser stepped over all 2 + 1 = 3 of them.
    EXPECT_EQ(sps->nal_hrd.cpb_removal_delay_length_minus1, 23);
    EXPECT_EQ(sps->nal_hrd.time_offset_length, 24);
    EXPECT_EQ(sps->offset_for_non_ref_pic, -1);
    EXPECT_EQ(sps->num_ref_frames_in_pic_order_cnt_cycle, 3);
    // The last of the three cycle offsets: a loop that stopped early would leave it unset and
    // shift the fields that follow.
    EXPECT_EQ(sps->offset_for_ref_frame[2], 2);
    EXPECT_EQ(sps->gaps_in_frame_num_value_allowed_flag, 0);
}

TEST_F(DecoderFixture, RefusedSpsRemovesTheEarlierOneOfItsId) {
    SpsFields f;
    f.sps_id = 5;
    ASSERT_EQ(feed(make_sps(f)), 0u);
    ASSERT_NE(dec()->sps_list[5], nullptr);
    // The id is coded ahead of the reference count, so by the time 17 references are refused the
    // parser knows which slot is meant. The slot is emptied, and slices cannot go on using a
    // sequence record the stream has tried to replace.
    f.num_ref_frames = 17;
    EXPECT_EQ(feed(make_sps(f)), QOR264D_ERR_SPS_REF_FRAMES);
    EXPECT_EQ(dec()->sps_list[5], nullptr);
}

TEST_F(DecoderFixture, ForbiddenBitRefusesTheSps) {
    Bytes sps = make_sps({});
    // Byte 4 is the NAL header behind the four-byte start code, and 0x80 sets its
    // forbidden_zero_bit. The type bits stay as they were, so the unit still reaches the SPS
    // parser, which does the refusing.
    sps[4] |= 0x80;
    EXPECT_EQ(feed(sps), QOR264D_ERR_NAL);
    ASSERT_EQ(heap.log.size(), 1u);
    EXPECT_EQ(heap.log[0], "decode_sps_nal : forbidden_bit is not 0!\n");
}

TEST_F(DecoderFixture, PpsRefusals) {
    struct Case {
        const char* name;
        void (*edit)(PpsFields*);
        uint32_t rc;
        const char* message;
    };
    // The signed fields are tried one step outside each end: QP may run from -26 to 25 and the
    // chroma offset from -12 to 12. Slice groups have two refusals, 8 (nine groups) for being out
    // of range and 1 (two groups) for being valid but not supported.
    const Case cases[] = {
        {"pps id 256", [](PpsFields* f) { f->pps_id = 256; }, QOR264D_ERR_PPS, "decode_pps : pps_id exceeds 255!\n"},
        {"sps id 32", [](PpsFields* f) { f->sps_id = 32; }, QOR264D_ERR_PPS, "decode_pps : sps_id exceeds 31!\n"},
        {"8 slice groups... 9", [](PpsFields* f) { f->slice_groups_minus1 = 8; }, QOR264D_ERR_PPS,
         "decode_pps : num_slice_groups_minus1 exceeds 7!\n"},
        {"2 slice groups", [](PpsFields* f) { f->slice_groups_minus1 = 1; }, QOR264D_ERR_PPS,
         "decode_pps : num_slice_groups_minus1 is not 0!\n"},
        {"l0 32", [](PpsFields* f) { f->l0 = 32; }, QOR264D_ERR_PPS,
         "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n"},
        {"l1 32", [](PpsFields* f) { f->l1 = 32; }, QOR264D_ERR_PPS,
         "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n"},
        {"weighted pred", [](PpsFields* f) { f->weighted_pred = 1; }, QOR264D_ERR_PPS_WEIGHTED,
         "decode_pps : weighted_pred_flag is not 0!\n"},
        {"weighted bipred", [](PpsFields* f) { f->weighted_bipred = 2; }, QOR264D_ERR_PPS_WEIGHTED,
         "decode_pps : weighted_bipred_idc is not 0!\n"},
        {"qp 26", [](PpsFields* f) { f->qp = 26; }, QOR264D_ERR_PPS,
         "decode_pps : pic_init_qp_minus26 exceeds range!\n"},
        {"qp -27", [](PpsFields* f) { f->qp = -27; }, QOR264D_ERR_PPS,
         "decode_pps : pic_init_qp_minus26 exceeds range!\n"},
        {"qs 26", [](PpsFields* f) { f->qs = 26; }, QOR264D_ERR_PPS,
         "decode_pps : pic_init_qs_minus26 exceeds range!\n"},
        {"chroma qp 13", [](PpsFields* f) { f->cqp = 13; }, QOR264D_ERR_PPS,
         "decode_pps : chroma_qp_index_offset exceeds range!\n"},
        {"chroma qp -13", [](PpsFields* f) { f->cqp = -13; }, QOR264D_ERR_PPS,
         "decode_pps : chroma_qp_index_offset exceeds range!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PpsFields f;
        c.edit(&f);
        EXPECT_EQ(feed(make_pps(f)), c.rc);
        ASSERT_EQ(heap.log.size(), 1u);
        EXPECT_EQ(heap.log[0], c.message);
        EXPECT_EQ(dec()->pps_list[0], nullptr);
        // An accepted PPS becomes the active one at once, so a refused one must leave both the
        // list and this pointer empty.
        EXPECT_EQ(dec()->active_pps, nullptr);
    }
}

TEST_F(DecoderFixture, PpsAcceptedWithAndWithoutTail) {
    PpsFields f;
    f.pps_id = 255;
    f.sps_id = 31;  // never received: accepted
    f.cqp = -12;
    f.l0 = 31;
    ASSERT_EQ(feed(make_pps(f)), 0u);
    EXPECT_EQ(out.iFrameType, 3);
    const qor264d::Pps* pps = dec()->pps_list[255];
    ASSERT_NE(pps, nullptr);
    EXPECT_EQ(dec()->active_pps, pps);
    EXPECT_EQ(pps->transform_8x8_mode_flag, 0);
    // The second chroma offset is coded in the tail. When the tail is absent, the value of the
    // first offset takes its place.
    EXPECT_EQ(pps->second_chroma_qp_index_offset, -12);
    EXPECT_EQ(pps->slice_group_change_rate, 1);
    f.tail = true;
    f.transform8x8 = 1;
    f.second_cqp = 40;  // no range test: its uses clip
    ASSERT_EQ(feed(make_pps(f)), 0u);
    // Read through the pointer taken before the second unit: the test relies on a PPS of a known
    // id being rewritten in its existing record.
    EXPECT_EQ(pps->transform_8x8_mode_flag, 1);
    EXPECT_EQ(pps->second_chroma_qp_index_offset, 40);
    // A refused PPS of that id drops the record the instance was using.
    f.weighted_pred = 1;
    // From here on the local pointer must not be read, as the record it points to is gone from the
    // list.
    EXPECT_EQ(feed(make_pps(f)), QOR264D_ERR_PPS_WEIGHTED);
    EXPECT_EQ(dec()->pps_list[255], nullptr);
    EXPECT_EQ(dec()->active_pps, nullptr);
}

TEST_F(DecoderFixture, SeiValueAndLongIndex) {
    int32_t poc[32];
    // Preset to a value other than 0, so that the 0 below is known to have been written by the
    // call.
    int32_t sei = 99;
    ASSERT_EQ(IQor264D_GetLongIndex(h, poc, &sei), 0u);
    EXPECT_EQ(sei, 0);
    // No picture has been decoded yet, so all 32 entries hold -1, meaning no long-term index.
    for (int32_t v : poc) {
        EXPECT_EQ(v, -1);
    }
    EXPECT_EQ(feed({0, 0, 0, 1, 0x06, 0x60, 0x80}), 0u);  // RBSP 011...: ue = 2
    EXPECT_EQ(out.iNalType, 6);
    ASSERT_EQ(IQor264D_GetLongIndex(h, poc, &sei), 0u);
    EXPECT_EQ(sei, 2);
    // An SEI of the header byte alone keeps the value.
    EXPECT_EQ(feed({0, 0, 0, 1, 0x06}), 0u);
    ASSERT_EQ(IQor264D_GetLongIndex(h, poc, &sei), 0u);
    EXPECT_EQ(sei, 2);
    EXPECT_EQ(IQor264D_GetLongIndex(nullptr, poc, &sei), QOR264D_ERR_HANDLE_NULL);
    // GetLongIndex is called directly here, so the log is emptied first and the count covers this
    // one call. Unlike the null handle above, a null array leaves an instance to log through.
    heap.log.clear();
    EXPECT_EQ(IQor264D_GetLongIndex(h, nullptr, &sei), QOR264D_ERR_NULL_ARG);
    EXPECT_EQ(heap.log.size(), 1u);
}

TEST_F(DecoderFixture, PrefixUnits) {
    struct Case {
        const char* name;
        Bytes nal;
        uint32_t rc;
        int32_t frame_type;
        const char* message;
    };
    // After the header byte come svc_extension_flag, idr_flag and six bits of priority, then
    // no_inter_layer_pred_flag, three bits of dependency_id and four of quality_id. So 0x90 = 1
    // 001 0000 is dependency 1 and 0x81 is quality 1. In the third byte, 0x17 sets
    // use_ref_base_pic_flag where 0x07 does not. The expected frame type follows the idr bit, 3
    // when set and 0 when clear, even for units refused after it was read.
    const Case cases[] = {
        {"accepted idr", {0, 0, 0, 1, 0x6E, 0xC0, 0x80, 0x07, 0x40}, 0, 3, nullptr},
        {"accepted non-idr", {0, 0, 0, 1, 0x0E, 0x80, 0x80, 0x07, 0x80}, 0, 0, nullptr},
        {"no extension flag",
         {0, 0, 0, 1, 0x0E, 0x40, 0x80, 0x07},
         QOR264D_ERR_NAL,
         3,
         "decode_svc_nal_headers : svc_extension_flag is not 1!\n"},
        {"inter-layer prediction",
         {0, 0, 0, 1, 0x0E, 0x80, 0x00, 0x07},
         QOR264D_ERR_NAL,
         0,
         "Decode_svc_prefix_header_extension : no_inter_layer_pred_flag is 0!\n"},
        {"dependency 1 keeps idr flag",
         {0, 0, 0, 1, 0x0E, 0xC0, 0x90, 0x07},
         QOR264D_ERR_NAL,
         3,
         "Decode_svc_prefix_header_extension : dependency_id is not 0!\n"},
        {"quality 1",
         {0, 0, 0, 1, 0x0E, 0x80, 0x81, 0x07},
         QOR264D_ERR_NAL,
         0,
         "Decode_svc_prefix_header_extension : quality_id is not 0!\n"},
        {"ref base pic",
         {0, 0, 0, 1, 0x0E, 0x80, 0x80, 0x17},
         QOR264D_ERR_NAL,
         0,
         "Decode_svc_prefix_header_extension : use_ref_base_pic_flag is not 0!\n"},
        {"store ref base",
         {0, 0, 0, 1, 0x6E, 0x80, 0x80, 0x07, 0x80},
         0,
         0,
         "Decode_svc_prefix_nalunit_rbsp : store_ref_base_pic_flag is 1!\n"},
        {"header byte only",
         {0, 0, 0, 1, 0x0E},
         QOR264D_ERR_NAL,
         0,
         "decode_svc_nal_headers : nal unit is too short!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(feed(c.nal), c.rc);
        EXPECT_EQ(out.iNalType, 14);
        EXPECT_EQ(out.iFrameType, c.frame_type);
        // A message does not always mean an error: the "store ref base" row is logged and still
        // returns 0.
        if (c.message) {
            ASSERT_EQ(heap.log.size(), 1u);
            EXPECT_EQ(heap.log[0], c.message);
        } else {
            EXPECT_TRUE(heap.log.empty());
        }
    }
}

TEST_F(DecoderFixture, RefusedTypesAndTheWaitForIdr) {
    // Type 20 without reference: refused, no wait.
    EXPECT_EQ(feed({0, 0, 0, 1, 0x14, 0x80}), QOR264D_ERR_NAL);
    // 0x14 is type 20 with nal_ref_idc 0. The SEI accepted right after it proves that no wait has
    // begun.
    EXPECT_TRUE(heap.log.empty());
    EXPECT_EQ(feed({0, 0, 0, 1, 0x06, 0x80}), 0u);
    // With nal_ref_idc 2 it starts the wait.
    EXPECT_EQ(feed({0, 0, 0, 1, 0x54, 0x80}), QOR264D_ERR_NAL);
    ASSERT_EQ(heap.log.size(), 1u);
    EXPECT_EQ(heap.log[0], "IQor264D_Decode :ref nal type err,waiting for I slice!\n");
    // During the wait an SEI, a slice and a delimiter are refused alike, though the type is still
    // reported, so a caller can see what was passed over.
    EXPECT_EQ(feed({0, 0, 0, 1, 0x06, 0x80}), QOR264D_ERR_NAL);
    EXPECT_EQ(out.iNalType, 6);
    EXPECT_EQ(feed({0, 0, 0, 1, 0x41, 0x9A, 0x00}), QOR264D_ERR_NAL);
    EXPECT_EQ(feed({0, 0, 0, 1, 0x09, 0xF0}), QOR264D_ERR_NAL);
    // An SPS ends the wait.
    EXPECT_EQ(feed(make_sps({})), 0u);
    EXPECT_EQ(feed({0, 0, 0, 1, 0x09, 0xF0}), 0u);
    // Types that are skipped.
    for (uint8_t t : {2, 3, 4, 9, 10, 11, 12}) {
        SCOPED_TRACE(static_cast<int>(t));
        // The type serves as the whole header byte. All values are below 32, so nal_ref_idc is 0
        // and none of these units can start the wait and disturb the ones after it.
        EXPECT_EQ(feed({0, 0, 0, 1, t, 0x80}), 0u);
        EXPECT_EQ(out.iFrameReady, 0);
    }
    for (uint8_t t : {0, 13, 15, 31}) {
        SCOPED_TRACE(static_cast<int>(t));
        EXPECT_EQ(feed({0, 0, 0, 1, t, 0x80}), QOR264D_ERR_NAL);
    }
}

TEST_F(DecoderFixture, AllocationFailureIsSticky) {
    // Setting the failing position to the number of calls made so far hits the very next
    // allocation, whatever creation needed before it.
    heap.fail_at = heap.calls;  // the next allocation fails, and all after it
    EXPECT_EQ(feed(make_sps({})), QOR264D_ERR_MALLOC);
    EXPECT_EQ(heap.log.back(), "decode_sps : sps memory malloc failed!\n");
    // The heap can serve requests again from here. The PPS still fails, because the instance's
    // memory manager clears its healthy flag at the first failure and does not set it again.
    heap.fail_at = -1;
    EXPECT_EQ(feed(make_pps({})), QOR264D_ERR_MALLOC);
    EXPECT_EQ(heap.log.back(), "decode_pps : pps malloc failed!\n");
}

TEST_F(DecoderFixture, EmulationPreventionAtTheEnd) {
    // A PPS whose last bytes are 00 00 03: the 03 is dropped and the tail reads zeros.
    Bytes nal = {0, 0, 0, 1, 0x68, 0xCE, 0x00, 0x00, 0x03};
    // The exact result is left open: what counts is that the call returns, reports the type and
    // logs at most one message when the payload ends in an emulation prevention byte.
    EXPECT_NE(feed(nal), 0xFFFFFFFFu);
    EXPECT_EQ(out.iNalType, 8);
    EXPECT_LE(heap.log.size(), 1u);
}

// ---- Instance-less parsers ----

class Standalone : public ::testing::Test {
protected:
    // The instance-less parsers log into a global list, which outlives each test and so has to be
    // emptied before the next.
    void SetUp() override { g_standalone_log.clear(); }
    uint32_t sps_pps(const Bytes& sps, const Bytes& pps) {
        // Exact-size copies so ASan sees reads beyond the given lengths.
        std::vector<uint8_t> s(sps), p(pps);
        return IQor264D_DecodeSpsPps(s.data(), static_cast<int32_t>(s.size()), p.data(), static_cast<int32_t>(p.size()),
                                     &param, test_log);
    }
    // GoogleTest builds a new fixture object per test, so the record starts zeroed in each, but
    // calls within one test share it.
    IQOR264D_STREAM_PARAM_S param{};
};

TEST_F(Standalone, ArgumentAndFrameChecks) {
    const Bytes sps = make_sps({});
    const Bytes pps = make_pps({});
    EXPECT_EQ(IQor264D_DecodeSpsPps(nullptr, 10, pps.data(), 10, &param, test_log), QOR264D_ERR_NULL_ARG);
    EXPECT_EQ(IQor264D_DecodeSpsPps(sps.data(), 10, pps.data(), 10, &param, nullptr), QOR264D_ERR_NULL_ARG);
    // Null arguments are refused without a message, even in the first call, which did supply a
    // callback.
    EXPECT_TRUE(g_standalone_log.empty());
    struct Case {
        const char* name;
        Bytes sps;
        Bytes pps;
        uint32_t rc;
        const char* message;
    };
    // The rows follow the checks: lengths, then start code, type and fields of the SPS, then those
    // of the PPS. A header-only PPS gives UINT32_MAX for its id, which the message prints as -1.
    // The byte 0x11 = 0001 0001 holds two codes, 0001000 for pps_id 7 and 1 for sps_id 0. That
    // uses all eight bits, so the next flag is the first field that cannot be read.
    const Case cases[] = {
        {"sps of 4 bytes",
         {0, 0, 1, 0x67},
         pps,
         QOR264D_ERR_SPS,
         "IQor264D_DecodeSpsPps : sps_len is 4, should be larger than 4!\n"},
        {"pps of 4 bytes",
         sps,
         {0, 0, 1, 0x68},
         QOR264D_ERR_PPS,
         "IQor264D_DecodeSpsPps : pps_len is 4, should be larger than 4!\n"},
        {"sps start code", cat({{1}, sps}), pps, QOR264D_ERR_STREAM,
         "IQor264D_DecodeSpsPps : The start code of the sps nal is wrong!\n"},
        {"sps type", pps, pps, QOR264D_ERR_SPS, "IQor264D_DecodeSpsPps : The nal type is not sps!\n"},
        {"sps header only", {0, 0, 0, 1, 0x67}, pps, QOR264D_ERR_STREAM, "DecodeSPS : profile_idc can't be decoded!\n"},
        {"pps start code", sps, cat({{1}, pps}), QOR264D_ERR_STREAM,
         "IQor264D_DecodeSpsPps : The start code of the pps nal is wrong!\n"},
        {"pps type", sps, sps, QOR264D_ERR_PPS, "IQor264D_DecodeSpsPps : The nal type is not pps!\n"},
        {"pps header only: ids read past the end as the largest value",
         sps,
         {0, 0, 0, 1, 0x68},
         QOR264D_ERR_STREAM,
         "DecodePPS : pps_id is -1, exceeds 255!\n"},
        {"pps ids fill the only byte",
         sps,
         {0, 0, 0, 1, 0x68, 0x11},
         QOR264D_ERR_STREAM,
         "DecodePPS : entropy_coding_mode_flag can't be decoded!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_standalone_log.clear();
        EXPECT_EQ(sps_pps(c.sps, c.pps), c.rc);
        ASSERT_EQ(g_standalone_log.size(), 1u);
        EXPECT_EQ(g_standalone_log[0], c.message);
    }
}

TEST_F(Standalone, ReportsWhatTheDecoderRefuses) {
    // These parsers describe a stream and do not judge whether it can be decoded. Profile 110,
    // 4:2:2, 10-bit luma, field coding and weighted prediction are each refused by the decoder's
    // own parsers but reported here without a message.
    SpsFields f;
    f.profile_idc = 110;
    f.chroma_format_idc = 2;
    f.bit_depth_luma = 2;
    f.scaling = true;
    f.num_ref_frames = 3;
    f.log2_max_frame_num_minus4 = 5;
    f.width_mbs_minus1 = 44;
    f.height_mbs_minus1 = 17;
    f.frame_mbs_only = 0;  // 720x576 interlaced: 18 map units
    PpsFields p;
    p.entropy = 1;
    p.tail = false;
    p.weighted_pred = 1;
    ASSERT_EQ(sps_pps(make_sps(f), make_pps(p)), 0u);
    EXPECT_TRUE(g_standalone_log.empty());
    EXPECT_EQ(param.iProfileIdc, 110);
    EXPECT_EQ(param.iLevelIdc, 30);
    EXPECT_EQ(param.iWidth, 720);
    // With frame_mbs_only 0 a map unit covers two macroblock rows: 18 x 2 x 16 = 576. The map unit
    // count below is reported as coded, without the doubling.
    EXPECT_EQ(param.iHeight, 576);
    EXPECT_EQ(param.iNumRefFrames, 3);
    EXPECT_EQ(param.iEntropyCodingMode, 1);
    EXPECT_EQ(param.iTransform8x8Mode, 0);
    EXPECT_EQ(param.iScalingMatrixPresent, 1);  // from the SPS, kept by a PPS without its tail
    EXPECT_EQ(param.iWidthInMbs, 45);
    EXPECT_EQ(param.iHeightInMapUnits, 18);
    EXPECT_EQ(param.iLog2MaxFrameNumMinus4, 5);
}

TEST_F(Standalone, CroppedSizes) {
    SpsFields f;
    f.width_mbs_minus1 = 119;
    f.height_mbs_minus1 = 67;
    f.crop = true;
    f.crop_lrtb[1] = 4;
    f.crop_lrtb[3] = 4;
    PpsFields p;
    p.tail = true;
    p.transform8x8 = 1;
    ASSERT_EQ(sps_pps(make_sps(f), make_pps(p)), 0u);
    // Offsets count in units of two luma samples: 1920 - 2 x 4 = 1912 across and 1088 - 2 x 4 =
    // 1080 down.
    EXPECT_EQ(param.iWidth, 1912);
    EXPECT_EQ(param.iHeight, 1080);
    EXPECT_EQ(param.iTransform8x8Mode, 1);
}

TEST_F(Standalone, SpsRefusals) {
    struct Case {
        const char* name;
        void (*edit)(SpsFields*);
        const char* message;
    };
    const Case cases[] = {
        {"level 52", [](SpsFields* f) { f->level_idc = 52; }, "DecodeSPS : level_idc is 52, exceeds 51!\n"},
        {"level 14", [](SpsFields* f) { f->level_idc = 14; }, "DecodeSPS : level_idc is 14, not a defined level!\n"},
        {"sps id 32", [](SpsFields* f) { f->sps_id = 32; }, "DecodeSPS : sps_id 32 ,exceeds 31!\n"},
        {"frame num 13", [](SpsFields* f) { f->log2_max_frame_num_minus4 = 13; },
         "DecodeSPS : log2_max_frame_num_minus4 is 13,exceeds 12!\n"},
        {"poc cycle 256",
         [](SpsFields* f) {
             f->poc_type = 1;
             f->poc_cycle = 256;
         },
         "DecodeSPS : num_ref_frames_in_pic_order_cnt_cycle is 256,exceeds 255!\n"},
        {"17 references", [](SpsFields* f) { f->num_ref_frames = 17; },
         "DecodeSPS : num_ref_frames is 17, exceeds 16!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_standalone_log.clear();
        SpsFields f;
        c.edit(&f);
        // The instance-less parser gives the stream error for each of these, where the decoder has
        // separate SPS codes, so the message with the offending value is what tells them apart.
        // The PPS is valid, leaving the SPS as the cause.
        EXPECT_EQ(sps_pps(make_sps(f), make_pps({})), QOR264D_ERR_STREAM);
        ASSERT_EQ(g_standalone_log.size(), 1u);
        EXPECT_EQ(g_standalone_log[0], c.message);
    }
}

TEST_F(Standalone, SliceHeader) {
    IQOR264D_SLICE_INFO_S info{};
    // IDR, first_mb 3, slice_type 7, pps 0, frame_num 5 in 4 bits.
    BitWriter w;
    w.ue(3);
    w.ue(7);
    w.ue(0);
    // frame_num takes log2_max_frame_num_minus4 + 4 bits. The call below passes 0, which gives the
    // 4 bits written here, and another argument would read a different number.
    w.u(4, 5);
    const Bytes idr = w.nal(0x65);
    Bytes copy = idr;
    EXPECT_EQ(IQor264D_DecodeSliceHeader(copy.data(), static_cast<int32_t>(copy.size()), 0, &info, test_log), 0u);
    EXPECT_EQ(info.iFirstMbInSlice, 3);
    EXPECT_EQ(info.iFrameNum, 5);
    EXPECT_EQ(copy, idr);  // the caller's bytes are not changed

    struct Case {
        const char* name;
        Bytes nal;
        int32_t log2;
        uint32_t rc;
        const char* message;
    };
    BitWriter b;
    b.ue(0);
    b.ue(1);  // B slice
    const Bytes bslice = b.nal(0x41);
    BitWriter pid;
    // First macroblock 0, slice type 0 (P) and then a PPS id one past the limit, so the id is the
    // first field to be refused.
    pid.ue(0);
    pid.ue(0);
    pid.ue(256);
    const Bytes big_pps = pid.nal(0x41);
    // In the cut-off row 0xB8 = 1 011 1 000 holds first macroblock 0, slice type 2 and PPS id 0 in
    // five bits. Three bits remain for a frame_num of 12 + 4 = 16. A log2 value of 13 is refused
    // before any of the unit is parsed.
    const Case cases[] = {
        {"4 bytes",
         {0, 0, 1, 0x65},
         0,
         QOR264D_ERR_SLICE_HEADER,
         "IQor264D_DecodeSliceHeader : nal_len is 4, should be larger than 4!\n"},
        {"frame num bits 13", idr, 13, QOR264D_ERR_SLICE_HEADER,
         "IQor264D_DecodeSliceHeader : log2_max_frame_num_minus4 is wrong!\n"},
        {"start code", cat({{1}, idr}), 0, QOR264D_ERR_STREAM,
         "IQor264D_DecodeSliceHeader : The start code of the slice nal is wrong!\n"},
        {"type 20",
         {0, 0, 0, 1, 0x74, 0x80},
         0,
         QOR264D_ERR_SLICE_HEADER,
         "Qor264D_DecodeSliceNal : The nal type isn't slice nale!\n"},
        {"B slice", bslice, 0, QOR264D_ERR_STREAM, "DecodeSliceHeader : slice type should be I or P slice!\n"},
        {"pps 256", big_pps, 0, QOR264D_ERR_STREAM, "DecodeSliceHeader : pps_id is 256 ,exceeds 255!\n"},
        {"frame num cut off",
         {0, 0, 0, 1, 0x65, 0xB8},
         12,
         QOR264D_ERR_STREAM,
         "DecodeSliceHeader : frame_num can't be decoded!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_standalone_log.clear();
        // The parser gets a copy of its own, so the case tables can stay const.
        Bytes n = c.nal;
        EXPECT_EQ(IQor264D_DecodeSliceHeader(n.data(), static_cast<int32_t>(n.size()), c.log2, &info, test_log), c.rc);
        ASSERT_EQ(g_standalone_log.size(), 1u);
        EXPECT_EQ(g_standalone_log[0], c.message);
    }
    // Only the first 32 bytes are read: a frame_num starting past them reads as cut off.
    Bytes longer = {0, 0, 0, 1, 0x65};
    // 5 + 27 = 32 bytes fill the part that is read, and 40 more follow. In 0xFF bytes each ue(v)
    // is a single 1 bit with value 0, so the three codes and a 4-bit frame_num end within the
    // first payload byte and the call succeeds.
    longer.insert(longer.end(), 27, 0xFF);
    longer.insert(longer.end(), 40, 0xFF);
    g_standalone_log.clear();
    EXPECT_EQ(IQor264D_DecodeSliceHeader(longer.data(), static_cast<int32_t>(longer.size()), 0, &info, test_log), 0u);
    EXPECT_EQ(info.iFirstMbInSlice, 0);
}

}  // namespace

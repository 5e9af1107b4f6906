// The committed crafted fixtures (fixtures/make_fixtures.py): each unit of a file fed in single-NAL mode.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qor264d_common.h"
#include "qor264d_test_support.h"

namespace {

using namespace qor264d_test;
using Bytes = std::vector<uint8_t>;

// Splits a fixture at its 00 00 00 01 start codes; each unit keeps the start code in front of it.
// A shorter 00 00 01 code does not split. A file that can't be opened reads as empty and gives no
// units, which the size check in the test below turns into a failure.
std::vector<Bytes> fixture_units(const std::string& name) {
    std::ifstream f(std::string(QOR264D_TEST_SCRIPT_DIR) + "/fixtures/" + name, std::ios::binary);
    const Bytes b((std::istreambuf_iterator<char>(f)), {});
    std::vector<Bytes> units;
    size_t start = 0;
    // The search starts at 4 so that the start code at offset 0 doesn't close an empty first unit;
    // i + 4 <= size keeps the four reads inside the buffer.
    for (size_t i = 4; i + 4 <= b.size(); ++i) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 0 && b[i + 3] == 1) {
            units.emplace_back(b.begin() + static_cast<long>(start), b.begin() + static_cast<long>(i));
            start = i;
        }
    }
    // The last unit has no start code after it, so it runs to the end of the file.
    if (start < b.size()) {
        units.emplace_back(b.begin() + static_cast<long>(start), b.end());
    }
    return units;
}

// The outcome expected of one decode call. Failing units are listed too, since the NAL type, and
// for some the frame type, must be reported even with an error code.
struct Expect {
    int nal_type;
    uint32_t rc;
    const char* message;  // nullptr: nothing logged
    int frame_type;       // -1: not checked
};

struct FixtureCase {
    const char* file;
    std::vector<Expect> units;
};

TEST(Fixtures, EachUnitGivesItsCode) {
    const FixtureCase cases[] = {
        {"good_poc1.264", {{7, 0, nullptr, 3}, {8, 0, nullptr, 3}}},
        {"bad_poc1_cycle0.264",
         {{7, QOR264D_ERR_STREAM, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n", -1}}},
        {"bad_hrd_cpb33.264", {{7, QOR264D_ERR_SPS, "hrd_parameters : cpb_cnt_minus1 exceeds 31!\n", -1}}},
        {"good_prefix.264", {{14, 0, nullptr, 3}, {7, 0, nullptr, 3}}},
        {"bad_prefix_dep1.264",
         {{14, QOR264D_ERR_NAL, "Decode_svc_prefix_header_extension : dependency_id is not 0!\n", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Heap heap;
        IQOR264D_INIT_PARAM_S p = init_params(&heap);
        IQOR264D_HANDLE h = nullptr;
        ASSERT_EQ(IQor264D_Create(&h, &p), 0u);
        const auto units = fixture_units(c.file);
        ASSERT_EQ(units.size(), c.units.size());
        for (size_t i = 0; i < units.size(); ++i) {
            SCOPED_TRACE(i);
            // A writable copy, because units is const and the input structure takes a plain data
            // pointer.
            Bytes call(units[i]);
            IQOR264D_INARGS_S in{call.data(), static_cast<int32_t>(call.size()), 1};
            IQOR264D_OUTARGS_S out{};
            // Cleared before each call, so that the log checks below see only this unit's
            // messages: exactly one, or none.
            heap.log.clear();
            EXPECT_EQ(IQor264D_Decode(h, &in, &out), c.units[i].rc);
            EXPECT_EQ(out.iNalType, c.units[i].nal_type);
            if (c.units[i].message) {
                ASSERT_EQ(heap.log.size(), 1u);
                EXPECT_EQ(heap.log[0], c.units[i].message);
            } else {
                EXPECT_TRUE(heap.log.empty());
            }
            if (c.units[i].frame_type >= 0) {
                EXPECT_EQ(out.iFrameType, c.units[i].frame_type);
            }
        }
        // The offsets mix signs (-2, then 2, -1, 3), so a slip in reading signed values would show
        // here even though the unit decoded without an error.
        if (std::string(c.file) == "good_poc1.264") {
            const qor264d::Sps* sps = static_cast<qor264d::Decoder*>(h)->sps_list[0];
            ASSERT_NE(sps, nullptr);
            EXPECT_EQ(sps->pic_order_cnt_type, 1);
            EXPECT_EQ(sps->offset_for_non_ref_pic, -2);
            EXPECT_EQ(sps->num_ref_frames_in_pic_order_cnt_cycle, 3);
            EXPECT_EQ(sps->offset_for_ref_frame[0], 2);
            EXPECT_EQ(sps->offset_for_ref_frame[1], -1);
            EXPECT_EQ(sps->offset_for_ref_frame[2], 3);
        }
        EXPECT_EQ(IQor264D_Delete(h), 0u);
        // Checked after the delete: the parameter sets stored while decoding must have been given
        // back as well.
        EXPECT_EQ(heap.live, 0);
    }
}

}  // namespace

// SEC_List_S: adding at each position, the cursor walks, searches, removal, copies, concatenation and sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sec_error.h"
#include "sec_list.h"
#include "sec_log.h"
#include "sec_sys.h"

namespace {

// A heap element owned by the list: a short text.
char* element(const char* text) {
    void* block = nullptr;
    EXPECT_EQ(tamsec_malloc(&block, 8), 0);
    std::strncpy(static_cast<char*>(block), text, 7);
    return static_cast<char*>(block);
}

std::string order(SEC_List_S* list) {
    std::string out;
    for (SEC_ListNode_S* n = SEC_LIST_firstNode(list); n != nullptr; n = SEC_LIST_getNextNode(list, n)) {
        out += static_cast<const char*>(SEC_LIST_getData(n));
    }
    return out;
}

// Order read backwards through the prev links, to check both directions agree.
std::string reverseOrder(SEC_List_S* list) {
    std::string out;
    for (SEC_ListNode_S* n = list->last; n != nullptr; n = SEC_LIST_getPrevNode(n)) {
        out.insert(0, static_cast<const char*>(SEC_LIST_getData(n)));
    }
    return out;
}

struct ListDeleter {
    void operator()(SEC_List_S* list) const {
        SEC_LIST_deleteAll(list, nullptr);
        tamsec_free(list);
    }
};
using ListPtr = std::unique_ptr<SEC_List_S, ListDeleter>;

ListPtr makeList(const std::vector<const char*>& texts) {
    ListPtr list(SEC_LIST_new(8));
    for (const char* t : texts) {
        EXPECT_EQ(SEC_LIST_addElement(list.get(), element(t), SEC_LIST_POS_END), 0u);
    }
    return list;
}

std::vector<uint32_t> g_reports;
int keepReport(uint32_t, const char*, uint32_t, const char* text) {
    g_reports.push_back(static_cast<uint32_t>(std::strlen(text)));
    return 0;
}

TEST(SecList, AddingAtEachPosition) {
    ListPtr list(SEC_LIST_new(8));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SEC_LIST_new(-1), nullptr);
    EXPECT_EQ(SEC_LIST_addElement(list.get(), element("A"), SEC_LIST_POS_END), 0u);
    EXPECT_EQ(SEC_LIST_addElement(list.get(), element("B"), SEC_LIST_POS_END), 0u);
    EXPECT_EQ(SEC_LIST_addElement(list.get(), element("C"), SEC_LIST_POS_BEFORE_CURRENT), 0u);
    EXPECT_EQ(order(list.get()), "ACB");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "C");
    EXPECT_EQ(SEC_LIST_addElement(list.get(), element("D"), SEC_LIST_POS_BEGIN), 0u);
    EXPECT_EQ(SEC_LIST_addElement(list.get(), element("E"), SEC_LIST_POS_AFTER_CURRENT), 0u);
    EXPECT_EQ(order(list.get()), "DEACB");
    EXPECT_EQ(reverseOrder(list.get()), "DEACB");
    EXPECT_EQ(list->count, 5);

    for (SEC_LIST_POS position : {SEC_LIST_POS_BEFORE_CURRENT, SEC_LIST_POS_AFTER_CURRENT, SEC_LIST_POS_BEGIN,
                                  SEC_LIST_POS_END}) {
        ListPtr one(SEC_LIST_new(8));
        EXPECT_EQ(SEC_LIST_addElement(one.get(), element("X"), position), 0u);
        EXPECT_EQ(one->count, 1);
        EXPECT_EQ(one->first, one->last);
        EXPECT_EQ(one->curr, one->first);
    }

    EXPECT_EQ(SEC_LIST_addElement(nullptr, list.get(), SEC_LIST_POS_END), 0x73010021u);
    EXPECT_EQ(SEC_LIST_addElement(list.get(), list.get(), static_cast<SEC_LIST_POS>(4)), 0x73010021u);
    EXPECT_EQ(SEC_LIST_addElement(list.get(), nullptr, SEC_LIST_POS_END), 0x7301000Fu);
    EXPECT_EQ(list->count, 5);
}

TEST(SecList, CursorWalks) {
    ListPtr list = makeList({"a", "b", "c"});
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_first(list.get())), "a");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_next(list.get())), "b");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_next(list.get())), "c");
    EXPECT_EQ(SEC_LIST_next(list.get()), nullptr);
    EXPECT_EQ(SEC_LIST_curr(list.get()), nullptr);
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_next(list.get())), "a");  // Starts again.
    EXPECT_EQ(SEC_LIST_prev(list.get()), nullptr);
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_prev(list.get())), "c");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_last(list.get())), "c");
    EXPECT_EQ(SEC_LIST_first(nullptr), nullptr);

    SEC_setLogCallback(keepReport);
    g_reports.clear();
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_getIndexNode(1, list.get())), "b");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "b");
    EXPECT_EQ(SEC_LIST_getIndexNode(3, list.get()), nullptr);
    EXPECT_EQ(g_reports.size(), 1u);  // "Invalid index"
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_getIndexNode_ex(2, 0, list.get())), "c");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "b");  // Node handles leave the cursor.
    EXPECT_EQ(SEC_LIST_getIndexNode_ex(3, 0, list.get()), nullptr);
    EXPECT_EQ(SEC_LIST_getIndexNode_ex(0, 0, nullptr), nullptr);
    EXPECT_EQ(SEC_LIST_firstNode(nullptr), nullptr);
    EXPECT_EQ(g_reports.size(), 4u);
    SEC_setLogCallback(nullptr);

    void* b = SEC_LIST_getIndexNode(1, list.get());
    char copy[8] = "b";
    EXPECT_EQ(SEC_LIST_getElmtIndex(b, list.get()), 1);
    EXPECT_EQ(SEC_LIST_getElmtIndex(copy, list.get()), -1);  // Identity, not content.
    EXPECT_EQ(SEC_LIST_getElmtIndex(b, nullptr), -1);
}

int compareText(const void* element, const void* key) {
    return std::strcmp(static_cast<const char*>(element), static_cast<const char*>(key)) == 0 ? 0 : 1;
}
int stopAtB(const void* element, const void*) {
    return std::strcmp(static_cast<const char*>(element), "b") == 0 ? -2 : 1;
}

TEST(SecList, Searches) {
    ListPtr list = makeList({"a", "b", "c"});
    SEC_LIST_first(list.get());
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_search(list.get(), "c", compareText)), "c");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "c");
    SEC_LIST_first(list.get());
    EXPECT_EQ(SEC_LIST_search(list.get(), "z", compareText), nullptr);
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "a");  // Restored.
    char key[8] = {'b'};
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_search(list.get(), key, nullptr)), "b");  // memcmp over 8 bytes.
    EXPECT_EQ(SEC_LIST_search(list.get(), nullptr, compareText), nullptr);

    int32_t error = 0;
    SEC_LIST_first(list.get());
    EXPECT_EQ(SEC_LIST_search_Ex(list.get(), "c", stopAtB, &error), nullptr);
    EXPECT_EQ(error, -2);
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "b");
    error = 0;
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_search_Ex(list.get(), "a", compareText, &error)), "a");
    EXPECT_EQ(error, 0);
}

TEST(SecList, RemovingNodes) {
    ListPtr list = makeList({"a", "b", "c", "d"});
    SEC_LIST_last(list.get());
    SEC_LIST_deleteCurrent(list.get(), nullptr);
    EXPECT_EQ(SEC_LIST_curr(list.get()), nullptr);
    EXPECT_EQ(order(list.get()), "abc");
    void* c = SEC_LIST_last(list.get());
    SEC_LIST_detachCurrent(list.get());
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "b");  // The new last node.
    tamsec_free(c);
    SEC_LIST_first(list.get());
    SEC_LIST_deleteCurrent(list.get(), nullptr);
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "b");
    EXPECT_EQ(order(list.get()), "b");
    EXPECT_EQ(list->count, 1);
    SEC_LIST_deleteCurrent(nullptr, nullptr);

    ListPtr more = makeList({"p", "q", "r"});
    SEC_ListNode_S* q = more->first->next;
    SEC_LIST_first(more.get());
    SEC_LIST_deleteNode(more.get(), q, nullptr);
    EXPECT_EQ(order(more.get()), "pr");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(more.get())), "p");
    SEC_ListNode_S foreign = {nullptr, nullptr, nullptr};
    SEC_LIST_deleteNode(more.get(), &foreign, nullptr);  // Not in the list: nothing.
    EXPECT_EQ(more->count, 2);
    SEC_ListNode_S* r = more->last;
    void* rData = r->data;
    SEC_LIST_last(more.get());
    SEC_LIST_detachNode(more.get(), &r);
    EXPECT_EQ(r, more->first);  // The preceding node: r was the last.
    EXPECT_EQ(SEC_LIST_curr(more.get()), nullptr);  // The cursor never stays on a freed node.
    tamsec_free(rData);
    EXPECT_EQ(order(more.get()), "p");
}

TEST(SecList, CopyConcatReverse) {
    ListPtr list = makeList({"a", "b", "c"});
    SEC_LIST_first(list.get());
    ListPtr copy(SEC_listCopy_Ex(list.get(), nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(order(copy.get()), "abc");
    EXPECT_NE(copy->first->data, list->first->data);
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "a");
    ListPtr copy2(SEC_listCopy(list.get(), nullptr, nullptr));
    EXPECT_EQ(order(copy2.get()), "abc");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(list.get())), "c");
    ListPtr empty(SEC_LIST_new(8));
    EXPECT_EQ(SEC_listCopy(empty.get(), nullptr, nullptr), nullptr);
    ListPtr sizeless(SEC_LIST_new(0));
    SEC_LIST_addElement(sizeless.get(), element("x"), SEC_LIST_POS_END);
    EXPECT_EQ(SEC_listCopy(sizeless.get(), nullptr, nullptr), nullptr);  // No size to copy by.

    ListPtr tail = makeList({"d", "e"});
    ASSERT_EQ(SEC_LIST_concat(list.get(), tail.get()), list.get());
    EXPECT_EQ(order(list.get()), "abcde");
    EXPECT_EQ(reverseOrder(list.get()), "abcde");
    EXPECT_EQ(list->count, 5);
    tamsec_free(tail.release());  // Its nodes now belong to list.

    ListPtr other = makeList({"x", "y"});
    ASSERT_EQ(SEC_LIST_setMaxElements(65535), 0);
    ListPtr big(SEC_LIST_new(8));
    for (int i = 0; i < 65535; ++i) {
        SEC_LIST_addElement(big.get(), element("z"), SEC_LIST_POS_END);
    }
    EXPECT_EQ(SEC_LIST_concat(big.get(), other.get()), nullptr);  // 65,537 would pass the limit.
    EXPECT_EQ(big->count, 65535);
    EXPECT_EQ(SEC_LIST_addElement(big.get(), element("1"), SEC_LIST_POS_END), 0u);  // Count 65,535: not above.
    char* refused = element("2");
    EXPECT_EQ(SEC_LIST_addElement(big.get(), refused, SEC_LIST_POS_END), 0x73010059u);
    tamsec_free(refused);
    EXPECT_EQ(SEC_LIST_setMaxElements(65534), -1);
    EXPECT_EQ(SEC_LIST_setMaxElements(10000000), 0);
    EXPECT_EQ(SEC_LIST_concat(nullptr, other.get()), nullptr);

    ListPtr into(SEC_LIST_new(8));
    ASSERT_EQ(SEC_LIST_concat(into.get(), other.get()), into.get());
    EXPECT_EQ(order(into.get()), "xy");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(into.get())), "x");
    tamsec_free(other.release());

    ListPtr rev = makeList({"A", "B", "C"});
    SEC_LIST_revList(rev.get());
    EXPECT_EQ(order(rev.get()), "CBA");
    EXPECT_EQ(reverseOrder(rev.get()), "CBA");
    EXPECT_STREQ(static_cast<char*>(SEC_LIST_curr(rev.get())), "C");
}

int byText(const void* a, const void* b) {
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

TEST(SecList, Sorting) {
    ListPtr list = makeList({"d", "b", "a", "c"});
    SEC_List_S* sorted = SEC_LIST_sort(list.release(), byText);
    ASSERT_NE(sorted, nullptr);
    ListPtr holder(sorted);
    EXPECT_EQ(order(sorted), "abcd");
    EXPECT_EQ(reverseOrder(sorted), "abcd");

    ListPtr empty(SEC_LIST_new(8));
    EXPECT_EQ(SEC_LIST_sort(empty.get(), byText), nullptr);
    EXPECT_EQ(SEC_LIST_sort(holder.get(), nullptr), nullptr);

    EXPECT_EQ(SEC_setMaxQsortCount(9999), -1);
    EXPECT_EQ(SEC_setMaxQsortCount(10000), 0);
    ListPtr big(SEC_LIST_new(8));
    for (int i = 0; i < 10001; ++i) {
        SEC_LIST_addElement(big.get(), element("s"), SEC_LIST_POS_END);
    }
    SEC_setLogCallback(keepReport);
    g_reports.clear();
    EXPECT_EQ(SEC_LIST_sort(big.get(), byText), nullptr);  // Over the limit: refused without a report.
    EXPECT_TRUE(g_reports.empty());
    SEC_setLogCallback(nullptr);
    EXPECT_EQ(big->count, 10001);
    EXPECT_EQ(SEC_setMaxQsortCount(100000), 0);
    EXPECT_EQ(SEC_getMaxQsortCount(), 100000u);
}

}  // namespace

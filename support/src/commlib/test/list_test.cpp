// Both list kinds run the same cases through one adapter; only their codes and a few getters differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publiclib/zorp_dlinklist.h"
#include "publiclib/zorp_slinklist.h"

namespace {

int g_freed = 0;
// The free callback gets the item and nothing else, so what it saw has to live at file scope.
// SetUp clears it before each parameterised test, and the vector keeps the order in which the
// items were freed.
std::vector<int> g_freedItems;

// Zero means a match, as with strcmp. Both arguments point to ints, so a test can look up with a
// local key that is not itself in the list.
uintptr_t compareInt(void* key, void* item) { return *static_cast<int*>(key) == *static_cast<int*>(item) ? 0 : 1; }
uintptr_t neverMatch(void*, void*) { return 1; }
// Records the value and releases nothing, because the items are elements of an array or locals of
// a test, not heap blocks.
void freeInt(void* item) {
    ++g_freed;
    g_freedItems.push_back(*static_cast<int*>(item));
}

// The return codes a test expects, named by cause because the two kinds number them differently:
// notFound is 30 for dlink and 40 for slink, where 30 reports a full list.
struct Codes {
    ZORP_RESULT para, nomem, notFound, noPrior, noNext, empty, stopped;
};

// One list kind behind a common face.
struct Kind {
    const char* name;
    Codes codes;
    // The list travels as void* so that both list structs fit the same signatures. The table
    // entries are lambdas without captures, which convert to these plain function pointers.
    ZORP_RESULT (*init)(ZORP_COMPARE_FUNC, ZORP_FREE_FUNC, void**);
    ZORP_RESULT (*deinit)(void*, uint32_t);
    ZORP_RESULT (*insert)(void*, void*, uint32_t);
    // A null compare function here, in del and in query means the one given to init; if that is
    // null too, the call fails with para.
    ZORP_RESULT (*remove)(void*, void*, ZORP_COMPARE_FUNC, void**);
    ZORP_RESULT (*del)(void*, void*, ZORP_COMPARE_FUNC);
    ZORP_RESULT (*query)(void*, void*, ZORP_COMPARE_FUNC, void**);
    ZORP_RESULT (*count)(void*, uint32_t*);
    ZORP_RESULT (*setCur)(void*);
    ZORP_RESULT (*getCur)(void*, void**);
    ZORP_RESULT (*prior)(void*);
    ZORP_RESULT (*next)(void*);
    ZORP_RESULT (*getPrior)(void*, void**);
    ZORP_RESULT (*getNext)(void*, void**);
    ZORP_RESULT (*removeCur)(void*, void**);
    ZORP_RESULT (*deleteCur)(void*);
    ZORP_RESULT (*getHead)(void*, void**);
    ZORP_RESULT (*getTail)(void*, void**);
    ZORP_RESULT (*removeHead)(void*, void**);
    ZORP_RESULT (*removeTail)(void*, void**);
    ZORP_RESULT (*deleteHead)(void*);
    ZORP_RESULT (*deleteTail)(void*);
    ZORP_RESULT (*process)(void*, ZORP_VISIT_FUNC, void*, void*);
};

// The slots of the static list in the shared tests. The largest list built there has 7 nodes; a
// test that needs more than 16 at once would get the full-list code from slink alone.
constexpr uint32_t kCapacity = 16;

// The initialisers are matched to Kind's fields by position. Many fields share a signature, so two
// swapped lambdas would still compile and the tests would call the wrong function.
const Kind kDlink{
    "dlink",
    {10, 20, 30, 40, 50, 60, 70},
    [](ZORP_COMPARE_FUNC c, ZORP_FREE_FUNC f, void** out) {
        return ZORP_DLinkList_Init(c, f, reinterpret_cast<ZORP_DLINKLIST_S**>(out));
    },
    [](void* l, uint32_t k) { return ZORP_DLinkList_Deinit(static_cast<ZORP_DLINKLIST_S*>(l), k); },
    [](void* l, void* d, uint32_t p) { return ZORP_DLinkList_Insert(static_cast<ZORP_DLINKLIST_S*>(l), d, p); },
    [](void* l, void* k, ZORP_COMPARE_FUNC c, void** o) {
        return ZORP_DLinkList_Remove(static_cast<ZORP_DLINKLIST_S*>(l), k, c, o);
    },
    [](void* l, void* k, ZORP_COMPARE_FUNC c) { return ZORP_DLinkList_Delete(static_cast<ZORP_DLINKLIST_S*>(l), k, c); },
    [](void* l, void* k, ZORP_COMPARE_FUNC c, void** o) {
        return ZORP_DLinkList_Query(static_cast<ZORP_DLINKLIST_S*>(l), k, c, o);
    },
    [](void* l, uint32_t* n) { return ZORP_DLinkList_Get_NodeNumber(static_cast<ZORP_DLINKLIST_S*>(l), n); },
    [](void* l) { return ZORP_DLinkList_Set_CurPtr(static_cast<ZORP_DLINKLIST_S*>(l)); },
    [](void* l, void** o) { return ZORP_DLinkList_Get_CurNode(static_cast<ZORP_DLINKLIST_S*>(l), o); },
    [](void* l) { return ZORP_DLinkList_PriorPtr(static_cast<ZORP_DLINKLIST_S*>(l)); },
    [](void* l) { return ZORP_DLinkList_NextPtr(static_cast<ZORP_DLINKLIST_S*>(l)); },
    [](void* l, void** o) { return ZORP_DLinkList_Get_PriorNode(static_cast<ZORP_DLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_DLinkList_Get_NextNode(static_cast<ZORP_DLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_DLinkList_Remove_CurNode(static_cast<ZORP_DLINKLIST_S*>(l), o); },
    [](void* l) { return ZORP_DLinkList_Delete_CurNode(static_cast<ZORP_DLINKLIST_S*>(l)); },
    [](void* l, void** o) { return ZORP_DLinkList_Get_HeadNode(static_cast<ZORP_DLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_DLinkList_Get_TailNode(static_cast<ZORP_DLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_DLinkList_Remove_HeadNode(static_cast<ZORP_DLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_DLinkList_Remove_TailNode(static_cast<ZORP_DLINKLIST_S*>(l), o); },
    [](void* l) { return ZORP_DLinkList_Delete_HeadNode(static_cast<ZORP_DLINKLIST_S*>(l)); },
    [](void* l) { return ZORP_DLinkList_Delete_TailNode(static_cast<ZORP_DLINKLIST_S*>(l)); },
    [](void* l, ZORP_VISIT_FUNC v, void* u, void* a) {
        return ZORP_DLinkList_Process_List(static_cast<ZORP_DLINKLIST_S*>(l), v, u, a);
    },
};

const Kind kSlink{
    "slink",
    {10, 20, 40, 50, 60, 70, 80},
    [](ZORP_COMPARE_FUNC c, ZORP_FREE_FUNC f, void** out) {
        // The capacity is bound here because the doubly linked list has no such argument, and init
        // must look the same for both kinds.
        return ZORP_SLinkList_Init(kCapacity, c, f, reinterpret_cast<ZORP_SLINKLIST_S**>(out));
    },
    [](void* l, uint32_t k) { return ZORP_SLinkList_Deinit(static_cast<ZORP_SLINKLIST_S*>(l), k); },
    [](void* l, void* d, uint32_t p) { return ZORP_SLinkList_Insert(static_cast<ZORP_SLINKLIST_S*>(l), d, p); },
    [](void* l, void* k, ZORP_COMPARE_FUNC c, void** o) {
        return ZORP_SLinkList_Remove(static_cast<ZORP_SLINKLIST_S*>(l), k, c, o);
    },
    [](void* l, void* k, ZORP_COMPARE_FUNC c) { return ZORP_SLinkList_Delete(static_cast<ZORP_SLINKLIST_S*>(l), k, c); },
    [](void* l, void* k, ZORP_COMPARE_FUNC c, void** o) {
        return ZORP_SLinkList_Query(static_cast<ZORP_SLINKLIST_S*>(l), k, c, o);
    },
    [](void* l, uint32_t* n) { return ZORP_SLinkList_Get_NodeNumber(static_cast<ZORP_SLINKLIST_S*>(l), n); },
    [](void* l) { return ZORP_SLinkList_Set_CurPtr(static_cast<ZORP_SLINKLIST_S*>(l)); },
    [](void* l, void** o) { return ZORP_SLinkList_Get_CurNode(static_cast<ZORP_SLINKLIST_S*>(l), o); },
    [](void* l) { return ZORP_SLinkList_PriorPtr(static_cast<ZORP_SLINKLIST_S*>(l)); },
    [](void* l) { return ZORP_SLinkList_NextPtr(static_cast<ZORP_SLINKLIST_S*>(l)); },
    [](void* l, void** o) { return ZORP_SLinkList_Get_PriorNode(static_cast<ZORP_SLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_SLinkList_Get_NextNode(static_cast<ZORP_SLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_SLinkList_Remove_CurNode(static_cast<ZORP_SLINKLIST_S*>(l), o); },
    [](void* l) { return ZORP_SLinkList_Delete_CurNode(static_cast<ZORP_SLINKLIST_S*>(l)); },
    [](void* l, void** o) { return ZORP_SLinkList_Get_HeadNode(static_cast<ZORP_SLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_SLinkList_Get_TailNode(static_cast<ZORP_SLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_SLinkList_Remove_HeadNode(static_cast<ZORP_SLINKLIST_S*>(l), o); },
    [](void* l, void** o) { return ZORP_SLinkList_Remove_TailNode(static_cast<ZORP_SLINKLIST_S*>(l), o); },
    [](void* l) { return ZORP_SLinkList_Delete_HeadNode(static_cast<ZORP_SLINKLIST_S*>(l)); },
    [](void* l) { return ZORP_SLinkList_Delete_TailNode(static_cast<ZORP_SLINKLIST_S*>(l)); },
    [](void* l, ZORP_VISIT_FUNC v, void* u, void* a) {
        return ZORP_SLinkList_Process_List(static_cast<ZORP_SLINKLIST_S*>(l), v, u, a);
    },
};

// GoogleTest finds this overload by argument-dependent lookup and prints the kind's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

// Gives each test a new, empty list of the kind under test. Tests reach the list functions through
// k() and pass the list member, so one body serves both kinds.
class Lists : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        g_freed = 0;
        g_freedItems.clear();
        for (int i = 0; i < 10; ++i) {
            // Each value equals its index, so fill({3}) inserts &items[3] and a test can check a
            // result by address or by value.
            items[i] = i;
        }
        ASSERT_EQ(k().init(compareInt, freeInt, &list), 0u);
    }
    void TearDown() override {
        // A test that releases the list itself must set the pointer to null, or it would be
        // released a second time here.
        if (list != nullptr) {
            EXPECT_EQ(k().deinit(list, 1), 0u);
        }
    }
    const Kind& k() const { return GetParam(); }

    // The items from head to tail, read by walking the cursor (which the walk leaves at the tail).
    std::vector<int> contents() {
        std::vector<int> out;
        // Any failure to set the cursor gives an empty vector, so the caller cannot tell an error
        // from an empty list.
        if (k().setCur(list) != 0) {
            return out;
        }
        void* d = nullptr;
        EXPECT_EQ(k().getCur(list, &d), 0u);
        out.push_back(*static_cast<int*>(d));
        // getNext moves the cursor and returns the item it arrives at. At the tail it fails and
        // the cursor stays there, which ends the loop.
        while (k().getNext(list, &d) == 0) {
            out.push_back(*static_cast<int*>(d));
        }
        return out;
    }
    // The value under the cursor, or -1 when there is none; the items hold 0 to 9, so -1 cannot be
    // mistaken for one.
    int cur() {
        void* d = nullptr;
        return k().getCur(list, &d) == 0 ? *static_cast<int*>(d) : -1;
    }
    // Appends items by index, so the values must lie in 0 to 9. Each insertion moves the cursor to
    // its new node, which leaves it on the last value. A failed ASSERT leaves this helper but not
    // the test that called it.
    void fill(std::initializer_list<int> values) {
        for (int v : values) {
            ASSERT_EQ(k().insert(list, &items[v], ZORP_LIST_POS_TAIL), 0u);
        }
    }

    void* list = nullptr;
    // The lists hold pointers into this array. It outlives them because TearDown runs before the
    // fixture is destroyed.
    int items[10];
};

TEST_P(Lists, InsertPositions) {
    // Into an empty list any position gives a one-node list, also one that a list with nodes refuses.
    for (uint32_t pos : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(pos);
        // A separate list for each position, so the fixture's list is still empty when the second
        // half of the test fills it.
        void* l = nullptr;
        ASSERT_EQ(k().init(compareInt, freeInt, &l), 0u);
        ASSERT_EQ(k().insert(l, &items[5], pos), 0u);
        uint32_t n = 0;
        EXPECT_EQ(k().count(l, &n), 0u);
        EXPECT_EQ(n, 1u);
        void *h = nullptr, *t = nullptr;
        EXPECT_EQ(k().getHead(l, &h), 0u);
        EXPECT_EQ(k().getTail(l, &t), 0u);
        EXPECT_EQ(h, &items[5]);
        EXPECT_EQ(t, &items[5]);
        EXPECT_EQ(k().deinit(l, 1), 0u);
    }

    fill({1, 2, 3});                                      // 1 2 3, cursor 3
    ASSERT_EQ(k().insert(list, &items[0], ZORP_LIST_POS_HEAD), 0u);  // 0 1 2 3, cursor 0
    EXPECT_EQ(cur(), 0);
    ASSERT_EQ(k().insert(list, &items[4], ZORP_LIST_POS_AFTER_CUR), 0u);  // 0 4 1 2 3
    EXPECT_EQ(cur(), 4);
    ASSERT_EQ(k().insert(list, &items[5], ZORP_LIST_POS_BEFORE_CUR), 0u);  // 0 5 4 1 2 3
    EXPECT_EQ(cur(), 5);
    ASSERT_EQ(k().setCur(list), 0u);
    // setCur has put the cursor on the head 0, so the list becomes 6 0 5 4 1 2 3 and the head must
    // move to the new node.
    ASSERT_EQ(k().insert(list, &items[6], ZORP_LIST_POS_BEFORE_CUR), 0u);  // before the head: new head
    void* d = nullptr;
    ASSERT_EQ(k().getTail(list, &d), 0u);
    ASSERT_EQ(k().removeTail(list, &d), 0u);  // cursor to the new tail 2
    // removeTail took 3 and moved the cursor from 6 to 2, so 7 lands at the end. Had the cursor
    // stayed on 6, 7 would come second.
    ASSERT_EQ(k().insert(list, &items[7], ZORP_LIST_POS_AFTER_CUR), 0u);  // after the tail: new tail
    EXPECT_EQ(contents(), (std::vector<int>{6, 0, 5, 4, 1, 2, 7}));
    ASSERT_EQ(k().getTail(list, &d), 0u);
    EXPECT_EQ(d, &items[7]);
    ASSERT_EQ(k().getHead(list, &d), 0u);
    EXPECT_EQ(d, &items[6]);
    // Walking back from the tail gives the same order reversed.
    std::vector<int> back{7};
    // contents() left the cursor on 7, and getTail and getHead do not move it. The first getPrior
    // therefore yields 2, which is why 7 is put into the vector by hand.
    while (k().getPrior(list, &d) == 0) {
        back.push_back(*static_cast<int*>(d));
    }
    EXPECT_EQ(back, (std::vector<int>{7, 2, 1, 4, 5, 0, 6}));
}

TEST_P(Lists, BadArgumentsChangeNothing) {
    fill({1, 2});
    const auto para = k().codes.para;
    // Position 4 is refused because the list has nodes; InsertPositions shows an empty list
    // accepting it.
    EXPECT_EQ(k().insert(list, &items[3], 4), para);
    EXPECT_EQ(k().insert(list, nullptr, 0), para);
    EXPECT_EQ(k().insert(nullptr, &items[3], 0), para);
    void* d = &items[9];
    EXPECT_EQ(k().remove(list, nullptr, nullptr, &d), para);
    EXPECT_EQ(k().query(list, &items[1], nullptr, nullptr), para);
    EXPECT_EQ(k().count(list, nullptr), para);
    EXPECT_EQ(k().getHead(nullptr, &d), para);
    EXPECT_EQ(contents(), (std::vector<int>{1, 2}));

    // No compare callback at all.
    void* bare = nullptr;
    // A list may be made without a compare function. Insertion does not need one, and a lookup
    // works once the call brings its own.
    ASSERT_EQ(k().init(nullptr, freeInt, &bare), 0u);
    ASSERT_EQ(k().insert(bare, &items[1], 0), 0u);
    EXPECT_EQ(k().query(bare, &items[1], nullptr, &d), para);
    EXPECT_EQ(k().query(bare, &items[1], compareInt, &d), 0u);
    EXPECT_EQ(k().deinit(bare, 1), 0u);
    EXPECT_EQ(k().init(compareInt, nullptr, &bare), para) << "the free callback is required";
}

TEST_P(Lists, LookupsAndRemoval) {
    const Codes& c = k().codes;
    void* d = &items[9];
    int key = 3;
    // An empty list is reported as empty, not as notFound, even though the key is missing in both
    // cases.
    EXPECT_EQ(k().query(list, &key, nullptr, &d), c.empty);
    EXPECT_EQ(k().getHead(list, &d), c.empty);
    EXPECT_EQ(k().removeTail(list, &d), c.empty);
    EXPECT_EQ(k().process(list, [](void*, void*, void*) -> uintptr_t { return 0; }, nullptr, nullptr), c.empty);

    fill({1, 2, 3, 4});
    key = 7;
    EXPECT_EQ(k().query(list, &key, nullptr, &d), c.notFound);
    EXPECT_EQ(k().remove(list, &key, neverMatch, &d), c.notFound);
    key = 2;
    ASSERT_EQ(k().query(list, &key, nullptr, &d), 0u);
    EXPECT_EQ(d, &items[2]);
    // A successful query moves the cursor to the match; fill had left it on 4.
    EXPECT_EQ(cur(), 2);

    // Removing a middle node moves the cursor to its successor; removing the tail to the new tail.
    ASSERT_EQ(k().remove(list, &key, nullptr, &d), 0u);
    EXPECT_EQ(d, &items[2]);
    // The list is now 1 3 4, and the cursor has gone from the removed 2 to 3.
    EXPECT_EQ(cur(), 3);
    key = 4;
    ASSERT_EQ(k().remove(list, &key, nullptr, &d), 0u);
    // 4 was the tail and has no successor, so the cursor falls back to 3.
    EXPECT_EQ(cur(), 3);
    EXPECT_EQ(k().next(list), c.noNext);
    ASSERT_EQ(k().setCur(list), 0u);
    EXPECT_EQ(k().prior(list), c.noPrior);
    EXPECT_EQ(k().getPrior(list, &d), c.noPrior);

    // Delete hands the data to the free callback.
    key = 1;
    ASSERT_EQ(k().del(list, &key, nullptr), 0u);
    EXPECT_EQ(g_freedItems, std::vector<int>{1});
    EXPECT_EQ(contents(), std::vector<int>{3});
    // contents() has just left the cursor on 3, the last node, so this empties the list.
    ASSERT_EQ(k().deleteCur(list), 0u);
    // Starts at 9 so that a count which succeeded without writing its result would show.
    uint32_t n = 9;
    EXPECT_EQ(k().count(list, &n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(k().getCur(list, &d), c.empty);
    EXPECT_EQ(k().removeCur(list, &d), c.empty);
}

TEST_P(Lists, EndsAndGetterOutputs) {
    const Codes& c = k().codes;
    fill({1, 2, 3});
    void* d = nullptr;
    ASSERT_EQ(k().removeHead(list, &d), 0u);
    EXPECT_EQ(d, &items[1]);
    // The cursor was on 3 after fill. Removing the head puts it on the new head, wherever it stood
    // before.
    EXPECT_EQ(cur(), 2);
    ASSERT_EQ(k().deleteTail(list), 0u);
    EXPECT_EQ(cur(), 2);
    ASSERT_EQ(k().deleteHead(list), 0u);
    // Tail first, then head. 1 is absent because removeHead hands the item back to the caller
    // instead of freeing it.
    EXPECT_EQ(g_freedItems, (std::vector<int>{3, 2}));
    EXPECT_EQ(k().deleteHead(list), c.empty);
    // Preset to a real address, so that the null expected below can come from the getter alone.
    void *h = &items[9], *t = &items[9];
    EXPECT_EQ(k().getHead(list, &h), c.empty);
    EXPECT_EQ(h, nullptr) << "cleared on failure";
    EXPECT_EQ(k().getTail(list, &t), c.empty);
    EXPECT_EQ(t, nullptr);

    // The cursor getter: the doubly linked list clears the output, the static list leaves it.
    void* curOut = &items[9];
    EXPECT_EQ(k().getCur(list, &curOut), c.empty);
    EXPECT_EQ(curOut, std::string(k().name) == "dlink" ? nullptr : static_cast<void*>(&items[9]));

    // The list is usable again after it emptied.
    fill({4});
    EXPECT_EQ(contents(), std::vector<int>{4});
}

// The context handed through process to visitRecord. It carries the list and its kind so that the
// callback can change the list while it is being walked. The two -1 defaults match no item and so
// switch their action off.
struct Walk {
    void* list;
    const Kind* kind;
    std::vector<int> seen;
    int removeValue = -1;
    int stopAt = -1;
};

uintptr_t visitRecord(void* user, void* data, void*) {
    auto* w = static_cast<Walk*>(user);
    int v = *static_cast<int*>(data);
    w->seen.push_back(v);
    if (v == w->removeValue) {
        void* out = nullptr;
        // Removing through the cursor works because process keeps it on the node being visited.
        // EXPECT is used since ASSERT needs a function that returns void.
        EXPECT_EQ(w->kind->removeCur(w->list, &out), 0u);
    }
    // A non-zero return ends the walk, and process then reports the stopped code.
    return v == w->stopAt ? 1 : 0;
}

TEST_P(Lists, ProcessListContinuesAfterRemovals) {
    struct Case {
        int removeValue;
        int stopAt;
        std::vector<int> seen;
        std::vector<int> left;
        bool stopped;
    };
    const Case cases[] = {
        {-1, -1, {1, 2, 3, 4}, {1, 2, 3, 4}, false},
        {2, -1, {1, 2, 3, 4}, {1, 3, 4}, false},  // goes on with the node that followed the removed one
        {1, -1, {1, 2, 3, 4}, {2, 3, 4}, false},  // the head
        {4, -1, {1, 2, 3, 4}, {1, 2, 3}, false},  // the tail: nothing is visited twice
        {-1, 3, {1, 2, 3}, {1, 2, 3, 4}, true},
    };
    for (const auto& cs : cases) {
        // One number names the case: removing 2 gives 2 * 10 - 1 = 19, stopping at 3 gives -10 + 3
        // = -7. The five cases give five different numbers.
        SCOPED_TRACE(cs.removeValue * 10 + cs.stopAt);
        // Each case starts from a new list. It is stored in the fixture's pointer, so TearDown
        // releases the last one.
        ASSERT_EQ(k().deinit(list, 1), 0u);
        ASSERT_EQ(k().init(compareInt, freeInt, &list), 0u);
        fill({1, 2, 3, 4});
        Walk w{list, &k(), {}, cs.removeValue, cs.stopAt};
        // Removal moves the cursor by itself, and the walk must allow for it. After 2 goes the
        // cursor is already on 3, and a further step would skip it; after the tail 4 goes it is
        // back on 3, which must not be visited again.
        ZORP_RESULT rc = k().process(list, visitRecord, &w, nullptr);
        EXPECT_EQ(rc, cs.stopped ? k().codes.stopped : 0u);
        EXPECT_EQ(w.seen, cs.seen);
        EXPECT_EQ(contents(), cs.left);
    }
}

TEST_P(Lists, DeinitFreesUnlessKept) {
    fill({1, 2, 3});
    // With 0 the remaining items go to the free callback from head to tail.
    ASSERT_EQ(k().deinit(list, 0), 0u);
    list = nullptr;
    EXPECT_EQ(g_freedItems, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(k().deinit(nullptr, 0), k().codes.para);
}

// The generator makes the kind's name the suffix of each test name, so it must be unique and hold
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Both, Lists, ::testing::Values(kDlink, kSlink),
                         [](const auto& info) { return std::string(info.param.name); });

// Looks at the struct's slot indexes directly, which the shared adapter cannot show.
TEST(StaticList, CapacityAndSlotReuse) {
    ZORP_SLINKLIST_S* list = nullptr;
    void* d = nullptr;
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(ZORP_SLinkList_Init(0, compareInt, freeInt, &list), 10u);
    ASSERT_EQ(ZORP_SLinkList_Init(2, compareInt, freeInt, &list), 0u);
    uint32_t size = 0;
    EXPECT_EQ(ZORP_SLinkList_Get_ListSize(list, &size), 0u);
    EXPECT_EQ(size, 2u);
    ASSERT_EQ(ZORP_SLinkList_Insert(list, &a, 1), 0u);
    ASSERT_EQ(ZORP_SLinkList_Insert(list, &b, 1), 0u);
    EXPECT_EQ(ZORP_SLinkList_Insert(list, &c, 1), 30u);
    // Fullness is checked before the position: the bad position 4 gives 30 here, and 10 further
    // down, once a slot is free.
    EXPECT_EQ(ZORP_SLinkList_Insert(list, &c, 4), 30u);
    ASSERT_EQ(ZORP_SLinkList_Remove(list, &a, nullptr, &d), 0u);
    // a was inserted first and got slot 0, so removing it puts index 0 at the front of the free
    // chain.
    EXPECT_EQ(list->firstFree, 0u) << "the freed slot heads the free chain";
    ASSERT_EQ(ZORP_SLinkList_Insert(list, &c, 4), 10u);
    EXPECT_EQ(list->firstFree, 0u) << "a refused insertion leaves the free chain";
    ASSERT_EQ(ZORP_SLinkList_Insert(list, &c, 0), 0u);
    EXPECT_EQ(list->head, 0u) << "the third insertion reuses the freed slot";
    EXPECT_EQ(ZORP_SLinkList_Remove_HeadNode(list, &d), 0u);
    EXPECT_EQ(ZORP_SLinkList_Remove_HeadNode(list, &d), 0u);
    // With c and b both gone, the three indexes must all return to the no-slot value and not keep
    // the number of a freed slot.
    EXPECT_EQ(list->head, ZORP_SLINK_NONE);
    EXPECT_EQ(list->tail, ZORP_SLINK_NONE);
    EXPECT_EQ(list->cur, ZORP_SLINK_NONE);
    EXPECT_EQ(ZORP_SLinkList_Deinit(list, 0), 0u);
}

}  // namespace

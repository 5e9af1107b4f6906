#pragma once
// The cursor list behind both list kinds: the doubly linked list (heap nodes) and the static list (slots in one
// allocation) link, look up, step the cursor and walk in the same way, so that logic is written once here over a
// Links policy that says what a node handle is and how to follow one. Each list keeps its own codes, allocation,
// Init/Deinit and Insert checks.
//
// Links supplies:
//   List, Handle, kNone                    the list record, a node handle and the handle of no node
//   prev(list, h), next(list, h), data(list, h), count(list)   references into the list
//   release(list, h)                       gives back a node that is already unlinked
//   kOk, kPara, kEmpty, kNotFound, kNoPrior, kNoNext, kStopped  the list's result codes
// The list record has head, tail, cur, compare and freeData members.
#include <cstdint>

#include "publiclib/zorp_callbacks.h"

namespace publiclib {

template <class Links>
struct CursorList {
    using List = typename Links::List;
    using Handle = typename Links::Handle;
    static constexpr Handle kNone = Links::kNone;

    static void freeData(List* list, void* data) {
        if (data != nullptr) {
            list->freeData(data);
        }
    }

    // Links node h (its own links unset) in at position, which the caller has checked; the cursor moves to it.
    static void link(List* list, Handle h, uint32_t position) {
        Links::prev(list, h) = kNone;
        Links::next(list, h) = kNone;
        if (Links::count(list) == 0) {
            list->head = list->tail = h;
        } else if (position == ZORP_LIST_POS_HEAD ||
                   (position == ZORP_LIST_POS_BEFORE_CUR && list->cur == list->head)) {
            Links::next(list, h) = list->head;
            Links::prev(list, list->head) = h;
            list->head = h;
        } else if (position == ZORP_LIST_POS_TAIL || (position == ZORP_LIST_POS_AFTER_CUR && list->cur == list->tail)) {
            Links::prev(list, h) = list->tail;
            Links::next(list, list->tail) = h;
            list->tail = h;
        } else if (position == ZORP_LIST_POS_BEFORE_CUR) {
            const Handle cur = list->cur;
            Links::prev(list, h) = Links::prev(list, cur);
            Links::next(list, h) = cur;
            Links::next(list, Links::prev(list, cur)) = h;
            Links::prev(list, cur) = h;
        } else {
            const Handle cur = list->cur;
            Links::next(list, h) = Links::next(list, cur);
            Links::prev(list, h) = cur;
            Links::prev(list, Links::next(list, cur)) = h;
            Links::next(list, cur) = h;
        }
        ++Links::count(list);
        list->cur = h;
    }

    // Unlinks node h, gives it back, and moves the cursor to its successor, or to its predecessor when it was
    // the tail.
    static void unlink(List* list, Handle h) {
        const Handle before = Links::prev(list, h);
        const Handle after = Links::next(list, h);
        if (before != kNone) {
            Links::next(list, before) = after;
        } else {
            list->head = after;
        }
        if (after != kNone) {
            Links::prev(list, after) = before;
            list->cur = after;
        } else {
            list->tail = before;
            list->cur = before;
        }
        --Links::count(list);
        Links::release(list, h);
    }

    // Shared head of Remove, Delete and Query: checks, then finds the first match from the head.
    static ZORP_RESULT lookup(List* list, void* key, ZORP_COMPARE_FUNC compare, Handle* found) {
        if (list == nullptr || key == nullptr) {
            return Links::kPara;
        }
        ZORP_COMPARE_FUNC cmp = compare != nullptr ? compare : list->compare;
        if (cmp == nullptr) {
            return Links::kPara;
        }
        if (Links::count(list) == 0) {
            return Links::kEmpty;
        }
        for (Handle h = list->head; h != kNone; h = Links::next(list, h)) {
            if (cmp(key, Links::data(list, h)) == 0) {
                *found = h;
                return Links::kOk;
            }
        }
        return Links::kNotFound;
    }

    // Shared head of Remove and Query: clears the output, then finds the node and hands out its data.
    static ZORP_RESULT take(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data, Handle* found) {
        if (data == nullptr) {
            return Links::kPara;
        }
        *data = nullptr;
        const ZORP_RESULT rc = lookup(list, key, compare, found);
        if (rc == Links::kOk) {
            *data = Links::data(list, *found);
        }
        return rc;
    }

    static ZORP_RESULT remove(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
        Handle h = kNone;
        const ZORP_RESULT rc = take(list, key, compare, data, &h);
        if (rc == Links::kOk) {
            unlink(list, h);
        }
        return rc;
    }

    static ZORP_RESULT query(List* list, void* key, ZORP_COMPARE_FUNC compare, void** data) {
        Handle h = kNone;
        const ZORP_RESULT rc = take(list, key, compare, data, &h);
        if (rc == Links::kOk) {
            list->cur = h;
        }
        return rc;
    }

    static ZORP_RESULT nodeNumber(List* list, uint32_t* count) {
        if (list == nullptr || count == nullptr) {
            return Links::kPara;
        }
        *count = Links::count(list);
        return Links::kOk;
    }

    static ZORP_RESULT setCur(List* list) {
        if (list == nullptr) {
            return Links::kPara;
        }
        if (list->head == kNone) {
            return Links::kEmpty;
        }
        list->cur = list->head;
        return Links::kOk;
    }

    // Moves the cursor one node back (forward false) or on (forward true).
    static ZORP_RESULT step(List* list, bool forward) {
        if (list == nullptr) {
            return Links::kPara;
        }
        if (list->cur == kNone) {
            return Links::kEmpty;
        }
        const Handle to = forward ? Links::next(list, list->cur) : Links::prev(list, list->cur);
        if (to == kNone) {
            return forward ? Links::kNoNext : Links::kNoPrior;
        }
        list->cur = to;
        return Links::kOk;
    }

    static ZORP_RESULT stepAndGet(List* list, void** data, bool forward) {
        if (list == nullptr || data == nullptr) {
            return Links::kPara;
        }
        *data = nullptr;
        const ZORP_RESULT rc = step(list, forward);
        if (rc == Links::kOk) {
            *data = Links::data(list, list->cur);
        }
        return rc;
    }

    static ZORP_RESULT removeCur(List* list, void** data) {
        if (list == nullptr || data == nullptr) {
            return Links::kPara;
        }
        *data = nullptr;
        if (list->cur == kNone) {
            return Links::kEmpty;
        }
        *data = Links::data(list, list->cur);
        unlink(list, list->cur);
        return Links::kOk;
    }

    // Reads the head (head true) or the tail; the cursor stays.
    static ZORP_RESULT getEnd(List* list, void** data, bool head) {
        if (list == nullptr || data == nullptr) {
            return Links::kPara;
        }
        *data = nullptr;
        const Handle h = head ? list->head : list->tail;
        if (h == kNone) {
            return Links::kEmpty;
        }
        *data = Links::data(list, h);
        return Links::kOk;
    }

    // Unlinks the head (head true) or the tail; the cursor moves to the new head or tail.
    static ZORP_RESULT removeEnd(List* list, void** data, bool head) {
        if (list == nullptr || data == nullptr) {
            return Links::kPara;
        }
        *data = nullptr;
        const Handle h = head ? list->head : list->tail;
        if (h == kNone) {
            return Links::kEmpty;
        }
        *data = Links::data(list, h);
        unlink(list, h);
        list->cur = head ? list->head : list->tail;
        return Links::kOk;
    }

    // Runs a Remove-style operation, then hands the data it returned to the free callback.
    template <typename Op>
    static ZORP_RESULT deleteWith(List* list, Op op) {
        void* data = nullptr;
        const ZORP_RESULT rc = op(&data);
        if (rc == Links::kOk) {
            freeData(list, data);
        }
        return rc;
    }

    static ZORP_RESULT process(List* list, ZORP_VISIT_FUNC visit, void* user, void* argument) {
        if (list == nullptr || visit == nullptr) {
            return Links::kPara;
        }
        if (list->head == kNone) {
            return Links::kEmpty;
        }
        Handle h = list->head;
        while (h != kNone) {
            list->cur = h;
            const bool wasTail = h == list->tail;
            const uint32_t countBefore = Links::count(list);
            if (visit(user, Links::data(list, h), argument) != 0) {
                return Links::kStopped;
            }
            if (list->cur == h) {
                h = Links::next(list, h);
            } else if (wasTail && Links::count(list) < countBefore) {
                break;  // the visit removed the tail and the cursor fell back to a node already visited
            } else {
                h = list->cur;
            }
        }
        return Links::kOk;
    }
};

}  // namespace publiclib

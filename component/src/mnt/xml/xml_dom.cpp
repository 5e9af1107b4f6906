// Nodes and attributes: creation, linking, changes, typed values, clones, look-ups and paths.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "xml_internal.h"

using namespace qenxml;

namespace qenxml {

// Keeps an XML tree as linked nodes, children in a doubly linked list and attributes in a singly
// linked one, and lets C callers build, change, copy and search it. The exported functions hand
// their work to internal helpers. A node records the session its memory comes from, zero meaning
// the heap, and a document that owns a session holds a table of names its nodes can share. Sharing
// finds that table by climbing the parents, so a node is linked before its name is shared, and a
// removed heap node first takes a copy of any shared name.
QEN_XML_NODE_S* rootOf(const QEN_XML_NODE_S* node) {
    auto* n = const_cast<QEN_XML_NODE_S*>(node);
    while (n->parent != nullptr) {
        n = n->parent;
    }
    return n;
}

// The storage for a copy follows the root, not the node asked about: a heap element linked into a
// session's document gives that document's session. A root with siblings is not a proper tree, and
// the answer is then 0, the heap.
QEN_XML_SESSION storageFor(const QEN_XML_NODE_S* node) {
    const QEN_XML_NODE_S* root = rootOf(node);
    if (root->next == nullptr && root->prev == nullptr) {
        return root->session;
    }
    return 0;
}

// A document needs the larger structure because its name table sits in it, and shareName casts the
// root to that type by its kind. Both ownership flags start at 1, so a string set later counts as
// the node's own until shareName says otherwise. Returns null when the allocation fails.
QEN_XML_NODE_S* newNode(QEN_XML_SESSION session, uint8_t kind) {
    const size_t size = kind == QEN_XML_NODE_DOCUMENT ? sizeof(QEN_XML_DOC_S) : sizeof(QEN_XML_NODE_S);
    auto* n = static_cast<QEN_XML_NODE_S*>(allocIn(session, size));
    if (n != nullptr) {
        n->session = session;
        n->kind = kind;
        n->nameOwned = 1;
        n->valueOwned = 1;
    }
    return n;
}

namespace {

// A name that points into the document's table must not be released here, which is what a cleared
// nameOwned prevents. The prefix has no such flag, as it is never shared in this code.
void releaseStrings(QEN_XML_NODE_S* n) {
    if (n->nameOwned) {
        releaseIn(n->session, n->localName);
    }
    if (n->valueOwned) {
        releaseIn(n->session, n->value);
    }
    releaseIn(n->session, n->prefix);
}

}  // namespace

// Frees the node with its attributes and, by recursion, its children, so the stack depth follows
// the depth of the tree. It does not touch the links of a parent or sibling: a caller has to
// unlink the node first or its neighbours keep dangling pointers.
void releaseTree(QEN_XML_NODE_S* node) {
    if (node->kind != QEN_XML_NODE_ATTRIBUTE) {
        for (QEN_XML_NODE_S* a = node->firstAttr; a != nullptr;) {
            // The link is read before the release, since the attribute's memory is gone
            // afterwards.
            QEN_XML_NODE_S* next = a->next;
            releaseStrings(a);
            releaseIn(a->session, a);
            a = next;
        }
        for (QEN_XML_NODE_S* c = node->firstChild; c != nullptr;) {
            QEN_XML_NODE_S* next = c->next;
            releaseTree(c);
            c = next;
        }
    }
    // The session is remembered before the node is released, because the field can't be read after
    // that, and it ends last, because the node and its strings are released into it.
    const QEN_XML_SESSION owned = node->ownsSession ? node->session : 0;
    releaseStrings(node);
    releaseIn(node->session, node);
    if (owned != 0) {
        sessionEnd(owned);
    }
}

namespace {

// Swaps a string field for a fresh copy. Null or zero-length text stores null, so an empty string
// is never kept, and findAttr relies on that when it looks for a missing prefix.
bool replaceString(QEN_XML_NODE_S* node, char*& field, uint8_t* ownedFlag, const char* s, size_t length) {
    char* copy = nullptr;
    if (s != nullptr && length != 0) {
        // The copy is made before the old string is released. A failed allocation thus leaves the
        // node as it was, and the new text may even be the field's current text.
        copy = copyIn(node->session, s, length);
        if (copy == nullptr) {
            return false;
        }
    }
    // A null flag marks a field that is always owned. When the flag is 0 the old pointer belongs
    // to the name table and is just dropped.
    if (ownedFlag == nullptr || *ownedFlag) {
        releaseIn(node->session, field);
    }
    field = copy;
    if (ownedFlag != nullptr) {
        *ownedFlag = 1;
    }
    return true;
}

}  // namespace

bool setLocalName(QEN_XML_NODE_S* node, const char* name, size_t length) {
    return replaceString(node, node->localName, &node->nameOwned, name, length);
}
bool setPrefix(QEN_XML_NODE_S* node, const char* prefix, size_t length) {
    // The prefix passes no flag, so its old text is released on every change.
    return replaceString(node, node->prefix, nullptr, prefix, length);
}
bool setValue(QEN_XML_NODE_S* node, const char* value, size_t length) {
    return replaceString(node, node->value, &node->valueOwned, value, length);
}

// Replaces a node's own copy of its name with a pointer into the document's table, so that
// repeated names cost one entry. This is only a saving: whenever a condition fails, the node
// simply keeps its own copy and nothing is reported.
void shareName(QEN_XML_NODE_S* node) {
    QEN_XML_NODE_S* root = rootOf(node);
    // Only a document that owns its session offers its table. A name already shared is skipped,
    // which makes a second call harmless.
    if (root->kind != QEN_XML_NODE_DOCUMENT || !root->ownsSession || node->localName == nullptr || !node->nameOwned) {
        return;
    }
    auto* doc = reinterpret_cast<QEN_XML_DOC_S*>(root);
    const size_t length = std::strlen(node->localName);
    // The whole table is searched for an equal name before a free slot is taken, so a name does
    // not get two entries.
    for (auto& entry : doc->names) {
        if (entry[0] != '\0' && std::strcmp(entry, node->localName) == 0) {
            releaseIn(node->session, node->localName);
            node->localName = entry;
            node->nameOwned = 0;
            return;
        }
    }
    // The terminator must fit as well, so a name exactly as long as the table width stays private.
    if (length >= QEN_XML_NAME_TABLE_WIDTH) {
        return;
    }
    // The first empty slot takes the name. With a full table the loop ends without a change and
    // the node goes on owning its name.
    for (auto& entry : doc->names) {
        if (entry[0] == '\0') {
            std::memcpy(entry, node->localName, length + 1);
            releaseIn(node->session, node->localName);
            node->localName = entry;
            node->nameOwned = 0;
            return;
        }
    }
}

// Links without any check and without sharing the name; the child must not be in another list. An
// empty parent gets the child as both first and last.
void appendChildRaw(QEN_XML_NODE_S* parent, QEN_XML_NODE_S* child) {
    child->parent = parent;
    child->prev = parent->lastChild;
    child->next = nullptr;
    if (parent->lastChild != nullptr) {
        parent->lastChild->next = child;
    } else {
        parent->firstChild = child;
    }
    parent->lastChild = child;
}

// Walks to the end so that attributes keep the order in which they were added. Attributes have no
// last pointer, so each append costs a pass over the list, and prev is not set.
void appendAttrRaw(QEN_XML_NODE_S* element, QEN_XML_NODE_S* attr) {
    attr->parent = element;
    attr->next = nullptr;
    if (element->firstAttr == nullptr) {
        element->firstAttr = attr;
        return;
    }
    QEN_XML_NODE_S* last = element->firstAttr;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = attr;
}

// Both parts of the name must match exactly. The local name must not be null, which the exported
// callers check beforehand.
QEN_XML_NODE_S* findAttr(const QEN_XML_NODE_S* element, const char* prefix, const char* localName) {
    const bool noPrefix = prefix == nullptr || prefix[0] == '\0';
    for (QEN_XML_NODE_S* a = element->firstAttr; a != nullptr; a = a->next) {
        if (a->localName == nullptr || std::strcmp(a->localName, localName) != 0) {
            continue;
        }
        // No prefix means just that, not any prefix: a search for "id" without one does not find
        // "x:id".
        if (noPrefix ? a->prefix == nullptr : (a->prefix != nullptr && std::strcmp(a->prefix, prefix) == 0)) {
            return a;
        }
    }
    return nullptr;
}

}  // namespace qenxml

// ---- Set-up ----

extern "C" uint32_t QEN_XML_RegMemFunc(QEN_XML_MALLOC_FUNC mallocFn, QEN_XML_CALLOC_FUNC callocFn,
                                       QEN_XML_FREE_FUNC freeFn) {
    // The three functions are replaced together or not at all, so memory is not taken from one
    // allocator and returned to another because of a half-filled call.
    if (mallocFn == nullptr || callocFn == nullptr || freeFn == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    g_funcs.malloc = mallocFn;
    g_funcs.calloc = callocFn;
    g_funcs.free = freeFn;
    return QEN_XML_OK;
}

extern "C" uint32_t QEN_XML_RegFileFunc(QEN_XML_FOPEN_FUNC fopenFn, QEN_XML_FSEEK_FUNC fseekFn,
                                        QEN_XML_FCLOSE_FUNC fcloseFn, QEN_XML_FREAD_FUNC freadFn,
                                        QEN_XML_FTELL_FUNC ftellFn) {
    // The ftell function is the one that may be null; a null among the other four refuses the call
    // and leaves the earlier set in place.
    if (fopenFn == nullptr || fseekFn == nullptr || fcloseFn == nullptr || freadFn == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    g_funcs.fopen = fopenFn;
    g_funcs.fseek = fseekFn;
    g_funcs.fclose = fcloseFn;
    g_funcs.fread = freadFn;
    g_funcs.ftell = ftellFn;
    return QEN_XML_OK;
}

// There is no debug hook to register, so the answer is fixed.
extern "C" uint32_t QEN_XML_RegDebugFunc(void) { return QEN_XML_ERR_NOT_FOUND; }

extern "C" uint32_t QEN_XML_GetVersion(char* buffer, uint32_t size) {
    static const char kVersion[] = "QEN XML 2.1.9";
    if (buffer == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    // The size includes the terminator: the text has 13 characters, so a buffer of 13 is refused
    // and one of 14 is enough. Nothing is written on refusal.
    if (size < sizeof kVersion) {
        return QEN_XML_ERR_BUFFER;
    }
    std::memcpy(buffer, kVersion, sizeof kVersion);
    return QEN_XML_OK;
}

// Goes through the registered free function, so the pointer must come from the allocator
// registered with it. Null is ignored.
extern "C" void QEN_XML_FreeMem(void* p) {
    if (p != nullptr) {
        g_funcs.free(p);
    }
}

// ---- Building ----

namespace {

// Null and the empty string count as the same thing wherever this is used.
bool nonEmpty(const char* s) { return s != nullptr && s[0] != '\0'; }

// One code point of UTF-8 text at *p, advancing p; false for a malformed sequence.
bool nextCodePoint(const unsigned char*& p, uint32_t& c) {
    // The lead byte gives the top bits and the number of bytes to follow. For C3 A9, C3 leaves 3
    // with one byte to come, and A9 adds 0x29, so the result is 3 * 64 + 41 = 233.
    const unsigned char b = *p++;
    int more;
    if (b < 0x80) {
        c = b;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        more = 1;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        more = 2;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        more = 3;
    } else {
        return false;
    }
    for (; more > 0; --more) {
        // The terminating zero fails this test too, so a sequence cut short by the end of the
        // string stops here and nothing past the end is read.
        if ((*p & 0xC0) != 0x80) {
            return false;
        }
        c = (c << 6) | (*p++ & 0x3F);
    }
    return true;
}

// The characters that may start an XML name, the colon left out: it joins prefix and local name.
bool nameStart(uint32_t c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool nameChar(uint32_t c) {
    // Digits, hyphen and dot are allowed after the first character only: "a1" is a name and "1a"
    // is not.
    return nameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name given through the interface must be an XML name without a colon, or the written text is no XML.
bool xmlName(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    bool first = true;
    while (*p != '\0') {
        uint32_t c = 0;
        if (!nextCodePoint(p, c) || !(first ? nameStart(c) : nameChar(c))) {
            return false;
        }
        first = false;
    }
    // If first is still true, no character was read, so the empty string is not a name. The
    // pointer itself must not be null.
    return !first;
}

// An empty or null name stands for none; any other must be an XML name.
bool acceptableName(const char* s) { return !nonEmpty(s) || xmlName(s); }

// Shared by both creating functions. The out pointer is cleared before the other checks, so after
// any failure except a null out the caller holds null. Attributes can't be made here, as addAttr
// creates them on their element.
uint32_t create(QEN_XML_SESSION session, bool newSession, uint32_t kind, const char* prefix, const char* localName,
                const char* value, QEN_XML_NODE_S** out) {
    if (out == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    *out = nullptr;
    if ((kind != QEN_XML_NODE_ELEMENT && kind != QEN_XML_NODE_DOCUMENT) || !acceptableName(prefix) ||
        !acceptableName(localName)) {
        return QEN_XML_ERR_PARA;
    }
    bool owns = false;
    // A document that starts its own session ignores the session passed in. Without newSession, it
    // stays in the given one and owns none, so it shares no names.
    if (kind == QEN_XML_NODE_DOCUMENT && newSession) {
        session = sessionCreate(8192);
        if (session == 0) {
            return QEN_XML_ERR_NO_MEMORY;
        }
        owns = true;
    }
    QEN_XML_NODE_S* n = newNode(session, static_cast<uint8_t>(kind));
    if (n == nullptr) {
        // No node exists yet that could end the new session, so it has to be ended by hand here.
        if (owns) {
            sessionEnd(session);
        }
        return QEN_XML_ERR_NO_MEMORY;
    }
    // This must be set before the strings are copied: if one of them fails, releaseTree ends the
    // session only when the node is marked as its owner.
    n->ownsSession = owns ? 1 : 0;
    if ((nonEmpty(prefix) && !setPrefix(n, prefix, std::strlen(prefix))) ||
        (nonEmpty(localName) && !setLocalName(n, localName, std::strlen(localName))) ||
        (nonEmpty(value) && !setValue(n, value, std::strlen(value)))) {
        releaseTree(n);
        return QEN_XML_ERR_NO_MEMORY;
    }
    *out = n;
    return QEN_XML_OK;
}

}  // namespace

// Puts elements and documents alike on the heap, session 0. Such a document owns no session and
// can therefore be linked as a child.
extern "C" uint32_t QEN_XML_CreateNode(uint32_t kind, const char* prefix, const char* localName, const char* value,
                                       QEN_XML_NODE_S** node) {
    return create(0, false, kind, prefix, localName, value, node);
}

// An element is placed in the session given by the caller.
extern "C" uint32_t QEN_XML_CreateNodeEx(QEN_XML_SESSION session, uint32_t kind, const char* prefix,
                                         const char* localName, const char* value, QEN_XML_NODE_S** node) {
    // A document always starts a session of its own.
    return create(session, true, kind, prefix, localName, value, node);
}

extern "C" uint32_t QEN_XML_SetNode(QEN_XML_NODE_S* node, const char* prefix, const char* localName,
                                    const char* value) {
    if (node == nullptr || !acceptableName(prefix) || !acceptableName(localName)) {
        return QEN_XML_ERR_PARA;
    }
    // A null argument leaves its field alone, while an empty string clears it. The fields change
    // one after another, so if the local name runs out of memory, a new prefix has already taken
    // effect.
    if ((prefix != nullptr && !setPrefix(node, prefix, std::strlen(prefix))) ||
        (localName != nullptr && !setLocalName(node, localName, std::strlen(localName))) ||
        (value != nullptr && !setValue(node, value, std::strlen(value)))) {
        return QEN_XML_ERR_NO_MEMORY;
    }
    // setLocalName always leaves an owned copy, so the name has to be offered to the table again.
    if (localName != nullptr) {
        shareName(node);
    }
    return QEN_XML_OK;
}

namespace {

bool isContainer(const QEN_XML_NODE_S* n) {
    return n->kind == QEN_XML_NODE_ELEMENT || n->kind == QEN_XML_NODE_DOCUMENT;
}

// Climbs from the second node to its root; a node counts as its own ancestor.
bool isAncestorOrSelf(const QEN_XML_NODE_S* candidate, const QEN_XML_NODE_S* of) {
    for (const QEN_XML_NODE_S* n = of; n != nullptr; n = n->parent) {
        if (n == candidate) {
            return true;
        }
    }
    return false;
}

// Checks shared by every link operation; place is the node that becomes the parent or the reference.
uint32_t checkLink(const QEN_XML_NODE_S* place, const QEN_XML_NODE_S* node) {
    // Attributes fail here, as they are neither element nor document; they are attached through
    // addAttr alone.
    if (place == nullptr || node == nullptr || !isContainer(place) || !isContainer(node)) {
        return QEN_XML_ERR_PARA;
    }
    // A node still in a tree would leave that tree's links broken.
    if (node->parent != nullptr || node->next != nullptr || node->prev != nullptr) {
        return QEN_XML_ERR_PARA;
    }
    // A node that passed the test above is a root, so it can still be the root of the tree that
    // holds place. Linking it there would close a loop, and rootOf would never end.
    if (isAncestorOrSelf(node, place)) {
        return QEN_XML_ERR_PARA;
    }
    // A tree keeps one root without siblings; a link that would break that is refused before anything changes.
    const QEN_XML_NODE_S* root = rootOf(place);
    if (root->next != nullptr || root->prev != nullptr) {
        return QEN_XML_ERR_PARA;
    }
    return QEN_XML_OK;
}

// Runs after the links are set, because shareName climbs the parents to reach the document. Only
// the linked node's own name is shared; its attributes and descendants keep theirs as they are.
uint32_t finishLink(QEN_XML_NODE_S* node) {
    shareName(node);
    const QEN_XML_NODE_S* root = rootOf(node);
    return (root->next != nullptr || root->prev != nullptr) ? QEN_XML_ERR_PARA : QEN_XML_OK;
}

// Links node at the start or the end of the parent's children. All refusals come before the first
// link changes, so a refused node is still free to be linked elsewhere.
uint32_t linkChild(QEN_XML_NODE_S* parent, QEN_XML_NODE_S* node, bool first) {
    uint32_t rc = checkLink(parent, node);
    if (rc != QEN_XML_OK) {
        return rc;
    }
    // A document with its own session must stay a root: it ends that session when released, which
    // would otherwise happen in the middle of freeing a larger tree.
    if (node->kind == QEN_XML_NODE_DOCUMENT && node->ownsSession) {
        return QEN_XML_ERR_PARA;
    }
    if (!first) {
        appendChildRaw(parent, node);
    } else {
        node->parent = parent;
        node->prev = nullptr;
        node->next = parent->firstChild;
        // With no children so far, the new node is the last as well as the first.
        if (parent->firstChild != nullptr) {
            parent->firstChild->prev = node;
        } else {
            parent->lastChild = node;
        }
        parent->firstChild = node;
    }
    return finishLink(node);
}

// Links node directly after or before ref, under the same parent. When ref is at an end of the
// list, the parent's first or last pointer moves to the new node.
uint32_t linkSibling(QEN_XML_NODE_S* ref, QEN_XML_NODE_S* node, bool after) {
    uint32_t rc = checkLink(ref, node);
    if (rc != QEN_XML_OK) {
        return rc;
    }
    // A reference without a parent is a root, and a sibling would give the tree two roots.
    // Documents are refused here in every case, whereas linkChild accepts one that owns no
    // session.
    if (node->kind == QEN_XML_NODE_DOCUMENT || (ref->kind == QEN_XML_NODE_DOCUMENT && ref->ownsSession) ||
        ref->parent == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    QEN_XML_NODE_S* parent = ref->parent;
    node->parent = parent;
    if (after) {
        node->prev = ref;
        // The new node takes its neighbours from ref before ref is changed, or the rest of the
        // list would be lost.
        node->next = ref->next;
        if (ref->next != nullptr) {
            ref->next->prev = node;
        } else if (parent != nullptr) {
            parent->lastChild = node;
        }
        ref->next = node;
    } else {
        node->next = ref;
        node->prev = ref->prev;
        if (ref->prev != nullptr) {
            ref->prev->next = node;
        } else if (parent != nullptr) {
            parent->firstChild = node;
        }
        ref->prev = node;
    }
    return finishLink(node);
}

// A heap node leaving a tree takes its own copy of any name it shared through that tree's name table.
bool ownNames(QEN_XML_NODE_S* node) {
    // Only session 0 needs the copy. The table lives inside the document, so a heap node that
    // outlives the document would be left with a pointer into released memory.
    if (node->session == 0 && !node->nameOwned && node->localName != nullptr) {
        char* copy = copyIn(0, node->localName);
        if (copy == nullptr) {
            return false;
        }
        node->localName = copy;
        node->nameOwned = 1;
    }
    // Attributes and children are covered as well, since the whole subtree leaves. If a copy fails
    // midway, the names already copied stay owned, which is valid inside the tree too.
    for (QEN_XML_NODE_S* a = node->firstAttr; a != nullptr; a = a->next) {
        if (!ownNames(a)) {
            return false;
        }
    }
    if (node->kind != QEN_XML_NODE_ATTRIBUTE) {
        for (QEN_XML_NODE_S* c = node->firstChild; c != nullptr; c = c->next) {
            if (!ownNames(c)) {
                return false;
            }
        }
    }
    return true;
}

// Closes the gap among the siblings and moves the parent's end pointers where needed. For a lone
// root there is nothing to close and the links are just cleared. Attributes must not come here,
// because their parent's child pointers would be overwritten.
void unlink(QEN_XML_NODE_S* node) {
    QEN_XML_NODE_S* parent = node->parent;
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else if (parent != nullptr) {
        parent->firstChild = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else if (parent != nullptr) {
        parent->lastChild = node->prev;
    }
    node->parent = node->next = node->prev = nullptr;
}

}  // namespace

extern "C" uint32_t QEN_XML_AddFirstChildNode(QEN_XML_NODE_S* parent, QEN_XML_NODE_S* node) {
    return linkChild(parent, node, true);
}
extern "C" uint32_t QEN_XML_AppendChildNode(QEN_XML_NODE_S* parent, QEN_XML_NODE_S* node) {
    return linkChild(parent, node, false);
}
extern "C" uint32_t QEN_XML_AddNextSiblingNode(QEN_XML_NODE_S* reference, QEN_XML_NODE_S* node) {
    return linkSibling(reference, node, true);
}
extern "C" uint32_t QEN_XML_AddPrevSiblingNode(QEN_XML_NODE_S* reference, QEN_XML_NODE_S* node) {
    return linkSibling(reference, node, false);
}

// Takes the subtree out but does not free it; the caller then has to link it again or release it.
// A node with no links at all is refused, as there is nothing to remove it from.
extern "C" uint32_t QEN_XML_RemoveNode(QEN_XML_NODE_S* node) {
    if (node == nullptr || node->kind == QEN_XML_NODE_ATTRIBUTE ||
        (node->parent == nullptr && node->next == nullptr && node->prev == nullptr)) {
        return QEN_XML_ERR_PARA;
    }
    // This comes before unlinking so that running out of memory leaves the node where it was.
    if (!ownNames(node)) {
        return QEN_XML_ERR_NO_MEMORY;
    }
    unlink(node);
    return QEN_XML_OK;
}

extern "C" uint32_t QEN_XML_FreeNode(QEN_XML_NODE_S* node) {
    if (node == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    if (node->kind == QEN_XML_NODE_ATTRIBUTE) {
        // An attribute is released through its element.
        if (node->parent != nullptr) {
            // RemoveAttr looks the attribute up by these strings, which belong to the attribute
            // itself; they are read before the release and not after it.
            return QEN_XML_RemoveAttr(node->parent, node->prefix, node->localName);
        }
        releaseTree(node);
        return QEN_XML_OK;
    }
    // The neighbours must let go of the node before its memory is released. No copies of shared
    // names are needed, as the names go with the node.
    unlink(node);
    releaseTree(node);
    return QEN_XML_OK;
}

// ---- Attributes ----

namespace {

// Documents are accepted as well as elements, so a document node can carry attributes.
bool validElement(const QEN_XML_NODE_S* e) { return e != nullptr && isContainer(e); }

// Creates and appends an attribute whose name is not yet on the element. The local name must not
// be null, since xmlName reads it at once.
uint32_t addAttr(QEN_XML_NODE_S* element, const char* prefix, const char* localName, const char* value) {
    if (!acceptableName(prefix) || !xmlName(localName)) {
        return QEN_XML_ERR_PARA;
    }
    const QEN_XML_NODE_S* root = rootOf(element);
    if (root->next != nullptr || root->prev != nullptr) {
        return QEN_XML_ERR_PARA;
    }
    // Prefix and local name together must be new on this element: "id" and "x:id" can stand side
    // by side, a second "id" can't.
    if (findAttr(element, prefix, localName) != nullptr) {
        return QEN_XML_ERR_ATTR_EXIST;
    }
    // The attribute lives where its element lives, so it can leave a session's tree together with it.
    QEN_XML_NODE_S* a = newNode(element->session, QEN_XML_NODE_ATTRIBUTE);
    if (a == nullptr) {
        return QEN_XML_ERR_NO_MEMORY;
    }
    // The attribute is filled before it is linked, so a failed copy can release it without any
    // trace on the element. An empty value is not copied and stays unset.
    if ((nonEmpty(prefix) && !setPrefix(a, prefix, std::strlen(prefix))) ||
        !setLocalName(a, localName, std::strlen(localName)) ||
        (nonEmpty(value) && !setValue(a, value, std::strlen(value)))) {
        releaseTree(a);
        return QEN_XML_ERR_NO_MEMORY;
    }
    appendAttrRaw(element, a);
    // Has to follow the append: only through its new parent does the attribute reach the
    // document's table.
    shareName(a);
    return QEN_XML_OK;
}

}  // namespace

extern "C" uint32_t QEN_XML_AddAttr(QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                    const char* value) {
    if (!validElement(element) || !nonEmpty(localName)) {
        return QEN_XML_ERR_PARA;
    }
    return addAttr(element, prefix, localName, value);
}

// Changes an existing attribute and never adds one; a missing name gives QEN_XML_ERR_NOT_FOUND. A
// null or empty value clears the stored text to null and keeps the attribute.
extern "C" uint32_t QEN_XML_SetAttr(QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                    const char* value) {
    if (!validElement(element) || !nonEmpty(localName)) {
        return QEN_XML_ERR_PARA;
    }
    QEN_XML_NODE_S* a = findAttr(element, prefix, localName);
    if (a == nullptr) {
        return QEN_XML_ERR_NOT_FOUND;
    }
    if (!setValue(a, value, value != nullptr ? std::strlen(value) : 0)) {
        return QEN_XML_ERR_NO_MEMORY;
    }
    shareName(a);
    return QEN_XML_OK;
}

extern "C" uint32_t QEN_XML_RemoveAttr(QEN_XML_NODE_S* element, const char* prefix, const char* localName) {
    if (!validElement(element) || !nonEmpty(localName)) {
        return QEN_XML_ERR_PARA;
    }
    QEN_XML_NODE_S* a = findAttr(element, prefix, localName);
    if (a == nullptr) {
        return QEN_XML_ERR_NOT_FOUND;
    }
    // Walks over the addresses of the links instead of the nodes, so removing the first attribute
    // needs no case of its own. The loop ends because findAttr took the attribute from this same
    // list.
    QEN_XML_NODE_S** link = &element->firstAttr;
    while (*link != a) {
        link = &(*link)->next;
    }
    *link = a->next;
    releaseTree(a);
    return QEN_XML_OK;
}

// ---- Typed values ----

namespace {

// Limits of an integer type, held in 64 bits so that parseValue can compare a magnitude with
// either end without overflow.
struct Range {
    bool isSigned;
    int64_t min;
    uint64_t max;
};

// Returns false for the boolean type too, so parseValue deals with that one before it asks.
bool rangeOf(uint32_t type, Range& r) {
    switch (type) {
        case QEN_XML_TYPE_INT32: r = {true, INT32_MIN, INT32_MAX}; return true;
        case QEN_XML_TYPE_UINT32: r = {false, 0, UINT32_MAX}; return true;
        case QEN_XML_TYPE_INT16: r = {true, INT16_MIN, INT16_MAX}; return true;
        case QEN_XML_TYPE_UINT16: r = {false, 0, UINT16_MAX}; return true;
        case QEN_XML_TYPE_INT8: r = {true, INT8_MIN, INT8_MAX}; return true;
        case QEN_XML_TYPE_UINT8: r = {false, 0, UINT8_MAX}; return true;
        default: return false;
    }
}

// The longest text, "-2147483648", takes 12 bytes with its terminator, well within the 32. The
// pointer must refer to a value of exactly the named type, because the type alone decides how many
// bytes are read.
bool formatValue(uint32_t type, const void* value, char (&text)[32]) {
    if (value == nullptr) {
        return false;
    }
    switch (type) {
        // Booleans are read as 32-bit integers, and anything other than zero becomes "true".
        case QEN_XML_TYPE_BOOL:
            std::snprintf(text, sizeof text, "%s", *static_cast<const int32_t*>(value) ? "true" : "false");
            return true;
        case QEN_XML_TYPE_INT32: std::snprintf(text, sizeof text, "%" PRId32, *static_cast<const int32_t*>(value)); return true;
        case QEN_XML_TYPE_UINT32: std::snprintf(text, sizeof text, "%" PRIu32, *static_cast<const uint32_t*>(value)); return true;
        case QEN_XML_TYPE_INT16: std::snprintf(text, sizeof text, "%d", *static_cast<const int16_t*>(value)); return true;
        case QEN_XML_TYPE_UINT16: std::snprintf(text, sizeof text, "%u", *static_cast<const uint16_t*>(value)); return true;
        // Numbers of 8 bits are printed as numbers and not as characters: the value 65 gives "65".
        case QEN_XML_TYPE_INT8: std::snprintf(text, sizeof text, "%d", *static_cast<const int8_t*>(value)); return true;
        case QEN_XML_TYPE_UINT8: std::snprintf(text, sizeof text, "%u", *static_cast<const uint8_t*>(value)); return true;
        default: return false;
    }
}

// Accepts only text that is a number or boolean from start to end, without spaces. The result is
// written after the last check, so a failure leaves the caller's variable unchanged.
uint32_t parseValue(const char* text, uint32_t type, void* value) {
    if (text == nullptr || value == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    if (type == QEN_XML_TYPE_BOOL) {
        int32_t b;
        // The comparison is exact, so "True" or "01" is refused.
        if (std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0) {
            b = 1;
        } else if (std::strcmp(text, "0") == 0 || std::strcmp(text, "false") == 0) {
            b = 0;
        } else {
            return QEN_XML_ERR_PARA;
        }
        *static_cast<int32_t*>(value) = b;
        return QEN_XML_OK;
    }
    Range r;
    if (!rangeOf(type, r)) {
        return QEN_XML_ERR_PARA;
    }
    const char* p = text;
    bool negative = false;
    // Only signed types take a sign. For the unsigned ones it stays in place and fails the digit
    // test that follows, so both "-1" and "+1" are refused.
    if (r.isSigned && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return QEN_XML_ERR_PARA;
    }
    // Stops at the last digit, so "007" goes on from the 7 and "000" still has one zero to read.
    while (*p == '0' && p[1] >= '0' && p[1] <= '9') {
        ++p;  // leading zeros
    }
    uint64_t magnitude = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 24) {
            return QEN_XML_ERR_PARA;
        }
        // Testing before the multiplication keeps the sum within 64 bits: at most 4294967295 * 10
        // + 9. For 42949672960 the first ten digits give 4294967296, and the eleventh is refused.
        if (magnitude > UINT32_MAX) {
            return QEN_XML_ERR_PARA;  // out of every range already
        }
        magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    }
    // Anything after the digits, such as the unit in "12px", makes the text invalid.
    if (*p != '\0') {
        return QEN_XML_ERR_PARA;
    }
    // The lower limit is turned into a magnitude: for the 8-bit signed type, "-128" gives 128,
    // which is allowed, while "128" exceeds 127. A value such as 4294967296, which passes the
    // loop, is stopped here.
    if (negative ? magnitude > static_cast<uint64_t>(-r.min) : magnitude > r.max) {
        return QEN_XML_ERR_PARA;
    }
    const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    switch (type) {
        case QEN_XML_TYPE_INT32: *static_cast<int32_t*>(value) = static_cast<int32_t>(v); break;
        case QEN_XML_TYPE_UINT32: *static_cast<uint32_t*>(value) = static_cast<uint32_t>(v); break;
        case QEN_XML_TYPE_INT16: *static_cast<int16_t*>(value) = static_cast<int16_t>(v); break;
        case QEN_XML_TYPE_UINT16: *static_cast<uint16_t*>(value) = static_cast<uint16_t>(v); break;
        case QEN_XML_TYPE_INT8: *static_cast<int8_t*>(value) = static_cast<int8_t>(v); break;
        default: *static_cast<uint8_t*>(value) = static_cast<uint8_t>(v); break;
    }
    return QEN_XML_OK;
}

}  // namespace

extern "C" uint32_t QEN_XML_SetNodeValueEx(QEN_XML_NODE_S* node, uint32_t type, const void* value) {
    char text[32];
    if (node == nullptr || !formatValue(type, value, text)) {
        return QEN_XML_ERR_PARA;
    }
    // setValue makes its own copy, so the local buffer may go out of scope.
    return setValue(node, text, std::strlen(text)) ? QEN_XML_OK : QEN_XML_ERR_NO_MEMORY;
}

extern "C" uint32_t QEN_XML_SetAttrValueEx(QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                           uint32_t type, const void* value) {
    char text[32];
    if (!validElement(element) || !nonEmpty(localName) || !formatValue(type, value, text)) {
        return QEN_XML_ERR_PARA;
    }
    QEN_XML_NODE_S* a = findAttr(element, prefix, localName);
    if (a == nullptr) {
        // Unlike QEN_XML_SetAttr, a missing attribute is added, with the same checks and result
        // codes as QEN_XML_AddAttr.
        return addAttr(element, prefix, localName, text);
    }
    return setValue(a, text, std::strlen(text)) ? QEN_XML_OK : QEN_XML_ERR_NO_MEMORY;
}

// A node without a value gives QEN_XML_ERR_PARA, the same code as text that does not fit the type.
extern "C" uint32_t QEN_XML_GetNodeValueEx(const QEN_XML_NODE_S* node, uint32_t type, void* value) {
    if (node == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    return parseValue(node->value, type, value);
}

extern "C" uint32_t QEN_XML_GetAttrValueEx(const QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                           uint32_t type, void* value) {
    if (!validElement(element) || !nonEmpty(localName)) {
        return QEN_XML_ERR_PARA;
    }
    const QEN_XML_NODE_S* a = findAttr(element, prefix, localName);
    if (a == nullptr) {
        // A missing attribute is told apart from one whose text can't be read as the type, which
        // gives QEN_XML_ERR_PARA.
        return QEN_XML_ERR_NOT_FOUND;
    }
    return parseValue(a->value, type, value);
}

// ---- Clones ----

namespace {

// Copies a node and its attributes, not its children. The strings are copied even where the source
// shares its name, so the clone does not point into the source document's table. The new node has
// no parent.
QEN_XML_NODE_S* cloneOne(const QEN_XML_NODE_S* src, QEN_XML_SESSION storage) {
    QEN_XML_NODE_S* n = newNode(storage, src->kind);
    if (n == nullptr) {
        return nullptr;
    }
    // A null source string counts as success and leaves the field of the new node alone.
    auto copyField = [&](const char* s, bool (*set)(QEN_XML_NODE_S*, const char*, size_t)) {
        return s == nullptr || set(n, s, std::strlen(s));
    };
    if (!copyField(src->prefix, setPrefix) || !copyField(src->localName, setLocalName) ||
        !copyField(src->value, setValue)) {
        releaseTree(n);
        return nullptr;
    }
    // For an attribute the list is not read at all, so the recursion below goes one level deep and
    // no further.
    for (const QEN_XML_NODE_S* a = src->kind == QEN_XML_NODE_ATTRIBUTE ? nullptr : src->firstAttr; a != nullptr;
         a = a->next) {
        QEN_XML_NODE_S* copy = cloneOne(a, storage);
        if (copy == nullptr) {
            releaseTree(n);
            return nullptr;
        }
        // Each copy is linked at once, so a later failure releases it together with the new node.
        appendAttrRaw(n, copy);
    }
    return n;
}

// Appending in source order keeps the order of the children. If any copy fails, releaseTree takes
// back the whole part built so far, and the source is not changed.
QEN_XML_NODE_S* cloneDeep(const QEN_XML_NODE_S* src, QEN_XML_SESSION storage) {
    QEN_XML_NODE_S* n = cloneOne(src, storage);
    if (n == nullptr) {
        return n;
    }
    for (const QEN_XML_NODE_S* c = src->firstChild; c != nullptr; c = c->next) {
        QEN_XML_NODE_S* copy = cloneDeep(c, storage);
        if (copy == nullptr) {
            releaseTree(n);
            return nullptr;
        }
        appendChildRaw(n, copy);
    }
    return n;
}

uint32_t clone(const QEN_XML_NODE_S* node, QEN_XML_NODE_S** out, bool deep) {
    if (out == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    *out = nullptr;
    if (node == nullptr || node->kind == QEN_XML_NODE_ATTRIBUTE) {
        return QEN_XML_ERR_PARA;
    }
    // The clone goes into the session of the source's root, so it shares the lifetime of that
    // session although it is not linked to the tree.
    const QEN_XML_SESSION storage = storageFor(node);
    QEN_XML_NODE_S* n = deep ? cloneDeep(node, storage) : cloneOne(node, storage);
    if (n == nullptr) {
        return QEN_XML_ERR_NO_MEMORY;
    }
    *out = n;
    return QEN_XML_OK;
}

}  // namespace

extern "C" uint32_t QEN_XML_CloneNodeSelf(const QEN_XML_NODE_S* node, QEN_XML_NODE_S** out) {
    return clone(node, out, false);
}

extern "C" uint32_t QEN_XML_CloneNode(const QEN_XML_NODE_S* node, QEN_XML_NODE_S** out) {
    return clone(node, out, true);
}

// ---- Reading ----

extern "C" QEN_XML_NODE_S* QEN_XML_GetNodeParent(const QEN_XML_NODE_S* node) {
    return node != nullptr ? node->parent : nullptr;
}
extern "C" QEN_XML_NODE_S* QEN_XML_GetNodeFirstChild(const QEN_XML_NODE_S* node) {
    return node != nullptr && node->kind != QEN_XML_NODE_ATTRIBUTE ? node->firstChild : nullptr;
}
extern "C" QEN_XML_NODE_S* QEN_XML_GetNodeLastChild(const QEN_XML_NODE_S* node) {
    return node != nullptr && node->kind != QEN_XML_NODE_ATTRIBUTE ? node->lastChild : nullptr;
}
// For an attribute this is the next attribute of the same element, as both lists use the same
// link.
extern "C" QEN_XML_NODE_S* QEN_XML_GetNodeNextSibling(const QEN_XML_NODE_S* node) {
    return node != nullptr ? node->next : nullptr;
}
// Attributes are linked forward only, so there is no previous one to give.
extern "C" QEN_XML_NODE_S* QEN_XML_GetNodePrevSibling(const QEN_XML_NODE_S* node) {
    return node != nullptr && node->kind != QEN_XML_NODE_ATTRIBUTE ? node->prev : nullptr;
}

extern "C" uint32_t QEN_XML_GetNodeChildNum(const QEN_XML_NODE_S* node, uint32_t* count) {
    if (node == nullptr || count == nullptr || node->kind == QEN_XML_NODE_ATTRIBUTE) {
        return QEN_XML_ERR_PARA;
    }
    // Counts direct children by walking the list, so the cost grows with their number. No count is
    // stored in the node.
    uint32_t n = 0;
    for (const QEN_XML_NODE_S* c = node->firstChild; c != nullptr; c = c->next) {
        ++n;
    }
    *count = n;
    return QEN_XML_OK;
}

// Each out pointer may be null if that part is not wanted. The strings handed out are the node's
// own, not copies: the caller must not free them, and changing or freeing the node can make them
// invalid.
extern "C" uint32_t QEN_XML_GetNodeValue(const QEN_XML_NODE_S* node, uint8_t* kind, char** prefix, char** localName,
                                         char** value) {
    if (node == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    if (kind != nullptr) {
        *kind = node->kind;
    }
    if (prefix != nullptr) {
        *prefix = node->prefix;
    }
    if (localName != nullptr) {
        *localName = node->localName;
    }
    if (value != nullptr) {
        *value = node->value;
    }
    return QEN_XML_OK;
}

// The value points into the attribute and is null when the attribute has no text, so success does
// not mean there is a string to read.
extern "C" uint32_t QEN_XML_GetAttr(const QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                    char** value) {
    if (!validElement(element) || !nonEmpty(localName) || value == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    const QEN_XML_NODE_S* a = findAttr(element, prefix, localName);
    if (a == nullptr) {
        return QEN_XML_ERR_NOT_FOUND;
    }
    *value = a->value;
    return QEN_XML_OK;
}

namespace {

// Turns a null attribute into QEN_XML_ERR_NOT_FOUND, which is how the walking functions signal the
// end of the list. The out values are then left untouched.
uint32_t report(const QEN_XML_NODE_S* a, char** prefix, char** localName, char** value) {
    if (a == nullptr) {
        return QEN_XML_ERR_NOT_FOUND;
    }
    if (prefix != nullptr) {
        *prefix = a->prefix;
    }
    if (localName != nullptr) {
        *localName = a->localName;
    }
    if (value != nullptr) {
        *value = a->value;
    }
    return QEN_XML_OK;
}

}  // namespace

extern "C" uint32_t QEN_XML_GetFirstAttr(const QEN_XML_NODE_S* element, char** prefix, char** localName,
                                         char** value) {
    if (!validElement(element)) {
        return QEN_XML_ERR_PARA;
    }
    return report(element->firstAttr, prefix, localName, value);
}

extern "C" uint32_t QEN_XML_GetFirstAttrEx(const QEN_XML_NODE_S* element, char** prefix, char** localName,
                                           char** value, QEN_XML_NODE_S** attribute) {
    if (!validElement(element) || attribute == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    uint32_t rc = report(element->firstAttr, prefix, localName, value);
    // When there is no attribute, the caller's pointer keeps its earlier content.
    if (rc == QEN_XML_OK) {
        *attribute = element->firstAttr;
    }
    return rc;
}

extern "C" uint32_t QEN_XML_GetNextSiblingAttr(const QEN_XML_NODE_S* element, const char* prefix,
                                               const char* localName, char** outPrefix, char** outLocalName,
                                               char** outValue) {
    if (!validElement(element) || !nonEmpty(localName)) {
        return QEN_XML_ERR_PARA;
    }
    const QEN_XML_NODE_S* a = findAttr(element, prefix, localName);
    if (a == nullptr) {
        return QEN_XML_ERR_NOT_FOUND;
    }
    // An attribute that is missing and one that is the last give the same code, so a caller can't
    // tell them apart from the result.
    return report(a->next, outPrefix, outLocalName, outValue);
}

extern "C" uint32_t QEN_XML_GetNextSiblingAttrEx(const QEN_XML_NODE_S* element, char** prefix, char** localName,
                                                 char** value, QEN_XML_NODE_S** attribute) {
    if (!validElement(element) || attribute == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    // The caller's pointer is the position of the walk: null starts at the first attribute, and
    // anything else continues after it.
    QEN_XML_NODE_S* a = *attribute == nullptr ? element->firstAttr : nullptr;
    if (*attribute != nullptr) {
        // The position must be an attribute of this very element, or the walk would continue in
        // another list.
        if ((*attribute)->parent != element || (*attribute)->kind != QEN_XML_NODE_ATTRIBUTE) {
            return QEN_XML_ERR_PARA;
        }
        a = (*attribute)->next;
    }
    uint32_t rc = report(a, prefix, localName, value);
    // At the end the position stays on the last attribute, so calling again gives
    // QEN_XML_ERR_NOT_FOUND again and does not start over.
    if (rc == QEN_XML_OK) {
        *attribute = a;
    }
    return rc;
}

namespace {

bool nameMatches(const QEN_XML_NODE_S* n, const std::string& component) {
    if (n->localName == nullptr) {
        return false;
    }
    // With a colon, prefix and local name must both match; without one, the prefix is ignored. So
    // "item" finds both "item" and "x:item", while "x:item" finds only the latter.
    if (component.find(':') != std::string::npos) {
        return n->prefix != nullptr && component == std::string(n->prefix) + ":" + n->localName;
    }
    return component == n->localName;
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

namespace {

// Resolves a dotted path whose first component names the start node itself. For "a.b.2.c" from
// node a, it goes to the first child b, switches to the second b under a, and then takes that
// node's first child c.
uint32_t urlLookup(const QEN_XML_NODE_S* start, const char* path, QEN_XML_NODE_S** node) {
    if (node == nullptr) {
        return QEN_XML_ERR_PARA;
    }
    *node = nullptr;
    if (start == nullptr || path == nullptr || std::strlen(path) >= 512) {
        return QEN_XML_ERR_PARA;
    }
    std::vector<std::string> parts;
    std::string current;
    for (const char* p = path;; ++p) {
        // A backslash before a dot makes the dot part of the name: "v1\.2" is one component,
        // "v1.2". A backslash before anything else is kept as it stands.
        if (*p == '\\' && p[1] == '.') {
            current += '.';
            ++p;
        } else if (*p == '.' || *p == '\0') {
            // Empty components are dropped, so "a..b" and ".a.b." mean the same as "a.b".
            if (!current.empty()) {
                parts.push_back(current);
            }
            current.clear();
            if (*p == '\0') {
                break;
            }
        } else {
            current += *p;
        }
    }
    if (parts.empty() || !nameMatches(start, parts[0])) {
        return QEN_XML_ERR_NOT_FOUND;
    }
    const QEN_XML_NODE_S* cur = start;
    bool afterName = true;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Digits alone can't be an XML name, so such a component is always an index. It must
        // follow a name: in "a.b.2.3" the 3 is refused with QEN_XML_ERR_BAD_INDEX.
        if (allDigits(part)) {
            if (!afterName) {
                return QEN_XML_ERR_BAD_INDEX;
            }
            afterName = false;
            // Nine digits always fit an unsigned long, so stoul can't throw an out-of-range error,
            // which the caller does not catch.
            if (part.size() > 9) {
                return QEN_XML_ERR_NOT_FOUND;
            }
            const unsigned long index = std::stoul(part);
            if (index == 0) {
                return QEN_XML_ERR_BAD_INDEX;
            }
            // The n-th node of the same name among the current node's siblings, from the first.
            const std::string& name = parts[i - 1];
            // Counting restarts at the first sibling, because cur is only the first match found
            // for the name. Since the start node's own siblings are reachable in this way, "a.2"
            // can lead from the start node to another node a.
            const QEN_XML_NODE_S* n = cur->parent != nullptr ? cur->parent->firstChild : cur;
            unsigned long seen = 0;
            for (; n != nullptr; n = n->next) {
                // The counter moves only on a matching name, so other nodes in between don't
                // count. Indexes start at 1.
                if (nameMatches(n, name) && ++seen == index) {
                    break;
                }
            }
            if (n == nullptr) {
                return QEN_XML_ERR_NOT_FOUND;
            }
            cur = n;
            continue;
        }
        afterName = true;
        // A name takes the first matching child, and the search does not come back to try a later
        // one. If that child lacks the next component, the path fails unless an index picks
        // another.
        const QEN_XML_NODE_S* n = cur->firstChild;
        while (n != nullptr && !nameMatches(n, part)) {
            n = n->next;
        }
        if (n == nullptr) {
            return QEN_XML_ERR_NOT_FOUND;
        }
        cur = n;
    }
    *node = const_cast<QEN_XML_NODE_S*>(cur);
    return QEN_XML_OK;
}

}  // namespace

extern "C" uint32_t QEN_XML_GetNodeByUrl(const QEN_XML_NODE_S* start, const char* path, QEN_XML_NODE_S** node) {
    try {
        return urlLookup(start, path, node);
    } catch (const std::bad_alloc&) {
        return QEN_XML_ERR_NO_MEMORY;
    }
}

extern "C" QEN_XML_NODE_S* QEN_XML_Iterator(const QEN_XML_NODE_S* node) {
    if (node == nullptr || node->kind == QEN_XML_NODE_ATTRIBUTE) {
        return nullptr;
    }
    if (node->firstChild != nullptr) {
        return node->firstChild;
    }
    for (const QEN_XML_NODE_S* n = node; n != nullptr; n = n->parent) {
        if (n->next != nullptr) {
            return n->next;
        }
    }
    return nullptr;
}

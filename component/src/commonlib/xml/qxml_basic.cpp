// The tree of the small XML parser: nodes, attributes, links, look-ups and release.
#include <cstring>

#include "qxml_internal.h"

namespace qxml {

// The source needs no terminator of its own, which lets the parser copy names and values straight
// out of the text. Only length bytes are written, so the terminator depends on alloc handing out
// zeroed memory. A length of 0, as from k="", gives an empty string and not null.
char* copy(const char* s, std::size_t length) {
    auto* p = static_cast<char*>(alloc(length + 1));
    if (p != nullptr && length != 0) {
        std::memcpy(p, s, length);
    }
    return p;
}

}  // namespace qxml

using qxml::release;

// No field is set here, yet the link functions read firstAttr and firstChild of a new node, so
// this too relies on zeroed memory.
extern "C" int qxmlNode_createNode(qxmlNode** node) {
    if (node == nullptr) {
        return QXML_ERR_PARA;
    }
    *node = static_cast<qxmlNode*>(qxml::alloc(sizeof(qxmlNode)));
    return *node != nullptr ? QXML_OK : QXML_ERR_NO_MEMORY;
}

extern "C" int qxmlAttribute_CreateAttr(qxmlAttribute** attribute) {
    if (attribute == nullptr) {
        return QXML_ERR_PARA;
    }
    *attribute = static_cast<qxmlAttribute*>(qxml::alloc(sizeof(qxmlAttribute)));
    return *attribute != nullptr ? QXML_OK : QXML_ERR_NO_MEMORY;
}

namespace {

// The old string is released before the new one is copied, so s must not point into it. The field
// is null in between, and stays null if the copy fails.
int replace(char** field, const char* s) {
    if (field == nullptr) {
        return QXML_ERR_PARA;
    }
    release(*field);
    *field = nullptr;
    if (s == nullptr) {
        return QXML_OK;
    }
    *field = qxml::copy(s, std::strlen(s));
    return *field != nullptr ? QXML_OK : QXML_ERR_NO_MEMORY;
}

}  // namespace

extern "C" int qxmlNode_SetName(char** field, const char* name) { return replace(field, name); }
extern "C" int qxmlAttribute_SetName(char** field, const char* name) { return replace(field, name); }

extern "C" int qxmlNode_initValue(qxmlNode* node, const char* value) {
    return node != nullptr ? replace(&node->value, value) : QXML_ERR_PARA;
}

extern "C" int qxmlNode_changeValue(qxmlNode* node, const char* value) {
    if (node == nullptr) {
        return QXML_ERR_PARA;
    }
    // The comparison uses the current text, not the size of the buffer. After "longer" is changed
    // to "ab", setting "abc" allocates again although it would have fitted.
    if (value != nullptr && node->value != nullptr && std::strlen(value) <= std::strlen(node->value)) {
        // The extra byte moves the terminator. memmove allows value to be a part of the node's own
        // text.
        std::memmove(node->value, value, std::strlen(value) + 1);
        return QXML_OK;
    }
    return replace(&node->value, value);
}

// The node's old links are overwritten without being undone, so it must not be linked elsewhere
// when it is passed in.
extern "C" int qxmlNode_AppendFirstChild(qxmlNode* node, qxmlNode* parent) {
    if (node == nullptr || parent == nullptr || node == parent) {
        return QXML_ERR_PARA;
    }
    // Placed before any existing children, so a parent that has some keeps them.
    node->parent = parent;
    node->prev = nullptr;
    node->next = parent->firstChild;
    // The old first child is reached through parent->firstChild, so its back link has to be set
    // before that field changes.
    if (parent->firstChild != nullptr) {
        parent->firstChild->prev = node;
    }
    parent->firstChild = node;
    return QXML_OK;
}

// Inserts directly behind previous and not at the end of the list: n placed after a in "a b" gives
// "a n b". With a top-level neighbour the parent becomes null.
extern "C" int qxmlNode_AppendNextSibling(qxmlNode* node, qxmlNode* previous) {
    if (node == nullptr || previous == nullptr || node == previous) {
        return QXML_ERR_PARA;
    }
    node->parent = previous->parent;
    node->prev = previous;
    node->next = previous->next;
    if (previous->next != nullptr) {
        previous->next->prev = node;
    }
    previous->next = node;
    return QXML_OK;
}

extern "C" int qxmlNode_AppendAttr(qxmlAttribute* attribute, qxmlNode* element) {
    if (attribute == nullptr || element == nullptr) {
        return QXML_ERR_PARA;
    }
    attribute->element = element;
    attribute->next = nullptr;
    // link is the address of the pointer to fill, so an empty list and a longer one take the same
    // path. Going to the tail keeps the attributes in written order. Repeated names are not
    // checked, and a look-up returns the first.
    qxmlAttribute** link = &element->firstAttr;
    while (*link != nullptr) {
        link = &(*link)->next;
    }
    *link = attribute;
    return QXML_OK;
}

namespace {

// A first child has no prev, so the parent's firstChild moves on instead. For the first top-level
// node no field is updated, and whoever holds its pointer must step to the next one.
void unlink(qxmlNode* node) {
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else if (node->parent != nullptr && node->parent->firstChild == node) {
        node->parent->firstChild = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    // With next cleared, a later qxmlNode_free on this node stays within its own subtree.
    node->parent = node->next = node->prev = nullptr;
}

// Releases one node with its attributes and descendants (an explicit walk, so depth costs no stack).
void releaseTree(qxmlNode* node) {
    qxmlNode* n = node;
    while (n != nullptr) {
        // Each child is taken off its parent's list before the walk enters it, so on the way back
        // the parent shows the next one. For r{a{x} b} the order of release is x, a, b, r.
        if (n->firstChild != nullptr) {
            qxmlNode* child = n->firstChild;
            n->firstChild = child->next;
            child->next = nullptr;
            child->parent = n;
            n = child;
            continue;
        }
        // The parent is read before the node is freed. The start node gives null, which ends the
        // walk before it can climb out of the subtree.
        qxmlNode* up = n == node ? nullptr : n->parent;
        qxmlAttribute_free(n->firstAttr);
        qxmlNode_FreeSingleNode(n);
        n = up;
    }
}

}  // namespace

extern "C" int qxmlNode_removeChild(qxmlNode* parent, qxmlNode* child, qxmlNode** out) {
    if (parent == nullptr || child == nullptr || out == nullptr) {
        return QXML_ERR_PARA;
    }
    *out = nullptr;
    // Only pointers are compared, so a node that is not a direct child is left untouched. On
    // success the caller owns the detached subtree.
    qxmlNode* c = parent->firstChild;
    while (c != nullptr && c != child) {
        c = c->next;
    }
    if (c == nullptr) {
        return QXML_ERR_NOT_FOUND;
    }
    unlink(child);
    *out = child;
    return QXML_OK;
}

extern "C" int qxmlNode_removeSingleNode(qxmlNode* node) {
    if (node == nullptr) {
        return QXML_ERR_PARA;
    }
    // Unlinking comes first because the neighbours still point at the node. Its descendants and
    // attributes are freed with it.
    unlink(node);
    releaseTree(node);
    return QXML_OK;
}

extern "C" int qxmlNode_removeSingleAttr(qxmlAttribute* attribute) {
    if (attribute == nullptr) {
        return QXML_ERR_PARA;
    }
    // An attribute that was never appended has no element and is simply freed.
    if (qxmlNode* e = attribute->element) {
        qxmlAttribute** link = &e->firstAttr;
        while (*link != nullptr && *link != attribute) {
            link = &(*link)->next;
        }
        if (*link == attribute) {
            *link = attribute->next;
        }
    }
    qxmlAttribute_FreeSingleAttr(attribute);
    return QXML_OK;
}

extern "C" void qxmlNode_free(qxmlNode* node) {
    while (node != nullptr) {
        // next is saved because the node is gone after the release. The walk covers this node and
        // its later siblings, and does not mend links in a parent or earlier sibling; a node
        // inside a tree goes through qxmlNode_removeSingleNode.
        qxmlNode* next = node->next;
        releaseTree(node);
        node = next;
    }
}

// Children, attributes and links are not looked at, so they must be dealt with beforehand, as
// releaseTree does.
extern "C" void qxmlNode_FreeSingleNode(qxmlNode* node) {
    if (node == nullptr) {
        return;
    }
    release(node->name);
    release(node->value);
    release(node);
}

extern "C" void qxmlAttribute_free(qxmlAttribute* attribute) {
    while (attribute != nullptr) {
        qxmlAttribute* next = attribute->next;
        qxmlAttribute_FreeSingleAttr(attribute);
        attribute = next;
    }
}

extern "C" void qxmlAttribute_FreeSingleAttr(qxmlAttribute* attribute) {
    if (attribute == nullptr) {
        return;
    }
    release(attribute->name);
    release(attribute->value);
    release(attribute);
}

extern "C" int qxmlNode_hasChild(const qxmlNode* node) { return node != nullptr && node->firstChild != nullptr; }

extern "C" qxmlNode* qxmlNode_getChild(const qxmlNode* node) { return node != nullptr ? node->firstChild : nullptr; }

extern "C" char* qxmlNode_getValue(const qxmlNode* node) { return node != nullptr ? node->value : nullptr; }

extern "C" int qxmlNode_GetNumOfChildNode(const qxmlNode* node) {
    int n = 0;
    for (const qxmlNode* c = node != nullptr ? node->firstChild : nullptr; c != nullptr; c = c->next) {
        ++n;
    }
    return n;
}

// The first match in sibling order wins. A failed search sets the result to null, while a bad
// argument leaves it as it was.
extern "C" int qxmlNode_GetChildNodeByName(const qxmlNode* node, const char* name, qxmlNode** out) {
    if (node == nullptr || name == nullptr || out == nullptr) {
        return QXML_ERR_PARA;
    }
    for (qxmlNode* c = node->firstChild; c != nullptr; c = c->next) {
        if (c->name != nullptr && std::strcmp(c->name, name) == 0) {
            *out = c;
            return QXML_OK;
        }
    }
    *out = nullptr;
    return QXML_ERR_NOT_FOUND;
}

extern "C" int qxmlNode_GetAttributeByName(const qxmlNode* node, const char* name, qxmlAttribute** out) {
    if (node == nullptr || name == nullptr || out == nullptr) {
        return QXML_ERR_PARA;
    }
    for (qxmlAttribute* a = node->firstAttr; a != nullptr; a = a->next) {
        if (a->name != nullptr && std::strcmp(a->name, name) == 0) {
            *out = a;
            return QXML_OK;
        }
    }
    *out = nullptr;
    return QXML_ERR_NOT_FOUND;
}

extern "C" int qxmlNode_matchByName(char* const* nodeName, const char* name) {
    if (nodeName == nullptr || *nodeName == nullptr || name == nullptr) {
        return 0;
    }
    // Only the first colon counts: "p:a" is compared as "a", and "p:a:b" as "a:b".
    const char* colon = std::strchr(*nodeName, ':');
    return std::strcmp(colon != nullptr ? colon + 1 : *nodeName, name) == 0 ? 1 : 0;
}

extern "C" qxmlNode* node_iterator(const qxmlNode* node) {
    if (node == nullptr) {
        return nullptr;
    }
    if (node->firstChild != nullptr) {
        return node->firstChild;
    }
    // Climbs until an ancestor, or the node itself, has a next sibling. It does not stop at the
    // node where the caller began, so a walk started inside a tree runs on into what follows.
    for (const qxmlNode* n = node; n != nullptr; n = n->parent) {
        if (n->next != nullptr) {
            return n->next;
        }
    }
    return nullptr;
}

extern "C" char* qxmlCloneDOMString(const char* s) { return s != nullptr ? ZORP_StrDup(s) : nullptr; }

extern "C" void qxmlFreeDOMString(char* s) { release(s); }

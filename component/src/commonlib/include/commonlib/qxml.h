#ifndef COMMONLIB_QXML_H
#define COMMONLIB_QXML_H
/*
 * The common library's small XML parser: reads an XML file or text into a tree of elements and attributes that keep
 * their names and text exactly as written (prefixes stay in names, references and CDATA are not decoded), with plain
 * functions to walk, search and change the tree.
 *
 * Strings and records come from the OS adapter's allocator and are released with ZORP_MemFreeD (or the free
 * functions below). No locks: a tree belongs to one thread at a time; separate trees may be parsed at the same time.
 */
#include <stddef.h>
#include <stdint.h>

#ifndef COMMONLIB_API
#define COMMONLIB_API __attribute__((visibility("default")))
#endif

#define QXML_OK 0
#define QXML_ERR_NOT_FOUND 8    /* no such child or attribute, or not a child of that parent */
#define QXML_ERR_MALFORMED 12   /* DOCTYPE, comment, processing instruction, tag or attribute; unusable file */
#define QXML_ERR_OPEN 101       /* the file cannot be opened */
#define QXML_ERR_NO_MEMORY 102
#define QXML_END_OF_TEXT 104    /* the parser reached the end of the text after the last node; the tree is returned */
#define QXML_ERR_PARA 105       /* a null or empty argument */
#define QXML_ERR_STRUCTURE 106  /* malformed tag structure */

struct qxmlNode;

typedef struct qxmlAttribute {
    char* name;
    char* value;
    uintptr_t reserved[2];
    struct qxmlNode* element;
    struct qxmlAttribute* next;
} qxmlAttribute;

typedef struct qxmlNode {
    char* name;  /* as written, prefix included */
    char* value; /* text as written, or null */
    uintptr_t reserved[2];
    struct qxmlNode* parent;
    struct qxmlNode* next;
    struct qxmlNode* prev;
    struct qxmlNode* firstChild;
    qxmlAttribute* firstAttr;
} qxmlNode;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Loading: the document returned is the root element; elements that follow it at the top level are its
 * siblings. A tree is released with qxmlNode_free. ---- */

/* Reads the file whole and parses it; 0 or a code. */
COMMONLIB_API int qxmlLoadDocumentEx(const char* path, qxmlNode** document);
/* The same; the document or null. */
COMMONLIB_API qxmlNode* qxmlLoadDocument(const char* path);
/* Parses a copy of a non-empty text; 0 or a code. */
COMMONLIB_API int qxmlParseBufferEx(const char* text, qxmlNode** document);
/* The same; the document, or null on any failure. */
COMMONLIB_API qxmlNode* qxmlParseBuffer(const char* text);
/* Parses the caller's text without copying it (the text is left unchanged and is needed only during the call).
 * Null unless the text starts, after white space, with "<" and holds a ">". */
COMMONLIB_API qxmlNode* qxmlParseBufferWithNoCopy(const char* text);
/* The loader behind the functions above: isPath 1 for a path, 0 for a text. 104 on success. */
COMMONLIB_API int Parser_LoadDocument(qxmlNode** document, const char* source, int isPath);
/* The loader of qxmlParseBufferWithNoCopy: 104 on success, 105 for a null argument. */
COMMONLIB_API int Parser_LoadBuffer(qxmlNode** document, const char* text);

/* ---- Building ---- */

/* A new zero-filled element or attribute; 102 when memory runs out. */
COMMONLIB_API int qxmlNode_createNode(qxmlNode** node);
COMMONLIB_API int qxmlAttribute_CreateAttr(qxmlAttribute** attribute);

/* Replaces the string in *field (a node's or attribute's name field) by a copy of name; null clears it.
 * On failure the field is left null. */
COMMONLIB_API int qxmlNode_SetName(char** field, const char* name);
COMMONLIB_API int qxmlAttribute_SetName(char** field, const char* name);
/* Replaces the value by a copy (null clears it). */
COMMONLIB_API int qxmlNode_initValue(qxmlNode* node, const char* value);
/* Null releases the value; a value no longer than the old one is copied into the old buffer; a longer one
 * replaces it by a copy. */
COMMONLIB_API int qxmlNode_changeValue(qxmlNode* node, const char* value);
/* Makes node the parent's first child. */
COMMONLIB_API int qxmlNode_AppendFirstChild(qxmlNode* node, qxmlNode* parent);
/* Links node right after previous, under the same parent. */
COMMONLIB_API int qxmlNode_AppendNextSibling(qxmlNode* node, qxmlNode* previous);
/* Appends the attribute at the end of the element's list. */
COMMONLIB_API int qxmlNode_AppendAttr(qxmlAttribute* attribute, qxmlNode* element);

/* ---- Removing and releasing ---- */

/* Unlinks child from parent and returns it in *out; 105 for null, 8 when it is not the parent's child. */
COMMONLIB_API int qxmlNode_removeChild(qxmlNode* parent, qxmlNode* child, qxmlNode** out);
/* Unlinks the node and releases it with its descendants and attributes. */
COMMONLIB_API int qxmlNode_removeSingleNode(qxmlNode* node);
/* Unlinks the attribute from its element and releases it. */
COMMONLIB_API int qxmlNode_removeSingleAttr(qxmlAttribute* attribute);
/* Releases the node, its following siblings and all their descendants and attributes. WARNING: meant for a root;
 * it does not unlink the node from a parent. */
COMMONLIB_API void qxmlNode_free(qxmlNode* node);
/* Releases the node's name, value and record only. */
COMMONLIB_API void qxmlNode_FreeSingleNode(qxmlNode* node);
/* Releases the attribute and the attributes after it. */
COMMONLIB_API void qxmlAttribute_free(qxmlAttribute* attribute);
/* Releases this one attribute only; the ones after it stay. */
COMMONLIB_API void qxmlAttribute_FreeSingleAttr(qxmlAttribute* attribute);

/* ---- Reading ---- */

/* Null-safe: a null node has no child (0), no first child (null), no value (null) and 0 children. The value
 * belongs to the node. */
COMMONLIB_API int qxmlNode_hasChild(const qxmlNode* node);
COMMONLIB_API qxmlNode* qxmlNode_getChild(const qxmlNode* node);
COMMONLIB_API char* qxmlNode_getValue(const qxmlNode* node);
COMMONLIB_API int qxmlNode_GetNumOfChildNode(const qxmlNode* node);
/* The first child or attribute whose name equals name exactly; 8 with *out null when there is none. */
COMMONLIB_API int qxmlNode_GetChildNodeByName(const qxmlNode* node, const char* name, qxmlNode** out);
/* The attribute named exactly name: 0, or 8 with *out null when there is none; 105 for a null argument. */
COMMONLIB_API int qxmlNode_GetAttributeByName(const qxmlNode* node, const char* name, qxmlAttribute** out);
/* 1 when name equals the node's name after its first colon (the whole name when it has none), else 0. */
COMMONLIB_API int qxmlNode_matchByName(char* const* nodeName, const char* name);
/* The next node in document order: the first child, else the next sibling of the node or of its nearest ancestor
 * that has one; null at the end. */
COMMONLIB_API qxmlNode* node_iterator(const qxmlNode* node);
/* A copy of a string (null for null), released with qxmlFreeDOMString. */
COMMONLIB_API char* qxmlCloneDOMString(const char* s);
/* Null is ignored. */
COMMONLIB_API void qxmlFreeDOMString(char* s);

#ifdef __cplusplus
}
#endif
#endif

#ifndef QEN_XML_H
#define QEN_XML_H
/*
 * The XML DOM library: parses XML text or files into a tree of nodes, lets a caller walk, query, build and change
 * the tree, and writes a tree back as text.
 *
 * Storage: a tree lives on the heap (through the registered memory functions) or in a memory session, an arena
 * that a document node owns and that is released in one step when that document is freed. Text returned by the
 * transform functions is released with QEN_XML_FreeMem.
 *
 * Threads: no locks. A tree belongs to one thread at a time; the registered functions are process-wide and are set
 * before any tree exists.
 *
 * WARNING: nodes of a memory session live only as long as the document that owns the session; do not keep them,
 * or link them into another tree, after that document is freed.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifndef QEN_XML_API
#define QEN_XML_API __attribute__((visibility("default")))
#endif

#define QEN_XML_OK 0u
#define QEN_XML_ERR_PARA 0x1F000701u        /* null or wrong argument, or a node where the operation allows none */
#define QEN_XML_ERR_ATTR_EXIST 0x1F000702u  /* the element has an attribute of that prefix and name already */
#define QEN_XML_ERR_NOT_FOUND 0x1F000703u   /* no such attribute or node */
#define QEN_XML_ERR_NO_MEMORY 0x1F000704u
#define QEN_XML_ERR_MALFORMED 0x1F000705u   /* malformed XML text, or an empty file */
#define QEN_XML_ERR_BAD_INDEX 0x1F000706u   /* a bad index in a node path */
#define QEN_XML_ERR_FILE_OPEN 0x1F000707u
#define QEN_XML_ERR_FILE_WRITE 0x1F000708u
#define QEN_XML_ERR_FILE_READ 0x1F000709u   /* a file cannot be positioned or read whole */
#define QEN_XML_ERR_BUFFER 0x1F00070Au      /* the buffer is too small */

/* Node kinds. */
#define QEN_XML_NODE_ELEMENT 0u
#define QEN_XML_NODE_ATTRIBUTE 1u
#define QEN_XML_NODE_DOCUMENT 12u

/* Value types of the Ex calls. */
#define QEN_XML_TYPE_BOOL 0u   /* int32_t: written "true" or "false"; read 0, 1, false or true */
#define QEN_XML_TYPE_INT32 1u  /* int32_t */
#define QEN_XML_TYPE_UINT32 2u /* uint32_t */
#define QEN_XML_TYPE_INT16 3u  /* int16_t */
#define QEN_XML_TYPE_UINT16 4u /* uint16_t */
#define QEN_XML_TYPE_INT8 5u   /* int8_t */
#define QEN_XML_TYPE_UINT8 6u  /* uint8_t */

#define QEN_XML_NAME_TABLE_SIZE 10
#define QEN_XML_NAME_TABLE_WIDTH 12

/* A memory session handle; 0 is "no session" (the heap). */
typedef uintptr_t QEN_XML_SESSION;

/* One node: element, attribute or document. An attribute uses the record up to the sibling links: its element is
 * its parent and the next attribute its next sibling. */
typedef struct QEN_XML_NODE_S {
    QEN_XML_SESSION session; /* where this record and its strings live; 0 for the heap */
    char* localName;
    char* value;
    char* prefix;
    uint8_t kind;
    uint8_t ownsSession;  /* 1 for a document that owns its session */
    uint8_t nameOwned;    /* 0 when localName points into the document's name table */
    uint8_t valueOwned;
    struct QEN_XML_NODE_S* parent;
    struct QEN_XML_NODE_S* next;
    struct QEN_XML_NODE_S* prev;
    struct QEN_XML_NODE_S* firstChild;
    struct QEN_XML_NODE_S* lastChild;
    struct QEN_XML_NODE_S* firstAttr;
} QEN_XML_NODE_S;

/* A document node: the root element of its tree, with a table of shared element names. */
typedef struct QEN_XML_DOC_S {
    QEN_XML_NODE_S node;
    char names[QEN_XML_NAME_TABLE_SIZE][QEN_XML_NAME_TABLE_WIDTH];
} QEN_XML_DOC_S;

typedef void* (*QEN_XML_MALLOC_FUNC)(size_t size);
typedef void* (*QEN_XML_CALLOC_FUNC)(size_t count, size_t size);
typedef void (*QEN_XML_FREE_FUNC)(void* p);
typedef FILE* (*QEN_XML_FOPEN_FUNC)(const char* path, const char* mode);
typedef int (*QEN_XML_FSEEK_FUNC)(FILE* stream, long offset, int origin);
typedef int (*QEN_XML_FCLOSE_FUNC)(FILE* stream);
typedef size_t (*QEN_XML_FREAD_FUNC)(void* buffer, size_t size, size_t count, FILE* stream);
typedef long (*QEN_XML_FTELL_FUNC)(FILE* stream);

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Set-up ---- */

/* Replaces the memory functions; all three required. */
QEN_XML_API uint32_t QEN_XML_RegMemFunc(QEN_XML_MALLOC_FUNC mallocFn, QEN_XML_CALLOC_FUNC callocFn,
                                        QEN_XML_FREE_FUNC freeFn);
/* Replaces the file functions; the first four required, ftell may be null (files are then read in pieces). */
QEN_XML_API uint32_t QEN_XML_RegFileFunc(QEN_XML_FOPEN_FUNC fopenFn, QEN_XML_FSEEK_FUNC fseekFn,
                                         QEN_XML_FCLOSE_FUNC fcloseFn, QEN_XML_FREAD_FUNC freadFn,
                                         QEN_XML_FTELL_FUNC ftellFn);
/* No debug output is offered: always 0x1F000703. */
QEN_XML_API uint32_t QEN_XML_RegDebugFunc(void);
/* Copies "QEN XML 2.1.9"; 0x1F00070A for a size below 14. */
QEN_XML_API uint32_t QEN_XML_GetVersion(char* buffer, uint32_t size);
/* Releases text returned by the transform functions; null is ignored. */
QEN_XML_API void QEN_XML_FreeMem(void* p);

/* ---- Parsing: the document node (the root element) through *document, set to null first ---- */

/* Zero-terminated, non-empty text kept by the caller; the tree lives on the heap. */
QEN_XML_API uint32_t QEN_XML_Parse(const char* text, QEN_XML_NODE_S** document);
/* The same into a new memory session owned by the document. */
QEN_XML_API uint32_t QEN_XML_ParseEx(const char* text, QEN_XML_NODE_S** document);
/* A file read whole; 0x1F000707 when it cannot be opened, 0x1F000705 when empty, 0x1F000709 when unreadable. */
QEN_XML_API uint32_t QEN_XML_ParseFile(const char* path, QEN_XML_NODE_S** document);
/* The same into a new memory session owned by the document. */
QEN_XML_API uint32_t QEN_XML_ParseFileEx(const char* path, QEN_XML_NODE_S** document);

/* ---- Building and changing ---- */

/* A new unlinked heap node of kind 0 or 12 with copies of the non-empty strings. A non-empty prefix or local name
 * must be an XML name without a colon, or the result is 0x1F000701. */
QEN_XML_API uint32_t QEN_XML_CreateNode(uint32_t kind, const char* prefix, const char* localName, const char* value,
                                        QEN_XML_NODE_S** node);
/* As above in session (0: the heap); kind 12 starts a new session of 8,192 bytes that the node owns. */
QEN_XML_API uint32_t QEN_XML_CreateNodeEx(QEN_XML_SESSION session, uint32_t kind, const char* prefix,
                                          const char* localName, const char* value, QEN_XML_NODE_S** node);
/* Replaces each given string; an empty string clears that field, null leaves it. 0x1F000701 (nothing changed) for
 * a prefix or local name that is not an XML name without a colon. */
QEN_XML_API uint32_t QEN_XML_SetNode(QEN_XML_NODE_S* node, const char* prefix, const char* localName,
                                     const char* value);

/* Link an unlinked node as first or last child of parent, or after or before a reference node.
 * 0x1F000701 for a node that is still linked, would become its own ancestor, or is placed where the kinds forbid;
 * also when the tree's root has siblings afterwards (the link then stays). */
QEN_XML_API uint32_t QEN_XML_AddFirstChildNode(QEN_XML_NODE_S* parent, QEN_XML_NODE_S* node);
QEN_XML_API uint32_t QEN_XML_AppendChildNode(QEN_XML_NODE_S* parent, QEN_XML_NODE_S* node);
QEN_XML_API uint32_t QEN_XML_AddNextSiblingNode(QEN_XML_NODE_S* reference, QEN_XML_NODE_S* node);
QEN_XML_API uint32_t QEN_XML_AddPrevSiblingNode(QEN_XML_NODE_S* reference, QEN_XML_NODE_S* node);
/* Unlinks a node from its parent and siblings; the caller then owns it. 0x1F000701 when it is not linked. */
QEN_XML_API uint32_t QEN_XML_RemoveNode(QEN_XML_NODE_S* node);
/* Unlinks the node and releases it with its attributes and descendants; a document owning a session ends it. */
QEN_XML_API uint32_t QEN_XML_FreeNode(QEN_XML_NODE_S* node);
/* Adds an attribute (local name not empty) at the end of the element's list; 0x1F000702 for a duplicate,
 * 0x1F000701 for a prefix or local name that is not an XML name without a colon. */
QEN_XML_API uint32_t QEN_XML_AddAttr(QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                     const char* value);
/* Replaces the value of an existing attribute (empty or null clears it); 0x1F000703 when missing. */
QEN_XML_API uint32_t QEN_XML_SetAttr(QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                     const char* value);
/* Unlinks and releases the attribute: 0x1F000703 when missing, 0x1F000701 for a bad element or an empty name. */
QEN_XML_API uint32_t QEN_XML_RemoveAttr(QEN_XML_NODE_S* element, const char* prefix, const char* localName);

/* Store *value (of the QEN_XML_TYPE_* type) as text, in the node or in the attribute (added when missing). */
QEN_XML_API uint32_t QEN_XML_SetNodeValueEx(QEN_XML_NODE_S* node, uint32_t type, const void* value);
QEN_XML_API uint32_t QEN_XML_SetAttrValueEx(QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                            uint32_t type, const void* value);
/* Copies the node and its attributes, without children, into the storage of the source's tree. */
QEN_XML_API uint32_t QEN_XML_CloneNodeSelf(const QEN_XML_NODE_S* node, QEN_XML_NODE_S** clone);
/* Copies the node with its attributes and all descendants. */
QEN_XML_API uint32_t QEN_XML_CloneNode(const QEN_XML_NODE_S* node, QEN_XML_NODE_S** clone);

/* ---- Reading ---- */

/* The neighbour asked for, or null (a null node, none there; an attribute has no children). */
QEN_XML_API QEN_XML_NODE_S* QEN_XML_GetNodeParent(const QEN_XML_NODE_S* node);
QEN_XML_API QEN_XML_NODE_S* QEN_XML_GetNodeFirstChild(const QEN_XML_NODE_S* node);
QEN_XML_API QEN_XML_NODE_S* QEN_XML_GetNodeLastChild(const QEN_XML_NODE_S* node);
QEN_XML_API QEN_XML_NODE_S* QEN_XML_GetNodeNextSibling(const QEN_XML_NODE_S* node);
QEN_XML_API QEN_XML_NODE_S* QEN_XML_GetNodePrevSibling(const QEN_XML_NODE_S* node);
/* 0x1F000701 for a null argument or an attribute node. */
QEN_XML_API uint32_t QEN_XML_GetNodeChildNum(const QEN_XML_NODE_S* node, uint32_t* count);
/* Each out pointer may be null. The strings belong to the node. */
QEN_XML_API uint32_t QEN_XML_GetNodeValue(const QEN_XML_NODE_S* node, uint8_t* kind, char** prefix, char** localName,
                                          char** value);
/* Parses the node's value as the type into *value. */
QEN_XML_API uint32_t QEN_XML_GetNodeValueEx(const QEN_XML_NODE_S* node, uint32_t type, void* value);
/* The attribute's value (null when cleared); a null prefix matches only attributes without prefix. */
QEN_XML_API uint32_t QEN_XML_GetAttr(const QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                     char** value);
/* Reads the attribute's value as a QEN_XML_TYPE_* number into *value: 0x1F000703 when there is no such attribute,
 * 0x1F000701 for a bad argument or a text that is no valid number of that type. */
QEN_XML_API uint32_t QEN_XML_GetAttrValueEx(const QEN_XML_NODE_S* element, const char* prefix, const char* localName,
                                            uint32_t type, void* value);
/* The first attribute; 0x1F000703 when there is none. */
QEN_XML_API uint32_t QEN_XML_GetFirstAttr(const QEN_XML_NODE_S* element, char** prefix, char** localName,
                                          char** value);
/* As QEN_XML_GetFirstAttr, also handing out the attribute node (required) to continue from. */
QEN_XML_API uint32_t QEN_XML_GetFirstAttrEx(const QEN_XML_NODE_S* element, char** prefix, char** localName,
                                            char** value, QEN_XML_NODE_S** attribute);
/* The attribute after the named one. */
QEN_XML_API uint32_t QEN_XML_GetNextSiblingAttr(const QEN_XML_NODE_S* element, const char* prefix,
                                                const char* localName, char** outPrefix, char** outLocalName,
                                                char** outValue);
/* The attribute after *attribute (the first when it is null); *attribute moves to it. */
QEN_XML_API uint32_t QEN_XML_GetNextSiblingAttrEx(const QEN_XML_NODE_S* element, char** prefix, char** localName,
                                                  char** value, QEN_XML_NODE_S** attribute);
/* Follows a path such as "root.item.2.name" from start (its first component names start): each name moves to the
 * first child of that name, digits after a name pick the n-th child of that name from 1, "\." keeps a full stop.
 * 0x1F000706 for an index 0 or digits not after a name; 0x1F000703 when nothing matches. */
QEN_XML_API uint32_t QEN_XML_GetNodeByUrl(const QEN_XML_NODE_S* start, const char* path, QEN_XML_NODE_S** node);
/* The next node in document order, or null at the end. */
QEN_XML_API QEN_XML_NODE_S* QEN_XML_Iterator(const QEN_XML_NODE_S* node);

/* ---- Writing: text in a new buffer released with QEN_XML_FreeMem ---- */

/* The node and its descendants as text. */
QEN_XML_API uint32_t QEN_XML_Transform(const QEN_XML_NODE_S* node, char** text);
/* The first part of that text: the end tags of the node's last-descendant chain are left for the tail. */
QEN_XML_API uint32_t QEN_XML_TransformHead(const QEN_XML_NODE_S* node, char** text);
/* Those end tags, from the deepest last descendant up to the node. Head and tail joined form a whole document. */
QEN_XML_API uint32_t QEN_XML_TransformTail(const QEN_XML_NODE_S* node, char** text);
/* Writes the text of QEN_XML_Transform to a file created or emptied; 0x1F000707 / 0x1F000708 on failure. */
QEN_XML_API uint32_t QEN_XML_TransformFile(const QEN_XML_NODE_S* node, const char* path);

#ifdef __cplusplus
}
#endif
#endif

#pragma once
// Shared inside the XML DOM library: the registered functions, storage of nodes and strings, and the name table.
#include <cstddef>
#include <cstdint>

#include "qen_xml.h"

namespace qenxml {

struct Funcs {
    QEN_XML_MALLOC_FUNC malloc;
    QEN_XML_CALLOC_FUNC calloc;
    QEN_XML_FREE_FUNC free;
    QEN_XML_FOPEN_FUNC fopen;
    QEN_XML_FSEEK_FUNC fseek;
    QEN_XML_FCLOSE_FUNC fclose;
    QEN_XML_FREAD_FUNC fread;
    QEN_XML_FTELL_FUNC ftell;
};
extern Funcs g_funcs;

// Memory sessions (xml_membuf).
QEN_XML_SESSION sessionCreate(uint32_t firstBlock);
void* sessionAlloc(QEN_XML_SESSION session, size_t size);
void sessionEnd(QEN_XML_SESSION session);

// Zero-filled bytes from a session, or from the heap for session 0; released only when they came from the heap.
void* allocIn(QEN_XML_SESSION session, size_t size);
void releaseIn(QEN_XML_SESSION session, void* p);
// A copy of length bytes of s plus a terminator.
char* copyIn(QEN_XML_SESSION session, const char* s, size_t length);
char* copyIn(QEN_XML_SESSION session, const char* s);

// The top of a node's tree (an attribute continues with its element).
QEN_XML_NODE_S* rootOf(const QEN_XML_NODE_S* node);
// Where new memory for a tree comes from: the root's session when the root has no siblings, else the heap.
QEN_XML_SESSION storageFor(const QEN_XML_NODE_S* node);

// A new node record of the kind (documents get the name table) in session.
QEN_XML_NODE_S* newNode(QEN_XML_SESSION session, uint8_t kind);
// Releases one attribute, or one node with its attributes and descendants (not unlinking it).
void releaseTree(QEN_XML_NODE_S* node);

// Field setters: replace one string of a node by a copy made in the node's own storage.
bool setLocalName(QEN_XML_NODE_S* node, const char* name, size_t length);
bool setPrefix(QEN_XML_NODE_S* node, const char* prefix, size_t length);
bool setValue(QEN_XML_NODE_S* node, const char* value, size_t length);

// Shares node's local name through the document's name table when the tree's root owns its session.
void shareName(QEN_XML_NODE_S* node);

// Links child as last child of parent without checks (the parser's own path).
void appendChildRaw(QEN_XML_NODE_S* parent, QEN_XML_NODE_S* child);
// Appends an attribute record to an element without checks.
void appendAttrRaw(QEN_XML_NODE_S* element, QEN_XML_NODE_S* attr);
// The attribute of element with that prefix (null or empty: none) and local name.
QEN_XML_NODE_S* findAttr(const QEN_XML_NODE_S* element, const char* prefix, const char* localName);

// Parses text (length bytes) into a tree in session (0 for the heap; a document then owns nothing).
uint32_t parse(const char* text, size_t length, bool ownSession, QEN_XML_NODE_S** document);

}  // namespace qenxml

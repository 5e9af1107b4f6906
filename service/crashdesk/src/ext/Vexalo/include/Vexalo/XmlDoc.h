#pragma once
// The reporter's XML document: the whole document as one byte string and, beside it, an index of element
// positions (one record per element in segments of 65,536, linked into a tree by record numbers and pointing into
// the text by byte offsets). The text is never decoded or converted. A document that is not well-formed is indexed
// as far as it goes; IsWellFormed and the result text tell the caller. Nothing here throws for bad input.
// One thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vexalo {

class CXmlDoc {
public:
    // Document flag: compare element and attribute names ignoring case.
    static constexpr uint32_t kIgnoreCase = 8;

    // Node types of the tokenizer and of the current node.
    enum NodeType : int32_t {
        kEndTag = 0,
        kElement = 1,
        kText = 2,
        kWhitespace = 4,
        kCData = 8,
        kProcessingInstruction = 16,
        kComment = 32,
        kDocumentType = 64,
        kLoneEndTag = 128,
        kUnreadableTag = 0x8000,
        kUnreadable = -1,
        kEndOfText = -2,
    };

    // State bits of an element record's flags (the low 16 bits hold the nesting level).
    static constexpr uint32_t kFree = 0x20000;
    static constexpr uint32_t kFirstChild = 0x80000;
    static constexpr uint32_t kNotEnded = 0x100000;
    static constexpr uint32_t kLoneEndInContent = 0x200000;
    static constexpr uint32_t kNotWellFormed = 0x800000;

    // One element; record 0 is the document.
    struct ElemRecord {
        uint32_t parent;
        uint32_t firstChild;
        uint32_t nextSibling;
        // In the first child: the last child.
        uint32_t prevSibling;
        int32_t start;
        int32_t length;
        // Low 22 bits: start-tag length; high 10 bits: end-tag length.
        uint32_t tagLengths;
        uint32_t flags;

        uint32_t StartTagLength() const { return tagLengths & 0x3FFFFF; }
        uint32_t EndTagLength() const { return tagLengths >> 22; }
        void SetTagLengths(uint32_t startTag, uint32_t endTag) { tagLengths = (startTag & 0x3FFFFF) | (endTag << 22); }
        uint32_t Level() const { return flags & 0xFFFF; }
        int32_t ContentStart() const { return start + static_cast<int32_t>(StartTagLength()); }
        int32_t ContentLength() const {
            return length - static_cast<int32_t>(StartTagLength()) - static_cast<int32_t>(EndTagLength());
        }
        int32_t End() const { return start + length; }
    };

    // One token.
    struct NodeRecord {
        int32_t type = 0;
        int32_t start = 0;
        int32_t length = 0;
        // 0x10000: a start tag written as an empty element.
        uint32_t flags = 0;
        // The tag name of a start tag or processing instruction, or the message of an unreadable token.
        std::string name;
    };

    // The scanner state over a text.
    struct TextScanner {
        int32_t wordStart = 0;
        int32_t wordEnd = -1;
        int32_t next = 0;
        const std::string* text = nullptr;
        uint32_t flags = 0;
        int32_t blankStart = 0;
        int32_t blankLength = 0;

        explicit TextScanner(const std::string& scanned, uint32_t documentFlags = 0)
            : text(&scanned), flags(documentFlags) {}
        std::string Word() const;
    };

    // The segmented record store.
    class ElemPosTree {
    public:
        static constexpr uint32_t kSegmentBits = 16;
        static constexpr uint32_t kSegmentSize = 1u << kSegmentBits;

        ElemRecord& operator[](uint32_t n) { return segments_[n >> kSegmentBits][n & (kSegmentSize - 1)]; }
        const ElemRecord& operator[](uint32_t n) const { return segments_[n >> kSegmentBits][n & (kSegmentSize - 1)]; }
        uint32_t Capacity() const { return capacity_; }
        uint32_t Segments() const { return static_cast<uint32_t>(segments_.size()); }
        // Grows to wanted records, at most one segment beyond the last existing one.
        void Reserve(uint32_t wanted);
        // Copies the first count records of other (at least 8 are reserved).
        void CopyFrom(const ElemPosTree& other, uint32_t count);
        void Clear();

    private:
        std::vector<std::unique_ptr<ElemRecord[]>> segments_;
        uint32_t capacity_ = 0;
    };

    CXmlDoc();
    explicit CXmlDoc(const char* text);
    // A text that may hold zero bytes (parsing stops at the first).
    explicit CXmlDoc(const std::string& text);
    CXmlDoc(const CXmlDoc& other);
    CXmlDoc& operator=(const CXmlDoc& other);
    ~CXmlDoc();

    // Replaces the text (null empties it) and parses it; returns IsWellFormed.
    bool SetDoc(const char* text);
    bool SetDoc(const std::string& text);
    // Reads the file's bytes as the text and parses it; false when the file cannot be read.
    bool Load(const std::string& path);
    // Writes the text's bytes to the file; false when it cannot be written.
    bool Save(const std::string& path);
    // The file's bytes into text; result receives "<size> bytes" or the C library's error text.
    static bool ReadFileBytes(const std::string& path, std::string& text, std::string* result, uint32_t* flags);
    static bool WriteFileBytes(const std::string& path, const std::string& text, std::string* result, uint32_t* flags);
    // Rebuilds every record from the text; returns IsWellFormed.
    bool ParseDoc();
    // True when the text has exactly one top-level element and parsed without a problem.
    bool IsWellFormed() const;

    // "<&>" (and with flags 0x100 also "'" and the double quote) as references; with flags bit 8 an "&" that starts
    // a reference is kept.
    static std::string EncodeEntities(const std::string& text, int flags = 0);
    // Character references (as UTF-8, up to U+10FFFF) and the five named references back to bytes; length -1 means
    // up to the terminating zero.
    static std::string DecodeEntities(const char* text, int length = -1);

    const std::string& GetDoc() const { return m_strDoc; }

    // ---- Positions and navigation ----

    // Stores the position; true when current is not 0.
    bool SetPos(uint32_t parent, uint32_t current, uint32_t child);
    // The top of the document.
    void ResetPos() { SetPos(0, 0, 0); }
    // The first child of parent after the sibling after (0: from the first child) whose name matches (any with an
    // empty name); 0 when none.
    uint32_t FindElemPos(uint32_t parent, uint32_t after, const char* name) const;
    // The next sibling with that name becomes current; false (position unchanged) when none.
    bool FindElem(const char* name = nullptr);
    // The next child of the current element with that name becomes the child position.
    bool FindChildElem(const char* name = nullptr);
    // The current element becomes the parent, its child the current element.
    bool IntoElem();
    // The parent becomes the current element again.
    bool OutOfElem();
    uint32_t GetCurrent() const { return m_iPos; }
    uint32_t GetParent() const { return m_iPosParent; }
    uint32_t GetChild() const { return m_iPosChild; }
    // The tag name of the element (empty for record 0).
    std::string GetElemName(uint32_t record) const;
    // "/root/a/b[2]...": one step per level, "[k]" for the k-th (k >= 2) child of that name.
    std::string BuildElemPath(uint32_t record) const;

    // ---- Attributes, data and markup ----

    // The attribute's value with entities decoded (its own name for an attribute without value); empty when none.
    // With a processing instruction current, the record of the current position reads that instruction's.
    std::string GetAttribImpl(uint32_t record, const char* name) const;
    std::string GetAttrib(const char* name) const { return GetAttribImpl(m_iPos, name); }
    std::string GetChildAttrib(const char* name) const { return GetAttribImpl(m_iPosChild, name); }
    // The name of the current element's (or processing instruction's) n-th attribute (from 0); empty when none.
    std::string GetAttribNameAt(int n) const;
    // Writes the attribute (value entity-encoded, quotes included) into the element's start tag, or into the current
    // processing instruction; false for another kind of node.
    bool SetAttrib(uint32_t record, const char* name, const char* value);
    bool SetAttrib(uint32_t record, const char* name, int value);
    bool SetAttrib(const char* name, const char* value) { return SetAttrib(m_iPos, name, value); }
    bool SetChildAttrib(const char* name, const char* value) { return SetAttrib(m_iPosChild, name, value); }
    bool SetChildAttrib(const char* name, int value) { return SetAttrib(m_iPosChild, name, value); }
    // The element's text (entities decoded; CDATA insides joined); empty for an element with child elements.
    std::string GetDataImpl(uint32_t record) const;
    std::string GetData() const { return GetDataImpl(m_iPos); }
    std::string GetChildData() const { return GetDataImpl(m_iPosChild); }
    // Replaces the element's text; false for an element with child elements.
    bool SetDataImpl(uint32_t record, const char* text, int flags = 0);
    bool SetDataImpl(uint32_t record, int value, int flags = 0);
    std::string GetInnerMarkup(uint32_t record) const;
    std::string GetOuterMarkup(uint32_t record) const;

    // ---- Adding and removing ----

    // A new element after the current one (AddChildElem: after the child position, inside the current element)
    // with the text as its data (none: an empty element); it becomes the current (child) position.
    bool AddElem(const char* name, const char* text = nullptr, int flags = 0);
    bool AddElem(const char* name, int value, int flags = 0);
    bool AddChildElem(const char* name, const char* text = nullptr, int flags = 0);
    bool AddChildElem(const char* name, int value, int flags = 0);
    // Removes the current element (and the line break behind it); its previous sibling becomes current.
    bool RemoveElem();
    // Removes the child element; its previous sibling becomes the child position.
    bool RemoveChildElem();

    // ---- Nodes and markup ----

    // Moves to the next node at this level whose type the mask accepts (0: any) and returns its type; 0 at the end
    // of the level (the parent's end tag) or of the text. Elements are reached as element positions.
    int32_t NextNode(int32_t mask = 0);
    int32_t GetNodeType() const { return m_nNodeType; }
    // Inserts a node of that type with the text behind the current node or element.
    bool InsertNode(int32_t type, const char* text, int flags = 0);
    // Removes the current node or element; the node before it becomes the position.
    bool RemoveNode();
    // Inserts parsed markup as a sibling (with 0x4000 a child); true when it holds exactly one element and no error
    // (the markup is written either way).
    bool AddMarkup(const char* markup, int flags = 0);
    bool AddChildMarkup(const char* markup, int flags = 0) { return AddMarkup(markup, flags | 0x4000); }
    // Replaces the current element's content with markup; false when it is not well-formed (written anyway).
    bool SetInnerMarkup(const char* markup);
    // The markup of a node of that type holding text; false for a CDATA text holding "]]>" and for lone end tags.
    static bool BuildNodeMarkup(int32_t type, const std::string& text, std::string& markup);

    // ---- Saved positions ----

    bool SavePosition(const char* name);
    bool RestorePosition(const char* name);

    // "<![CDATA[" text "]]>", every "]]>" inside split over two sections.
    static std::string WrapCData(const std::string& text);

    // Reads one token at the scanner's next position into token; returns its type.
    static int32_t ScanToken(TextScanner& scanner, NodeRecord& token);
    // Whether the scanner's current word matches name (the name goes on with nothing, a blank, "=", "/", "[" or
    // "]" after the word).
    static bool MatchName(const TextScanner& scanner, const std::string& name);

    // The record store, read-only: records 0 to NextRecord() - 1 are in use.
    const ElemRecord& Record(uint32_t n) const { return m_tree[n]; }
    uint32_t NextRecord() const { return m_iPosFree; }
    const ElemPosTree& Tree() const { return m_tree; }

    // The outcome of the last load or save and the first problem of the last parse.
    std::string m_strResult;

protected:
    // Takes the next unused record (cleared), growing the store when needed.
    uint32_t NewRecord();
    void ReserveRecords(uint32_t wanted);
    // Parses the text under the scanner below record parent; returns the first top-level element found (0: none).
    uint32_t ParseLevel(uint32_t parent, TextScanner& scanner);

    std::string m_strDoc;
    uint32_t m_iPos = 0;
    uint32_t m_iPosParent = 0;
    uint32_t m_iPosChild = 0;
    uint32_t m_iPosFree = 1;
    uint32_t m_iPosDeleted = 0;
    int32_t m_nNodeType = 0;
    int32_t m_nNodeOffset = 0;
    int32_t m_nNodeLength = 0;
    uint32_t m_nDocFlags = 0;
    ElemPosTree m_tree;

private:
    // One saved position (flags: 1 current, 2 child, 4 in use, 8 last entry of its array).
    struct SavedPos {
        std::string name;
        uint32_t record = 0;
        int32_t flags = 0;
    };
    std::unique_ptr<std::vector<SavedPos>[]> m_pSavedPosMaps;

    // Writes request.name (the markup) into parent after the sibling after (updated to the sibling to link the new
    // element behind); request.start receives where the markup starts, written the bytes written. Returns the
    // bytes replaced; changeOffset_ holds where the text changed.
    int32_t insertMarkup(uint32_t parent, uint32_t& after, NodeRecord& request, int32_t& written);
    int32_t changeOffset_ = 0;
    void replaceDocText(int32_t offset, int32_t count, const std::string& text);
    // After delta bytes changed at offset, moves the starts at or behind it and resizes the elements around it;
    // record, free records and records from excludeFrom on (just made) stay as they are.
    void shiftPositions(uint32_t record, int32_t offset, int32_t delta, uint32_t excludeFrom = UINT32_MAX);
    void linkElem(uint32_t parent, uint32_t after, uint32_t record);
    uint32_t unlinkElem(uint32_t record);
    void freeSubtree(uint32_t record);
    bool addElemImpl(const char* name, const char* text, int flags);
    uint32_t removeElemImpl(uint32_t record);
    void purgeSavedPositions();
    // The attribute's value span in the start tag at offset; false when not there.
    bool findAttrib(TextScanner& scanner, const char* name, int n) const;
    // The text whose attributes a call on the record reads: the current processing instruction when one is
    // current (record is the current position), else the element's start tag; from is where the finder starts.
    // False for another kind of node and for no element.
    bool attribTag(uint32_t record, std::string& tag, int32_t& from) const;
    // The text of the element's start tag.
    std::string startTag(uint32_t record) const;
    // The data of the current non-element node.
    std::string nodeData() const;
    // Whether the content holds an end tag or unreadable tag of its own.
    bool contentHasStray(uint32_t parent) const;
    // Parses markup under a new temporary record of that level; returns the first top-level element.
    uint32_t parseMarkup(const std::string& markup, uint32_t level, bool& clean, uint32_t& temp);
    void record(const std::string& message);
    void appendChild(uint32_t parent, uint32_t child);
    // Closes an open element as not ended: it keeps its start tag only and its children follow it as siblings
    // (their parent fields are set here when reparent, else by reparentAfter for a whole run).
    void closeNotEnded(uint32_t parse, uint32_t element, const std::string& message, bool reparent);
    void reparentAfter(uint32_t outermost);
};

}  // namespace Vexalo

// The XML document's positions, navigation, attributes, data and in-place edits. Every edit changes the text once
// and then brings the records in line; nothing is parsed again.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Vexalo/XmlDoc.h"

namespace Vexalo {

namespace {

// Keeps an XML text and a tree of element records in step; a record holds offsets and lengths into
// the text, not a copy of it. The position is a parent, a current and a child record number, with
// 0 for none or the top level, plus a span of text when the current node is not an element. To
// insert elements, records are taken first, insertMarkup writes the text, then the records are
// linked and the others moved by shiftPositions. A removal unlinks and frees records, cuts the
// text, shifts the rest and drops saved positions on freed records.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A character that ends a searched name (or is a word of its own when it starts one).
bool endsName(char c) {
    return isBlank(c) || c == '<' || c == '>' || c == '=' || c == '\\' || c == '/' || c == '?' || c == '!' || c == '\0';
}

// Gives '\0' for an index before or behind the text, so the scanning loops stop there without a
// bounds check of their own.
char at(const std::string& text, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < text.size() ? text[static_cast<size_t>(i)] : '\0';
}

std::string number(int value) {
    char text[25];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// Reads the next attribute-finder word; false at the end of the text.
bool readWord(CXmlDoc::TextScanner& s, bool afterEquals) {
    const std::string& text = *s.text;
    int32_t i = s.next;
    while (isBlank(at(text, i))) ++i;
    // 0x8000 marks a quoted word. It is cleared first so that the mark of the word before does not
    // carry over.
    s.flags &= ~0x8000u;
    const char c = at(text, i);
    // Word ends are inclusive, so an end one below the start is an empty word.
    if (c == '\0') {
        s.wordStart = i;
        s.wordEnd = i - 1;
        s.next = i;
        return false;
    }
    // The word lies between the quotes and the next position behind the closing one: for "ab" with
    // its quotes at 0 and 3, the word is 1 to 2 and reading goes on at 4. Without a closing quote
    // the word runs to the end of the text.
    if (c == '"' || c == '\'') {
        int32_t k = i + 1;
        while (at(text, k) != '\0' && at(text, k) != c) ++k;
        s.wordStart = i + 1;
        s.wordEnd = k - 1;
        s.next = at(text, k) == c ? k + 1 : k;
        s.flags |= 0x8000u;
        return true;
    }
    int32_t k = i;
    // An unquoted value ends at a blank or ">" only, so a/b behind an "=" is one word. If ">"
    // follows the "=" directly, the value is an empty word and the ">" is still to be read.
    if (afterEquals) {
        while (at(text, k) != '\0' && !isBlank(at(text, k)) && at(text, k) != '>') ++k;
    } else if (c == '=' || c == '>' || c == '/' || c == '?') {
        k = i + 1;
    } else {
        while (at(text, k) != '\0' && !isBlank(at(text, k)) && at(text, k) != '=' && at(text, k) != '>' &&
               at(text, k) != '/' && at(text, k) != '?') {
            ++k;
        }
    }
    s.wordStart = i;
    s.wordEnd = k - 1;
    s.next = k;
    return true;
}

// A quoted word does not count, so the value in a=">" is not taken for the end of the tag.
bool wordIs(const CXmlDoc::TextScanner& s, char c) {
    return !(s.flags & 0x8000u) && s.wordEnd == s.wordStart && at(*s.text, s.wordStart) == c;
}

}  // namespace

// ---- Positions and navigation ----

bool CXmlDoc::SetPos(uint32_t parent, uint32_t current, uint32_t child) {
    // Clearing the node's span here makes the position an element or nothing. A length other than
    // 0 is what tells the other methods that the current node is not an element; m_iPos is then
    // the element before that node, or 0.
    m_iPosParent = parent;
    m_iPos = current;
    m_iPosChild = child;
    m_nNodeOffset = 0;
    m_nNodeLength = 0;
    m_nNodeType = current != 0 ? kElement : 0;
    return current != 0;
}

std::string CXmlDoc::GetElemName(uint32_t record) const {
    // Record 0 stands for the top level and has no name.
    if (record == 0 || record >= m_iPosFree) return std::string();
    // The name as the tokenizer reads it, so an end tag written with it matches.
    const int32_t start = m_tree[record].start + 1;
    int32_t end = start;
    while (at(m_strDoc, end) != '\0' && !isBlank(at(m_strDoc, end)) && at(m_strDoc, end) != '/' &&
           at(m_strDoc, end) != '>') {
        ++end;
    }
    return m_strDoc.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Searches one level, starting behind "after" or, when that is 0, at the first child. It does not
// wrap around, so passing each result back in walks through the matches in document order. A null
// or empty name matches any element, and 0 means that none is left.
uint32_t CXmlDoc::FindElemPos(uint32_t parent, uint32_t after, const char* name) const {
    uint32_t c = after != 0 ? m_tree[after].nextSibling : m_tree[parent].firstChild;
    for (; c != 0; c = m_tree[c].nextSibling) {
        if (!name || !*name) return c;
        TextScanner scanner(m_strDoc, m_nDocFlags);
        // Only the word's bounds are set, by hand; the name is compared in place in the document
        // and not copied out.
        scanner.wordStart = m_tree[c].start + 1;
        int32_t end = scanner.wordStart;
        // A word that starts with a name-ending character is that one character.
        if (endsName(at(m_strDoc, end))) {
            ++end;
        } else {
            while (!endsName(at(m_strDoc, end))) ++end;
        }
        scanner.wordEnd = end - 1;
        if (MatchName(scanner, name)) return c;
    }
    return 0;
}

// Moves to the next match behind the current element at this level and forgets the child. When
// nothing matches, the position stays as it was, so a loop ends on the last match.
bool CXmlDoc::FindElem(const char* name) {
    if (m_tree.Capacity() == 0) return false;
    const uint32_t found = FindElemPos(m_iPosParent, m_iPos, name);
    if (found == 0) return false;
    SetPos(m_tree[found].parent, found, 0);
    return true;
}

bool CXmlDoc::FindChildElem(const char* name) {
    if (m_tree.Capacity() == 0) return false;
    // With no current element, the first one at this level is made current. That move stays even
    // if no matching child is found afterwards.
    if (m_iPos == 0 && !FindElem(nullptr)) return false;
    const uint32_t found = FindElemPos(m_iPos, m_iPosChild, name);
    if (found == 0) return false;
    SetPos(m_iPosParent, m_iPos, found);
    return true;
}

bool CXmlDoc::IntoElem() {
    if (m_iPos == 0 || m_nNodeType != kElement) return false;
    // The child becomes the current element. If there was none, the current is 0 and the next
    // FindElem starts with the first child. SetPos returns false in that case, so its result is
    // not passed on.
    SetPos(m_iPos, m_iPosChild, 0);
    return true;
}

bool CXmlDoc::OutOfElem() {
    if (m_iPosParent == 0) return false;
    // Reverses IntoElem: the level's parent becomes the current element and the current one its
    // child, so going in and out again ends at the same three records.
    SetPos(m_tree[m_iPosParent].parent, m_iPosParent, m_iPos);
    return true;
}

std::string CXmlDoc::BuildElemPath(uint32_t record) const {
    std::string path;
    // Climbs from the record to the top level, putting each step in front of the path.
    for (uint32_t r = record; r != 0 && r < m_iPosFree; r = m_tree[r].parent) {
        const std::string name = GetElemName(r);
        std::string step = "/" + name;
        int k = 0;
        int same = 0;
        // Counts the siblings of the same name from the first child on; k is the record's own
        // place among them. The top level works the same way, as its elements are children of
        // record 0.
        for (uint32_t c = m_tree[m_tree[r].parent].firstChild; c != 0; c = m_tree[c].nextSibling) {
            if (GetElemName(c) == name) ++same;
            if (c == r) k = same;
        }
        // The first of its name gets no index: with two "item" elements in "list", the paths are
        // /list/item and /list/item[2].
        if (k >= 2) {
            char index[25];
            std::snprintf(index, sizeof index, "[%d]", k);
            step += index;
        }
        path = step + path;
    }
    return path;
}

// ---- Attributes ----

// 0 not found; 1 found with a value (the scanner's word); 2 found without one (the word is its name). When not
// found the scanner's next position is where a new attribute goes.
bool CXmlDoc::findAttrib(TextScanner& s, const char* name, int n) const {
    // The tag name, read as the tokenizer reads it (a name may hold "=", "?" and the like); a processing
    // instruction's target ends at its "?" as well.
    const bool instruction = at(*s.text, 0) == '<' && at(*s.text, 1) == '?';
    // The start position must be at the first character of the name, behind "<" or "<?", since
    // this loop steps over the name and nothing else.
    while (at(*s.text, s.next) != '\0' && !isBlank(at(*s.text, s.next)) && at(*s.text, s.next) != '/' &&
           at(*s.text, s.next) != '>' && !(instruction && at(*s.text, s.next) == '?')) {
        ++s.next;
    }
    int count = 0;
    for (;;) {
        // Remembers the place ahead of the blanks. If the tag ends here, the next position goes
        // back to it, so a new attribute lands before the blank in <a b="1" /> and gives <a b="1"
        // c="2" />.
        const int32_t before = s.next;
        if (!readWord(s, false)) return false;
        if (wordIs(s, '>') || wordIs(s, '/') || wordIs(s, '?')) {
            s.next = before;
            return false;
        }
        // A value without a name is skipped and not counted, so the indexes used by
        // GetAttribNameAt stay those of named attributes.
        if (wordIs(s, '=')) {
            readWord(s, true);  // a value without a name
            continue;
        }
        const int32_t nameStart = s.wordStart;
        const int32_t nameEnd = s.wordEnd;
        // Without a name the search is by index, counted from 0; attributes without a value count
        // too.
        const bool match = name ? MatchName(s, name) : count == n;
        ++count;
        // Does a value follow?
        TextScanner peek = s;
        // Looks ahead on a copy, so the scanner stays right behind the name when no "=" follows.
        const bool hasValue = readWord(peek, false) && wordIs(peek, '=');
        if (hasValue) readWord(peek, true);
        if (match) {
            s.blankStart = before;
            s.blankLength = nameStart - before;
            // The result is true with or without a value; the flag 0x10000 tells which. A search
            // by index keeps the name as the word even when a value follows.
            if (hasValue && name) {
                s = peek;
                s.blankStart = before;
                s.blankLength = nameStart - before;
                s.flags |= 0x10000u;  // has a value
            } else {
                s.wordStart = nameStart;
                s.wordEnd = nameEnd;
                s.flags &= ~0x10000u;
            }
            return true;
        }
        // Steps over the value of an attribute that did not match; otherwise, in a="b" b="c", the
        // value b would be taken for the name looked for.
        if (hasValue) s = peek;
    }
}

std::string CXmlDoc::startTag(uint32_t record) const {
    return m_strDoc.substr(static_cast<size_t>(m_tree[record].start), m_tree[record].StartTagLength());
}

bool CXmlDoc::attribTag(uint32_t record, std::string& tag, int32_t& from) const {
    // This test has to come first: while another kind of node is current, m_iPos is the element
    // before it, and going on would read that element's tag. Of such nodes only a processing
    // instruction has attributes.
    if (record == m_iPos && m_nNodeLength != 0) {
        if (m_nNodeType != kProcessingInstruction) return false;
        tag = m_strDoc.substr(static_cast<size_t>(m_nNodeOffset), static_cast<size_t>(m_nNodeLength));
        from = 2;
        return true;
    }
    if (record == 0 || record >= m_iPosFree || (m_tree[record].flags & kFree)) return false;
    tag = startTag(record);
    // "from" is the offset of the name in the copied tag: 1 behind "<", 2 behind "<?".
    from = 1;
    return true;
}

std::string CXmlDoc::GetAttribImpl(uint32_t record, const char* name) const {
    std::string tag;
    int32_t from = 0;
    if (!name || !attribTag(record, tag, from)) return std::string();
    // The finder reads the start tag (or the instruction) alone, so no word runs past its end.
    TextScanner s(tag, m_nDocFlags);
    s.next = from;
    if (!findAttrib(s, name, 0)) return std::string();
    // An attribute without a value gives its own name: "checked" for <input checked>. A missing
    // attribute gives an empty string, the same as an empty value.
    return DecodeEntities(tag.c_str() + s.wordStart, s.wordEnd - s.wordStart + 1);
}

std::string CXmlDoc::GetAttribNameAt(int n) const {
    std::string tag;
    int32_t from = 0;
    if (m_nNodeLength == 0 && m_nNodeType != kElement) return std::string();
    if (!attribTag(m_iPos, tag, from)) return std::string();
    TextScanner s(tag, m_nDocFlags);
    s.next = from;
    if (!findAttrib(s, nullptr, n)) return std::string();
    return s.Word();
}

bool CXmlDoc::SetAttrib(uint32_t record, const char* name, int value) {
    return SetAttrib(record, name, number(value).c_str());
}

bool CXmlDoc::SetAttrib(uint32_t record, const char* name, const char* value) {
    if (!name || !*name) return false;
    const bool instruction = record == m_iPos && m_nNodeLength != 0;
    // A current element is required even when the record to change is another one.
    if (!instruction && m_nNodeType != kElement) return false;
    std::string tag;
    int32_t from = 0;
    if (!attribTag(record, tag, from)) return false;
    const std::string newValue = "\"" + EncodeEntities(value ? value : "", 0x100) + "\"";
    TextScanner s(tag, m_nDocFlags);
    s.next = from;
    int32_t offset;
    int32_t replaced = 0;
    std::string written;
    if (findAttrib(s, name, 0)) {
        if (s.flags & 0x10000u) {
            // The old value with its quotes (a value cut by the end of the text has no closing one).
            const bool quoted = (s.flags & 0x8000u) != 0;
            // In <a b="1"> the value's word starts at 6 and reading goes on at 8, so offset is 5
            // and replaced is 3, quotes included. Writing "22" with its quotes then gives a delta
            // of 1.
            offset = quoted ? s.wordStart - 1 : s.wordStart;
            replaced = (quoted ? s.next : s.wordEnd + 1) - offset;
            written = newValue;
        } else {
            // The attribute stands without a value, so "=" and the value go right behind its name
            // and nothing is replaced.
            offset = s.wordEnd + 1;
            written = "=" + newValue;
        }
    } else {
        // findAttrib left the next position ahead of the blanks at the tag's end, so the new text
        // brings its own leading blank.
        offset = s.next;
        written = " " + std::string(name) + "=" + newValue;
    }
    // The edited start tag (or instruction) must still read as one whole token of the same kind; one whose quotes
    // the two readers see differently is left alone rather than broken.
    std::string edited = tag;
    // The edit is tried on the copy first; up to the checks below neither the document nor a
    // record has changed, so a refusal leaves nothing to undo.
    edited.replace(static_cast<size_t>(offset), static_cast<size_t>(replaced), written);
    TextScanner check(edited, m_nDocFlags);
    NodeRecord token;
    NodeRecord before;
    TextScanner original(tag, m_nDocFlags);
    const int32_t kind = ScanToken(original, before);
    // The tokenizer reads an instruction's target up to a blank: "<?page?>" names "page?", the same target.
    auto target = [instruction](std::string name) {
        if (instruction) name.erase(std::min(name.find('?'), name.size()));
        return name;
    };
    // A token shorter than the edited text means that the tag now ends too early, and other flags
    // or another name that it reads as a different tag.
    if (kind != (instruction ? kProcessingInstruction : kElement) || ScanToken(check, token) != kind ||
        static_cast<size_t>(token.length) != edited.size() || token.flags != before.flags ||
        target(token.name) != target(before.name)) {
        return false;
    }
    const int32_t delta = static_cast<int32_t>(written.size()) - replaced;
    if (instruction) {
        replaceDocText(m_nNodeOffset + offset, replaced, written);
        // An instruction has no record, so 0 is passed and no record is left out. Elements behind
        // it move, those around it grow, and one that ends where it begins stays as it is.
        shiftPositions(0, m_nNodeOffset, delta);
        m_nNodeLength += delta;
        return true;
    }
    // From an offset in the copied tag to one in the document.
    offset += m_tree[record].start;
    replaceDocText(offset, replaced, written);
    ElemRecord& r = m_tree[record];
    r.SetTagLengths(r.StartTagLength() + static_cast<uint32_t>(delta), r.EndTagLength());
    // The record's own length is changed here and shiftPositions told to skip it; it encloses the
    // offset and would otherwise grow twice. Its children start behind the offset and are moved
    // there.
    r.length += delta;
    shiftPositions(record, offset, delta);
    return true;
}

// ---- Data and markup ----

std::string CXmlDoc::GetDataImpl(uint32_t record) const {
    if (record == m_iPos && m_nNodeLength != 0) return nodeData();
    if (record == 0 || record >= m_iPosFree) return std::string();
    const ElemRecord& r = m_tree[record];
    // An element with child elements has no data, and one as long as its start tag has neither
    // content nor an end tag.
    if (r.firstChild != 0 || r.length == static_cast<int32_t>(r.StartTagLength()) || r.ContentLength() <= 0) {
        return std::string();
    }
    const std::string content = m_strDoc.substr(static_cast<size_t>(r.ContentStart()),
                                                 static_cast<size_t>(r.ContentLength()));
    // Content without "<" is text alone and needs no tokens. Otherwise text is decoded, CDATA is
    // taken as it stands, and comments and instructions between them are left out.
    if (content.find('<') == std::string::npos) return DecodeEntities(content.c_str(), static_cast<int>(content.size()));
    std::string out;
    TextScanner s(content);
    NodeRecord token;
    for (;;) {
        const int32_t type = ScanToken(s, token);
        if (type == kEndOfText) break;
        if (type == kText) {
            out += DecodeEntities(content.c_str() + token.start, token.length);
        } else if (type == kCData && token.length >= 12) {
            // The section's opening takes 9 characters and its end 3, so a token of 13 holds one
            // character of data, at offset 9.
            out += content.substr(static_cast<size_t>(token.start) + 9, static_cast<size_t>(token.length) - 12);
        }
    }
    return out;
}

bool CXmlDoc::SetDataImpl(uint32_t record, int value, int flags) {
    return SetDataImpl(record, number(value).c_str(), flags);
}

bool CXmlDoc::SetDataImpl(uint32_t record, const char* text, int flags) {
    if (record == m_iPos && m_nNodeLength != 0) {
        // The current node other than an element: its markup is made anew.
        std::string markup;
        // Fails for a lone end tag, and for CDATA text that holds "]]>", before anything is
        // changed.
        if (!BuildNodeMarkup(m_nNodeType, text ? text : "", markup)) return false;
        replaceDocText(m_nNodeOffset, m_nNodeLength, markup);
        // Needs the node's old length, so it comes before the new one is stored.
        shiftPositions(0, m_nNodeOffset, static_cast<int32_t>(markup.size()) - m_nNodeLength);
        m_nNodeLength = static_cast<int32_t>(markup.size());
        return true;
    }
    // An element with child elements is refused, as replacing its content would leave their
    // records without text.
    if (record == 0 || record >= m_iPosFree || (m_tree[record].flags & kFree) || m_tree[record].firstChild != 0) {
        return false;
    }
    const std::string t = text ? text : "";
    NodeRecord request;
    request.name = (flags & 1) ? WrapCData(t) : EncodeEntities(t, flags);
    // Replace the whole content (0x1000) and add no line breaks (2), as breaks would become part
    // of the data.
    request.flags = 0x1002;
    uint32_t after = 0;
    int32_t written = 0;
    const int32_t replaced = insertMarkup(record, after, request, written);
    const int32_t delta = written - replaced;
    shiftPositions(record, changeOffset_, delta);
    // Left out of the shift above, the element gets the change in its length here. Setting x in
    // <a/> replaces 1 character by 5, so its length goes from 4 to 8, that of <a>x</a>.
    m_tree[record].length += delta;
    m_tree[record].flags &= ~kLoneEndInContent;
    return true;
}

std::string CXmlDoc::GetInnerMarkup(uint32_t record) const {
    if (record == 0 || record >= m_iPosFree || m_tree[record].ContentLength() <= 0) return std::string();
    return m_strDoc.substr(static_cast<size_t>(m_tree[record].ContentStart()),
                           static_cast<size_t>(m_tree[record].ContentLength()));
}

std::string CXmlDoc::GetOuterMarkup(uint32_t record) const {
    if (record == 0 || record >= m_iPosFree) return std::string();
    const ElemRecord& r = m_tree[record];
    int32_t end = r.End();
    int32_t k = end;
    while (isBlank(at(m_strDoc, k))) ++k;
    // Blanks behind the element are included only if markup or the end of the text follows; before
    // other text they belong to that text. removeElemImpl draws the line at the same place.
    if (at(m_strDoc, k) == '<' || static_cast<size_t>(k) >= m_strDoc.size()) end = k;
    return m_strDoc.substr(static_cast<size_t>(r.start), static_cast<size_t>(end - r.start));
}

// A section cannot hold "]]>", so each one is split over two sections: a]]>b becomes
// <![CDATA[a]]]]><![CDATA[>b]]>, whose parts read a]] and >b.
std::string CXmlDoc::WrapCData(const std::string& text) {
    std::string out = "<![CDATA[";
    size_t from = 0;
    for (size_t at; (at = text.find("]]>", from)) != std::string::npos; from = at + 3) {
        out.append(text, from, at - from);
        out += "]]]]><![CDATA[>";
    }
    out.append(text, from, std::string::npos);
    out += "]]>";
    return out;
}

// ---- Editing steps ----

void CXmlDoc::replaceDocText(int32_t offset, int32_t count, const std::string& text) {
    // Changes the text alone; the records are wrong until the caller has run shiftPositions with
    // the same offset and the net change.
    const size_t size = m_strDoc.size() - static_cast<size_t>(count) + text.size();
    // Reserves half as much again and 128 more, so a run of small insertions does not reallocate
    // each time.
    if (size > m_strDoc.capacity()) m_strDoc.reserve(size + size / 2 + 128);
    m_strDoc.replace(static_cast<size_t>(offset), static_cast<size_t>(count), text);
}

// Brings the records in line after a change of delta characters at offset. The record given is
// skipped because the caller sets it, and those numbered from excludeFrom on because their
// positions still refer to other text.
void CXmlDoc::shiftPositions(uint32_t record, int32_t offset, int32_t delta, uint32_t excludeFrom) {
    for (uint32_t n = 1; n < m_iPosFree && n < excludeFrom; ++n) {
        ElemRecord& r = m_tree[n];
        if (n == record || (r.flags & kFree)) continue;
        // With 4 characters inserted at 10, a record starting at 10 moves to 14, one from 2 to 15
        // grows by 4, and one that ends at 10 stays as it is.
        if (r.start >= offset) {
            r.start += delta;
        } else if (r.End() > offset) {
            r.length += delta;
        }
    }
    // The top level spans the whole text, so the text must have been changed before this runs.
    m_tree[0].length = static_cast<int32_t>(m_strDoc.size());
}

// Chooses the place, writes the markup there and returns how many characters it replaced, with
// "written" for how many went in. On return, request.start and request.length give the markup's
// own place without line breaks, and "after" is the sibling to link a new element behind. Of the
// records only a parent without content is touched, in its tag lengths and flags; its length and
// all other records are left to the caller.
int32_t CXmlDoc::insertMarkup(uint32_t parent, uint32_t& after, NodeRecord& request, int32_t& written) {
    ElemRecord& p = m_tree[parent];
    const bool notEnded = parent != 0 && (p.flags & kNotEnded);
    const bool emptyParent = parent != 0 && p.length == static_cast<int32_t>(p.StartTagLength());
    const uint32_t flags = request.flags;
    const bool noBreaks = (flags & 2) != 0;
    // A current node other than an element: the new markup goes behind it (or before it with 0x2000).
    const bool atNode = request.length != 0;
    int32_t offset;
    if (atNode) {
        offset = (flags & 0x2000) ? request.start : request.start + request.length;
    } else if (after != 0) {
        offset = (flags & 0x2000) ? m_tree[after].start : m_tree[after].End();
    } else if (emptyParent) {
        offset = notEnded ? p.ContentStart() : p.ContentStart() - 1;
    } else if (flags & (0x1000 | 0x2000)) {
        offset = p.ContentStart();
    } else {
        // With neither a sibling nor 0x2000, the markup goes to the end: of the text at the top
        // level, else just before the parent's end tag.
        offset = parent == 0 ? static_cast<int32_t>(m_strDoc.size()) : p.End() - static_cast<int32_t>(p.EndTagLength());
    }
    if (!(flags & 0x1000) && !noBreaks && !emptyParent) {
        int32_t k = offset;
        while (isBlank(at(m_strDoc, k))) ++k;
        // Moves past the blanks up to the next tag, so that behind an element with a line break
        // the new one starts on its own line. If text follows, the blanks are part of it and the
        // place stays.
        if (at(m_strDoc, k) == '<' || static_cast<size_t>(k) >= m_strDoc.size()) offset = k;
    }
    if (atNode) {
        // The element before the node stays the one to link behind.
    } else if (after != 0 && (flags & 0x2000)) {
        // To go before a sibling is to go behind the one before it. The first child has none,
        // although its prevSibling is set: that one leads to the last child.
        after = (m_tree[after].flags & kFirstChild) ? 0 : m_tree[after].prevSibling;
    } else if (after == 0 && !(flags & 0x2000) && p.firstChild != 0) {
        // The first child's prevSibling is the last child, so the new element is linked at the
        // end, where its text goes.
        after = m_tree[p.firstChild].prevSibling;
    }
    std::string markup = request.name;
    // Taken before the line break is added, so the record made from it covers the markup alone.
    request.length = static_cast<int32_t>(markup.size());
    if (!noBreaks) markup += "\r\n";
    const std::string lead = noBreaks ? "" : "\r\n";
    int32_t replaced = 0;
    std::string text;
    if (emptyParent) {
        const std::string name = GetElemName(parent);
        // The final ">" is left out because the one already in the text comes to stand behind it
        // and closes the end tag.
        text = ">" + lead + markup + "</" + name;
        if (notEnded) {
            // Inserting ahead of the start tag's ">" keeps the offset inside the parent, so
            // shiftPositions makes it grow. With "x" and no breaks, <a> takes >x</a before its
            // last character and becomes <a>x</a>.
            offset = p.ContentStart() - 1;
            p.flags &= ~kNotEnded;
        } else {
            // Replaces the "/" of the start tag: with "x" and no breaks, <a/> becomes <a>x</a>.
            // The start tag is one character shorter for it, 3 instead of 4.
            offset = p.start + static_cast<int32_t>(p.StartTagLength()) - 2;
            replaced = 1;
            p.SetTagLengths(p.StartTagLength() - 1, 0);
        }
        // The end tag is the name with "</" before and ">" behind it, hence 3 more.
        p.SetTagLengths(p.StartTagLength(), static_cast<uint32_t>(name.size()) + 3);
        request.start = offset + 1 + static_cast<int32_t>(lead.size());
    } else if (flags & 0x1000) {
        offset = p.ContentStart();
        replaced = p.ContentLength();
        text = markup;
        request.start = offset;
    } else if (parent != 0 && p.ContentLength() == 0) {
        offset = p.ContentStart();
        text = lead + markup;
        request.start = offset + static_cast<int32_t>(lead.size());
    } else {
        text = markup;
        request.start = offset;
    }
    replaceDocText(offset, replaced, text);
    written = static_cast<int32_t>(text.size());
    // The change lies at the offset written at; the record the caller makes starts inside it.
    request.flags = flags;
    // Callers shift from here and not from request.start, which can lie further on, behind a ">"
    // and a line break written with the markup.
    changeOffset_ = offset;
    return replaced;
}

// Links a record behind "after", or as the first child when that is 0. nextSibling ends with 0 at
// the last child, while prevSibling goes round: the first child's is the last child, and an only
// child's is itself. Flags are set here, so the caller must give the record its own flags before
// the call.
void CXmlDoc::linkElem(uint32_t parent, uint32_t after, uint32_t record) {
    ElemRecord& r = m_tree[record];
    ElemRecord& p = m_tree[parent];
    r.parent = parent;
    if (after != 0) {
        ElemRecord& a = m_tree[after];
        r.nextSibling = a.nextSibling;
        r.prevSibling = after;
        if (a.nextSibling != 0) {
            m_tree[a.nextSibling].prevSibling = record;
        } else {
            // The new record is the last child now, and the first one has to lead to it.
            m_tree[p.firstChild].prevSibling = record;
        }
        a.nextSibling = record;
        r.flags &= ~kFirstChild;
    } else if (p.firstChild != 0) {
        ElemRecord& first = m_tree[p.firstChild];
        r.nextSibling = p.firstChild;
        // The new first child takes over the link to the last one.
        r.prevSibling = first.prevSibling;
        first.prevSibling = record;
        first.flags &= ~kFirstChild;
        p.firstChild = record;
        r.flags |= kFirstChild;
    } else {
        p.firstChild = record;
        r.nextSibling = 0;
        r.prevSibling = record;
        r.flags |= kFirstChild;
    }
    // The low 16 bits hold the level, one more than the parent's. At the top level they stay as
    // the caller set them.
    if (parent != 0) r.flags = (r.flags & ~0xFFFFu) | ((p.Level() + 1) & 0xFFFF);
}

// Returns the sibling before the removed element, or 0 if it was the first child; the remove
// methods make that the new position.
uint32_t CXmlDoc::unlinkElem(uint32_t record) {
    ElemRecord& r = m_tree[record];
    ElemRecord& p = m_tree[r.parent];
    uint32_t previous = 0;
    if (p.firstChild == record) {
        if (r.nextSibling != 0) {
            ElemRecord& next = m_tree[r.nextSibling];
            // Hands the link to the last child on to the new first one. If only that one is left,
            // the link leads to itself, as an only child's must.
            next.prevSibling = r.prevSibling;
            next.flags |= kFirstChild;
            p.firstChild = r.nextSibling;
        } else {
            p.firstChild = 0;
        }
    } else {
        previous = r.prevSibling;
        m_tree[previous].nextSibling = r.nextSibling;
        if (r.nextSibling != 0) {
            m_tree[r.nextSibling].prevSibling = previous;
        } else {
            m_tree[p.firstChild].prevSibling = previous;
        }
    }
    // Comes last, because freeing overwrites the nextSibling links read above.
    freeSubtree(record);
    return previous;
}

void CXmlDoc::freeSubtree(uint32_t record) {
    std::vector<uint32_t> subtree{record};
    // The whole subtree is collected before any record is freed, since the loop below uses
    // nextSibling to chain the free records and would cut the sibling lists still to be walked.
    for (size_t i = 0; i < subtree.size(); ++i) {
        for (uint32_t c = m_tree[subtree[i]].firstChild; c != 0; c = m_tree[c].nextSibling) subtree.push_back(c);
    }
    for (uint32_t n : subtree) {
        m_tree[n].flags |= kFree;
        m_tree[n].nextSibling = m_iPosDeleted;
        m_iPosDeleted = n;
    }
}

bool CXmlDoc::addElemImpl(const char* name, const char* text, int flags) {
    const bool child = (flags & 0x4000) != 0;
    if (!name || !*name || m_tree.Capacity() == 0) return false;
    if (child && m_iPos == 0) return false;
    // 0x10 makes an element without an end tag, which has no place for text.
    if ((flags & 0x10) && text && *text) return false;
    const uint32_t parent = child ? m_iPos : m_iPosParent;
    uint32_t after = child ? m_iPosChild : m_iPos;
    const std::string n = name;
    const uint32_t nameLength = static_cast<uint32_t>(n.size());
    // Without an end tag there is no text: an empty one counts as none.
    if ((flags & 0x10) && text && !*text) text = nullptr;
    NodeRecord request;
    request.flags = static_cast<uint32_t>(flags);
    uint32_t startTag;
    uint32_t endTag = 0;
    int32_t length;
    if (text) {
        const std::string content = (flags & 1) ? WrapCData(text) : EncodeEntities(text, flags);
        request.name = "<" + n + ">" + content + "</" + n + ">";
        // For the name ab and the text x, <ab>x</ab> has a start tag of 4, an end tag of 5 and a
        // length of 1 + 4 + 5 = 10.
        startTag = nameLength + 2;
        endTag = nameLength + 3;
        length = static_cast<int32_t>(content.size() + 2 * nameLength + 5);
    } else if (flags & 0x10) {
        request.name = "<" + n + ">";
        startTag = nameLength + 2;
        length = static_cast<int32_t>(startTag);
    } else if (flags & 4) {
        request.name = "<" + n + " />";
        startTag = nameLength + 4;
        length = static_cast<int32_t>(startTag);
    } else {
        request.name = "<" + n + "/>";
        startTag = nameLength + 3;
        length = static_cast<int32_t>(startTag);
    }
    // Taken before insertMarkup, which holds a reference to the parent's record that a growing
    // store could leave dangling.
    const uint32_t r = NewRecord();
    int32_t written = 0;
    const int32_t replaced = insertMarkup(parent, after, request, written);
    ElemRecord& e = m_tree[r];
    e.start = request.start;
    // The markup's own length, without the line breaks insertMarkup may have added around it.
    e.length = length;
    e.SetTagLengths(startTag, endTag);
    e.flags = (flags & 0x10) ? kNotEnded : 0;
    linkElem(parent, after, r);
    // The new record is skipped, as its start already refers to the changed text.
    shiftPositions(r, changeOffset_, written - replaced);
    if (child) {
        SetPos(m_iPosParent, m_iPos, r);
    } else {
        SetPos(parent, r, 0);
    }
    return true;
}

// 0x4000 is masked out, so the flags passed in cannot turn this into the adding of a child.
bool CXmlDoc::AddElem(const char* name, const char* text, int flags) { return addElemImpl(name, text, flags & ~0x4000); }

bool CXmlDoc::AddElem(const char* name, int value, int flags) { return AddElem(name, number(value).c_str(), flags); }

bool CXmlDoc::AddChildElem(const char* name, const char* text, int flags) {
    return addElemImpl(name, text, flags | 0x4000);
}

bool CXmlDoc::AddChildElem(const char* name, int value, int flags) {
    return AddChildElem(name, number(value).c_str(), flags);
}

uint32_t CXmlDoc::removeElemImpl(uint32_t record) {
    const int32_t start = m_tree[record].start;
    int32_t end = m_tree[record].End();
    // The blanks up to the next tag go too: removing the first element of <a/> and <b/> on two
    // lines leaves no empty line behind. Blanks before text stay.
    int32_t k = end;
    while (isBlank(at(m_strDoc, k))) ++k;
    if (at(m_strDoc, k) == '<' || static_cast<size_t>(k) >= m_strDoc.size()) end = k;
    const uint32_t previous = unlinkElem(record);
    replaceDocText(start, end - start, std::string());
    // The removed records are free and so left alone.
    shiftPositions(record, start, start - end);
    // Recognizes removed records by their free mark, so it has to run after unlinkElem.
    purgeSavedPositions();
    return previous;
}

bool CXmlDoc::RemoveElem() {
    if (m_iPos == 0 || m_nNodeType != kElement) return false;
    const uint32_t previous = removeElemImpl(m_iPos);
    // The element before becomes current, or none if the first was removed. Either way the next
    // FindElem goes on with what stood behind the removed one, so finding and removing can
    // alternate in a loop.
    SetPos(m_iPosParent, previous, 0);
    return true;
}

bool CXmlDoc::RemoveChildElem() {
    if (m_iPosChild == 0) return false;
    const uint32_t previous = removeElemImpl(m_iPosChild);
    SetPos(m_iPosParent, m_iPos, previous);
    return true;
}

// ---- Saved positions ----

namespace {

// Adds up the bytes and takes the rest by 7: "ab" gives 97 + 98 = 195 and so 6. The 7 must match
// the number of arrays made in SavePosition and walked in purgeSavedPositions.
size_t bucketOf(const char* name) {
    unsigned sum = 0;
    for (const char* p = name; *p; ++p) sum += static_cast<unsigned char>(*p);
    return sum % 7;
}

}  // namespace

bool CXmlDoc::SavePosition(const char* name) {
    if (!name) return false;
    if (!m_pSavedPosMaps) m_pSavedPosMaps.reset(new std::vector<SavedPos>[7]);
    std::vector<SavedPos>& bucket = m_pSavedPosMaps[bucketOf(name)];
    SavedPos entry;
    entry.name = name;
    // One record is enough, the innermost one set; the others follow from its parent links on
    // restoring. The flag tells its role: 2 for the child, 1 for the current element, neither for
    // the parent. The span of a node that is not an element is not kept.
    if (m_iPosChild != 0) {
        entry.record = m_iPosChild;
        entry.flags = 2;
    } else if (m_iPos != 0) {
        entry.record = m_iPos;
        entry.flags = 1;
    } else {
        entry.record = m_iPosParent;
    }
    // 4 marks an entry in use, and 8 the last entry of an array.
    entry.flags |= 4;
    size_t slot = 0;
    while (slot < bucket.size() && (bucket[slot].flags & 4) && bucket[slot].name != entry.name) ++slot;
    if (slot == bucket.size()) {
        // A full array grows to 2 x (index of its last entry) + 12 entries; a new one starts with 2.
        const size_t grown = bucket.empty() ? 2 : 2 * (bucket.size() - 1) + 12;
        if (!bucket.empty()) bucket.back().flags &= ~8;
        bucket.resize(grown);
    }
    // An entry of the same name is overwritten. The search stops at the first unused slot, so the
    // used ones must lie together at the front; purgeSavedPositions keeps them so.
    bucket[slot] = entry;
    // Set anew after each save, since the new entry may have overwritten the last slot along with
    // its mark.
    bucket.back().flags |= 8;
    return true;
}

bool CXmlDoc::RestorePosition(const char* name) {
    if (!name || !m_pSavedPosMaps) return false;
    for (const SavedPos& entry : m_pSavedPosMaps[bucketOf(name)]) {
        if (!(entry.flags & 4) || entry.name != name) continue;
        const uint32_t r = entry.record;
        if (entry.flags & 2) {
            // The parents are looked up now, in the records as they are. The record itself has not
            // been removed since, or purgeSavedPositions would have dropped the entry.
            SetPos(m_tree[m_tree[r].parent].parent, m_tree[r].parent, r);
        } else if (entry.flags & 1) {
            SetPos(m_tree[r].parent, r, 0);
        } else {
            SetPos(r, 0, 0);
        }
        return true;
    }
    return false;
}

void CXmlDoc::purgeSavedPositions() {
    if (!m_pSavedPosMaps) return;
    for (size_t b = 0; b < 7; ++b) {
        std::vector<SavedPos>& bucket = m_pSavedPosMaps[b];
        size_t kept = 0;
        for (size_t i = 0; i < bucket.size(); ++i) {
            // Moves the entries worth keeping to the front in their order, which SavePosition
            // relies on when it searches for a slot.
            if ((bucket[i].flags & 4) && !(m_tree[bucket[i].record].flags & kFree)) bucket[kept++] = bucket[i];
        }
        for (size_t i = kept; i < bucket.size(); ++i) bucket[i] = SavedPos{};
        // The mark for the last entry may have moved forward with its entry, so it is taken off
        // everywhere and set again at the end.
        for (SavedPos& entry : bucket) entry.flags &= ~8;
        if (!bucket.empty()) bucket.back().flags |= 8;
    }
}

}  // namespace Vexalo

namespace Vexalo {

// ---- Nodes ----

bool CXmlDoc::BuildNodeMarkup(int32_t type, const std::string& text, std::string& markup) {
    switch (type) {
        case kElement: markup = "<" + text + "/>"; return true;
        case kText:
        case kWhitespace: markup = EncodeEntities(text, 0); return true;
        case kCData:
            // WrapCData would split such a text into two sections, but a node has to stay a single
            // token, so it is refused here.
            if (text.find("]]>") != std::string::npos) return false;
            markup = "<![CDATA[" + text + "]]>";
            return true;
        case kProcessingInstruction: markup = "<?" + text + "?>"; return true;
        case kComment: markup = "<!--" + text + "-->"; return true;
        // The caller passes the complete declaration, not just what is inside it, and nodeData
        // gives it back the same way.
        case kDocumentType: markup = text; return true;
        case kLoneEndTag: return false;
        default: markup.clear(); return true;
    }
}

std::string CXmlDoc::nodeData() const {
    const std::string node = m_strDoc.substr(static_cast<size_t>(m_nNodeOffset), static_cast<size_t>(m_nNodeLength));
    // Cuts off the delimiters BuildNodeMarkup puts on, such as 4 and 3 characters for a comment. A
    // node shorter than both, as when the text breaks off inside it, gives an empty string.
    auto inner = [&](size_t head, size_t tail) {
        return node.size() >= head + tail ? node.substr(head, node.size() - head - tail) : std::string();
    };
    switch (m_nNodeType) {
        case kComment: return inner(4, 3);
        case kProcessingInstruction: return inner(2, 2);
        case kCData: return inner(9, 3);
        case kLoneEndTag: return inner(2, 1);
        case kText: return DecodeEntities(node.c_str(), static_cast<int>(node.size()));
        default: return node;
    }
}

// Moves to the next node at this level whose type is in the mask, where 0 takes any type, and
// returns that type. At the end of the level it returns 0 and leaves the position alone, so
// calling it again gives 0 again.
int32_t CXmlDoc::NextNode(int32_t mask) {
    if (m_tree.Capacity() == 0) return 0;
    const uint32_t parent = m_iPosParent;
    const ElemRecord& p = m_tree[parent];
    int32_t offset;
    if (m_nNodeLength != 0) {
        offset = m_nNodeOffset + m_nNodeLength;
    } else if (m_iPos != 0) {
        offset = m_tree[m_iPos].End();
    } else if (parent != 0) {
        if (p.length == static_cast<int32_t>(p.StartTagLength())) return 0;
        offset = p.ContentStart();
    } else {
        offset = 0;
    }
    // An end tag at this place is the parent's own and ends the level; one found earlier is
    // reported as a lone end tag. No token starts at -1, so at the top level every end tag is a
    // lone one.
    const int32_t parentContentEnd = parent != 0 ? p.ContentStart() + p.ContentLength() : -1;
    uint32_t last = m_iPos;
    TextScanner scanner(m_strDoc, m_nDocFlags);
    scanner.next = offset;
    NodeRecord token;
    for (;;) {
        int32_t type = ScanToken(scanner, token);
        if (type == kEndOfText) return 0;
        if (type == kEndTag) {
            if (token.start == parentContentEnd) return 0;
            type = kLoneEndTag;
        } else if (type == kUnreadable) {
            type = kUnreadableTag;
        }
        if (type == kElement) {
            // The scanner only shows that an element begins here; its extent comes from the next
            // record, so tokens and records must follow each other in the same order.
            const uint32_t next = last != 0 ? m_tree[last].nextSibling : m_tree[parent].firstChild;
            if (next == 0) return 0;
            if (mask == 0 || (mask & kElement)) {
                SetPos(parent, next, 0);
                return kElement;
            }
            last = next;
            // Jumps behind the whole element, or the nodes inside it would be reported as part of
            // this level.
            scanner.next = m_tree[next].End();
            continue;
        }
        if (mask == 0 || (mask & type)) {
            // The element before the node stays the current record, so a search or insertion knows
            // its place among the siblings.
            m_iPos = last;
            m_iPosChild = 0;
            m_nNodeType = type;
            m_nNodeOffset = token.start;
            m_nNodeLength = token.length;
            return type;
        }
    }
}

bool CXmlDoc::InsertNode(int32_t type, const char* text, int flags) {
    if (m_tree.Capacity() == 0) return false;
    if (!(type & 0x70)) flags |= 2;
    std::string markup;
    if (!BuildNodeMarkup(type, text ? text : "", markup)) return false;
    NodeRecord request;
    request.name = markup;
    request.flags = static_cast<uint32_t>(flags);
    // Hands over the span of the current node, so insertMarkup places the new one next to that
    // node and not next to the element before it. A length of 0 means that an element, or nothing,
    // is current.
    request.start = m_nNodeOffset;
    request.length = m_nNodeLength;
    const uint32_t parent = m_iPosParent;
    uint32_t after = m_iPos;
    // A new element takes its record first, so growing the store cannot move what the insertion works on.
    const uint32_t r = type == kElement ? NewRecord() : 0;
    int32_t written = 0;
    const int32_t replaced = insertMarkup(parent, after, request, written);
    if (r != 0) {
        ElemRecord& e = m_tree[r];
        e.start = request.start;
        // By now request.length is the length of the new markup; the element is a single tag, so
        // the start tag has the same length.
        e.length = request.length;
        e.SetTagLengths(static_cast<uint32_t>(request.length), 0);
        e.flags = 0;
        linkElem(parent, after, r);
    }
    shiftPositions(r, changeOffset_, written - replaced);
    if (r != 0) {
        SetPos(parent, r, 0);
    } else {
        m_iPosChild = 0;
        m_nNodeType = type;
        m_nNodeOffset = request.start;
        m_nNodeLength = request.length;
    }
    return true;
}

bool CXmlDoc::contentHasStray(uint32_t parent) const {
    const ElemRecord& p = m_tree[parent];
    // The end of the content leaves out the parent's own end tag, which would otherwise count as a
    // stray one.
    const int32_t end = parent != 0 ? p.ContentStart() + p.ContentLength() : static_cast<int32_t>(m_strDoc.size());
    TextScanner scanner(m_strDoc, m_nDocFlags);
    scanner.next = parent != 0 ? p.ContentStart() : 0;
    uint32_t child = p.firstChild;
    NodeRecord token;
    while (scanner.next < end) {
        const int32_t type = ScanToken(scanner, token);
        if (type == kEndOfText) break;
        if (token.start >= end) break;
        if (type == kEndTag || type == kUnreadable) return true;
        if (type == kElement && child != 0) {
            // Child elements are skipped by their records, so end tags inside them are not seen;
            // only this level counts.
            scanner.next = m_tree[child].End();
            child = m_tree[child].nextSibling;
        }
    }
    return false;
}

bool CXmlDoc::RemoveNode() {
    if (m_iPos == 0 && m_nNodeLength == 0) return false;
    const uint32_t parent = m_iPosParent;
    int32_t offset;
    int32_t length;
    uint32_t previous;
    // Noted now, because SetPos clears the node's type before it is needed at the end.
    const int32_t removedType = m_nNodeLength != 0 ? m_nNodeType : kElement;
    if (m_nNodeLength == 0) {
        // An element: its extent alone, without the white space behind it.
        offset = m_tree[m_iPos].start;
        length = m_tree[m_iPos].length;
        previous = unlinkElem(m_iPos);
    } else {
        offset = m_nNodeOffset;
        length = m_nNodeLength;
        previous = m_iPos;
    }
    // The node before the removed one at this level, if any lies between it and the previous element.
    const ElemRecord& p = m_tree[parent];
    TextScanner scanner(m_strDoc, m_nDocFlags);
    // Reads again from the element before, or from the start of the level, since nodes other than
    // elements have no records. It has to happen before the cut: text on both sides of the removed
    // node could then join into one token.
    scanner.next = previous != 0 ? m_tree[previous].End() : (parent != 0 ? p.ContentStart() : 0);
    NodeRecord token;
    NodeRecord before;
    bool found = false;
    while (scanner.next < offset) {
        if (ScanToken(scanner, token) == kEndOfText || token.start >= offset) break;
        before = token;
        found = true;
    }
    replaceDocText(offset, length, std::string());
    shiftPositions(0, offset, -length);
    purgeSavedPositions();
    // Clears the node's span first; if another node lies before the removed one, its span is set
    // below, and NextNode goes on from its end.
    SetPos(parent, previous, 0);
    if (found) {
        int32_t type = before.type;
        if (type == kEndTag) type = kLoneEndTag;
        if (type == kUnreadable) type = kUnreadableTag;
        m_nNodeType = type;
        m_nNodeOffset = before.start;
        m_nNodeLength = before.length;
    }
    // Removing a lone end tag may not have removed the last one, so the content is looked through
    // before the parent's mark is cleared.
    if (removedType == kLoneEndTag && !contentHasStray(parent)) m_tree[parent].flags &= ~kLoneEndInContent;
    return true;
}

// ---- Parsed markup ----

uint32_t CXmlDoc::parseMarkup(const std::string& markup, uint32_t level, bool& clean, uint32_t& temp) {
    // A temporary record serves as the parent of what is parsed. The callers take every record
    // numbered above it for one of this markup, with positions counted from the markup's start, so
    // they must take no others before moving them.
    temp = NewRecord();
    m_tree[temp].flags = level & 0xFFFF;
    TextScanner scanner(markup, m_nDocFlags);
    const uint32_t first = ParseLevel(temp, scanner);
    clean = !(m_tree[temp].flags & kNotWellFormed);
    return first;
}

bool CXmlDoc::AddMarkup(const char* markup, int flags) {
    const bool child = (flags & 0x4000) != 0;
    if (!markup || m_tree.Capacity() == 0 || (child && m_iPos == 0)) return false;
    const uint32_t parent = child ? m_iPos : m_iPosParent;
    uint32_t after = child ? m_iPosChild : m_iPos;
    const std::string text = markup;
    bool clean = false;
    uint32_t temp = 0;
    const uint32_t level = parent != 0 ? m_tree[parent].Level() + 1 : 0;
    const uint32_t first = parseMarkup(text, level, clean, temp);
    // True only for well-formed markup with exactly one top element. The markup goes into the
    // document either way, so false does not mean that nothing was changed.
    const bool ok = clean && first != 0 && m_tree[first].nextSibling == 0;
    if (m_tree[temp].flags & kLoneEndInContent) m_tree[parent].flags |= kLoneEndInContent;
    NodeRecord request;
    request.flags = static_cast<uint32_t>(flags);
    int32_t from = 0;
    if (first != 0 && clean) {
        // Well-formed markup is cut to the stretch from its first top element to the end of its
        // last, so text or comments outside them are dropped. Anything else goes in whole, without
        // line breaks.
        const uint32_t last = m_tree[first].prevSibling;
        from = m_tree[first].start;
        request.name = text.substr(static_cast<size_t>(from), static_cast<size_t>(m_tree[last].End() - from));
    } else {
        request.name = text;
        request.flags |= 2;
    }
    int32_t written = 0;
    const int32_t replaced = insertMarkup(parent, after, request, written);
    // Records from the temporary one on still count from the start of the markup and are moved
    // separately below.
    shiftPositions(0, changeOffset_, written - replaced, temp);
    // If the first element began at 2 in the markup and now stands at 50, the parsed records all
    // move by 48.
    const int32_t moved = request.start - from;
    for (uint32_t n = temp + 1; n < m_iPosFree; ++n) m_tree[n].start += moved;
    // Gathers the top elements first, as linkElem overwrites the nextSibling this loop follows.
    std::vector<uint32_t> tops;
    for (uint32_t c = m_tree[temp].firstChild; c != 0; c = m_tree[c].nextSibling) tops.push_back(c);
    for (uint32_t c : tops) {
        linkElem(parent, after, c);
        // The next one goes behind this one, which keeps the order of the markup.
        after = c;
    }
    m_tree[temp] = ElemRecord{};
    m_tree[temp].flags = kFree;
    const uint32_t firstNew = tops.empty() ? 0 : tops.front();
    if (child) {
        SetPos(m_iPosParent, m_iPos, firstNew);
    } else {
        SetPos(parent, firstNew, 0);
    }
    return ok;
}

bool CXmlDoc::SetInnerMarkup(const char* markup) {
    if (m_iPos == 0 || m_nNodeType != kElement || !markup) return false;
    const uint32_t current = m_iPos;
    bool hadChildren = false;
    for (uint32_t c = m_tree[current].firstChild; c != 0;) {
        // Read before the call, since freeSubtree reuses nextSibling for the chain of free
        // records.
        const uint32_t next = m_tree[c].nextSibling;
        freeSubtree(c);
        hadChildren = true;
        c = next;
    }
    // The old children are gone, so insertMarkup must not find a first child and look for a last
    // one through it.
    m_tree[current].firstChild = 0;
    if (hadChildren) purgeSavedPositions();
    const std::string text = markup;
    bool clean = false;
    uint32_t temp = 0;
    parseMarkup(text, m_tree[current].Level() + 1, clean, temp);
    // The old content's mark for lone end tags goes with it, and the new content's takes its
    // place.
    m_tree[current].flags = (m_tree[current].flags & ~kLoneEndInContent) | (m_tree[temp].flags & kLoneEndInContent);
    NodeRecord request;
    request.name = text;
    request.flags = 0x1002;
    uint32_t after = 0;
    int32_t written = 0;
    const int32_t replaced = insertMarkup(current, after, request, written);
    const int32_t delta = written - replaced;
    // Skips the element itself, whose length is set next, and the parsed records, which still
    // count from the start of the markup.
    shiftPositions(current, changeOffset_, delta, temp);
    m_tree[current].length += delta;
    // The markup went in whole, so its start in the document is the distance for all the parsed
    // records.
    for (uint32_t n = temp + 1; n < m_iPosFree; ++n) m_tree[n].start += request.start;
    // The parsed children are taken over as a finished list. The links between them stay valid,
    // and only the parent of the top ones has to change.
    m_tree[current].firstChild = m_tree[temp].firstChild;
    for (uint32_t c = m_tree[temp].firstChild; c != 0; c = m_tree[c].nextSibling) m_tree[c].parent = current;
    m_tree[temp] = ElemRecord{};
    m_tree[temp].flags = kFree;
    SetPos(m_iPosParent, current, 0);
    // Tells whether the markup was well formed; it has replaced the content in either case.
    return clean;
}

}  // namespace Vexalo

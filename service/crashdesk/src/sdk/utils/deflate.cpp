// Deflate (RFC 1951): hash-chain matcher with lazy evaluation and the block coder with its three codings.
#include "deflate.h"

#include <cstring>
#include <new>

#include "wirebytes/wire_bytes.h"

namespace {

constexpr unsigned kWSize = 0x8000;
constexpr unsigned kWMask = kWSize - 1;
constexpr unsigned kWindowSize = 2 * kWSize;
constexpr unsigned kHashBits = 15;
constexpr unsigned kHashSize = 1u << kHashBits;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kHShift = 5;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr unsigned kMaxDist = kWSize - kMinLookahead;
constexpr unsigned kTooFar = 4096;
constexpr unsigned kLitBufSize = 0x8000;
constexpr unsigned kDistBufSize = 0x8000;

constexpr int kMaxBits = 15;
constexpr int kMaxBlBits = 7;
constexpr int kLengthCodes = 29;
constexpr int kLiterals = 256;
constexpr int kEndBlock = 256;
constexpr int kLCodes = kLiterals + 1 + kLengthCodes;  // 286
constexpr int kDCodes = 30;
constexpr int kBlCodes = 19;
constexpr int kHeapSize = 2 * kLCodes + 1;  // 573
constexpr int kRep3_6 = 16;
constexpr int kRepZ3_10 = 17;
constexpr int kRepZ11_138 = 18;

const int kExtraLBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kExtraDBits[kDCodes] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const int kExtraBlBits[kBlCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
const uint8_t kBlOrder[kBlCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Config {
    unsigned good;
    unsigned lazy;
    unsigned nice;
    unsigned chain;
};
const Config kLevels[9] = {{0, 0, 0, 0},      {4, 4, 8, 4},      {4, 5, 16, 8},    {4, 6, 32, 32},   {4, 4, 16, 16},
                           {8, 16, 32, 32},   {8, 16, 128, 128}, {8, 32, 128, 256}, {32, 128, 258, 1024}};

struct Node {
    uint32_t freq = 0;
    uint16_t code = 0;
    uint16_t dad = 0;
    uint16_t len = 0;
};

struct TreeDesc {
    Node* tree;
    const Node* stree;
    const int* extra;
    int base;
    int elems;
    int maxLength;
    int maxCode;
};

unsigned reverse(unsigned code, int length) {
    unsigned out = 0;
    do {
        out |= code & 1;
        code >>= 1;
        out <<= 1;
    } while (--length > 0);
    return out >> 1;
}

}  // namespace

struct DeflateState {
    DeflateReadFn read = nullptr;
    DeflateFlushFn flush = nullptr;
    void* context = nullptr;
    int level = 0;
    Config config{};
    unsigned niceMatch = 0;
    const char* error = nullptr;
    bool outputFailed = false;

    unsigned char window[kWindowSize + kMaxMatch + 8]{};
    uint32_t head[kHashSize]{};
    uint32_t prev[kWSize]{};
    unsigned insH = 0;
    unsigned strStart = 0;
    unsigned lookahead = 0;
    long blockStart = 0;
    unsigned matchStart = 0;
    unsigned prevLength = 0;
    bool eofile = false;

    uint8_t lBuf[kLitBufSize]{};
    uint16_t dBuf[kDistBufSize]{};
    uint8_t flagBuf[kLitBufSize / 8]{};
    unsigned lastLit = 0;
    unsigned lastDist = 0;
    unsigned lastFlags = 0;
    uint8_t flags = 0;
    uint8_t flagBit = 1;

    Node dynLTree[kHeapSize];
    Node dynDTree[2 * kDCodes + 1];
    Node blTree[2 * kBlCodes + 1];
    Node staticLTree[kLCodes + 2];
    Node staticDTree[kDCodes];
    TreeDesc lDesc{dynLTree, staticLTree, kExtraLBits, kLiterals + 1, kLCodes, kMaxBits, 0};
    TreeDesc dDesc{dynDTree, staticDTree, kExtraDBits, 0, kDCodes, kMaxBits, 0};
    TreeDesc blDesc{blTree, nullptr, kExtraBlBits, 0, kBlCodes, kMaxBlBits, 0};
    int heap[kHeapSize]{};
    int heapLen = 0;
    int heapMax = 0;
    uint8_t depth[kHeapSize]{};
    uint16_t blCount[kMaxBits + 1]{};

    uint8_t lengthCode[256]{};
    uint8_t distCode[512]{};
    int baseLength[kLengthCodes]{};
    int baseDist[kDCodes]{};

    uint64_t optLen = 0;
    uint64_t staticLen = 0;
    uint64_t compressedLen = 0;
    uint64_t inputLen = 0;
    uint64_t bitsSent = 0;

    unsigned biBuf = 0;
    int biValid = 0;
    unsigned char* out = nullptr;
    unsigned outSize = 0;
    unsigned outCount = 0;

    void fail(const char* text) { error = text; }

    // ---- Output ----
    void flushOut() {
        if (outCount == 0 || outputFailed) {
            outCount = 0;
            return;
        }
        unsigned count = outCount;
        const unsigned written = flush(context, out, &count);
        if (written != outCount) {
            outputFailed = true;
            fail("output could not be written");
        }
        outCount = 0;
    }
    void putByte(unsigned c) {
        if (outputFailed) return;
        out[outCount++] = static_cast<unsigned char>(c);
        if (outCount == outSize) flushOut();
    }
    // Low byte first; a buffer with at most one byte left is flushed before the two go in.
    void putShort(unsigned w) {
        if (outCount + 2 >= outSize) flushOut();
        uint8_t two[2];
        wirebytes::Writer(two, sizeof two).le16(static_cast<uint16_t>(w));
        putByte(two[0]);
        putByte(two[1]);
    }
    void sendBits(unsigned value, int length) {
        if (length <= 0 || length > 15) {
            fail("invalid length");
            return;
        }
        bitsSent += static_cast<unsigned>(length);
        if (biValid > 16 - length) {
            biBuf |= (value << biValid) & 0xFFFF;
            putShort(biBuf);
            biBuf = (value >> (16 - biValid)) & 0xFFFF;
            biValid += length - 16;
        } else {
            biBuf |= (value << biValid) & 0xFFFF;
            biValid += length;
        }
    }
    void windup() {
        if (biValid > 8) {
            putShort(biBuf);
        } else if (biValid > 0) {
            putByte(biBuf);
        }
        biBuf = 0;
        biValid = 0;
        bitsSent = (bitsSent + 7) & ~uint64_t{7};
        flushOut();
    }
    void copyBlock(const unsigned char* buf, unsigned len) {
        windup();
        putShort(len);
        putShort(~len & 0xFFFF);
        bitsSent += 2 * 16 + (uint64_t{len} << 3);
        flushOut();
        // The bytes go straight from the window.
        if (len > 0 && !outputFailed) {
            unsigned count = len;
            if (flush(context, buf, &count) != len) {
                outputFailed = true;
                fail("output could not be written");
            }
        }
    }

    // ---- Trees ----
    void initBlock() {
        for (int n = 0; n < kLCodes; ++n) dynLTree[n].freq = 0;
        for (int n = 0; n < kDCodes; ++n) dynDTree[n].freq = 0;
        for (int n = 0; n < kBlCodes; ++n) blTree[n].freq = 0;
        dynLTree[kEndBlock].freq = 1;
        optLen = staticLen = 0;
        lastLit = lastDist = lastFlags = 0;
        flags = 0;
        flagBit = 1;
    }
    unsigned dCode(unsigned dist) const { return dist < 256 ? distCode[dist] : distCode[256 + (dist >> 7)]; }
    bool smaller(const Node* tree, int n, int m) const {
        return tree[n].freq < tree[m].freq || (tree[n].freq == tree[m].freq && depth[n] <= depth[m]);
    }
    void pqDownHeap(const Node* tree, int k) {
        const int v = heap[k];
        int j = k << 1;
        while (j <= heapLen) {
            if (j < heapLen && smaller(tree, heap[j + 1], heap[j])) ++j;
            if (smaller(tree, v, heap[j])) break;
            heap[k] = heap[j];
            k = j;
            j <<= 1;
        }
        heap[k] = v;
    }
    void genBitLen(TreeDesc& desc) {
        Node* tree = desc.tree;
        for (int bits = 0; bits <= kMaxBits; ++bits) blCount[bits] = 0;
        tree[heap[heapMax]].len = 0;
        int overflow = 0;
        int h;
        for (h = heapMax + 1; h < kHeapSize; ++h) {
            const int n = heap[h];
            int bits = tree[tree[n].dad].len + 1;
            if (bits > desc.maxLength) {
                bits = desc.maxLength;
                ++overflow;
            }
            tree[n].len = static_cast<uint16_t>(bits);
            if (n > desc.maxCode) continue;
            ++blCount[bits];
            const int xbits = n >= desc.base ? desc.extra[n - desc.base] : 0;
            const uint64_t f = tree[n].freq;
            optLen += f * static_cast<uint64_t>(bits + xbits);
            if (desc.stree) staticLen += f * static_cast<uint64_t>(desc.stree[n].len + xbits);
        }
        if (overflow == 0) return;
        do {
            int bits = desc.maxLength - 1;
            while (blCount[bits] == 0) --bits;
            --blCount[bits];
            blCount[bits + 1] = static_cast<uint16_t>(blCount[bits + 1] + 2);
            --blCount[desc.maxLength];
            overflow -= 2;
        } while (overflow > 0);
        h = kHeapSize;
        for (int bits = desc.maxLength; bits != 0; --bits) {
            int n = blCount[bits];
            while (n != 0) {
                const int m = heap[--h];
                if (m > desc.maxCode) continue;
                if (tree[m].len != bits) {
                    optLen += static_cast<uint64_t>((static_cast<int64_t>(bits) - tree[m].len) * tree[m].freq);
                    tree[m].len = static_cast<uint16_t>(bits);
                }
                --n;
            }
        }
    }
    void genCodes(Node* tree, int maxCode) {
        uint16_t nextCode[kMaxBits + 1];
        unsigned code = 0;
        for (int bits = 1; bits <= kMaxBits; ++bits) {
            code = (code + blCount[bits - 1]) << 1;
            nextCode[bits] = static_cast<uint16_t>(code);
        }
        if (code + blCount[kMaxBits] - 1 != (1u << kMaxBits) - 1) fail("inconsistent bit counts");
        for (int n = 0; n <= maxCode; ++n) {
            const int len = tree[n].len;
            if (len == 0) continue;
            tree[n].code = static_cast<uint16_t>(reverse(nextCode[len]++, len));
        }
    }
    void buildTree(TreeDesc& desc) {
        Node* tree = desc.tree;
        int maxCode = -1;
        heapLen = 0;
        heapMax = kHeapSize;
        for (int n = 0; n < desc.elems; ++n) {
            if (tree[n].freq != 0) {
                heap[++heapLen] = maxCode = n;
                depth[n] = 0;
            } else {
                tree[n].len = 0;
            }
        }
        while (heapLen < 2) {
            const int added = heap[++heapLen] = (maxCode < 2 ? ++maxCode : 0);
            tree[added].freq = 1;
            depth[added] = 0;
            --optLen;
            if (desc.stree) staticLen -= desc.stree[added].len;
        }
        desc.maxCode = maxCode;
        for (int n = heapLen / 2; n >= 1; --n) pqDownHeap(tree, n);
        int node = desc.elems;
        do {
            const int n = heap[1];
            heap[1] = heap[heapLen--];
            pqDownHeap(tree, 1);
            const int m = heap[1];
            heap[--heapMax] = n;
            heap[--heapMax] = m;
            tree[node].freq = tree[n].freq + tree[m].freq;
            depth[node] = static_cast<uint8_t>((depth[n] >= depth[m] ? depth[n] : depth[m]) + 1);
            tree[n].dad = tree[m].dad = static_cast<uint16_t>(node);
            heap[1] = node++;
            pqDownHeap(tree, 1);
        } while (heapLen >= 2);
        heap[--heapMax] = heap[1];
        genBitLen(desc);
        genCodes(tree, maxCode);
    }
    // The run-length walk over a tree's code lengths: counts the code-length symbols, or sends them.
    void walkTree(const Node* tree, int maxCode, bool send) {
        int prevLen = -1;
        int nextLen = tree[0].len;
        int count = 0;
        int maxCount = 7;
        int minCount = 4;
        if (nextLen == 0) {
            maxCount = 138;
            minCount = 3;
        }
        for (int n = 0; n <= maxCode; ++n) {
            const int curLen = nextLen;
            nextLen = n + 1 <= maxCode ? tree[n + 1].len : 0xFFFF;
            if (++count < maxCount && curLen == nextLen) continue;
            if (count < minCount) {
                if (send) {
                    do sendCode(curLen, blTree);
                    while (--count != 0);
                } else {
                    blTree[curLen].freq += static_cast<uint32_t>(count);
                }
            } else if (curLen != 0) {
                if (curLen != prevLen) {
                    if (send) {
                        sendCode(curLen, blTree);
                    } else {
                        ++blTree[curLen].freq;
                    }
                    --count;
                }
                if (count < 3 || count > 6) fail(" 3_6?");
                if (send) {
                    sendCode(kRep3_6, blTree);
                    sendBits(static_cast<unsigned>(count - 3), 2);
                } else {
                    ++blTree[kRep3_6].freq;
                }
            } else if (count <= 10) {
                if (send) {
                    sendCode(kRepZ3_10, blTree);
                    sendBits(static_cast<unsigned>(count - 3), 3);
                } else {
                    ++blTree[kRepZ3_10].freq;
                }
            } else {
                if (send) {
                    sendCode(kRepZ11_138, blTree);
                    sendBits(static_cast<unsigned>(count - 11), 7);
                } else {
                    ++blTree[kRepZ11_138].freq;
                }
            }
            count = 0;
            prevLen = curLen;
            if (nextLen == 0) {
                maxCount = 138;
                minCount = 3;
            } else if (curLen == nextLen) {
                maxCount = 6;
                minCount = 3;
            } else {
                maxCount = 7;
                minCount = 4;
            }
        }
    }
    void sendCode(int c, const Node* tree) { sendBits(tree[c].code, tree[c].len); }
    int buildBlTree() {
        walkTree(dynLTree, lDesc.maxCode, false);
        walkTree(dynDTree, dDesc.maxCode, false);
        buildTree(blDesc);
        int maxBlIndex;
        for (maxBlIndex = kBlCodes - 1; maxBlIndex >= 3; --maxBlIndex) {
            if (blTree[kBlOrder[maxBlIndex]].len != 0) break;
        }
        optLen += 3 * static_cast<uint64_t>(maxBlIndex + 1) + 5 + 5 + 4;
        return maxBlIndex;
    }
    void sendAllTrees(int lcodes, int dcodes, int blcodes) {
        if (lcodes < 257 || dcodes < 1 || blcodes < 4) fail("not enough codes");
        if (lcodes > kLCodes || dcodes > kDCodes || blcodes > kBlCodes) fail("too many codes");
        sendBits(static_cast<unsigned>(lcodes - 257), 5);
        sendBits(static_cast<unsigned>(dcodes - 1), 5);
        sendBits(static_cast<unsigned>(blcodes - 4), 4);
        for (int rank = 0; rank < blcodes; ++rank) sendBits(blTree[kBlOrder[rank]].len, 3);
        walkTree(dynLTree, lcodes - 1, true);
        walkTree(dynDTree, dcodes - 1, true);
    }
    void compressBlock(const Node* ltree, const Node* dtree) {
        unsigned lx = 0;
        unsigned dx = 0;
        unsigned fx = 0;
        unsigned flag = 0;
        while (lx < lastLit) {
            if ((lx & 7) == 0) flag = flagBuf[fx++];
            unsigned lc = lBuf[lx++];
            if ((flag & 1) == 0) {
                sendCode(static_cast<int>(lc), ltree);
            } else {
                int code = lengthCode[lc];
                sendCode(code + kLiterals + 1, ltree);
                int extra = kExtraLBits[code];
                if (extra != 0) sendBits(lc - static_cast<unsigned>(baseLength[code]), extra);
                unsigned dist = dBuf[dx++];
                code = static_cast<int>(dCode(dist));
                if (code >= kDCodes) fail("bad d_code");
                sendCode(code, dtree);
                extra = kExtraDBits[code];
                if (extra != 0) sendBits(dist - static_cast<unsigned>(baseDist[code]), extra);
            }
            flag >>= 1;
        }
        sendCode(kEndBlock, ltree);
    }
    uint64_t flushBlock(const unsigned char* buf, uint64_t storedLen, bool eof) {
        flagBuf[lastFlags] = flags;
        buildTree(lDesc);
        buildTree(dDesc);
        const int maxBlIndex = buildBlTree();
        uint64_t optLenB = (optLen + 3 + 7) >> 3;
        const uint64_t staticLenB = (staticLen + 3 + 7) >> 3;
        inputLen += storedLen;
        if (staticLenB <= optLenB) optLenB = staticLenB;
        const unsigned type = eof ? 1 : 0;
        if (storedLen + 4 <= optLenB && buf != nullptr) {
            sendBits(type, 3);
            compressedLen = (compressedLen + 3 + 7) & ~uint64_t{7};
            compressedLen += (storedLen + 4) << 3;
            copyBlock(buf, static_cast<unsigned>(storedLen));
        } else if (staticLenB == optLenB) {
            sendBits((1u << 1) + type, 3);
            compressBlock(staticLTree, staticDTree);
            compressedLen += 3 + staticLen;
        } else {
            sendBits((2u << 1) + type, 3);
            sendAllTrees(lDesc.maxCode + 1, dDesc.maxCode + 1, maxBlIndex + 1);
            compressBlock(dynLTree, dynDTree);
            compressedLen += 3 + optLen;
        }
        if (compressedLen != bitsSent) fail("bad compressed size");
        initBlock();
        if (eof) {
            windup();
            compressedLen += 7;
        }
        return compressedLen >> 3;
    }
    bool tally(unsigned dist, unsigned lc) {
        lBuf[lastLit++] = static_cast<uint8_t>(lc);
        if (dist == 0) {
            ++dynLTree[lc].freq;
        } else {
            --dist;
            if (dist >= kMaxDist || lc > kMaxMatch - kMinMatch || dCode(dist) >= kDCodes) fail("kelto_ct_tally: bad match");
            ++dynLTree[lengthCode[lc] + kLiterals + 1].freq;
            ++dynDTree[dCode(dist)].freq;
            dBuf[lastDist++] = static_cast<uint16_t>(dist);
            flags |= flagBit;
        }
        flagBit = static_cast<uint8_t>(flagBit << 1);
        if ((lastLit & 7) == 0) {
            flagBuf[lastFlags++] = flags;
            flags = 0;
            flagBit = 1;
        }
        if (level > 2 && (lastLit & 0xFFF) == 0) {
            uint64_t outLength = uint64_t{lastLit} * 8;
            const uint64_t inLength = static_cast<uint64_t>(static_cast<long>(strStart) - blockStart);
            for (int d = 0; d < kDCodes; ++d) outLength += uint64_t{dynDTree[d].freq} * (5 + kExtraDBits[d]);
            outLength >>= 3;
            if (lastDist < lastLit / 2 && outLength < inLength / 2) return true;
        }
        return lastLit == kLitBufSize - 1 || lastDist == kDistBufSize;
    }

    // ---- Matcher ----
    void updateHash(unsigned c) { insH = ((insH << kHShift) ^ c) & kHashMask; }
    unsigned insertString(unsigned s) {
        updateHash(window[s + kMinMatch - 1]);
        const unsigned matchHead = head[insH];
        prev[s & kWMask] = matchHead;
        head[insH] = s;
        return matchHead;
    }
    int readBuf(unsigned char* buf, unsigned size) { return read(context, buf, size); }
    void fillWindow() {
        unsigned more = kWindowSize - lookahead - strStart;
        if (strStart >= kWSize + kMaxDist) {
            std::memcpy(window, window + kWSize, kWSize);
            matchStart -= kWSize;
            strStart -= kWSize;
            blockStart -= static_cast<long>(kWSize);
            for (unsigned n = 0; n < kHashSize; ++n) head[n] = head[n] >= kWSize ? head[n] - kWSize : 0;
            for (unsigned n = 0; n < kWSize; ++n) prev[n] = prev[n] >= kWSize ? prev[n] - kWSize : 0;
            more += kWSize;
        }
        if (eofile) return;
        if (more < 2) fail("more < 2");
        const int n = readBuf(window + strStart + lookahead, more);
        if (n == 0 || n == -1) {
            eofile = true;
        } else {
            lookahead += static_cast<unsigned>(n);
        }
    }
    unsigned longestMatch(unsigned curMatch) {
        unsigned chainLength = config.chain;
        const unsigned char* scan = window + strStart;
        unsigned bestLen = prevLength;
        const unsigned limit = strStart > kMaxDist ? strStart - kMaxDist : 0;
        const unsigned char* strend = window + strStart + kMaxMatch;
        unsigned char scanEnd1 = scan[bestLen - 1];
        unsigned char scanEnd = scan[bestLen];
        if (prevLength >= config.good) chainLength >>= 2;
        // Only while input remains: once it has ended, the last bytes are matched up to the window's end (the
        // window has room behind it for the comparisons).
        if (!eofile && strStart > kWindowSize - kMinLookahead) fail("insufficient lookahead");
        do {
            if (curMatch >= strStart) {
                fail("no future");
                break;
            }
            const unsigned char* match = window + curMatch;
            if (match[bestLen] != scanEnd || match[bestLen - 1] != scanEnd1 || match[0] != scan[0] ||
                match[1] != scan[1]) {
                continue;
            }
            // Eight bytes at a time (the window has room behind its end for the last reads).
            const unsigned char* s = scan + 2;
            const unsigned char* m = match + 2;
            while (s < strend) {
                uint64_t a;
                uint64_t b;
                std::memcpy(&a, s, 8);
                std::memcpy(&b, m, 8);
                const uint64_t diff = a ^ b;
                if (diff != 0) {
                    s += __builtin_ctzll(diff) >> 3;
                    break;
                }
                s += 8;
                m += 8;
            }
            if (s > strend) s = strend;
            if (s > window + kWindowSize + kMaxMatch) fail("wild scan");
            const unsigned len = static_cast<unsigned>(s - scan);
            if (len > bestLen) {
                matchStart = curMatch;
                bestLen = len;
                if (len >= niceMatch) break;
                scanEnd1 = scan[bestLen - 1];
                scanEnd = scan[bestLen];
            }
        } while ((curMatch = prev[curMatch & kWMask]) > limit && --chainLength != 0);
        return bestLen;
    }
    uint64_t flushBlockAt(bool eof) {
        const unsigned char* buf = blockStart >= 0 ? window + blockStart : nullptr;
        const uint64_t result =
            flushBlock(buf, static_cast<uint64_t>(static_cast<long>(strStart) - blockStart), eof);
        blockStart = strStart;
        return result;
    }
    uint64_t deflateFast() {
        unsigned matchLength = 0;
        prevLength = kMinMatch - 1;
        while (lookahead != 0) {
            unsigned hashHead = 0;
            if (lookahead >= kMinMatch) hashHead = insertString(strStart);
            if (hashHead != 0 && strStart - hashHead <= kMaxDist) {
                if (niceMatch > lookahead) niceMatch = lookahead;
                matchLength = longestMatch(hashHead);
                if (matchLength > lookahead) matchLength = lookahead;
            }
            bool flushWanted;
            if (matchLength >= kMinMatch) {
                flushWanted = tally(strStart - matchStart, matchLength - kMinMatch);
                lookahead -= matchLength;
                if (matchLength <= config.lazy && lookahead >= kMinMatch) {
                    --matchLength;
                    do {
                        ++strStart;
                        insertString(strStart);
                    } while (--matchLength != 0);
                    ++strStart;
                } else {
                    strStart += matchLength;
                    matchLength = 0;
                    insH = window[strStart];
                    updateHash(window[strStart + 1]);
                }
            } else {
                flushWanted = tally(0, window[strStart]);
                --lookahead;
                ++strStart;
            }
            if (flushWanted) flushBlockAt(false);
            while (lookahead < kMinLookahead && !eofile) fillWindow();
        }
        return flushBlockAt(true);
    }
    uint64_t deflateLazy() {
        if (level <= 3) return deflateFast();
        unsigned matchLength = kMinMatch - 1;
        bool matchAvailable = false;
        while (lookahead != 0) {
            unsigned hashHead = 0;
            if (lookahead >= kMinMatch) hashHead = insertString(strStart);
            prevLength = matchLength;
            const unsigned prevMatch = matchStart;
            matchLength = kMinMatch - 1;
            if (hashHead != 0 && prevLength < config.lazy && strStart - hashHead <= kMaxDist) {
                if (niceMatch > lookahead) niceMatch = lookahead;
                matchLength = longestMatch(hashHead);
                if (matchLength > lookahead) matchLength = lookahead;
                if (matchLength == kMinMatch && strStart - matchStart > kTooFar) --matchLength;
            }
            if (prevLength >= kMinMatch && matchLength <= prevLength) {
                const bool flushWanted = tally(strStart - 1 - prevMatch, prevLength - kMinMatch);
                // Strings inside the run are inserted only where three bytes of input stand behind them.
                const unsigned lastInsert = strStart + lookahead - kMinMatch;
                lookahead -= prevLength - 1;
                prevLength -= 2;
                do {
                    ++strStart;
                    if (strStart <= lastInsert) insertString(strStart);
                } while (--prevLength != 0);
                matchAvailable = false;
                matchLength = kMinMatch - 1;
                ++strStart;
                if (flushWanted) flushBlockAt(false);
            } else if (matchAvailable) {
                if (tally(0, window[strStart - 1])) flushBlockAt(false);
                ++strStart;
                --lookahead;
            } else {
                matchAvailable = true;
                ++strStart;
                --lookahead;
            }
            while (lookahead < kMinLookahead && !eofile) fillWindow();
        }
        if (matchAvailable) tally(0, window[strStart - 1]);
        return flushBlockAt(true);
    }
};

DeflateState* DeflateCreate() { return new (std::nothrow) DeflateState; }

void DeflateDestroy(DeflateState* state) { delete state; }

void DeflateBind(DeflateState* state, DeflateReadFn read, DeflateFlushFn flush, void* context, unsigned char* out,
                 unsigned outSize) {
    state->read = read;
    state->flush = flush;
    state->context = context;
    state->out = out;
    state->outSize = outSize;
    state->outCount = 0;
    state->error = nullptr;
    state->outputFailed = false;
}

void kelto_ct_init(DeflateState* s) {
    s->compressedLen = s->inputLen = s->bitsSent = 0;
    s->biBuf = 0;
    s->biValid = 0;
    int length = 0;
    int code;
    for (code = 0; code < kLengthCodes - 1; ++code) {
        s->baseLength[code] = length;
        for (int n = 0; n < (1 << kExtraLBits[code]); ++n) s->lengthCode[length++] = static_cast<uint8_t>(code);
    }
    if (length != 256) s->fail("kelto_ct_init: length != 256");
    s->lengthCode[length - 1] = static_cast<uint8_t>(code);
    int dist = 0;
    for (code = 0; code < 16; ++code) {
        s->baseDist[code] = dist;
        for (int n = 0; n < (1 << kExtraDBits[code]); ++n) s->distCode[dist++] = static_cast<uint8_t>(code);
    }
    if (dist != 256) s->fail("kelto_ct_init: dist != 256");
    dist >>= 7;
    for (; code < kDCodes; ++code) {
        s->baseDist[code] = dist << 7;
        for (int n = 0; n < (1 << (kExtraDBits[code] - 7)); ++n) s->distCode[256 + dist++] = static_cast<uint8_t>(code);
    }
    if (dist != 256) s->fail("kelto_ct_init: 256+dist != 512");
    for (int bits = 0; bits <= kMaxBits; ++bits) s->blCount[bits] = 0;
    int n = 0;
    while (n <= 143) s->staticLTree[n++].len = 8, ++s->blCount[8];
    while (n <= 255) s->staticLTree[n++].len = 9, ++s->blCount[9];
    while (n <= 279) s->staticLTree[n++].len = 7, ++s->blCount[7];
    while (n <= 287) s->staticLTree[n++].len = 8, ++s->blCount[8];
    s->genCodes(s->staticLTree, kLCodes + 1);
    for (n = 0; n < kDCodes; ++n) {
        s->staticDTree[n].len = 5;
        s->staticDTree[n].code = static_cast<uint16_t>(reverse(static_cast<unsigned>(n), 5));
    }
    s->initBlock();
}

void kelto_lm_init(DeflateState* s, int level, uint16_t* flags) {
    if (level < 1 || level > 8) {
        s->fail("bad pack level");
        level = 8;
    }
    s->level = level;
    std::memset(s->head, 0, sizeof s->head);
    std::memset(s->prev, 0, sizeof s->prev);
    s->config = kLevels[level];
    s->niceMatch = s->config.nice;
    if (flags) {
        if (level == 8) *flags |= 0x0002;
        if (level <= 2) *flags |= 0x0004;
    }
    s->strStart = 0;
    s->blockStart = 0;
    s->matchStart = 0;
    s->prevLength = 0;
    s->insH = 0;
    s->eofile = false;
    std::memset(s->window, 0, sizeof s->window);
    const int n = s->readBuf(s->window, kWindowSize);
    if (n == 0 || n == -1) {
        s->eofile = true;
        s->lookahead = 0;
        return;
    }
    s->lookahead = static_cast<unsigned>(n);
    while (s->lookahead < kMinLookahead && !s->eofile) s->fillWindow();
    for (unsigned j = 0; j < kMinMatch - 1; ++j) s->updateHash(s->window[j]);
}

uint32_t deflate_lazy(DeflateState* s) { return static_cast<uint32_t>(s->deflateLazy()); }

const char* DeflateError(const DeflateState* state) { return state->error; }

// Base64 and the DES block cipher; DES is checked against the published NIST known-answer files.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "brinx/util/util_base64.h"
#include "brinx/util/util_des3.h"

using namespace brinx;

namespace {

// The view carries the length of the string, so zero bytes are encoded like others.
std::string b64(const std::string& data) {
    String out;
    Base64::encode(istr(data), out);
    return out.str();
}

// Drops the result of decode, so a refused text shows up here as an empty string.
std::string unb64(const std::string& text) {
    Bytes out;
    Base64::decode(istr(text), out);
    return std::string(istr(out));
}

TEST(Base64, Encode) {
    EXPECT_EQ(b64("abc"), "YWJj");
    EXPECT_EQ(b64("a"), "YQ==");
    EXPECT_EQ(b64("ab"), "YWI=");
    // The length is given because the literal ends in a zero byte that must count. The bits of ff
    // fe 00 split into 63, 63, 56 and 0, which are '/', '/', '4' and 'A'.
    EXPECT_EQ(b64(std::string("\xff\xfe\x00", 3)), "//4A");
    // 57 bytes are 19 groups of three and give 76 characters, exactly one full line, so no line
    // break is due yet.
    const std::string s57(57, 'x');
    EXPECT_EQ(b64(s57).size(), 76u);
    EXPECT_EQ(b64(s57).find('\r'), std::string::npos);
    // The 58th byte opens a second line: 76 characters, the two of the line break, then one padded
    // group of four.
    const std::string e58 = b64(std::string(58, 'x'));
    ASSERT_EQ(e58.size(), 76u + 2u + 4u);
    EXPECT_EQ(e58.substr(76, 2), "\r\n");
    // The break stands between lines and not after the last, so two full lines hold a single one.
    const std::string e114 = b64(std::string(114, 'x'));  // exactly two full lines
    EXPECT_EQ(e114.size(), 76u + 2u + 76u);
    String keep("kept");
    // Empty input leaves the target as it was, while the next call shows that other input replaces
    // the old content and doesn't append to it.
    Base64::encode(istr(""), keep);
    EXPECT_EQ(keep.str(), "kept");
    std::vector<unsigned char> v{'a', 'b'};
    Base64::encode(v, keep);
    EXPECT_EQ(keep.str(), "YWI=");
}

TEST(Base64, Decode) {
    EXPECT_EQ(unb64("YQ=="), "a");
    EXPECT_EQ(unb64("YQ"), "a");  // a short last group gives its bytes, nothing more
    EXPECT_EQ(unb64("YWJj"), "abc");
    EXPECT_EQ(unb64("YW\r\nJj Y Q = =\t"), "abca");  // the codec's own lines, and the blanks of a laid-out text
    // 202 bytes run over several lines and leave one byte for a padded group, so the round trip
    // covers line breaks, padding and a byte with the high bit set.
    const std::string long_ = std::string(200, 'q') + "\x01\x80";
    EXPECT_EQ(unb64(b64(long_)), long_);
    std::vector<unsigned char> v{1, 2};
    // Blanks alone count as success and keep the old content, in contrast to a refused text, which
    // clears it.
    EXPECT_TRUE(Base64::decode(istr("\r\n "), v));
    EXPECT_EQ(v.size(), 2u) << "nothing to decode leaves the vector";
    EXPECT_TRUE(Base64::decode(istr("YWI="), v));
    EXPECT_EQ(v, (std::vector<unsigned char>{'a', 'b'}));
}

// A text that is not Base64 is refused, not read as what is left of it once the rest is dropped.
TEST(Base64, ATextThatIsNotBase64IsRefused) {
    // The cases are foreign characters, a single character left over (6 bits, too few for a byte),
    // data after the padding, padding after one character, a letter behind '=', and the URL
    // alphabet.
    for (const char* text : {"YW!j", "YWJj!", "!!", "**", "YWJjZ", "YQ==YQ==", "Y===", "YW=j", "-_-_"}) {
        SCOPED_TRACE(text);
        // Filled beforehand, so that the empty result proves the refusal cleared it.
        Bytes b("kept");
        EXPECT_FALSE(Base64::decode(istr(text), b));
        EXPECT_TRUE(b.empty());
        std::vector<unsigned char> v{1, 2};
        EXPECT_FALSE(Base64::decode(istr(text), v));
        EXPECT_TRUE(v.empty());
    }
}

TEST(Base64, SingleCharacters) {
    EXPECT_EQ(Base64::encode(static_cast<unsigned char>(62)), '+');
    EXPECT_EQ(Base64::encode(static_cast<unsigned char>(63)), '/');
    // Values above 63 give the last character, '/'.
    EXPECT_EQ(Base64::encode(static_cast<unsigned char>(200)), '/');
    EXPECT_EQ(Base64::decode('+'), 62);
    EXPECT_EQ(Base64::decode('/'), 63);
    // A foreign character gives 63, the same as '/'. The value alone can't tell them apart;
    // isBase64 can, and it counts '=' as belonging but not the line feed.
    EXPECT_EQ(Base64::decode('*'), 63);
    EXPECT_EQ(Base64::decode('a'), 26);
    EXPECT_TRUE(Base64::isBase64('='));
    EXPECT_FALSE(Base64::isBase64('\n'));
}

// Two digits make one byte, so "85e8" gives two. An odd last digit is dropped, and std::stoi
// throws on a pair that doesn't start with a hex digit.
std::string hex(const std::string& h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// One known answer, with key, plain and cipher still in hex digits. The line is where its COUNT
// stands, for finding it from a failure message.
struct Vector {
    std::string file;
    int line;
    bool encrypt;
    std::string key, plain, cipher;
};

// The NIST files state triple-DES tests whose three keys are equal, which is single DES.
std::vector<Vector> readVectors(const std::string& name) {
    const std::string path = "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers/3DES/ECB/" + name;
    std::ifstream in(path);
    std::vector<Vector> out;
    // A missing file is reported as a failure and gives no vectors, so the total checked at the
    // end of the test falls short as well.
    if (!in) {
        ADD_FAILURE() << "missing " << path;
        return out;
    }
    std::string line;
    bool encrypt = true;
    int lineNo = 0;
    std::map<std::string, std::string> fields;
    int start = 0;
    // Turns the collected fields into a vector and starts afresh. Without a COUNT there is nothing
    // to store, which drops fields that precede the first one.
    auto flush = [&] {
        if (fields.count("COUNT")) {
            Vector v{name, start, encrypt, "", fields["PLAINTEXT"], fields["CIPHERTEXT"]};
            // The key comes either as one KEYs field or as three fields, which must be equal to
            // stand for single DES.
            if (fields.count("KEYs")) {
                v.key = fields["KEYs"];
            } else {
                EXPECT_EQ(fields["KEY1"], fields["KEY2"]) << name << ":" << start;
                EXPECT_EQ(fields["KEY1"], fields["KEY3"]) << name << ":" << start;
                v.key = fields["KEY1"];
            }
            EXPECT_FALSE(v.plain.empty() || v.cipher.empty()) << name << ":" << start;
            out.push_back(v);
        }
        fields.clear();
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // getline leaves the carriage return of a CRLF file on the line, where it would spoil the
        // section headings and the hex values.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line == "[ENCRYPT]" || line == "[DECRYPT]") {
            // Must come before the direction changes, because the pending vector belongs to the
            // section that is ending.
            flush();
            encrypt = line == "[ENCRYPT]";
            continue;
        }
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq);
        if (k == "COUNT") {
            // The previous vector is stored under its own start line before start moves on, and
            // before this COUNT goes into the emptied map.
            flush();
            start = lineNo;
        }
        fields[k] = line.substr(eq + 3);
    }
    // No COUNT or heading follows the last vector, so it is stored here.
    flush();
    return out;
}

TEST(Des3, PublishedKnownAnswers) {
    size_t ran = 0;
    for (const char* file : {"TECBvarkey.rsp", "TECBvartext.rsp", "TECBinvperm.rsp", "TECBpermop.rsp",
                             "TECBsubtab.rsp", "TECBMMT1.rsp"}) {
        for (const Vector& v : readVectors(file)) {
            SCOPED_TRACE(v.file + ":" + std::to_string(v.line));
            const std::string key = hex(v.key), plain = hex(v.plain), cipher = hex(v.cipher);
            Bytes out;
            if (v.encrypt) {
                EXPECT_TRUE(des3::encode(istr(plain), out, istr(key)));
                EXPECT_EQ(std::string(istr(out)), cipher);
            } else {
                EXPECT_TRUE(des3::decode(istr(cipher), out, istr(key)));
                EXPECT_EQ(std::string(istr(out)), plain);
            }
            // Block by block in place gives the same.
            if (plain.size() == 8) {
                // The block function overwrites its input, hence a copy. It gets bare pointers
                // without lengths, so this part is kept to vectors of one 8-byte block.
                std::string block = v.encrypt ? plain : cipher;
                des3 d;
                d.Qor_DES3_Encrypt(v.encrypt ? des3::Encrypt : des3::Decrypt,
                                   reinterpret_cast<unsigned char*>(block.data()),
                                   reinterpret_cast<const unsigned char*>(key.data()));
                EXPECT_EQ(block, v.encrypt ? cipher : plain);
            }
            ++ran;
        }
    }
    EXPECT_EQ(ran, 490u);  // every vector of the six files
}

TEST(Des3, PaddingAndKeys) {
    const std::string key = "\x13\x34\x57\x79\x9b\xbc\xdf\xf1";
    Bytes enc;
    // Nine bytes are filled up with zeros to two blocks. Decoding returns all 16, so the caller
    // has to know the real length.
    des3::encode(istr("123456789"), enc, istr(key));
    EXPECT_EQ(enc.size(), 16u);
    Bytes dec;
    des3::decode(istr(enc), dec, istr(key));
    EXPECT_EQ(std::string(istr(dec)), std::string("123456789") + std::string(7, '\0'));
    // The classic worked example: 0123456789ABCDEF under 133457799BBCDFF1 gives 85E813540F0AB405.
    Bytes one;
    des3::encode(istr(hex("0123456789abcdef")), one, istr(key));
    EXPECT_EQ(std::string(istr(one)), hex("85e813540f0ab405"));

    Bytes shortKey, padded;
    // A key under 8 bytes works as if filled up with zeros; of a longer one, the first 8 bytes
    // count.
    des3::encode(istr("abcdefgh"), shortKey, istr("k3y"));
    des3::encode(istr("abcdefgh"), padded, istr(std::string("k3y\0\0\0\0\0", 8)));
    EXPECT_TRUE(shortKey == istr(padded));
    Bytes longKey, first8;
    des3::encode(istr("abcdefgh"), longKey, istr("12345678extra"));
    des3::encode(istr("abcdefgh"), first8, istr("12345678"));
    EXPECT_TRUE(longKey == istr(first8));
    // Unlike the Base64 encoder, empty input here clears the target.
    Bytes empty("x");
    des3::encode(istr(""), empty, istr(key));
    EXPECT_EQ(empty.size(), 0u);
    // Electronic code book: equal blocks give equal output blocks.
    Bytes two;
    des3::encode(istr("abcdefghabcdefgh"), two, istr(key));
    EXPECT_EQ(std::string(istr(two)).substr(0, 8), std::string(istr(two)).substr(8, 8));
}

}  // namespace

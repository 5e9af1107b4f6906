// The one Base64 coder: RFC 4648's vectors both ways, and one answer for a text that is not Base64, with the rules a
// caller may ask for.
#include "base64code/base64_code.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base64code::Rules;

TEST(Base64Code, Rfc4648VectorsBothWays) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    // The seven inputs have 0 to 6 bytes, so each remainder of the length modulo 3 occurs, with
    // "==", "=" and no padding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(base64code::Encode(c.bytes, std::string(c.bytes).size()), c.text);
        std::string out;
        EXPECT_TRUE(base64code::Decode(c.text, Rules{}, &out));
        EXPECT_EQ(out, c.bytes);
    }
    // All 256 byte values check that bytes above 0x7F and the zero byte survive the round trip.
    // 256 is 85 groups of 3 plus one byte, so the text has 344 characters and ends in "==".
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(base64code::Decode(base64code::Encode(all.data(), all.size()), Rules{}, &back));
    EXPECT_EQ(back, all);
}

TEST(Base64Code, ATextThatIsNotBase64IsAnErrorAtItsFirstSuchCharacter) {
    const Rules none;
    // Rules is filled by position here (skip, urlSafe, endsAtForeign), so reordering its fields
    // would change what these sets mean.
    const Rules lines{base64code::kLineBreaks};
    const Rules blanks{base64code::kWhiteSpace};
    const Rules url{{}, true};
    const Rules ends{base64code::kLineBreaks, false, true};
    const struct {
        const char* what;
        // A std::string, not a char pointer, so that the row with a zero byte keeps all 4
        // characters.
        std::string text;
        Rules rules;
        bool ok;
        std::string bytes;  // all of them, or those before the error
        // Not compared in rows that decode. A lone last character is reported where it stands
        // ("YWJjZ" gives 4), but missing padding at the end of the text ("YW=" gives 3).
        size_t at;          // the error's offset
    } cases[] = {
        {"short last groups", "YWJjZA", none, true, "abcd", 0},
        {"short last group of three", "YWJjZGU", none, true, "abcde", 0},
        {"a character outside the alphabet", "YW!j", none, false, "", 2},
        {"in a later group", "YWJjZ!==", none, false, "abc", 5},
        {"a line break no rule skips", "YWJj\r\nZA==", none, false, "abc", 4},
        {"line breaks where the format has them", "YWJj\r\nZA==", lines, true, "abcd", 0},
        {"a blank where only line breaks are skipped", "YWJj ZA==", lines, false, "abc", 4},
        {"blanks and tabs where they are skipped", " YW\tJj ", blanks, true, "abc", 0},
        {"URL-safe letters, not asked for", "-_-_", none, false, "", 0},
        {"URL-safe letters where a peer sends them", "-_-_", url, true, "\xfb\xff\xbf", 0},
        {"padding in the middle", "YQ==YWI=", none, false, "a", 4},
        {"padding too early", "Y===", none, false, "", 1},
        {"padding cut short", "YW=", none, false, "", 3},
        {"padding followed by a letter", "YW=j", none, false, "", 3},
        {"more padding than the group holds", "YWI==", none, false, "ab", 4},
        {"padding after a whole group", "YWJj=", none, false, "abc", 4},
        {"a lone last character", "YWJjZ", none, false, "abc", 4},
        {"a zero byte", std::string("YW\0j", 4), none, false, "", 2},
        {"a byte above 0x7F", "YW\xc3\xa9", none, false, "", 2},
        {"a text that goes on after its Base64, where it may", "YWJj\n-----END X-----", ends, true, "abc", 0},
        {"after the padding, where it may", "YQ==YWJj", ends, true, "a", 0},
        {"inside a group even where it may end", "YW!j", ends, false, "", 2},
        {"nothing at all", "", none, true, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        // Decode writes the offset only on failure, so this value, larger than any offset in the
        // table, must still be there after a success.
        size_t at = 12345;
        EXPECT_EQ(base64code::Decode(c.text, c.rules, &out, &at), c.ok);
        // Checked on failure too: whole groups before the error stay in out, while an open group
        // gives nothing. "YWJjZ!==" leaves "abc", and the "Z" held at offset 4 is dropped.
        EXPECT_EQ(out, c.bytes);
        if (!c.ok) EXPECT_EQ(at, c.at);
        else EXPECT_EQ(at, 12345u) << "no offset for a text that decodes";
    }
}

TEST(Base64Code, EveryCharacterOutsideTheAlphabetIsRefused) {
    for (int c = 0; c < 256; ++c) {
        // The tested character is third of four, so a letter completes the group. "=" is refused
        // there because "j" follows unfinished padding.
        const std::string text = std::string("YW") + static_cast<char>(c) + "j";
        std::string out;
        const bool alphabet = std::string(base64code::kAlphabet).find(static_cast<char>(c)) != std::string::npos &&
                              c != 0;
        EXPECT_EQ(base64code::Decode(text, Rules{}, &out), alphabet) << c;
        // Value runs without urlSafe, so "-" and "_" must give -1 like any other foreign
        // character.
        EXPECT_EQ(base64code::Value(static_cast<unsigned char>(c)) >= 0, alphabet) << c;
    }
}

}  // namespace

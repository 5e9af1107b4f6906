// Memory, the bounded wrappers and the null-safe string functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tamsec_osal.h"

namespace {

TEST(Memory, AllocatesZeroFilledWithinTheCeiling) {
    // Starts as an address that cannot be read, so the check of the first byte works only if the
    // call stored a real block.
    void* block = reinterpret_cast<void*>(1);
    // Size 0 is not an error: it yields a block with at least one readable zero byte, which has to
    // be released like any other.
    ASSERT_EQ(tamsec_malloc(&block, 0), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*static_cast<unsigned char*>(block), 0);
    tamsec_free(block);

    ASSERT_EQ(tamsec_malloc(&block, 4096), 0);
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    tamsec_free(block);

    // One byte over the ceiling is refused.
    EXPECT_EQ(tamsec_malloc(&block, TAMSEC_MAX_ALLOC + 1), -1);
    EXPECT_EQ(tamsec_malloc(nullptr, 8), -1);
    EXPECT_EQ(tamsec_initialized_malloc(nullptr, 8), -1);
    ASSERT_EQ(tamsec_initialized_malloc(&block, 16), 0);
    // The length is given explicitly because a string built from a literal would stop at the first
    // zero byte.
    EXPECT_EQ(std::memcmp(block, std::string(16, '\0').data(), 16), 0);
    tamsec_free(block);
    tamsec_free(nullptr);
}

TEST(Bounded, WrappersReturnZeroOrMinusOne) {
    char dest[8] = "abcdefg";
    EXPECT_EQ(tamsec_memcpy_s(dest, sizeof(dest), nullptr, 0), 0);  // Count 0 does not look at pointers.
    EXPECT_EQ(tamsec_memmove_s(nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(tamsec_memset_s(nullptr, 0, 0, 0), 0);
    EXPECT_STREQ(dest, "abcdefg");

    // Exactly filling the buffer is allowed. It then holds no terminator, so it must not be read
    // as a string until tamsec_strcpy_s() has written one.
    EXPECT_EQ(tamsec_memcpy_s(dest, sizeof(dest), "12345678", 8), 0);
    EXPECT_EQ(tamsec_memcpy_s(dest, 4, "12345678", 8), -1);
    EXPECT_EQ(tamsec_memcpy_s(dest, sizeof(dest), dest + 1, 4), -1);  // Overlap.
    // Source and destination share three bytes, dest[1] to dest[3]. The copy above refuses that;
    // the move accepts the same arguments.
    EXPECT_EQ(tamsec_memmove_s(dest, sizeof(dest), dest + 1, 4), 0);
    // Nine bytes do not fit into eight, while eight do.
    EXPECT_EQ(tamsec_memset_s(dest, sizeof(dest), 'x', 9), -1);
    EXPECT_EQ(tamsec_memset_s(dest, sizeof(dest), 'x', 8), 0);

    EXPECT_EQ(tamsec_strcpy_s(dest, sizeof(dest), "abc"), 0);
    EXPECT_EQ(tamsec_strcat_s(dest, sizeof(dest), "def"), 0);
    EXPECT_STREQ(dest, "abcdef");
    // Six characters, two more and the terminator need nine bytes, one more than there are.
    EXPECT_EQ(tamsec_strcat_s(dest, sizeof(dest), "gh"), -1);
    // The count limits what is taken from the longer source, and a terminator is added after
    // "123".
    EXPECT_EQ(tamsec_strncpy_s(dest, sizeof(dest), "123456789", 3), 0);
    EXPECT_STREQ(dest, "123");
    // Three characters present, two appended and the terminator use six of the eight bytes.
    EXPECT_EQ(tamsec_strncat_s(dest, sizeof(dest), "456789", 2), 0);
    EXPECT_STREQ(dest, "12345");
    EXPECT_EQ(tamsec_strcpy_s(dest, sizeof(dest), nullptr), -1);
    EXPECT_EQ(tamsec_strncpy_s(nullptr, 4, "a", 1), -1);
}

TEST(Strings, NullArguments) {
    EXPECT_EQ(tamsec_strlen(nullptr), 0u);
    EXPECT_EQ(tamsec_strlen("abc"), 3u);
    // A null on either side gives -1, so with null arguments the result is not an ordering and
    // swapping them does not change the sign.
    EXPECT_EQ(tamsec_strcmp(nullptr, "a"), -1);
    EXPECT_EQ(tamsec_strcmp("a", nullptr), -1);
    EXPECT_EQ(tamsec_stricmp(nullptr, "a"), -1);
    EXPECT_EQ(tamsec_strncmp("a", nullptr, 1), -1);
    EXPECT_EQ(tamsec_strnicmp(nullptr, nullptr, 1), -1);
    EXPECT_EQ(tamsec_memcmp(nullptr, "a", 1), -1);
    EXPECT_EQ(tamsec_strstr(nullptr, "a"), nullptr);
    EXPECT_EQ(tamsec_strchr(nullptr, 'a'), nullptr);
    EXPECT_EQ(tamsec_strrchr(nullptr, 'a'), nullptr);

    EXPECT_EQ(tamsec_strcmp("abc", "abc"), 0);
    // Just the sign is checked, as the size of the difference is not part of the contract.
    EXPECT_LT(tamsec_strcmp("abc", "abd"), 0);
    EXPECT_EQ(tamsec_stricmp("ABC", "abc"), 0);
    // The count stops the comparison before 'x' and 'y', which differ.
    EXPECT_EQ(tamsec_strnicmp("ABCx", "abcy", 3), 0);
    const char* text = "a/b/c";
    EXPECT_EQ(tamsec_strrchr(text, '/'), text + 3);
    EXPECT_EQ(tamsec_strchr(text, '/'), text + 1);
    EXPECT_EQ(tamsec_memchr(text, 'c', 5), text + 4);
    EXPECT_EQ(tamsec_filename_comparison("x", "x"), 0);
    EXPECT_EQ(tamsec_atoi("42"), 42);
}

TEST(Strings, CaseBlindSearch) {
    // In "aaab" the attempt at index 0 fails on its third character, and the search must resume at
    // index 1, not after the characters already matched. "xxab" ends in the middle of a match. An
    // empty pattern counts as not found, unlike strstr(), which would return the text.
    struct Case {
        const char* text;
        const char* pattern;
        int index;  // -1: not found
    } cases[] = {
        {"xxabcxx", "ABC", 2}, {"ABC", "abc", 0}, {"xxab", "abc", -1}, {"abc", "", -1},
        {"", "a", -1},         {"aaab", "AAB", 1}, {"Hello World", "WORLD", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        char* found = tamsec_stristr(c.text, c.pattern);
        if (c.index < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Compares addresses: the result points into the caller's text and is not a copy.
            EXPECT_EQ(found, c.text + c.index);
        }
    }
    EXPECT_EQ(tamsec_stristr(nullptr, "a"), nullptr);
    EXPECT_EQ(tamsec_stristr("a", nullptr), nullptr);
}

TEST(Strings, UnsignedNumbers) {
    uint32_t value = 0;
    EXPECT_EQ(tamsec_strtouint32("1234", &value), 0);
    EXPECT_EQ(value, 1234u);
    EXPECT_EQ(tamsec_strtouint32("-5", &value), -1);
    EXPECT_EQ(tamsec_strtouint32(nullptr, &value), -1);
    EXPECT_EQ(tamsec_strtouint32("1", nullptr), -1);
    EXPECT_EQ(tamsec_strtouint32("99999999999999", &value), 0);  // Saturates instead of overflowing.
    // The limit is the largest signed 32-bit value, not the largest uint32_t, so a clamped input
    // cannot be told from a real 2147483647.
    EXPECT_EQ(value, 2147483647u);
    char buffer[4] = "abc";
    EXPECT_EQ(tamsec_itoa(7, buffer, 10), buffer);
    EXPECT_STREQ(buffer, "abc");
}

}  // namespace

namespace {

TEST(TamsecFormatted, WrappersGiveTheBoundedResults) {
    char dest[8];
    // The result is the number of characters without the terminator: "42-ab" has five.
    EXPECT_EQ(tamsec_snprintf_s(dest, sizeof(dest), 7, "%d-%s", 42, "ab"), 5);
    EXPECT_STREQ(dest, "42-ab");
    // Text longer than the count gives -1 but still leaves the first three characters, terminated.
    EXPECT_EQ(tamsec_snprintf_s(dest, sizeof(dest), 3, "%s", "abcdef"), -1);
    EXPECT_STREQ(dest, "abc");  // Cut at the count.
    // Seven digits and the terminator fill the eight bytes exactly. The next call has eight
    // digits, fails and leaves an empty string, where the counted variant above keeps the part
    // that fits.
    EXPECT_EQ(tamsec_sprintf_s(dest, sizeof(dest), "%u", 1234567u), 7);
    EXPECT_EQ(tamsec_sprintf_s(dest, sizeof(dest), "%u", 12345678u), -1);
    EXPECT_STREQ(dest, "");
    int number = 0;
    char word[4];
    // %s takes a buffer and then its size. The size is read as an unsigned int, so the wider
    // sizeof value needs the cast in a variable argument list. "xyz" and its terminator just fit
    // into four bytes.
    EXPECT_EQ(tamsec_sscanf_s("17 xyz", "%d %s", &number, word, static_cast<unsigned>(sizeof(word))), 2);
    EXPECT_EQ(number, 17);
    EXPECT_STREQ(word, "xyz");
}

}  // namespace

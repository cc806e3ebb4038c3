// count_characters against a count one character at a time, on lengths around its blocks of sixteen and its
// summing of the byte counters after 255 blocks; unequal_bytes on every kind of place in a block of 64; ByteSet
// against a search one byte at a time from every place.
#include "foundation/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

TEST(ByteScan, CountsEachWantedCharacterAtEveryLength)
{
    unsigned state = 11;
    std::string text;
    // Mostly bases, with other letters, a mark and the bytes above 127 that a signed compare could mistake.
    const char pool[] = "ACGTACGTACGTacgt?-N\x80\xff";
    for (int k = 0; k < 9000; ++k) text += pool[((state = state * 1103515245u + 12345u) >> 16) % (sizeof pool - 1)];
    const std::array<char, 4> wanted = {'C', 'T', 'A', '\xff'};
    for (const std::size_t n : {0, 1, 15, 16, 17, 255 * 16 - 1, 255 * 16, 255 * 16 + 1, 2 * 255 * 16 + 33, 9000}) {
        std::array<std::int64_t, 4> counted = {5, 0, 0, 0};
        count_characters(text.data(), n, wanted, counted);
        std::array<std::int64_t, 4> expected = {5, 0, 0, 0};
        for (std::size_t k = 0; k < n; ++k)
            for (int i = 0; i < 4; ++i) expected[i] += text[k] == wanted[i];
        EXPECT_EQ(counted, expected) << n;
    }
    // A run of one character longer than a byte counter holds.
    const std::string same(300 * 16 + 5, 'A');
    std::array<std::int64_t, 1> a{};
    count_characters(same.data(), same.size(), std::array{'A'}, a);
    EXPECT_EQ(a[0], 300 * 16 + 5);
}

TEST(ByteScan, UnequalBytesMarksEachDifferingPlace)
{
    const std::string a(64, 'A');
    for (const int n : {64, 63, 17, 1})
        for (const int place : {0, 15, 16, 31, 47, 62, 63}) {
            if (place >= n) continue;
            for (const char other : {'B', '\x80', '\xff'}) {
                std::string b = a;
                b[place] = other;
                EXPECT_EQ(unequal_bytes(a.data(), b.data(), n), std::uint64_t{1} << place) << n << " " << place;
            }
        }
    std::string c(64, 'A');
    c[3] = c[40] = 'C';
    EXPECT_EQ(unequal_bytes(a.data(), c.data(), 64), (std::uint64_t{1} << 3) | (std::uint64_t{1} << 40));
    EXPECT_EQ(unequal_bytes(a.data(), a.data(), 64), 0u);
}

TEST(ByteScan, ByteSetFindsTheNextWantedByteFromEveryPlace)
{
    unsigned state = 5;
    std::string text;
    const char pool[] = "ACGTACGTACGTACGTACGTACGTACGT\"Ee #\x80\xff";
    for (int k = 0; k < 200; ++k) text += pool[((state = state * 1103515245u + 12345u) >> 16) % (sizeof pool - 1)];
    // One byte, the EXTERN scan's three, bytes above 127, and more bytes than the blocks of sixteen compare at once.
    const std::string sets[] = {"\"", "\"Ee", "\x80\xff", "#", "Z", "\"Ee #\x80\xff" "abc"};
    for (const std::string& wanted : sets) {
        ByteSet set;
        for (const char c : wanted) set.add(c);
        for (const std::size_t size : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{33}, text.size()}) {
            const std::string_view view(text.data(), size);
            for (std::size_t from = 0; from <= size; ++from) {
                std::size_t expected = from;
                while (expected < size && wanted.find(view[expected]) == std::string::npos) ++expected;
                EXPECT_EQ(set.next(view, from), expected) << wanted << " " << size << " " << from;
            }
        }
    }
}

TEST(ByteScan, TwiceInARowFoundAtEveryPlace)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{16}, std::size_t{17},
                                   std::size_t{33}, std::size_t{50}}) {
        const std::string single(size, ' ');
        std::string spaced;
        for (std::size_t k = 0; k < size; ++k) spaced += k % 2 ? ' ' : 'a';
        EXPECT_EQ(holds_twice_in_a_row(single, ' '), size >= 2) << size;
        EXPECT_FALSE(holds_twice_in_a_row(spaced, ' ')) << size;
        // Two blanks at each place, across the blocks of sixteen.
        for (std::size_t at = 0; at + 1 < size; ++at) {
            std::string twice(size, 'a');
            twice[at] = twice[at + 1] = ' ';
            EXPECT_TRUE(holds_twice_in_a_row(twice, ' ')) << size << " " << at;
            EXPECT_FALSE(holds_twice_in_a_row(twice, 'b')) << size << " " << at;
        }
    }
}

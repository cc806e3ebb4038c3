/*
 * Checks that a CollapsedDigest fed a raw text ends with the digest and length of what collapsed()
 * makes of that text, and that texts which collapse differently get different digests. Both tests
 * run over the list from texts(), with collapsed() as the reference for which texts count as
 * equal.
 */
#include "convert/collapsed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Adds the whole text in one call to a fresh digest, so nothing carries over between texts.
CollapsedDigest digest_of(const std::string& text)
{
    CollapsedDigest d;
    d.add(text);
    return d;
}

// Texts long enough for the blocks of sixteen, with blanks at every kind of place.
std::vector<std::string> texts()
{
    const std::string alleles = "120 134 128 128 132 136 112 110";
    std::vector<std::string> all = {"",         " ",         "\t\r ",    "a",         "a b",      " a b ",
                                    "a  b",     "a\tb",      "a\r\nb",   "ab",        "a b c",    "abc ",
                                    alleles,    "  " + alleles, alleles + "\r", alleles + " \t"};
    // Gives 30 variants of 32 characters, two full blocks of sixteen. At index 3 a blank is
    // doubled; at index 1 an "x" goes in, for "1x20 134 ...".
    for (std::size_t at = 1; at < alleles.size(); ++at) {
        std::string doubled = alleles;
        if (doubled[at] == ' ') doubled.insert(at, 1, ' ');
        else doubled.insert(at, 1, 'x');
        all.push_back(doubled);
    }
    return all;
}

}  // namespace

TEST(CollapsedText, ADigestIsTheCollapsedTextsWhateverItsBlanks)
{
    for (const std::string& text : texts()) {
        SCOPED_TRACE("\"" + text + "\"");
        const std::string once = collapsed(text);
        const CollapsedDigest of_text = digest_of(text), of_collapsed = digest_of(once);
        EXPECT_EQ(of_text.digest, of_collapsed.digest);
        EXPECT_EQ(of_text.length, once.size());
        EXPECT_EQ(of_collapsed.length, once.size());
    }
}

TEST(CollapsedText, TextsThatCollapseOtherwiseHaveOtherDigests)
{
    const std::vector<std::string> all = texts();
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            // Pairs with the same collapsed text share a digest by the test above, so they are
            // passed over.
            if (collapsed(all[i]) == collapsed(all[j])) continue;
            EXPECT_NE(digest_of(all[i]).digest, digest_of(all[j]).digest) << "\"" << all[i] << "\" \"" << all[j] << "\"";
        }
    // One byte more or less at the end of a word of eight.
    EXPECT_NE(digest_of("abcdefgh").digest, digest_of("abcdefg").digest);
    // The two agree in their first eight bytes and differ only in the blank that follows.
    EXPECT_NE(digest_of("abcdefgh i").digest, digest_of("abcdefghi").digest);
}

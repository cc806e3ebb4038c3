// Tests of the citation lookup: the table's shape and the lookup's exact,
// case-sensitive matching with an empty text for keys it does not know.
#include "output/citations.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>
#include <string>

namespace {

TEST(CitationsTest, EveryKeyOnceWithAnAuthorYearReference)
{
    std::set<std::string> keys;
    const std::regex author_year(R"(^[A-Z][^.]*, [A-Z].*\. (19|20)\d\d[a-z]?\. .+\.$)");
    for (int i = 0; i < citation_table_size; ++i) {
        const CitationEntry& e = citation_table[i];
        EXPECT_TRUE(keys.insert(e.key).second) << "repeated key " << e.key;
        EXPECT_TRUE(std::regex_match(std::string(e.text), author_year)) << e.key << ": " << e.text;
        // The key names an author and the year of the reference.
        const std::string key = e.key;
        EXPECT_EQ(std::string(e.text).rfind(key.substr(0, key.find('_')), 0), 0u) << key;
        EXPECT_NE(std::string(e.text).find(key.substr(key.find_first_of("0123456789"), 4)), std::string::npos) << key;
    }
    EXPECT_GE(citation_table_size, 50);
}

TEST(CitationsTest, LookupIsExactAndCaseSensitive)
{
    References refs;
    struct Case {
        const char* key;
        const char* expected_start;
    };
    const Case cases[] = {
        {"Excoffier_et_al_1992", "Excoffier, L., Smouse, P. E. and J. M. Quattro. 1992. Analysis of molecular"},
        {"Tajima_1989a", "Tajima, F. 1989. Statistical method for testing the neutral mutation hypothesis"},
        {"Levene_1949", "Levene, H. 1949. On a matching problem arising in genetics."},
        // Unknown keys: a letter's case, a trailing blank, a part of a key, none.
        {"excoffier_et_al_1992", ""},
        {"Excoffier_et_al_1992 ", ""},
        {"Excoffier", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const my_string text = refs.reference_text_of_citation_key(my_string(c.key));
        EXPECT_EQ(std::string(text.text).rfind(c.expected_start, 0), 0u) << "[" << c.key << "] " << text.text;
        if (*c.expected_start == '\0') {
            EXPECT_STREQ(text.text, "");
            EXPECT_EQ(text.length, 0);
        }
    }
}

}  // namespace

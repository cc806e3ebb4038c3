// Tests of the two rewrites a genotype line meets on its way to a sample's data text: the cleaner's normalising
// (blanks folded, tabs, carriage returns and the locus separator made blanks outside quotes, a comment cut) and the
// reader's data string (each word preceded by the separator). Both are compared, for a table of lines and for
// generated ones of every length around the sixteen-byte blocks they are scanned in, with a plain byte-at-a-time
// model of the rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_scan.h"
#include "foundation/line_readers.h"
#include "project/cleaner.h"
#include "project/sample_data.h"

namespace {

// The cleaner's rule, one byte at a time. With a separator, quoted texts keep it: their mark is the readers' one
// rule's for the line up to its comment, decided at its first quotation mark; a mark opens a text only where the
// same mark closes it before the comment, and a separator that is the mark quotes nothing.
std::string model_normalised(char separator, const std::string& line)
{
    std::string out;
    char mark = 0;
    std::size_t comment = std::string::npos;
    bool quoted = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        char c = line[k];
        if (separator != 0 && (c == '"' || c == '\'')) {
            if (mark == 0) {
                comment = line.find('#', k);
                mark = line_quotation_mark(std::string_view(line).substr(0, comment));
            }
            if (c == mark && mark != separator) quoted = !quoted && line.find(mark, k + 1) < comment;
        }
        if (c == '\r' || c == '\t' || (separator != 0 && c == separator && !quoted)) c = ' ';
        if (c == '#') break;
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The reader's rule: words at every single blank or tab, each after the separator (none: joined); the loci are
// the non-empty words, or without a separator the characters.
int model_data_string(const std::string& data, char separator, std::string& out)
{
    out.clear();
    if (data.empty()) return 0;
    std::vector<std::string> words(1);
    for (const char c : data) {
        if (c == ' ' || c == '\t')
            words.emplace_back();
        else
            words.back() += c;
    }
    int loci = 0;
    for (const std::string& word : words) {
        if (separator != 0) out += separator;
        out += word;
        loci += !word.empty();
    }
    return separator != 0 ? loci : static_cast<int>(out.size());
}

std::string normalised(char separator, const std::string& line)
{
    cleaner c;
    c.LocusSeparator = separator;
    c.Line = line;
    c.normalise_line();
    return c.Line;
}

// A line, its separator and what the two give.
void expect_as_model(char separator, const std::string& line)
{
    SCOPED_TRACE("separator " + std::to_string(static_cast<int>(separator)) + " [" + line + "]");
    EXPECT_EQ(normalised(separator, line), model_normalised(separator, line));
    for (const std::string& data : {line, model_normalised(separator, line)}) {
        std::string built, modelled;
        const int loci = build_data_string(data, separator, built);
        EXPECT_EQ(loci, model_data_string(data, separator, modelled)) << "[" << data << "]";
        EXPECT_EQ(built, modelled) << "[" << data << "]";
    }
}

const char kSeparators[] = {0, ' ', '\t', ',', ';', ':', '/', '_', '|', '.', '-', '#', '"', '\''};

TEST(GenotypeLines, NormalisingAndDataStringsAreTheRule)
{
    const std::string lines[] = {
        "      i0_0 1 104 120 96 110",  // leading blanks, single blanks
        "        104 120 96 110",        // a second line
        "i1 1 104  120   96",            // double and triple blanks
        "i1 1 104 120 96 ",              // a trailing blank
        "i1 1 104 120 96   ",
        "\ti1\t1\t104\t120 \t96",       // tabs
        "i1 1 104 120 96\r",             // a carriage return
        "i1 1 104 120\r\r",
        "i1 1 104 120 # two alleles",    // a comment
        "#i1 1 104 120",
        "i1 1 104#120",
        "\"i 1\" 1 104 120",             // quotes
        "\"i,1\" 1 104,120,,96",
        "i1 1 \"104 120",
        "'i 1' 1 104 120",
        "'i,1' 1 104,120",
        "SampleName = 'north-x' a-b",    // a value between single quotes
        "SampleName = \"a'b\" c'd",
        "SampleName = 'open a-b",
        "i1 1 104,120,,96",              // each separator
        "i1 1 1/04 12_0 9;6 7:8 5|5 6.6 -1",
        "i1 1 ACGT-AC?T NNNN",
        "",
        " ",
        "    ",
        "\t",
        std::string("i1 1 10\0 4 12", 12),
    };
    for (const std::string& line : lines)
        for (const char separator : kSeparators) expect_as_model(separator, line);
}

// Lines of 0 to 70 bytes drawn from the bytes that decide and a few that do not, so that every rule meets every
// place of a sixteen-byte block.
TEST(GenotypeLines, GeneratedLinesAreTheRule)
{
    const char alphabet[] = {' ', ' ', ' ', ' ', '\t', '\r', '#', '"', '\'', ',', '/', '1', '=', 'A', ' ', '-'};
    std::uint32_t state = 12345u;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int n = 0; n < 3000; ++n) {
        const std::size_t length = next() % 71;
        std::string line;
        for (std::size_t k = 0; k < length; ++k) line += alphabet[next() % sizeof alphabet];
        // Mostly lines without comments and quotes, the ones the shortcut takes.
        if (n % 2 == 0)
            for (char& c : line)
                if (c == '#' || c == '"' || c == '\'' || c == '\r' || c == '\t') c = '3';
        expect_as_model(kSeparators[n % sizeof kSeparators], line);
    }
}

// The sixteen-byte copy against one byte at a time, at every offset and length around a block.
TEST(GenotypeLines, CopyingWordsSeparatedCountsTheWords)
{
    const std::string text = " 12 104\t\t96  A  \tB 7 8 99 100 101  x\ty ";
    for (std::size_t from = 0; from < text.size(); ++from)
        for (std::size_t n = 0; from + n <= text.size(); ++n) {
            const std::string piece = text.substr(from, n);
            std::string copy(n, '\0'), modelled;
            const int words = copy_words_separated(piece.data(), n, '/', copy.data());
            const int loci = model_data_string(piece, '/', modelled);
            EXPECT_EQ(words, n == 0 ? 0 : loci) << "[" << piece << "]";
            EXPECT_EQ("/" + copy, n == 0 ? "/" : modelled) << "[" << piece << "]";
        }
}

}  // namespace

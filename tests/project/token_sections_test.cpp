// Tests of the token readers of the samples, haplotype-list and distance-matrix sections: tables of small blocks
// and sections whose whole log is a golden text, read again with CRLF line ends; external files inside the folder
// of the run settings only; the column blocks of a matrix against the same matrix written whole.
#include "project/token_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "project/popgenetics.h"
#include "project/token_test_support.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/sample_dump.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::case_transcript;
using kavr_test::class_of;
using kavr_test::definitions_of;
using kavr_test::entries_of;
using kavr_test::named;
using kavr_test::number_text;
using kavr_test::profile_of;
using kavr_test::read_whole_file;
using kavr_test::rest_without_cr;
using kavr_test::TokenFixtureSettings;
using kavr_test::with_crlf;

namespace {

// Only read_matrices uses this path. It takes the place of the "<folder>/" mark in an expected
// matrix name, so the tables do not depend on where the fixtures lie.
const fs::path data_dir = kavr_test::token_data_dir();

// The order matters: the numbers go into the profile as DataType, and samples_of prints them. In
// the expected texts "DNA/0" ends in DNA and "RFLP/1" in RFLP, so a new value put in the middle
// would shift both the profiles and these texts.
enum { DNA, RFLP, MICROSAT, STANDARD, FREQUENCY };
// With ABS the number after an identifier is a count of copies. With REL it is a share of the size
// stated for the sample.
enum { ABS, REL };

// "number name class/profile-type size entry_count entries;" per sample.
std::string samples_of(const Samples& set)
{
    // An empty set gives an empty text, which the refused sections expect. One sample "a" of size
    // 2 with two copies of h1 gives "0 a DNA/0 2 1 h1:2,;". The entries bring their own commas, so
    // a sample without entries ends in " ;", as in "0 e DNA/0 3 0 ;".
    std::string text;
    for (int k = 0; k < set.populations.item_count; ++k) {
        const Population* p = set.populations.slots[k];
        // The class of the sample and the DataType of its profile are printed apart because they
        // can differ. Where "DataType = RFLP" stands inside the second block, that sample is
        // expected as "RFLP/0" and the one after it as "RFLP/1".
        text += std::to_string(p->number) + " " + p->name.text + " " + class_of(p) + "/" +
                std::to_string(p->profile.DataType) + " " + number_text(p->sample_size) + " " +
                std::to_string(p->entry_count) + " " + entries_of(*p) + ";";
    }
    return text;
}

// The elapsed time of an inline sample varies from run to run.
std::string without_times(const std::string& log)
{
    // The number of milliseconds is replaced by "#", so "\tdone ! (12 ms)" becomes "\tdone ! (#
    // ms)" and the transcript can equal a fixed golden text. The expression is static, so it is
    // compiled once for all calls.
    static const std::regex time(R"(\tdone ! \(\d+ ms\))");
    return std::regex_replace(log, time, "\tdone ! (# ms)");
}

// ------------------------------------------------------------ data blocks

struct BlockCase {
    const char* name;
    // One of the data type values above. It decides which characters a haplotype may hold: "AC1T"
    // is refused as DNA, while "A}B" is read as STANDARD data. FREQUENCY rows keep no data at all.
    int data_type;
    int frequency;
    // Chooses the reader under test: 0 calls read_gametic_data, with one line per haplotype, and 1
    // calls read_genotypic_data, with two lines per individual.
    int genotypic;
    // The size the sample has before the read. With ABS a successful read replaces it by the sum
    // of the counts, so 3 + 2 copies turn a stated 6 into 5. With REL it is what the shares are
    // taken of: 0.25, 0.25 and 0.5 of 10 give 3, 3 and 5 copies, 2.5 being rounded up, and the
    // size becomes 11.
    double stated_size;
    // Nonzero tells the reader that the block comes from a file of its own, where the end of the
    // stream closes the block as well as a brace does. With 0 the same end without a brace is a
    // failure.
    int external;
    const char* known;  // a definition already in the project's list, "id=data", or null
    const char* block;
    int result;
    // What the sample holds afterwards, compared after a refusal too. Entries completed before the
    // failure stay: inline data without their brace return 0 and still leave "h1:2,".
    const char* entries;
    // The haplotype list afterwards, each as id=[data]copies. An identifier is registered before
    // its count and data are accepted, so a refused line can leave "h1=[]0," or, when the data
    // break off at a bad character, "h1=[AC]0,". Rows of genotypes expect an empty text, since
    // their reader is not given the list.
    const char* definitions;
    // For genotypes the size counts two copies per individual: individuals counted 1, 1 and 2 give
    // 8, not 4.
    double sample_size;  // afterwards, when the read succeeded
    int entry_count;
    // The text still unread in the stream, which shows how far the reader went. The brace that
    // closes a block stays for the caller, as in "}\nnext" after a good block.
    const char* rest;
};

// The rows come in two groups, gametic blocks first and genotypic ones after them. Within each,
// accepted and refused spellings of the same thing stand side by side: "h1 2 }" is taken for a
// known haplotype, while "h1 2}" is refused because the brace sticks to the count. The order of
// the rows is also the order of the golden log, so a row added, moved or reworded in its block can
// need a new golden text.
const BlockCase block_cases[] = {
    {"two haplotypes, the size adjusted", DNA, ABS, 0, 6, 0, nullptr, "h1 3 ACGT\nh2 2 ACGA\n}\nnext", 1,
     "h1:3,h2:2,", "h1=[ACGT]3,h2=[ACGA]2,", 5, 2, "}\nnext"},
    {"a known haplotype without data", DNA, ABS, 0, 4, 0, "h1=ACGT", "  h1 4   # four copies\n}", 1, "h1:4,",
     "h1=[ACGT]4,", 4, 1, "}"},
    // Counts by the run's rule: one number, an exponent too, and nothing else.
    {"a count with an exponent", DNA, ABS, 0, 20, 0, nullptr, "h1 2e1 ACGT\n}", 1, "h1:20,", "h1=[ACGT]20,", 20, 1,
     "}"},
    {"a sign before the count", DNA, ABS, 0, 6, 0, nullptr, "h1 -3 ACGT\n}", 0, "", "h1=[]0,", 0, 0, " ACGT\n}"},
    {"letters after the count", DNA, ABS, 0, 6, 0, nullptr, "h2 3abc ACGA\n}", 0, "", "h2=[]0,", 0, 0, " ACGA\n}"},
    {"an escape byte before the count", DNA, ABS, 0, 6, 0, nullptr, "h2 \x1b" "3 ACGA\n}", 0, "", "h2=[]0,", 0, 0,
     " ACGA\n}"},
    {"an identifier alone on its line", DNA, ABS, 0, 1, 0, nullptr, "h1\n}", 0, "", "h1=[]0,", 0, 0, "\n}"},
    {"a new haplotype without data", DNA, ABS, 0, 2, 0, nullptr, "h9 2\n}", 0, "", "h9=[]0,", 0, 0, "\n}"},
    {"a comment after the count of a new haplotype", DNA, ABS, 0, 2, 0, nullptr, "h9 2 # none\n}", 0, "",
     "h9=[]0,", 0, 0, "# none\n}"},
    {"the same data given again", DNA, ABS, 0, 2, 0, "h1=ACGT", "h1 2 ACGT\n}", 1, "h1:2,", "h1=[ACGT]2,", 2, 1,
     "}"},
    {"other data given again", DNA, ABS, 0, 2, 0, "h1=ACGT", "h1 2 ACGA\n}", 0, "", "h1=[ACGT]0,", 0, 0, "}"},
    {"a brace right after the count", DNA, ABS, 0, 2, 0, "h1=ACGT", "h1 2}\n", 0, "", "h1=[ACGT]0,", 0, 0, "}\n"},
    {"a blank and a brace after the count", DNA, ABS, 0, 2, 0, "h1=ACGT", "h1 2 }\n", 1, "h1:2,", "h1=[ACGT]2,",
     2, 1, "}\n"},
    {"inline data without their brace", DNA, ABS, 0, 2, 0, nullptr, "h1 2 ACGT\n", 0, "h1:2,", "h1=[ACGT]2,", 0,
     1, ""},
    {"an external file ends without a brace", DNA, ABS, 0, 4, 1, nullptr, "h1 3 ACGT\nh2 2 ACGA\n", 1,
     "h1:3,h2:2,", "h1=[ACGT]3,h2=[ACGA]2,", 5, 2, ""},
    {"an external file ends with a comment", DNA, ABS, 0, 3, 1, nullptr, "h1 3 ACGT\n# end", 1, "h1:3,",
     "h1=[ACGT]3,", 3, 1, ""},
    {"relative frequencies", DNA, REL, 0, 10, 0, nullptr, "h1 0.25 ACGT\nh2 0.25 ACGA\nh3 0.5 ACGG\n}", 1,
     "h1:3,h2:3,h3:5,", "h1=[ACGT]3,h2=[ACGA]3,h3=[ACGG]5,", 11, 3, "}"},
    {"relative frequencies off one", DNA, REL, 0, 10, 0, nullptr, "h1 0.5 ACGT\n}", 1, "h1:5,", "h1=[ACGT]5,", 5,
     1, "}"},
    {"frequency data ignore the rest of the line", FREQUENCY, ABS, 0, 5, 0, nullptr, "f1 3\nf2 2 A 7\n}", 1,
     "f1:3,f2:2,", "f1=[]3,f2=[]2,", 5, 2, "}"},
    {"a count an int cannot hold", DNA, ABS, 0, 1, 0, nullptr, "h1 3000000000 ACGT\n}", 0, "", "h1=[]0,", 0, 0,
     " ACGT\n}"},
    {"a count of zero registers the haplotype only", DNA, ABS, 0, 0, 0, nullptr, "h1 0 ACGT\n}", 1, "",
     "h1=[ACGT]0,", 0, 0, "}"},
    {"a bad data character", DNA, ABS, 0, 2, 0, nullptr, "h1 2 AC1T\n}", 0, "", "h1=[AC]0,", 0, 0, "T\n}"},
    // A closing brace after the data on their line ends them for a run: refused at its line, saying what to write.
    {"a blank and a brace after the data", DNA, ABS, 0, 2, 0, nullptr, "h1 2 ACGT }\nnext", 0, "", "h1=[ACGT]0,", 0,
     0, "next"},
    {"a blank and a brace after standard data", STANDARD, ABS, 0, 2, 0, nullptr, "h1 2 A B }\n", 0, "", "h1=[A B]0,",
     0, 0, ""},
    {"a brace inside a word of standard data", STANDARD, ABS, 0, 2, 0, nullptr, "h1 2 A}B\n}", 1, "h1:2,",
     "h1=[A}B]2,", 2, 1, "}"},

    {"three individuals", DNA, ABS, 1, 4, 0, nullptr, "i1 1 AC\nGC\ni2 1 AT\nAT\ni3 2 GG\nCC\n}", 1,
     "i1:1[AC|GC],i2:1[AT|AT],i3:2[GG|CC],", "", 8, 3, "}"},
    {"an individual counted zero", DNA, ABS, 1, 1, 0, nullptr, "i1 0 AC\nGC\n}", 0, "", "", 0, 0, " AC\nGC\n}"},
    {"a first line that ends after the count", DNA, ABS, 1, 1, 0, nullptr, "i1 1\nAC\nGC\n}", 0, "", "", 0, 0,
     "\nAC\nGC\n}"},
    {"an identifier without a count", DNA, ABS, 1, 1, 0, nullptr, "i1\nAC\n}", 0, "", "", 0, 0, "\nAC\n}"},
    {"texts lose comments and trailing blanks, the second its indentation", DNA, ABS, 1, 1, 0, nullptr,
     "i1 1 AC  # first\n \t GC \t\n}", 1, "i1:1[AC|GC],", "", 2, 1, "}"},
    {"a fractional count of individuals", DNA, ABS, 1, 2, 0, nullptr, "i1 2.7 AC\nGC\n}", 0, "", "", 0, 0,
     " AC\nGC\n}"},
    {"a count of individuals with an exponent", DNA, ABS, 1, 20, 0, nullptr, "i1 2e1 AC\nGC\n}", 1,
     "i1:20[AC|GC],", "", 40, 1, "}"},
    {"an external genotype file ends without a brace", DNA, ABS, 1, 1, 1, nullptr, "i1 1 AC\nGC\ni2 1 AT\nAT\n", 1,
     "i1:1[AC|GC],i2:1[AT|AT],", "", 4, 2, ""},
    {"an external file's last line without its line end", DNA, ABS, 1, 1, 1, nullptr, "i1 1 AC\nGC", 1,
     "i1:1[AC|GC],", "", 2, 1, ""},
    {"genotypes ending without their brace", DNA, ABS, 1, 1, 0, nullptr, "i1 1 AC\nGC\n", 0, "i1:1[AC|GC],", "", 0,
     0, ""},
    {"a blank and a brace after a genotype's second line", DNA, ABS, 1, 1, 0, nullptr, "i1 1 AC\nGC }\nnext", 0, "",
     "", 0, 0, "next"},
    {"relative genotype frequencies", DNA, REL, 1, 10, 0, nullptr, "i1 0.5 AC\nGC\ni2 0.5 AT\nAT\n}", 1,
     "i1:5[AC|GC],i2:5[AT|AT],", "", 20, 2, "}"},
    // As a run reads them: any character but white space begins a name.
    {"names beginning with a sign or a letter beyond ASCII", DNA, ABS, 1, 3, 0, nullptr,
     "i1 1 AC\nGC\n-i2 1 AC\nGC\n\xC3\x85i3 1 AT\nAT\n}", 1, "i1:1[AC|GC],-i2:1[AC|GC],\xC3\x85i3:1[AT|AT],", "", 6, 3,
     "}"},
};

// Runs each row of the table through its reader and gives back the log of them all. The checks on
// values are made inside, row by row; the caller compares the text. The flag changes only the line
// ends of the input, never what is expected.
std::string read_blocks(bool crlf)
{
    return case_transcript(block_cases, [crlf](const BlockCase& c) {
        // The stream's name in the sentences.
        TokenFixtureSettings fixture;
        Population sample;
        // The block readers are called directly here, without Samples::Read, so the profile, name,
        // number and size that a section would supply are set by hand. They are set after the
        // reset and before the read.
        sample.reset();
        sample.profile = profile_of(c.data_type, '\0', c.frequency, c.genotypic);
        sample.name = "pop";
        sample.number = 0;
        sample.sample_size = c.stated_size;
        Haplo_DB list;
        // The text is cut at its first "=": "h1=ACGT" gives the identifier "h1" and the data
        // "ACGT". A known definition must therefore contain that sign. It lets a row test a
        // haplotype that is named again with no data, the same data or other data.
        if (c.known) {
            const std::string known(c.known);
            const std::size_t eq = known.find('=');
            list.definitions.Add(named(known.substr(0, eq).c_str(), known.substr(eq + 1).c_str()));
        }
        std::stringstream in(crlf ? with_crlf(c.block) : c.block);
        const int result = c.genotypic ? sample.read_genotypic_data(in, c.external)
                                       : sample.read_gametic_data(in, list, c.external);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(entries_of(sample), c.entries);
        EXPECT_EQ(definitions_of(list), c.definitions);
        // After a refusal the size and the number of entries are not compared, so those two fields
        // say nothing in a row whose result is 0. Entries, definitions and the rest of the stream
        // are compared in either case.
        if (c.result) {
            EXPECT_EQ(sample.sample_size, c.sample_size);
            // A sample of size 0 has the inverse 1.0, which avoids a division by zero. The row
            // with a count of zero reaches this branch; a size of 5 expects exactly 1.0 / 5.
            EXPECT_EQ(sample.inverse_sample_size, c.sample_size != 0.0 ? 1.0 / c.sample_size : 1.0);
            EXPECT_EQ(sample.entry_count, c.entry_count);
        }
        // The carriage returns are taken out of the rest, so one expected text serves both kinds
        // of line ends.
        EXPECT_EQ(rest_without_cr(in), c.rest);
    });
}

// The function itself is handed over, not its result, so that the helper can run the table with
// either kind of line end.
TEST(TokenSampleData, BlocksWithTheirReports) { kavr_test::expect_token_golden("sec_blocks.log", read_blocks); }

TEST(TokenSampleData, StripCommentAndTrailingBlanks)
{
    const struct {
        const char* text;
        const char* kept;
        // The index of the last character kept, not a length: "AC GT" gives 4. It does not go
        // below 0, so an empty text and a text that is all comment give 0 as well. Of a text of
        // blanks only, the one at index 0 stays, which is why "   " is kept as " ".
        int last;
    } cases[] = {
        {"AC GT", "AC GT", 4}, {"AC  # note", "AC", 1}, {"AC \t ", "AC", 1}, {"   ", " ", 0},
        {"", "", 0},           {"#only", "", 0},        {"A\tB\t", "A\tB", 2},
    };
    for (const auto& c : cases) {
        // The function under test shortens the text in place, and a string literal must not be
        // written to, so each case works on a copy. The buffer has to stay longer than the longest
        // case, or snprintf would cut the text before the test.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s", c.text);
        EXPECT_EQ(strip_comment_and_trailing_blanks(buffer), c.last) << c.text;
        EXPECT_STREQ(buffer, c.kept) << c.text;
    }
}

// ------------------------------------------------------------ samples section

struct SectionCase {
    const char* name;
    // The number of samples the project states. It does not limit the reading: the three blocks
    // below give three samples whether 2 or 0 is stated, and one block where 2 are stated still
    // returns 1.
    int nb_samples;
    int data_type;
    int genotypic;
    const char* section;
    int result;
    // The samples afterwards in the form of samples_of. It is empty in every refused row, because
    // a refused section is expected to leave no samples behind.
    const char* samples;
    // Shows where the reader stopped. A foreign keyword is consumed together with its "=", so only
    // its value remains (" \"x\"\n"), while a line without "=" remains whole. A header such as
    // "[[Structure]]" is left for whoever reads the next section.
    const char* rest;
};

// The third block names h1 without data. That works only because the first block defined h1 in the
// list all samples share. The second block varies the writing: a comment after the name, a keyword
// in lower case, and data that begin on the line of the brace.
const char* const three_blocks =
    "SampleName = \"a\"\n"
    "SampleSize = 2\n"
    "SampleData = {\n"
    "  h1 2 ACGT\n"
    "}\n"
    "SampleName = \"b\"   # quoted\n"
    "samplesize = 1\n"
    "SampleData = { h2 1 ACGA\n"
    "}\n"
    "SampleName = \"c\"\n"
    "SampleSize = 1\n"
    "SampleData = {\n"
    "  h1 1\n"
    "}\n";

// Samples of one name are told apart by digits added at the end until the name is free: the second
// "A" becomes "A0", and the third finds "A" and "A0" taken and becomes "A01". Sizes follow the
// data as in the block table, so a genotypic file with individuals counted 1 and 2 turns a stated
// 3 into 6. Where EXTERN has no file name, there are no data and the stated size stays.
const SectionCase section_cases[] = {
    // Every block of the section is a sample, as a run reads them; "NbSamples" follows with a warning.
    {"three blocks where two samples are stated", 2, DNA, 0, three_blocks, 1,
     "0 a DNA/0 2 1 h1:2,;1 b DNA/0 1 1 h2:1,;2 c DNA/0 1 1 h1:1,;", ""},
    {"three blocks where none is stated", 0, DNA, 0, three_blocks, 1,
     "0 a DNA/0 2 1 h1:2,;1 b DNA/0 1 1 h2:1,;2 c DNA/0 1 1 h1:1,;", ""},
    // A name is read as a run reads its line: between quotation marks, what follows them passed over.
    {"a name without quotation marks", 1, DNA, 0, "SampleName = b\nSampleData = {\nh1 1 ACGT\n}\n", 0, "",
     "SampleData = {\nh1 1 ACGT\n}\n"},
    {"a semicolon after the name", 1, DNA, 0, "SampleName = \"a\";\nSampleData = {\nh1 1 ACGT\n}\n", 1,
     "0 a DNA/0 1 1 h1:1,;", ""},
    {"a name given twice", 1, DNA, 0, "SampleName = \"a\"\nSampleName = \"b\"\nSampleData = {\nh1 1 ACGT\n}\n", 0,
     "", " \"b\"\nSampleData = {\nh1 1 ACGT\n}\n"},
    {"a size without \"=\"", 1, DNA, 0, "SampleName = \"a\"\nSampleSize: 1\nSampleData = {\nh1 1 ACGT\n}\n", 0, "",
     "SampleSize: 1\nSampleData = {\nh1 1 ACGT\n}\n"},
    {"a note without \"=\" in a block", 1, DNA, 0, "SampleName = \"a\"\nfrom the lake\nSampleData = {\nh1 1 ACGT\n}\n",
     0, "", "from the lake\nSampleData = {\nh1 1 ACGT\n}\n"},
    {"a block that starts with its size", 1, DNA, 0, "SampleSize = 3\nSampleName = \"a\"\n", 0, "",
     " 3\nSampleName = \"a\"\n"},
    {"fewer blocks than samples", 2, DNA, 0, "SampleName = \"a\"\nSampleData = {\nh1 1 ACGT\n}\n", 1,
     "0 a DNA/0 1 1 h1:1,;", ""},
    // A size is read by the run's rule, and refused where the run refuses it.
    {"a negative size", 1, DNA, 0,
     "SampleName = \"a\"\nSampleSize = 2\nSampleSize = -4\nSampleData = {\nh1 2 ACGT\n}\n", 0, "",
     "SampleData = {\nh1 2 ACGT\n}\n"},
    {"a size that is no number", 1, DNA, 0, "SampleName = \"a\"\nSampleSize = many\n", 0, "", ""},
    {"a size with a fraction and an exponent", 1, DNA, 0,
     "SampleName = \"a\"\nSampleSize = 2.5e0\nSampleData = {\nh1 2 ACGT\n} end\n", 1, "0 a DNA/0 2 1 h1:2,;", ""},
    {"a data type inside the second block", 3, DNA, 0,
     "SampleName = \"a\"\nSampleSize = 1\nSampleData = {\nh1 1 ACGT\n}\n"
     "SampleName = \"b\"\nDataType = RFLP\nSampleSize = 1\nSampleData = {\nh2 1 ACGA\n}\n"
     "SampleName = \"c\"\nSampleSize = 1\nSampleData = {\nr1 1 0110\n}\n",
     1, "0 a DNA/0 1 1 h1:1,;1 b RFLP/0 1 1 h2:1,;2 c RFLP/1 1 1 r1:1,;", ""},
    {"extern in lower case", 1, DNA, 0, "SampleName = \"e\"\nSampleSize = 4\nSampleData = extern \"sec_pop_h.txt\"\n",
     1, "0 e DNA/0 4 2 h1:3,h5:1,;", ""},
    // A byte-order mark at the first byte of an external file is no part of its first identifier.
    {"an external file after a byte-order mark", 1, DNA, 0,
     "SampleName = \"e\"\nSampleSize = 4\nSampleData = EXTERN \"bom_pop.txt\"\n", 1, "0 e DNA/0 4 2 h1:3,h5:1,;", ""},
    {"a word other than EXTERN", 1, DNA, 0, "SampleName = \"e\"\nSampleData = INTERN \"sec_pop_h.txt\"\n", 0, "",
     "\"sec_pop_h.txt\"\n"},
    {"neither a word nor a brace", 1, DNA, 0, "SampleName = \"e\"\nSampleData = (\n", 0, "", "(\n"},
    {"an external name with a folder part", 1, DNA, 1,
     "SampleName = \"g\"\nSampleSize = 3\nSampleData = EXTERN \"sec_sub/sec_pop_g.txt\"\n", 1,
     "0 g DNA/0 6 2 i1:1[AC|GC],i2:2[AT|AT],;", ""},
    {"an absolute external name", 1, DNA, 0, "SampleName = \"e\"\nSampleData = EXTERN \"/etc/hosts\"\n", 0, "",
     "\n"},
    {"an external name that climbs out of the folder", 1, DNA, 0,
     "SampleName = \"e\"\nSampleData = EXTERN \"sec_sub/../../token/sec_pop_h.txt\"\n", 0, "", "\n"},
    {"an external file that does not exist", 1, DNA, 0, "SampleName = \"e\"\nSampleData = EXTERN \"absent.txt\"\n",
     0, "", "\n"},
    {"EXTERN without a file name", 1, DNA, 0, "SampleName = \"e\"\nSampleSize = 3\nSampleData = EXTERN\n[[Structure]]",
     1, "0 e DNA/0 3 0 ;", "[[Structure]]"},
    {"three samples of one name", 3, DNA, 0,
     "SampleName = \"A\"\nSampleData = {\nh1 1 ACGT\n}\nSampleName = \"A\"\nSampleData = {\nh1 1\n}\n"
     "SampleName = \"A\"\nSampleData = {\nh1 1\n}\n",
     1, "0 A DNA/0 1 1 h1:1,;1 A0 DNA/0 1 1 h1:1,;2 A01 DNA/0 1 1 h1:1,;", ""},
    {"a section that ends before the data", 1, DNA, 0, "SampleName = \"a\"\nSampleSize = 2\n[[Structure]]\n", 0,
     "", "[[Structure]]\n"},
    {"a keyword that belongs to no sample block", 1, DNA, 0, "SampleName = \"a\"\nTitle = \"x\"\n", 0, "",
     " \"x\"\n"},
    {"inline data without their brace", 2, DNA, 0,
     "SampleName = \"a\"\nSampleData = {\nh1 1 ACGT\nSampleName = \"b\"\nSampleData = {\nh1 1\n}\n", 0, "",
     " \"b\"\nSampleData = {\nh1 1\n}\n"},
    {"a genotypic sample inline", 1, DNA, 1, "SampleName = \"g\"\nSampleSize = 1\nSampleData = {\ni1 1 AC\nGC\n}",
     1, "0 g DNA/0 2 1 i1:1[AC|GC],;", ""},
};

std::string read_sections(bool crlf)
{
    return without_times(case_transcript(section_cases, [crlf](const SectionCase& c) {
        // The project below keeps a pointer into this fixture. It is declared first so that it
        // outlives the project and the samples read with it.
        TokenFixtureSettings fixture;
        ProfileSettings project = profile_of(c.data_type, '\0', ABS, c.genotypic);
        project.NbSamples = c.nb_samples;
        project.RunSettings = &fixture.run;
        // A fresh list for each row: a haplotype written without data can be known only from an
        // earlier block of the same section, never from another row.
        Haplo_DB list;
        Samples set;
        std::stringstream in(crlf ? with_crlf(c.section) : c.section);
        EXPECT_EQ(set.Read(in, project, list), c.result);
        EXPECT_EQ(samples_of(set), c.samples);
        EXPECT_EQ(rest_without_cr(in), c.rest);
    }));
}

TEST(TokenSamples, SectionsWithTheirReports) { kavr_test::expect_token_golden("sec_samples.log", read_sections); }

TEST(TokenSamples, LocationOfASample)
{
    LogCapture log;
    ProfileSettings project = profile_of(DNA, '\0', ABS);
    project.NbSamples = 2;
    Haplo_DB list;
    Samples set;
    std::stringstream in(
        "SampleName = \"a\"\nSampleLocation = (1.5, -2)\nSampleData = {\nh1 1 ACGT\n}\n"
        "SampleName = \"b\"\nSampleLocation = here\nSampleData = {\nh1 1\n}\n");
    // These two checks are ASSERT, not EXPECT, because the lines after them index the samples 0
    // and 1.
    ASSERT_EQ(set.Read(in, project, list), 1);
    ASSERT_EQ(set.populations.item_count, 2);
    EXPECT_EQ(set.populations[0]->location_x, 1.5);
    EXPECT_EQ(set.populations[0]->location_y, -2.0);
    // "here" is no pair of coordinates. The sample is still read and its location is 0, 0; the
    // section returns 1, and only the log speaks of the keyword, which the last check looks for.
    EXPECT_EQ(set.populations[1]->location_x, 0.0);
    EXPECT_EQ(set.populations[1]->location_y, 0.0);
    EXPECT_NE(log.text().find("Samples::Read() (\"SampleLocation\")"), std::string::npos);
}

TEST(TokenSamples, ExternalFilesWithoutRunSettings)
{
    // Without run settings a name is taken in the working folder, after a sentence; a name leaving it is refused.
    kavr_test::TempFolder folder;
    fs::create_directory(folder.at("sub"));
    kavr_test::TempFolder::write(folder.at("sub/p.txt"), "h1 2 ACGT\n");
    // The working folder belongs to the whole process, so it is kept here and set back at the end.
    // Other tests may depend on it, and the temporary folder should not be the current one when it
    // is removed.
    const fs::path before = fs::current_path();
    fs::current_path(folder.at(""));
    // RunSettings is deliberately not set in this test, unlike in read_sections. The reader then
    // has no project folder to look in, and both halves below depend on that.
    ProfileSettings project = profile_of(DNA, '\0', ABS);
    project.NbSamples = 1;
    {
        // Each half has its own log, list and samples, so a sentence or haplotype of the first
        // cannot satisfy a check of the second.
        LogCapture log;
        Haplo_DB list;
        Samples set;
        std::stringstream in("SampleName = \"p\"\nSampleSize = 2\nSampleData = EXTERN \"sub/p.txt\"\n");
        // The checks here are EXPECT throughout. A failing ASSERT would leave the function at once
        // and skip the line that sets the working folder back.
        EXPECT_EQ(set.Read(in, project, list), 1);
        EXPECT_EQ(samples_of(set), "0 p DNA/0 2 1 h1:2,;");
        EXPECT_NE(log.text().find("Pointer to project dir is not initialized. ERROR\n"), std::string::npos);
    }
    {
        LogCapture log;
        Haplo_DB list;
        Samples set;
        std::stringstream in("SampleName = \"p\"\nSampleData = EXTERN \"../sub/p.txt\"\n");
        EXPECT_EQ(set.Read(in, project, list), 0);
        EXPECT_NE(log.text().find("is not inside the project folder"), std::string::npos);
    }
    fs::current_path(before);
}

// ------------------------------------------------------------ haplotype list

struct ListCase {
    const char* name;
    const char* section;
    int result;
    // In the form id=[data]copies. The copies are 0 in every row, since a list defines haplotypes
    // without counting them. A refused list is empty, even when good lines came before the bad
    // one.
    const char* definitions;
    // "no_name" is expected wherever no name was read, also after a name that could not be read.
    const char* list_name;
    const char* rest;
};

// The list is stricter than the samples section in one point: "extern" in lower case is refused
// here and accepted there. EXTERN without a file name succeeds with an empty list. An identifier
// between quotation marks may contain a blank, as "h 2" does. A DataType line ahead of the list
// takes effect at once, which is why "0110" is then accepted as data.
const ListCase list_cases[] = {
    {"a list between braces", "HaplListName = \"my list\"\nHaplList = {\n  h1 ACGT\n  \"h 2\" ACGA  # second\n}\n[[Samples]]",
     1, "h1=[ACGT]0,h 2=[ACGA]0,", "my list", "[[Samples]]"},
    {"EXTERN without a file name", "HaplList = EXTERN\n[[Samples]]", 1, "", "no_name", "[[Samples]]"},
    {"an identifier alone on its line", "HaplList = {\nh0 ACGT\nh1\n}\n", 0, "", "no_name", "}\n"},
    {"an identifier given twice", "HaplList = {\nh1 ACGT\nh1 ACGA\n}\n", 0, "", "no_name", "ACGA\n}\n"},
    {"data that are no DNA", "HaplList = {\nh1 ACGT\nh2 AC1T\n}\n", 0, "", "no_name", "T\n}\n"},
    {"a keyword outside the project keywords", "Colour = red\n", 0, "", "no_name", " red\n"},
    // A keyword of another section is named as written, with what a run does with its line.
    {"a keyword of the samples in the section", "SampleSize = 3\nHaplList = {\nh1 ACGT\n}\n", 0, "", "no_name",
     " 3\nHaplList = {\nh1 ACGT\n}\n"},
    {"a keyword of the distance matrix, which a run reads there", "MatrixSize = 4\nHaplList = {\nh1 ACGT\n}\n", 0, "",
     "no_name", " 4\nHaplList = {\nh1 ACGT\n}\n"},
    {"a profile keyword in the section", "DataType = RFLP\nHaplList = {\nh1 0110\n}\n", 1, "h1=[0110]0,", "no_name",
     ""},
    {"extern in lower case", "HaplList = extern \"sec_list.txt\"\n", 0, "", "no_name", "\"sec_list.txt\"\n"},
    {"neither a word nor a brace", "HaplList = (\n", 0, "", "no_name", "(\n"},
    {"an external list", "HaplList = EXTERN \"sec_list.txt\"\n", 1, "x1=[ACGT]0,x2=[ACCA]0,", "no_name", ""},
    {"an external list after a byte-order mark", "HaplList = EXTERN \"bom_list.txt\"\n", 1, "x1=[ACGT]0,x2=[ACCA]0,",
     "no_name", ""},
    {"an external list outside the folder", "HaplList = EXTERN \"../token/sec_list.txt\"\n", 0, "", "no_name", "\n"},
    {"an external list that does not exist", "HaplList = EXTERN \"absent.txt\"\n", 0, "", "no_name", "\n"},
    {"a list name that cannot be read", "HaplListName = {\n", 0, "", "no_name", "{\n"},
    // As a run reads them: any character but white space begins an identifier.
    {"identifiers beginning with a sign or a letter beyond ASCII", "HaplList = {\n_h1 ACGT\n\xC3\x85h2 ACGA\n-h3 ACGG\n}\n",
     1, "_h1=[ACGT]0,\xC3\x85h2=[ACGA]0,-h3=[ACGG]0,", "no_name", ""},
};

std::string read_lists(bool crlf)
{
    return case_transcript(list_cases, [crlf](const ListCase& c) {
        TokenFixtureSettings fixture;
        Project project;
        project.profile.set_defaults();
        project.profile.DataType = DNA;
        project.profile.LocusSeparator = '\0';
        project.profile.RunSettings = &fixture.run;
        // The list under test is the project's own, so the reader gets an object together with the
        // project that contains it. The reference only shortens the name.
        Haplo_DB& list = project.haplotype_list;
        // A definition from before the read. No row expects "old" afterwards, which shows that
        // reading replaces the list instead of adding to it, in refused rows as well.
        list.definitions.Add(named("old", "A"));
        std::stringstream in(crlf ? with_crlf(c.section) : c.section);
        EXPECT_EQ(list.read_from_project(in, project), c.result);
        EXPECT_EQ(definitions_of(list), c.definitions);
        EXPECT_STREQ(list.list_name.text, c.list_name);
        EXPECT_EQ(rest_without_cr(in), c.rest);
    });
}

TEST(TokenHaplotypeList, SectionsWithTheirReports) { kavr_test::expect_token_golden("sec_lists.log", read_lists); }

// ------------------------------------------------------------ distance matrix

// "label label ... / row / row ..." with every element as %.9g.
std::string matrix_of(const DistMat& m)
{
    std::string text;
    // An empty label still adds its blank, so "a b  " with two blanks means three labels of which
    // the last is missing. Labels and rows are counted apart, because a matrix can have labels and
    // no rows yet.
    for (int i = 0; i < m.label_count && m.labels; ++i) text += std::string(m.labels[i].text) + " ";
    for (int i = 0; i < m.dim; ++i) {
        text += "/";
        // Only the lower triangle with its diagonal is written. The distances 0.5, 0.25 and 0.1
        // between a, b and d give "a b d / 0/ 0.5 0/ 0.25 0.1 0", whether they came as a triangle,
        // a full square or rows without a diagonal.
        for (int j = 0; j <= i; ++j) {
            char value[40];
            // Nine digits round what is compared: 0.241222605536395 appears as 0.241222606, so
            // exact storage needs the test at the end. A negative zero would print as "-0"; the
            // row that contains "-0" expects "0" and so checks that a plain zero is kept.
            std::snprintf(value, sizeof value, " %.9g", m(i, j));
            text += value;
        }
    }
    return text;
}

struct MatrixCase {
    const char* name;
    const char* section;
    int result;
    // Compared after a refusal too, where it shows how far the reading got. An empty text means
    // that no rows were made, zeros mean that the rows were made but not filled, and mixed values
    // are those read before the failure: "a b d / 0/ 0.5 0/ 0.25 0 0" stopped within the last row.
    const char* matrix;
    const char* matrix_name;  // "<folder>/" stands for the fixture folder
    // A refusal at a distance leaves the lines after the bad one, so "}\n" remains when the last
    // row is refused. After a complete matrix the closing brace is consumed, and only a following
    // section remains.
    const char* rest;
};

const char* const line_matrix =
    "MatrixName = \"m\"\nMatrixSize = 3\nLabelPosition = LINE\nMatrixData = {\na b d\n0\n0.5 0 # row 1\n0.25 0.1 0\n}\n"
    "[[Samples]]";

// The data block is read by the run's reader of matrices (ReadDistanceMatrix), by its rules and in its words.
const MatrixCase matrix_cases[] = {
    {"labels on a line", line_matrix, 1, "a b d / 0/ 0.5 0/ 0.25 0.1 0", "m", "[[Samples]]"},
    {"a keyword of the samples in the section", "MatrixSize = 3\nSampleName = \"x\"\nMatrixData = {\na b d\n0\n}\n", 0,
     "", "", " \"x\"\nMatrixData = {\na b d\n0\n}\n"},
    {"labels in a column", "MatrixSize = 3\nLabelPosition = column\nMatrixData = {\na 0\nb 0.5 0\nd 0.25 0.1 0\n}\n",
     1, "a b d / 0/ 0.5 0/ 0.25 0.1 0", "", ""},
    {"rows without their diagonal", "MatrixSize = 3\nMatrixData = {\na b d\n\n0.5\n0.25 0.1\n}\n", 1,
     "a b d / 0/ 0.5 0/ 0.25 0.1 0", "", ""},
    // A blank or comment line is a row, as the run reads it.
    {"a blank line among the rows", "MatrixSize = 3\nMatrixData = {\na b d\n0\n\n0.5 0\n0.25 0.1 0\n}\n", 0,
     "a b d / 0/ 0 0/ 0 0 0", "", "0.5 0\n0.25 0.1 0\n}\n"},
    {"a comment line among the rows", "MatrixSize = 3\nMatrixData = {\na b d\n0\n# row 1\n0.5 0\n0.25 0.1 0\n}\n", 0,
     "a b d / 0/ 0 0/ 0 0 0", "", "0.5 0\n0.25 0.1 0\n}\n"},
    {"two blocks of columns",
     "MatrixSize = 3\nMatrixData = {\na b d\n0\n0.5 0\n0.25 0.1\n0\n}\n", 0,
     "a b d / 0/ 0.5 0/ 0.25 0.1 0", "", "0\n}\n"},
    {"a full square", "MatrixSize = 3\nMatrixData = {\na b d\n0 0.5 0.25\n0.5 0 0.1\n0.25 0.1 0\n}\n", 1,
     "a b d / 0/ 0.5 0/ 0.25 0.1 0", "", ""},
    {"more labels than the size", "MatrixSize = 2\nMatrixData = {\na b d\n0\n0.5 0\n0.25 0.1 0\n}\n", 1,
     "a b / 0/ 0.5 0", "", ""},
    // The rows wait for the data that fill them: a failure before leaves none.
    {"a word other than EXTERN", "MatrixSize = 3\nMatrixData = FOO\n", 0, "", "", "\n"},
    {"EXTERN without a file name", "MatrixSize = 3\nMatrixData = EXTERN\n[[Samples]]", 0, "", "", "[[Samples]]"},
    // Distances by the run's number rule, kept as the run keeps them.
    {"a distance without its leading digit", "MatrixSize = 2\nMatrixData = {\na b\n0\n.5 0\n}\n", 1,
     "a b / 0/ 0.5 0", "", ""},
    {"a distance of ten digits", "MatrixSize = 2\nMatrixData = {\na b\n0\n3000000000 0\n}\n", 1,
     "a b / 0/ 3e+09 0", "", ""},
    {"distances as R writes them, with signs", "MatrixSize = 3\nMatrixData = {\na b d\n0\n0.241222605536395 -0\n"
     "2e-04 +1 0\n}\n", 1, "a b d / 0/ 0.241222606 0/ 0.0002 1 0", "", ""},
    {"a hexadecimal distance", "MatrixSize = 2\nMatrixData = {\na b\n0\n0x1 0\n}\n", 0, "a b / 0/ 0 0", "",
     "}\n"},
    {"a decimal comma", "MatrixSize = 2\nMatrixData = {\na b\n0\n0,5 0\n}\n", 0, "a b / 0/ 0 0", "", "}\n"},
    {"a distance beyond the doubles", "MatrixSize = 2\nMatrixData = {\na b\n0\n1e999 0\n}\n", 0, "a b / 0/ 0 0",
     "", "}\n"},
    {"a matrix ending inside a row", "MatrixSize = 3\nMatrixData = {\na b d\n0\n1 0\n2}\n", 0,
     "a b d / 0/ 1 0/ 2 0 0", "", ""},
    {"a closing brace indented", "MatrixSize = 2\nMatrixData = {\na b\n0\n0.5 0\n  }\n", 1, "a b / 0/ 0.5 0", "", ""},
    {"a word before the closing brace", "MatrixSize = 2\nMatrixData = {\na b\n0\n0.5 0\n x }\n", 1, "a b / 0/ 0.5 0",
     "", ""},
    {"a row that stops short", "MatrixSize = 3\nMatrixData = {\na b d\n0\n0.5 0\n0.25\n0.1 0\n}\n", 0,
     "a b d / 0/ 0.5 0/ 0.25 0 0", "", "0.1 0\n}\n"},
    {"a label missing on the label line", "MatrixSize = 3\nMatrixData = {\na b\n0\n}\n", 0, "a b  / 0/ 0 0/ 0 0 0",
     "", "0\n}\n"},
    {"a brace on the label line", "MatrixSize = 2\nMatrixData = {\na b }\n", 0, "  / 0/ 0 0", "", ""},
    {"labels with their brace after a blank", "MatrixSize = 3\nHaplLabels = { a b d }\nMatrixName = \"n\"\n", 1,
     "a b d / 0/ 0 0/ 0 0 0", "n", ""},
    {"labels with their brace after the last", "MatrixSize = 3\nHaplLabels = { a b d}\nMatrixName = \"n\"\n", 1,
     "a b d / 0/ 0 0/ 0 0 0", "n", ""},
    {"labels short of the size", "MatrixSize = 3\nHaplLabels = { a b }\n", 0, "a b  ", "", "}\n"},
    // The size is read from its line as the run reads it: the number after "=", truncated toward zero.
    {"a negative size", "MatrixSize = -2\n", 0, "", "", ""},
    {"a size that is no number", "MatrixSize = x\n", 0, "", "", ""},
    {"a size of 0", "MatrixSize = 0\nMatrixName = \"n\"\n", 0, "", "", "MatrixName = \"n\"\n"},
    {"a size without its data", "MatrixSize = 2\nMatrixName = \"n\"\n", 0, "", "n", ""},
    {"a size with a decimal point and a comment", "MatrixSize = 2.0 # two\nMatrixData = {\na b\n0\n0.5 0\n}\n", 1,
     "a b / 0/ 0.5 0", "", ""},
    {"a size line without \"=\"", "MatrixSize 2\nMatrixData = {\na b\n0\n0.5 0\n}\n", 0, "", "",
     "MatrixSize 2\nMatrixData = {\na b\n0\n0.5 0\n}\n"},
    {"a size line with a colon", "MatrixSize: 2\nMatrixData = {\na b\n0\n0.5 0\n}\n", 0, "", "",
     "MatrixSize: 2\nMatrixData = {\na b\n0\n0.5 0\n}\n"},
    // Every keyword line is read whole as the run reads it, or refused at its line, never read on into the next
    // line: a name or a label position without "=" is passed over after the run's warning.
    {"a name line without \"=\"", "MatrixName \"n\"\nMatrixSize = 2\n", 0, "", "", ""},
    {"a character after a value", "MatrixName = \"n\";\nMatrixSize = 2\n", 0, "", "n", ""},
    {"a name without its quotation marks", "MatrixName = n\nMatrixSize = 2\n", 0, "", "undefined", "MatrixSize = 2\n"},
    // The first keyword of a line decides what it is, as for the run.
    {"a label position on the line of a name", "MatrixName = \"n\" LabelPosition = COLUMN\nMatrixSize = 2\n"
     "MatrixData = {\na b\n0\n0.5 0\n}\n", 1, "a b / 0/ 0.5 0", "n", ""},
    {"a label position written in the plural", "LabelPosition = COLUMNS\nMatrixSize = 2\nMatrixData = {\na 0\n"
     "b 0.5 0\n}\n", 1, "a b / 0/ 0.5 0", "", ""},
    {"a keyword of two words", "Matrix Name = \"n\"\n", 0, "", "", " \"n\"\n"},
    {"a label position between single quotation marks", "LabelPosition = 'COLUMN'\n", 1, "", "", ""},
    {"a row in a column after the last", "MatrixSize = 2\nLabelPosition = COLUMN\nMatrixData = {\na 0\nb 0.5 0\n"
     "d 0.25 0.1 0\n}\n", 0, "a b / 0/ 0.5 0", "", "}\n"},
    {"an unknown label position", "LabelPosition = DIAGONAL\n", 0, "", "", ""},
    {"data before the size", "MatrixData = {\n}\n", 0, "", "", " {\n}\n"},
    {"a project keyword of another section", "Title = \"x\"\n", 0, "", "", " \"x\"\n"},
    {"a keyword outside the project keywords", "Colour = red\n", 0, "", "", " red\n"},
    {"an external matrix", "MatrixSize = 3\nMatrixData = EXTERN \"sec_matrix.txt\"\n", 1,
     "a b d / 0/ 0.5 0/ 0.25 0.1 0", "<folder>/sec_matrix.txt", ""},
    {"an external matrix after a byte-order mark", "MatrixSize = 3\nMatrixData = EXTERN \"bom_matrix.txt\"\n", 1,
     "a b d / 0/ 0.5 0/ 0.25 0.1 0", "<folder>/bom_matrix.txt", ""},
    {"an external matrix outside the folder", "MatrixSize = 3\nMatrixData = EXTERN \"/tmp/sec_matrix.txt\"\n", 0,
     "", "", "\n"},
};

std::string read_matrices(bool crlf)
{
    return case_transcript(matrix_cases, [crlf](const MatrixCase& c) {
        TokenFixtureSettings fixture;
        DistMat matrix;
        matrix.profile.RunSettings = &fixture.run;
        std::stringstream in(crlf ? with_crlf(c.section) : c.section);
        EXPECT_EQ(matrix.get_settings(in), c.result);
        EXPECT_EQ(matrix_of(matrix), c.matrix);
        std::string name = c.matrix_name;
        // Calling rfind with position 0 tests only the start of the name. The mark "<folder>/" is
        // nine characters long, so substr(9) keeps the file name alone. These rows give no
        // MatrixName, and the matrix is then named after the path of its external file.
        if (name.rfind("<folder>/", 0) == 0) name = data_dir.string() + "/" + name.substr(9);
        EXPECT_EQ(std::string(matrix.matrix_name.text), name);
        EXPECT_EQ(rest_without_cr(in), c.rest);
    });
}

TEST(TokenDistanceMatrix, SectionsWithTheirReports) { kavr_test::expect_token_golden("sec_matrices.log", read_matrices); }

// Reads a matrix section and gives the matrix as text, or "failed".
std::string matrix_read(const std::string& section)
{
    TokenFixtureSettings fixture;
    LogCapture log;
    DistMat matrix;
    std::stringstream in(section);
    // The word "failed" at the start is what the comparison below recognises a refusal by. The log
    // follows it, so the line number can be taken from there and a mismatch shows the sentences.
    return matrix.get_settings(in) ? matrix_of(matrix) : "failed\n" + log.renumbered();
}

// Whatever the run's reader makes of a block, the token reader makes of it: the same matrix, or the same refusal
// (a negative distance, say, which the run reads or refuses by its own rule).
TEST(TokenDistanceMatrix, BlocksReadAsTheRunReadsThem)
{
    // The blocks are, in order: five labels with the columns split into two parts, a negative
    // distance below the diagonal, rows without a diagonal with a negative distance, and rows with
    // surplus numbers after the diagonal. No result is written down for them; the run's reader
    // supplies it.
    const char* const blocks[] = {
        "a b c d e\n0\n1 0\n2 3 0\n4 5 6\n7 8 9\n0\n10 0\n}\n",
        "a b\n0\n-0.5 0\n}\n",
        "a b c\n\n1\n2 -3\n}\n",
        "a b c\n0\n1 0 9 9\n2 3 0 9\n}\n",
    };
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        // The size is the number of blanks on the label line plus one: "a b c d e" has four blanks
        // and gives 5. Labels in these blocks must therefore be parted by exactly one blank, with
        // none at the end of the line.
        const int size = static_cast<int>(std::count(block, block + std::strcspn(block, "\n"), ' ')) + 1;
        DistMat run;
        // ReadDistanceMatrix gets the block alone, without a MatrixSize line, so the size has to
        // be set before the call.
        run.set_label_count(size);
        std::istringstream rows(block);
        int line = 0;
        std::string run_reads;
        {
            // This log ends with the inner scope, before matrix_read opens its own, so the
            // sentences of the two readers do not mix.
            LogCapture log;
            run_reads =
                run.ReadDistanceMatrix(rows, 0, line) ? matrix_of(run) : "refused at line " + std::to_string(line);
        }
        const std::string section = "MatrixSize = " + std::to_string(size) + "\nMatrixData = {\n" + block;
        // The block's lines follow the section's first two.
        std::string token_reads = matrix_read(section);
        if (token_reads.starts_with("failed")) {
            const std::size_t at = token_reads.find("\", line ");
            token_reads = at == std::string::npos ? token_reads
                                                  : "refused at line " +
                                                        std::to_string(std::stoi(token_reads.substr(at + 8)) - 2);
        }
        EXPECT_EQ(token_reads, run_reads);
    }
}

TEST(TokenDistanceMatrix, DistancesAreKeptAsTheRunKeepsThem)
{
    DistMat matrix;
    std::stringstream in("MatrixSize = 2\nMatrixData = {\na b\n0\n0.1 0\n}\n");
    LogCapture log;
    ASSERT_EQ(matrix.get_settings(in), 1);
    // Compared exactly, not as rounded text. A value that had passed through a float would come
    // back as about 0.1000000015 and fail here.
    EXPECT_EQ(matrix(1, 0), 0.1);
}

}  // namespace

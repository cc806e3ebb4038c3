// Tests of the samples section: the haplotypic and the genotypic data readers of one sample (tables of small
// blocks whose whole log is a golden text, read again with CRLF line ends), the section reader (sample blocks,
// unique names, objects by data type, the count check against NbSamples, external files inside the project folder
// only, unreadable names and sizes), and the Samples record's construction and emptying.
#include "project/samples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "project/popgenetics.h"
#include "project/block_test_support.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/sample_dump.h"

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
using kavr_test::rest_of;
using kavr_test::with_crlf;

namespace {

// Root for the golden logs and for the external sample files that the section cases name, such as
// pop_e.txt and sub/genotypes.txt. The folder must stay named "samples", because one case spells a
// path through ".." and back in by that name.
const fs::path data_dir = fs::path(KAVR_TEST_DATA) / "samples";

// The values are passed to profile_of as plain ints, so their order matters: DNA must stay 0 and
// FREQUENCY 4. Inserting a name in the middle would silently turn the later cases into cases of
// another data type.
enum { DNA, RFLP, MICROSAT, STANDARD, FREQUENCY };
// ABS cases give counts. REL cases give fractions that the readers multiply by the stated size,
// for example 0.5 of 10 gives 5.
enum { ABS, REL };

// The transcript of a table of cases equals the golden file, with LF and with CRLF line ends.
// With KAVR_REGENERATE_GOLDEN set the golden text is rewritten first (read
// the diff before committing).
void expect_golden(const char* file, std::string (*transcript)(bool crlf))
{
    // The temporary stream closes at the end of this statement, so the read below already sees the
    // new text. Binary mode keeps the line ends as the transcript has them. In such a run the LF
    // comparison checks little, and the CRLF one is the real test.
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(data_dir / file, std::ios::binary) << transcript(false);
    const std::string golden = read_whole_file(data_dir / file);
    EXPECT_EQ(transcript(false), golden);
    // The CRLF run is held to the same golden text, so a carriage return that slipped into a
    // message, a name or the data would show up here as a difference.
    EXPECT_EQ(transcript(true), golden);
}

// One call of the section reader, with the caller's state it shares.
struct SectionRead {
    // The definitions outlive a single sample: a later block, or a second run on the same object,
    // may list a haplotype by name and count alone once an earlier block has given its data.
    Haplo_DB list;
    Samples set;
    my_string buffer;
    // Nothing here resets the line count or the three flags between runs, so a second run goes on
    // counting from where the first one stopped.
    int line = 0;
    bool name = false, size = false, data = false;

    // Returns what the section reader returns, 1 when the section was read and 0 when it was
    // refused. The other results are left in the members for the test to inspect.
    int run(std::istream& in, const ProfileSettings& profile)
    {
        return set.NewRead(in, profile, list, line, buffer, name, size, data);
    }
};

// ------------------------------------------------------------ haplotypic data

struct GameticCase {
    const char* name;
    int data_type;
    // Zero means that the data have no separator and each character is one locus.
    char separator;
    int frequency;
    double stated_size;
    // With 1 the text stands for an external file, where the end of the input closes the block.
    // With 0 a closing brace is required, and input that ends without one is refused.
    int external;
    const char* known;  // a definition already in the project's list, "id=data", or null
    const char* block;
    int result;
    // Written as "name:count," for each haplotype held by the sample. A haplotype listed with
    // count zero does not appear here, though it does appear among the definitions.
    const char* entries;
    // Written as "name=[data]total,". After a refused line this shows what had already been
    // registered: a bad count leaves "h1=[]0," because the name is entered before the count is
    // accepted, and "AC1T" leaves the characters before the bad one, "h1=[AC]0,".
    const char* definitions;
    double sample_size;  // afterwards, when the read succeeded
    // Lines taken from the stream, counted from 1. After a refusal it is the number of the refused
    // line, or of the last line when the input ran out.
    int lines;
    // What is still unread in the stream. It shows that the reader stops right after the closing
    // brace or the refused line and swallows nothing beyond it.
    const char* rest;
};

// The golden log follows the order of this table, so adding or moving a case means regenerating
// it. Rounding is done per haplotype, so totals may miss the stated size: with size 10, the shares
// 0.25, 0.25 and 0.5 give 2.5, 2.5 and 5, rounded to 3, 3 and 5, and the sample ends at 11. Counts
// are checked one by one and as a sum: 2000000000 fits an int, but a second one for the same
// haplotype would make 4000000000 and is refused, leaving the first in place.
const GameticCase gametic_cases[] = {
    {"two haplotypes", DNA, 0, ABS, 5, 0, nullptr, "h1 3 ACGT\nh2 2 ACGA\n}\nafter\n", 1, "h1:3,h2:2,",
     "h1=[ACGT]3,h2=[ACGA]2,", 5, 3, "after\n"},
    {"stated size replaced by the total", DNA, 0, ABS, 6, 0, nullptr, "h1 3 ACGT\nh2 2 ACGA\n}\n", 1, "h1:3,h2:2,",
     "h1=[ACGT]3,h2=[ACGA]2,", 5, 3, ""},
    {"known haplotype without data", DNA, 0, ABS, 4, 0, "h1=ACGT", "h1 4\n}\n", 1, "h1:4,", "h1=[ACGT]7,", 4, 2, ""},
    {"undefined haplotype", DNA, 0, ABS, 2, 0, nullptr, "h1 1 ACGT\nh3 2\n}\n", 0, "h1:1,", "h1=[ACGT]1,h3=[]0,", 0,
     2, "}\n"},
    {"frequency data take any identifier", FREQUENCY, 0, ABS, 2, 0, nullptr, "h3 2 whatever\n}\n", 1, "h3:2,",
     "h3=[]2,", 2, 2, ""},
    {"zero count registers the haplotype only", DNA, 0, ABS, 0, 0, nullptr, "h1 0 ACGT\n}\n", 1, "", "h1=[ACGT]0,", 0,
     2, ""},
    {"relative frequencies rounded half up", DNA, 0, REL, 10, 0, nullptr,
     "h1 0.25 ACGT\nh2 0.25 ACGA\nh3 0.5 ACGC\n}\n", 1, "h1:3,h2:3,h3:5,", "h1=[ACGT]3,h2=[ACGA]3,h3=[ACGC]5,", 11,
     4, ""},
    {"relative frequencies that miss one", DNA, 0, REL, 10, 0, nullptr, "h1 0.5 ACGT\nh2 0.2 ACGA\n}\n", 1,
     "h1:5,h2:2,", "h1=[ACGT]5,h2=[ACGA]2,", 7, 3, ""},
    {"signed and exponent counts", DNA, 0, ABS, 3, 0, nullptr, "h1 2e0 ACGT\nh2 +1. ACGA\n}\n", 1, "h1:2,h2:1,",
     "h1=[ACGT]2,h2=[ACGA]1,", 3, 3, ""},
    {"fractional count refused", DNA, 0, ABS, 3, 0, nullptr, "h1 2.5 ACGT\n}\n", 0, "", "h1=[]0,", 0, 1, "}\n"},
    {"negative count refused", DNA, 0, ABS, 3, 0, nullptr, "h1 -2 ACGT\n}\n", 0, "", "h1=[]0,", 0, 1, "}\n"},
    {"count not a number", DNA, 0, ABS, 3, 0, nullptr, "h1 1x ACGT\n}\n", 0, "", "h1=[]0,", 0, 1, "}\n"},
    {"infinite count", DNA, 0, ABS, 3, 0, nullptr, "h1 1e999 ACGT\n}\n", 0, "", "h1=[]0,", 0, 1, "}\n"},
    {"count beyond an int", DNA, 0, ABS, 3, 0, nullptr, "h1 3000000000 ACGT\n}\n", 0, "", "h1=[]0,", 0, 1, "}\n"},
    {"sum beyond an int", DNA, 0, ABS, 3, 0, nullptr, "h1 2000000000 ACGT\nh1 2000000000\n}\n", 0, "h1:2000000000,",
     "h1=[ACGT]2000000000,", 0, 2, "}\n"},
    {"no count", DNA, 0, ABS, 3, 0, nullptr, "h1\n}\n", 0, "", "h1=[]0,", 0, 1, "}\n"},
    {"comments, blank lines, indentation, brace after data", DNA, 0, ABS, 5, 0, nullptr,
     "# first\n\n   \n\th1 3 ACGT # note\n  h2 2 ACGA }\nafter\n", 1, "h1:3,h2:2,", "h1=[ACGT]3,h2=[ACGA]2,", 5, 5,
     "after\n"},
    {"external file ends without brace", DNA, 0, ABS, 5, 1, nullptr, "h1 3 ACGT\nh2 2 ACGA", 1, "h1:3,h2:2,",
     "h1=[ACGT]3,h2=[ACGA]2,", 5, 2, ""},
    {"blank separator, loci differ", MICROSAT, ' ', ABS, 3, 0, nullptr, "m1 2 120 124 130\nm2 1 120 124\n}\n", 0,
     "m1:2,", "m1=[ 120 124 130]2,m2=[]0,", 0, 2, "}\n"},
    {"slash separator, empty word", MICROSAT, '/', ABS, 1, 0, nullptr, "m1 1 12  16\n}\n", 1, "m1:1,",
     "m1=[/12//16]1,", 1, 2, ""},
    {"repeated data that match", DNA, 0, ABS, 1, 0, "h1=ACGT", "h1 1 ACGT\n}\n", 1, "h1:1,", "h1=[ACGT]4,", 1, 2,
     ""},
    {"repeated data that differ", DNA, 0, ABS, 2, 0, "h1=ACGT", "h2 1 ACGA\nh1 1 ACGC\n}\n", 0, "",
     "h1=[ACGT]3,h2=[ACGA]1,", 0, 2, "}\n"},
    {"bad data character", DNA, 0, ABS, 1, 0, nullptr, "h1 1 AC1T\n}\n", 0, "", "h1=[AC]0,", 0, 1, "}\n"},
    {"new section before the brace", DNA, 0, ABS, 1, 0, nullptr, "h1 1 ACGT\nSampleName=\"b\"\nrest\n", 0, "h1:1,",
     "h1=[ACGT]1,", 0, 2, "rest\n"},
    {"structure header before the brace", DNA, 0, ABS, 1, 0, nullptr, "h1 1 ACGT\n[[Structure]]\n", 0, "h1:1,",
     "h1=[ACGT]1,", 0, 2, ""},
    {"input ends before the brace", DNA, 0, ABS, 1, 0, nullptr, "h1 1 ACGT\n", 0, "h1:1,", "h1=[ACGT]1,", 0, 1, ""},
};

// Each case gets its own list, sample, stream and line count, so no case depends on an earlier
// one. The expectations run inside the transcript, hence once per line-end style, and also while a
// golden file is being rewritten.
std::string read_gametic_blocks(bool crlf)
{
    return case_transcript(gametic_cases, [crlf](const GameticCase& c) {
        Haplo_DB list;
        if (c.known) {
            const std::string known(c.known);
            // Splits at the equal sign: "h1=ACGT" gives the name "h1" and the data "ACGT".
            const std::size_t eq = known.find('=');
            HaploDef* d = named(known.substr(0, eq).c_str(), known.substr(eq + 1).c_str());
            // A total other than zero shows whether the block adds to a known haplotype or
            // overwrites it: a block with "h1 4" must end at 3 + 4 = 7, and one refused on its h1
            // line must leave 3.
            d->total_count = 3;
            list.definitions.Add(d);
        }
        Population sample;
        sample.profile = profile_of(c.data_type, c.separator, c.frequency);
        sample.name = "pop";
        sample.sample_size = c.stated_size;
        std::istringstream in(crlf ? with_crlf(c.block) : c.block);
        my_string buffer;
        int line = 0;
        EXPECT_EQ(sample.New_read_gametic_data(in, list, c.external, line, buffer), c.result);
        EXPECT_EQ(entries_of(sample), c.entries);
        EXPECT_EQ(definitions_of(list), c.definitions);
        EXPECT_EQ(line, c.lines);
        // The unread remainder keeps its own line ends, so the expected text is converted in the
        // same way as the input.
        EXPECT_EQ(rest_of(in), crlf ? with_crlf(c.rest) : c.rest);
        // Sizes are compared only after a successful read. For refused blocks the table's size
        // column is a mere 0 and says nothing about the sample.
        if (c.result) {
            EXPECT_EQ(sample.sample_size, c.sample_size);
            // An empty sample has the inverse 1 instead of a division by zero; the case with a
            // zero count reaches this branch. Exact comparison works for the other cases because
            // the expected value is the same single division, such as 1.0 / 5.
            EXPECT_EQ(sample.inverse_sample_size, c.sample_size ? 1.0 / c.sample_size : 1.0);
            // Each stored haplotype counts as one entry, whatever its count: "h1 3" and "h2 2"
            // make two entries and a sample size of 5.
            EXPECT_EQ(sample.entry_count, sample.haplotypes.item_count);
        }
    });
}

TEST(SamplesReader, HaplotypicBlocksWithTheirReports)
{
    expect_golden("gametic_blocks.log", read_gametic_blocks);
}

// ------------------------------------------------------------ genotypic data

struct GenotypicCase {
    const char* name;
    int data_type;
    char separator;
    int frequency;
    // Given in individuals, whereas the size after the read is in gene copies, two per individual.
    double stated_size;
    int external;
    const char* block;
    int result;
    // Written as "name:count[first line|second line],". An individual shows up only once both of
    // its lines have been accepted.
    const char* individuals;
    // Twice the sum of the individuals' counts: i1 with 1 and i2 with 2 make 3 individuals, so 6.
    double sample_size;  // afterwards, when the read succeeded
    // Counts accepted data lines, not individuals, and is compared after refusals as well. Two
    // complete individuals give 4; a file that ends after the first line of its second individual
    // gives 3, with only one individual stored.
    int entry_count;
    int lines;
    const char* rest;
};

// An individual takes two lines: identifier, count and data, then data alone. A brace at the end
// of the first line does not cut the individual short, since the second line is still read and the
// block closes after it. A brace standing where the second line belongs is an error. Unlike the
// haplotypic reader, this one stores an individual whose count is zero, which gives two entries
// and a sample size of 0.
const GenotypicCase genotypic_cases[] = {
    {"two individuals", DNA, 0, ABS, 3, 0, "i1 1 AC\nGC\ni2 2 AT\nAT\n}\nafter\n", 1, "i1:1[AC|GC],i2:2[AT|AT],", 6,
     4, 5, "after\n"},
    {"stated size differs", DNA, 0, ABS, 2, 0, "i1 1 AC\nGC\ni2 2 AT\nAT\n}\n", 1, "i1:1[AC|GC],i2:2[AT|AT],", 6, 4,
     5, ""},
    {"relative frequencies", DNA, 0, REL, 10, 0, "i1 0.5 AC\nGC\ni2 0.5 AT\nAT\n}\n", 1, "i1:5[AC|GC],i2:5[AT|AT],",
     20, 4, 5, ""},
    {"relative frequencies that miss one", DNA, 0, REL, 10, 0, "i1 0.5 AC\nGC\n}\n", 1, "i1:5[AC|GC],", 10, 2, 3,
     ""},
    {"blank separator", MICROSAT, ' ', ABS, 1, 0, "i1 1 120 124\n118 120\n}\n", 1, "i1:1[ 120 124| 118 120],", 2, 2,
     3, ""},
    {"count zero is stored", DNA, 0, ABS, 0, 0, "i1 0 AC\nGC\n}\n", 1, "i1:0[AC|GC],", 0, 2, 3, ""},
    {"indented block with comments", DNA, 0, ABS, 1, 0, "  i1 1 AC # first\n\t GC # second\n}\n", 1,
     "i1:1[AC|GC],", 2, 2, 3, ""},
    {"brace after the first line's data", DNA, 0, ABS, 1, 0, "i1 1 AC }\nGC\nafter\n", 1, "i1:1[AC|GC],", 2, 2, 2,
     "after\n"},
    {"external file without brace", DNA, 0, ABS, 1, 1, "i1 1 AC\nGC", 1, "i1:1[AC|GC],", 2, 2, 2, ""},
    {"second line one word short", MICROSAT, ' ', ABS, 1, 0, "i1 1 120 124\n118\n}\n", 0, "", 0, 1, 2, "}\n"},
    {"first lines with different loci", DNA, 0, ABS, 2, 0, "i1 1 AC\nGC\ni2 1 ACG\nGCA\n}\n", 0, "i1:1[AC|GC],", 0,
     2, 3, "GCA\n}\n"},
    {"block closes where the second line belongs", DNA, 0, ABS, 1, 0, "i1 1 AC\n}\nafter\n", 0, "", 0, 1, 2,
     "after\n"},
    {"external file ends after a first line", DNA, 0, ABS, 2, 1, "i1 1 AC\nGC\ni2 1 AT", 0, "i1:1[AC|GC],", 0, 3, 4,
     ""},
    {"nothing after the identifier", DNA, 0, ABS, 1, 0, "i1\nGC\n}\n", 0, "", 0, 0, 1, "GC\n}\n"},
    {"only blanks after the identifier", DNA, 0, ABS, 1, 0, "i1  \nGC\n}\n", 0, "", 0, 0, 1, "GC\n}\n"},
    {"count not a number", DNA, 0, ABS, 1, 0, "i1 x AC\nGC\n}\n", 0, "", 0, 0, 1, "GC\n}\n"},
    {"fractional count refused", DNA, 0, ABS, 1, 0, "i1 1.5 AC\nGC\n}\n", 0, "", 0, 0, 1, "GC\n}\n"},
    {"negative count refused", DNA, 0, REL, 1, 0, "i1 -0.5 AC\nGC\n}\n", 0, "", 0, 0, 1, "GC\n}\n"},
    {"nothing after the count", DNA, 0, ABS, 1, 0, "i1 1\nGC\n}\n", 0, "", 0, 0, 1, "GC\n}\n"},
    {"only blanks after the count", DNA, 0, ABS, 1, 0, "i1 1 # no data\nGC\n}\n", 0, "", 0, 0, 1, "GC\n}\n"},
    {"new section on a second line", DNA, 0, ABS, 1, 0, "i1 1 AC\n[[Structure]]\n", 0, "", 0, 1, 2, ""},
    {"new section on a first line", DNA, 0, ABS, 1, 0, "i1 1 AC\nGC\n[[mantel]]\n", 0, "i1:1[AC|GC],", 0, 2, 3, ""},
    {"input ends before the brace", DNA, 0, ABS, 1, 0, "i1 1 AC\nGC\n", 0, "i1:1[AC|GC],", 0, 2, 2, ""},
};

std::string read_genotypic_blocks(bool crlf)
{
    return case_transcript(genotypic_cases, [crlf](const GenotypicCase& c) {
        Population sample;
        // The last argument marks the profile as genotypic. No definitions list is needed, because
        // the genotypic reader takes none and the data stay with the individuals.
        sample.profile = profile_of(c.data_type, c.separator, c.frequency, 1);
        sample.name = "pop";
        sample.sample_size = c.stated_size;
        std::istringstream in(crlf ? with_crlf(c.block) : c.block);
        my_string buffer;
        int line = 0;
        EXPECT_EQ(sample.New_read_genotypic_data(in, c.external, line, buffer), c.result);
        EXPECT_EQ(entries_of(sample), c.individuals);
        EXPECT_EQ(sample.entry_count, c.entry_count);
        // When the second line is missing at the end of a file, the line that should have been
        // there is still counted: three lines of text give 4.
        EXPECT_EQ(line, c.lines);
        EXPECT_EQ(rest_of(in), crlf ? with_crlf(c.rest) : c.rest);
        if (c.result) {
            EXPECT_EQ(sample.sample_size, c.sample_size);
            EXPECT_EQ(sample.inverse_sample_size, c.sample_size ? 1.0 / c.sample_size : 1.0);
        }
    });
}

TEST(SamplesReader, GenotypicBlocksWithTheirReports)
{
    expect_golden("genotypic_blocks.log", read_genotypic_blocks);
}

TEST(SamplesReader, LineBeyondTheLimitEndsTheRead)
{
    // The first line is 5 + 100000 = 100005 bytes, past the 99999 that the message states. The
    // short line after it would be readable, so the test also shows that reading does not resume
    // there.
    const std::string long_line = "h1 1 " + std::string(100000, 'A') + "\nh2 1 ACGT\n";
    // Both readers run with the external flag set, where the end of the input is a legal end. An
    // overlong line must therefore be told apart from a finished file, by result 0 and by the
    // message.
    for (int genotypic = 0; genotypic <= 1; ++genotypic) {
        LogCapture log;
        Population sample;
        sample.profile = profile_of(DNA, 0, ABS, genotypic);
        Haplo_DB list;
        std::istringstream in(long_line);
        my_string buffer;
        int line = 0;
        EXPECT_EQ(genotypic ? sample.New_read_genotypic_data(in, 1, line, buffer)
                            : sample.New_read_gametic_data(in, list, 1, line, buffer),
                  0);
        // The error number is expected to be 1 in each capture, both in this loop and in the
        // section below, so the comparison does not depend on how many errors were reported
        // before.
        EXPECT_EQ(log.renumbered(),
                  std::string("\tLine 1 is longer than 99999 bytes and cannot be read, aborting reading "
                              "procedure\n   1 #[ERROR # 1] from function \"") +
                      (genotypic ? "Population::New_read_genotypic_data()" : "Population::New_read_gametic_data()") +
                      "\" : unable to read sample data\n");
    }
    // In the section itself the rest of the project would be lost the same way.
    LogCapture log;
    SectionRead read;
    // Even a comment is refused when it is too long: the line is 2 + 100000 = 100002 bytes, and
    // the sample name after it is never reached.
    std::istringstream in("# " + std::string(100000, '-') + "\nSampleName=\"a\"\n");
    EXPECT_EQ(read.run(in, profile_of(DNA, 0, ABS)), 0);
    EXPECT_EQ(log.renumbered(), "\tLine 1 is longer than 99999 bytes and cannot be read, aborting reading "
                                "procedure\n   1 #[ERROR # 1] from function \"Samples::NewRead()\" : unable to read "
                                "sample data\n");
}

// The lines of a sample's external file are named with the file; a haplotype
// that R quoted is named as differing from a defined one only by its quotation
// marks.
TEST(SamplesReader, ExternalLinesAreNamedWithTheirFile)
{
    Haplo_DB list;
    list.definitions.Add(named("h1", "ACGT"));
    const struct {
        int genotypic;
        const char* block;
        const char* said;
    } cases[] = {
        {0, "\"h1\" 3\n",
         "\tHaplotype \"\"h1\"\" listed on line 1 of \"north.txt\" is undefined: it differs from the haplotype \"h1\" "
         "only by quotation marks, which are part of a name in these files; write them without quotation marks. "
         "Aborting reading project.\n"},
        {0, "h1 3\nh2 x\n", "\tProblem reading haplotype frequency (\"x\") on line 2 of \"north.txt\" . Aborting "
                            "reading file\n"},
        {1, "i1 1 A\n", "\tNumber of loci for genotype \"i1\" is different (0) from that previously defined (1) on "
                        "line 2 of \"north.txt\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        LogCapture log;
        Population sample;
        sample.profile = profile_of(DNA, 0, ABS, c.genotypic);
        sample.name = "north";
        std::istringstream in(c.block);
        my_string buffer;
        int line = 0;
        EXPECT_EQ(c.genotypic ? sample.New_read_genotypic_data(in, 1, line, buffer, "north.txt")
                              : sample.New_read_gametic_data(in, list, 1, line, buffer, "north.txt"),
                  0);
        // Only the start of the log is compared, up to the length of the expected text, so
        // whatever is reported after that message is left open.
        EXPECT_EQ(log.renumbered().substr(0, std::string(c.said).size()), c.said);
    }
}

// A microsatellite allele is its size in digits, from 0 to 2147483647 after any zeros, or missing data; anything
// else (a number as pandas writes a missing value, a negative or decimal one, one beyond an int) is refused at its
// line by each line reader of microsatellite data, in the same words, the project's missing-data character and
// recessive allele aside.
TEST(SamplesReader, MicrosatelliteAllelesAreSizesOrRefusedAtTheirLine)
{
    // Four hundred nines exceed even the range of a double, so a reader that converted first and
    // checked the range afterwards would meet an overflow or an infinity.
    const std::string huge(400, '9');
    // The number of digits alone does not decide: 2147483647 and 2147483648 both have ten, and
    // only the first fits an int. Leading zeros do not count, so 0002147483647 is read although it
    // is thirteen characters long, and 0002147483648 is refused.
    const struct {
        std::string allele;
        char separator;
        bool read;
    } cases[] = {
        {"120", ' ', true},         {"0", ' ', true},         {"0120", ' ', true},     {"2147483647", ' ', true},
        {"?", ' ', true},           {"null", ' ', true},      {"7", '\0', true},      {"130", '/', true},
        {"nan", ' ', false},        {"NaN", ' ', false},      {"-99999999999", ' ', false},
        {"-5", ' ', false},         {"+5", ' ', false},       {"12.5", ' ', false},    {"120a", ' ', false},
        {"1e3", ' ', false},        {"2147483648", ' ', false}, {huge, ' ', false},    {"x", '\0', false},
        {"13a0", '/', false},       {"999999999", ' ', true}, {"9999999999", ' ', false},
        // Zeros before a size, however many.
        {"00000000150", ' ', true}, {"000000000000", ' ', true}, {"0002147483647", ' ', true},
        {"0002147483648", ' ', false}, {"00-5", ' ', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allele + " separator " + std::string(1, c.separator));
        // Without a separator this must be an empty string. A string made of one '\0' would put a
        // zero byte between the two alleles.
        const std::string sep = c.separator ? std::string(1, c.separator) : "";
        // Without a separator each character is a locus, so the neighbouring allele must be a
        // single digit: "4" and "7" make "47", two loci, while "124" would make three by itself.
        const std::string other = c.separator ? "124" : "4";
        ProfileSettings profile = profile_of(MICROSAT, c.separator, ABS);
        // A recessive allele is declared so that the word "null" has a meaning; the case with that
        // word depends on it.
        profile.RecessiveData = 1;
        profile.RecessiveAllele = "null";
        const std::string said = "\tAllele \"" + c.allele + "\" of ";
        const std::string no_size = " is no size of a microsatellite allele: write each allele as its size in base "
                                    "pairs or repeats, a whole number from 0 to 2147483647 in digits, and a missing "
                                    "one as the MissingData character \"?\". Aborting reading project.\n";
        // The genotypic reader, the allele on an individual's second line; the haplotypic reader; the list.
        for (const int reader : {0, 1, 2}) {
            SCOPED_TRACE(reader);
            LogCapture log;
            Population sample;
            sample.profile = profile;
            // Only this sample's copy of the profile is switched between genotypic and haplotypic.
            // The shared one stays haplotypic, and the list reader is given that one.
            sample.profile.GenotypicData = reader == 0;
            sample.name = "north";
            Haplo_DB list;
            // The allele under test stands at the second locus, after a good one, so checking only
            // the start of the data would not be enough.
            const std::string data = other + sep + c.allele;
            // The three layouts differ. An individual has a clean first line with two loci, so the
            // tested line cannot fail on its number of loci. A sample's haplotype has a count
            // before its data, and a haplotype in the list has none.
            std::istringstream in(reader == 0   ? "i1 1 " + other + sep + other + "\n" + data + "\n}\n"
                                  : reader == 1 ? "h1 2 " + data + "\n}\n"
                                                : "h1 " + data + "\n}\n");
            my_string buffer;
            int line = 0;
            const int read = reader == 0   ? sample.New_read_genotypic_data(in, 0, line, buffer)
                             : reader == 1 ? sample.New_read_gametic_data(in, list, 0, line, buffer)
                                           : list.NewReadHaplotypeList(in, profile, 0, line);
            // The recessive allele stands in genotypes only.
            const bool taken = c.read && (c.allele != "null" || reader == 0);
            EXPECT_EQ(read, taken ? 1 : 0) << log.renumbered();
            // An accepted allele has no refusal to look for, so the message checks are skipped.
            if (taken) continue;
            const std::string entry =
                reader == 0 ? "genotype \"i1\" listed on line 2" : "haplotype \"h1\" listed on line 1";
            EXPECT_NE(log.renumbered().find(said + entry + no_size), std::string::npos) << log.renumbered();
            EXPECT_NE(log.renumbered().find(": invalid MICROSAT data"), std::string::npos) << log.renumbered();
        }
    }
}

// ------------------------------------------------------------ the section

// "number name class size entries;" per sample.
std::string samples_of(const Samples& set)
{
    std::string text;
    for (int k = 0; k < set.populations.item_count; ++k) {
        // Samples are listed in stored order, so the text checks their sequence along with the
        // number each one carries.
        const Population* p = set.populations.slots[k];
        text += std::to_string(p->number) + " " + p->name.text + " " + class_of(p) + " " +
                number_text(p->sample_size) + " " + entries_of(*p) + ";";
    }
    return text;
}

struct SectionCase {
    const char* name;
    int data_type;
    char separator;
    int genotypic;
    // The number of samples stated in the profile before the read.
    int nb_samples;
    const char* section;  // what follows the "[[Samples]]" line
    int result;
    const char* samples;
    // The count in the set's own profile. When the input simply ends it becomes the number of
    // samples read, so 3 stated and 1 read gives 1. When another section's header ends the
    // reading, or the read fails, the stated number stays.
    int nb_samples_after;
    // The flags cover the whole section and are not cleared for a new sample: a second sample
    // stopped before its data still shows "111" if the first one had all three.
    const char* flags;  // name, size, data: 1 when met
    // Lines of a block are added only once the block has been read: one that fails inside leaves
    // the count at its SampleData line. Lines of an external file are not added, so a sample with
    // an external file counts as three lines.
    int lines;
    // The header that ends the section has already been taken from the stream and exists only
    // here, so the caller has to go on from this buffer: "[[Structure]]" is in it while the stream
    // starts at the line after. Comments are cut off, but blanks before them remain.
    const char* buffer;  // the line buffer afterwards
    const char* rest;
};

// A repeated name gets a digit appended until it is unique: the second A becomes A0, and the
// third, finding A0 taken too, becomes A01. A path that climbs out with ".." is refused even if it
// leads back into the folder, as "sub/../../samples/pop_e.txt" does. A sample whose data fail is
// dropped, while those read before it stay in the set.
const SectionCase section_cases[] = {
    {"two blocks then a structure", DNA, 0, 0, 2,
     "SampleName=\"pop1\"\nSampleSize=5\nSampleData={\nh1 3 ACGT\nh2 2 ACGA\n}\n\nSampleName=\"pop2\"\n"
     "SampleSize=3\nSampleData={\nh1 3\n}\n[[Structure]]\nStructureName=\"s\"\n",
     1, "0 pop1 DNA 5 h1:3,h2:2,;1 pop2 DNA 3 h1:3,;", 2, "111", 13, "[[Structure]]", "StructureName=\"s\"\n"},
    {"fewer samples than stated, at a Mantel header", DNA, 0, 0, 3,
     "SampleName=\"a\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\n[[mantel]]\n", 1, "0 a DNA 1 h1:1,;", 3, "111", 6,
     "[[mantel]]", ""},
    {"fewer samples than stated, at the end", DNA, 0, 0, 3,
     "SampleName=\"a\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\n", 1, "0 a DNA 1 h1:1,;", 1, "111", 5, "", ""},
    // NbSamples one short: the [Profile] section is named, and the count of the samples read holds.
    {"more samples than stated, at the end", DNA, 0, 0, 3,
     "SampleName=\"a\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\nSampleName=\"b\"\nSampleSize=1\nSampleData={\nh1 1\n}\n"
     "SampleName=\"c\"\nSampleSize=1\nSampleData={\nh1 1\n}\nSampleName=\"d\"\nSampleSize=1\nSampleData={\nh1 1\n}\n",
     1, "0 a DNA 1 h1:1,;1 b DNA 1 h1:1,;2 c DNA 1 h1:1,;3 d DNA 1 h1:1,;", 4, "111", 20, "", ""},
    {"keywords in any case, indented; extern in small letters", RFLP, 0, 0, 1,
     "   samplename = \"A\"\n  samplesize=2\n  sampledata = extern {\n  h1 2 0110\n  }\n", 1,
     "0 A RFLP 2 h1:2,;", 1, "111", 5, "", ""},
    {"the same name three times", DNA, 0, 0, 3,
     "SampleName=\"A\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\nSampleName=\"A\"\nSampleSize=1\nSampleData={\n"
     "h1 1\n}\nSampleName=\"A\"\nSampleSize=1\nSampleData={\nh1 1\n}\n",
     1, "0 A DNA 1 h1:1,;1 A0 DNA 1 h1:1,;2 A01 DNA 1 h1:1,;", 3, "111", 15, "", ""},
    {"size truncated", DNA, 0, 0, 1, "SampleName=\"a\"\nSampleSize=12.9\nSampleData={\nh1 12 ACGT\n}\n", 1,
     "0 a DNA 12 h1:12,;", 1, "111", 5, "", ""},
    // Data with no name read above them would be computed under the sample's before, or no name: refused at
    // their line.
    {"data before any name or size", DNA, 0, 0, 0, "SampleData={\nh1 1 ACGT\n}\n", 0, "", 0, "001", 1,
     "SampleData={", "h1 1 ACGT\n}\n"},
    {"name line without equal sign", DNA, 0, 0, 0, "SampleName \"a\"\nSampleData={\nh1 1 ACGT\n}\n", 0, "", 0, "101",
     2, "SampleData={", "h1 1 ACGT\n}\n"},
    {"a block whose name is misspelt", DNA, 0, 0, 2,
     "SampleName=\"a\"\nSampleData={\nh1 1 ACGT\n}\nSamplName=\"b\"\nSampleData={\nh1 1\n}\n", 0,
     "0 a DNA 1 h1:1,;", 2, "101", 6, "SampleData={", "h1 1\n}\n"},
    // A name given again before the data: the sample is read under the last one, with a warning at its line;
    // the samples are numbered as they are kept.
    {"a name given again", DNA, 0, 0, 2,
     "SampleName=\"a\"\nSampleName=\"b\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\nSampleName=\"c\"\nSampleSize=1\n"
     "SampleData={\nh1 1\n}\n",
     1, "0 b DNA 1 h1:1,;1 c DNA 1 h1:1,;", 2, "111", 11, "", ""},
    // Data under a keyword the reader does not take would be passed over, and their name given to the next
    // sample's data: refused at the line that opens them.
    // A brace where the run opens or closes no block, data on the keyword's line, a keyword among the data.
    {"a closing brace among a sample's data", DNA, 0, 0, 2,
     "SampleName=\"a\"\nSampleSize=2\nSampleData={\nh1 1 ACGT\n}\nh2 1 ACGA\n}\nSampleName=\"b\"\n",
     0, "0 a DNA 1 h1:1,;", 2, "111", 7, "}", "SampleName=\"b\"\n"},
    {"data on the keyword's line", DNA, 0, 0, 1,
     "SampleName=\"a\"\nSampleSize=2\nSampleData={ h1 1 ACGT\nh2 1 ACGA\n}\n", 0, "", 1, "111", 3,
     "SampleData={ h1 1 ACGT", "h2 1 ACGA\n}\n"},
    {"a keyword's line among a sample's data", DNA, 0, 0, 1,
     "SampleName=\"a\"\nSampleSize=2\nSampleData={\nh1 1 ACGT\nNbLoci = 4\nh2 1 ACGA\n}\n",
     0, "", 1, "111", 3, "NbLoci = 4", "h2 1 ACGA\n}\n"},
    {"data under a misspelt keyword", DNA, 0, 0, 2,
     "SampleName=\"a\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\nSampleName=\"b\"\nSampleSize=1\nSampleDta = {\n"
     "h1 1\n}\nSampleName=\"c\"\n",
     0, "0 a DNA 1 h1:1,;", 2, "111", 8, "SampleDta = {", "h1 1\n}\nSampleName=\"c\"\n"},
    {"data under a keyword in two words, a comment after the brace", DNA, 0, 0, 1,
     "SampleName=\"a\"\nSample Data = {  # one\nh1 1 ACGT\n}\n", 0, "", 1, "100", 2, "Sample Data = {  ",
     "h1 1 ACGT\n}\n"},
    {"an external file under a misspelt keyword", DNA, 0, 0, 1, "SampleName=\"e\"\nSampleDta = EXTERN \"pop_e.txt\"\n",
     0, "", 1, "100", 2, "SampleDta = EXTERN \"pop_e.txt\"", ""},
    // The count said and kept is that of the samples read.
    {"a name without data counts no sample", DNA, 0, 0, 2, "SampleName=\"a\"\nSampleData={\nh1 1 ACGT\n}\nSampleName=\"b\"\n",
     1, "0 a DNA 1 h1:1,;", 1, "101", 5, "", ""},
    {"frequency data make standard objects", FREQUENCY, 0, 0, 1,
     "SampleName=\"f\"\nSampleSize=2\nSampleData={\nh1 2\n}\n", 1, "0 f STANDARD 2 h1:2,;", 1, "111", 5, "", ""},
    {"genotypic microsatellites", MICROSAT, ' ', 1, 1,
     "SampleName=\"g\"\nSampleSize=2\nSampleData={\ni1 1 120 124\n118 120\ni2 1 120 120\n124 124\n}\n", 1,
     "0 g MICROSAT 4 i1:1[ 120 124| 118 120],i2:1[ 120 120| 124 124],;", 1, "111", 8, "", ""},
    {"unreadable name fails the read", DNA, 0, 0, 2,
     "SampleName=\"a\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\nSampleName=b\nSampleSize=1\n", 0,
     "0 a DNA 1 h1:1,;", 2, "111", 6, "SampleName=b", "SampleSize=1\n"},
    {"unreadable size fails the read", DNA, 0, 0, 1, "SampleName=\"a\"\nSampleSize=5x\nSampleData={\n", 0, "", 1,
     "110", 2, "SampleSize=5x", "SampleData={\n"},
    {"negative size fails the read", DNA, 0, 0, 1, "SampleName=\"a\"\nSampleSize=-3\nSampleData={\n", 0, "", 1, "110",
     2, "SampleSize=-3", "SampleData={\n"},
    {"unreadable data drop the sample and fail the read", DNA, 0, 0, 2,
     "SampleName=\"a\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\nSampleName=\"b\"\nSampleSize=1\nSampleData={\n"
     "h2 1 AC1T\n}\n",
     0, "0 a DNA 1 h1:1,;", 2, "111", 8, "h2 1 AC1T", "}\n"},
    {"external haplotypic file", DNA, 0, 0, 1, "SampleName=\"e\"\nSampleSize=5\nSampleData = EXTERN \"pop_e.txt\"\n",
     1, "0 e DNA 5 h1:3,h2:2,;", 1, "111", 3, "", ""},
    {"external file in a subfolder, genotypic", DNA, 0, 1, 1,
     "SampleName=\"g\"\nSampleSize=2\nSampleData = EXTERN \"sub/genotypes.txt\"\nafter\n", 1,
     "0 g DNA 4 i1:1[AC|GC],i2:1[AT|AT],;", 1, "111", 4, "", ""},
    {"external file name without quotes", DNA, 0, 0, 1, "SampleName=\"e\"\nSampleData = EXTERN pop_e.txt\nafter\n",
     0, "", 1, "101", 2, "SampleData = EXTERN pop_e.txt", "after\n"},
    {"external file outside the folder", DNA, 0, 0, 1,
     "SampleName=\"e\"\nSampleData = EXTERN \"sub/../../samples/pop_e.txt\"\n", 0, "", 1, "101", 2,
     "SampleData = EXTERN \"sub/../../samples/pop_e.txt\"", ""},
    {"external file with an absolute name", DNA, 0, 0, 1, "SampleName=\"e\"\nSampleData = EXTERN \"/etc/hosts\"\n", 0,
     "", 1, "101", 2, "SampleData = EXTERN \"/etc/hosts\"", ""},
    {"external file named as a file the run writes", DNA, 0, 0, 1,
     "SampleName=\"e\"\nSampleData = EXTERN \"kavrelin_LOG.txt\"\n", 0, "", 1, "101", 2,
     "SampleData = EXTERN \"kavrelin_LOG.txt\"", ""},
    // The sample is read empty and the reading goes on; the verification refuses it later.
    {"external file that does not exist", DNA, 0, 0, 2,
     "SampleName=\"e\"\nSampleSize=4\nSampleData = EXTERN \"absent.txt\"\nSampleName=\"f\"\nSampleSize=1\n"
     "SampleData={\nh1 1 ACGT\n}\n",
     1, "0 e DNA 0 ;1 f DNA 1 h1:1,;", 2, "111", 8, "", ""},
};

std::string flags_text(bool name, bool size, bool data)
{
    return std::string(name ? "1" : "0") + (size ? "1" : "0") + (data ? "1" : "0");
}

// The elapsed time of each sample varies from run to run.
std::string without_times(const std::string& log)
{
    // Static, so the pattern is compiled once. It matches only the number between the brackets of
    // a "done" report, and "(12 ms)" becomes "(# ms)".
    static const std::regex time(R"(\tdone ! \(\d+ ms\))");
    return std::regex_replace(log, time, "\tdone ! (# ms)");
}

std::string read_sections(bool crlf)
{
    // Times are removed from the transcript itself, so the golden file is written with the
    // placeholder as well and both sides of the comparison agree.
    return without_times(case_transcript(section_cases, [crlf](const SectionCase& c) {
        // Declared before the profile that points to it and before the reader state, so it is
        // destroyed after both.
        settings run;
        const std::string folder = data_dir.string() + "/";
        // The folder is copied into a fixed array; the size argument cuts a longer path off
        // instead of writing past the end.
        std::snprintf(run.ProjectFolder, sizeof run.ProjectFolder, "%s", folder.c_str());
        ProfileSettings project = profile_of(c.data_type, c.separator, ABS, c.genotypic);
        project.NbSamples = c.nb_samples;
        project.RunSettings = &run;
        SectionRead read;
        std::istringstream in(crlf ? with_crlf(c.section) : c.section);
        EXPECT_EQ(read.run(in, project), c.result);
        EXPECT_EQ(samples_of(read.set), c.samples);
        EXPECT_EQ(read.set.profile.NbSamples, c.nb_samples_after);
        // The corrected count belongs to the set's copy of the profile; the caller's profile must
        // keep the number it stated.
        EXPECT_EQ(project.NbSamples, c.nb_samples);
        EXPECT_EQ(flags_text(read.name, read.size, read.data), c.flags);
        EXPECT_EQ(read.line, c.lines);
        EXPECT_EQ(std::string(read.buffer.text), c.buffer);
        EXPECT_EQ(rest_of(in), crlf ? with_crlf(c.rest) : c.rest);
    }));
}

TEST(SamplesReader, SectionsWithTheirReports)
{
    expect_golden("sections.log", read_sections);
}

// A name that climbs out with ".." is refused by its form, so the result does not depend on a
// folder being set or on the file being there.
TEST(SamplesReader, ExternalFilesNeedNoProjectFolder)
{
    // Without run settings the names are taken in the working folder; a refused name stays refused.
    LogCapture log;
    SectionRead read;
    std::istringstream in("SampleName=\"e\"\nSampleData = EXTERN \"../pop_e.txt\"\n");
    EXPECT_EQ(read.run(in, profile_of(DNA, 0, ABS)), 0);
    EXPECT_NE(log.text().find("is not inside the project folder"), std::string::npos);
}

TEST(SamplesReader, ASecondReadReplacesTheSamples)
{
    LogCapture log;
    const ProfileSettings project = profile_of(DNA, 0, ABS);
    SectionRead read;
    std::istringstream first("SampleName=\"a\"\nSampleSize=1\nSampleData={\nh1 1 ACGT\n}\n");
    // An assertion that stops the test, because the second text lists h1 without data and can only
    // be read if this first read has defined it.
    ASSERT_EQ(read.run(first, project), 1);
    std::istringstream second("SampleName=\"b\"\nSampleSize=2\nSampleData={\nh1 2\n}\n");
    ASSERT_EQ(read.run(second, project), 1);
    // Sample "a" is gone and "b" is numbered from 0 again, while the haplotype definitions were
    // kept: "h1 2" has no data of its own.
    EXPECT_EQ(samples_of(read.set), "0 b DNA 2 h1:2,;");
    // Five lines from each text, since the line count carries on across the two reads.
    EXPECT_EQ(read.line, 10);
    read.set.flush_populations();
    EXPECT_EQ(read.set.populations.item_count, 0);
}

TEST(SamplesReader, RecordStartsEmptyWithDefaultProfile)
{
    Samples set;
    // The expected profile comes from set_defaults instead of fixed values, so changing a default
    // does not break this test; it checks only that a new set starts from the same defaults.
    ProfileSettings defaults;
    defaults.set_defaults();
    EXPECT_EQ(set.populations.item_count, 0);
    EXPECT_EQ(set.populations.limit, 20);
    EXPECT_EQ(set.populations.delta, 20);
    EXPECT_EQ(set.populations.owns_items, 1);
    EXPECT_EQ(set.profile.DataType, defaults.DataType);
    EXPECT_EQ(set.profile.LocusSeparator, defaults.LocusSeparator);
    EXPECT_EQ(set.profile.MissingData, defaults.MissingData);
    EXPECT_EQ(set.profile.NbSamples, defaults.NbSamples);
}

}  // namespace

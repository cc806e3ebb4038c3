// Tests of haplotype definitions and the project's haplotype list: parsing a
// definition's data text for each data type (from a text and from a stream),
// splitting it into alleles of the allele database, copies that share their
// alleles, the list's look-up by identifier, the reader of the definition
// block (one table of small blocks whose whole log is a golden text, read
// again with CRLF line ends), and the upkeep operations.
#include "project/haplo_def.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "project/allele_db.h"
#include "project/block_test_support.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::case_transcript;
using kavr_test::named;
using kavr_test::read_whole_file;
using kavr_test::rest_of;
using kavr_test::with_crlf;

namespace {

const fs::path data_dir = fs::path(KAVR_TEST_DATA) / "project";

// The values go into ProfileSettings::DataType as plain numbers, so the order, DNA = 0 up to
// FREQUENCY = 4, has to agree with the numbering the code under test uses.
enum { DNA, RFLP, MICROSAT, STANDARD, FREQUENCY };

// Sets the three fields these tests vary and leaves the rest of ProfileSettings as constructed. A
// separator of 0 stands for none.
ProfileSettings profile_of(int data_type, char separator, char missing = '?')
{
    ProfileSettings p;
    p.DataType = data_type;
    p.LocusSeparator = separator;
    p.MissingData = missing;
    return p;
}

// Builds the log text as LogCapture::renumbered() is expected to give it. Both numbers are fixed
// at 1, so a comparison with it also fails when a second report was logged.
std::string report(const char* severity, const char* function_name, const char* text)
{
    return std::string("   1 #[") + severity + " # 1] from function \"" + function_name + "\" : " + text + "\n";
}

// The expected data is compared even where the result is 0: a refused text leaves behind what was
// kept before the bad character.
struct DataCase {
    int data_type;
    char separator;
    char missing;
    const char* text;
    int result;
    const char* data;
    const char* error;  // text of the one report, or null
};

// Blanks that are not the separator are dropped ("AG T" gives "AGT"), while a tab that is not the
// separator is refused. A comment is still checked: RFLP "01#02" fails at the 2. Trailing trimming
// starts at a blank and then takes tabs too, so "A1\t " gives "A1" but "A1 \t" stays whole, and "
// " keeps one blank. An empty text fails for DNA and succeeds for STANDARD.
const DataCase text_cases[] = {
    {DNA, 0, '?', "AG-T", 1, "AG-T", nullptr},
    {DNA, 0, '?', "AG T", 1, "AGT", nullptr},
    {DNA, 0, '?', "AGXT", 1, "AGXT", nullptr},
    {DNA, 0, '?', "AG1T", 0, "AG", "invalid DNA data"},
    {DNA, 0, '?', "A\tG", 0, "A", "invalid DNA data"},
    {DNA, 0, '?', "AG?n", 1, "AG?n", nullptr},
    {DNA, ' ', '?', "A G T", 1, "A G T", nullptr},
    {DNA, ' ', '?', " A G T  ", 1, " A G T", nullptr},
    {DNA, '\t', '?', "\tA\tG", 1, "\tA\tG", nullptr},
    {DNA, 0, '?', "", 0, "", nullptr},
    {DNA, 0, '?', "#AG", 0, "", nullptr},
    // Texts longer than the blocks of sixteen characters tested together.
    {DNA, 0, '?', "ACGTACGTACGTACGTAC?TACGTACGTACgtacGTACGTACG-ACGTACGTACGTACG", 1,
     "ACGTACGTACGTACGTAC?TACGTACGTACgtacGTACGTACG-ACGTACGTACGTACG", nullptr},
    {DNA, 0, '?', "ACGTACGTACGTACGTACGTACGTACGTACGTACGT ACGTACGTACGTACGTACGTACGTACGT1ACGT", 0,
     "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT", "invalid DNA data"},
    {DNA, 0, '?', "ACGTACGTACGTACGTACGTACGT#ACGTACGTACGTACGTACGT", 1, "ACGTACGTACGTACGTACGTACGT", nullptr},
    {MICROSAT, '/', '?', "123/145/167/189/201/223/245/267", 1, "123/145/167/189/201/223/245/267", nullptr},
    {RFLP, 0, '?', "0110", 1, "0110", nullptr},
    {RFLP, 0, '?', "0120", 0, "01", "invalid RFLP data"},
    {RFLP, 0, '?', "01#01", 1, "01", nullptr},
    {RFLP, 0, '?', "01#02", 0, "01", "invalid RFLP data"},
    {MICROSAT, '/', '?', "123/145", 1, "123/145", nullptr},
    {MICROSAT, 0, '?', "123/145", 0, "123", "invalid MICROSAT data"},
    {MICROSAT, 0, '-', "12-", 1, "12-", nullptr},
    {MICROSAT, 0, '?', "12-", 0, "12", "invalid MICROSAT data"},
    {STANDARD, ' ', '?', "A1 B2 ", 1, "A1 B2", nullptr},
    {STANDARD, ' ', '?', "A1\t ", 1, "A1", nullptr},
    {STANDARD, ' ', '?', "A1 \t", 1, "A1 \t", nullptr},
    {STANDARD, ' ', '?', "   ", 1, " ", nullptr},
    {STANDARD, ' ', '?', "", 1, "", nullptr},
    {FREQUENCY, 0, '?', "AG1T", 1, "", nullptr},
};

TEST(HaploDef, ReadDataFromTextKeepsTheCharactersOfTheDataType)
{
    for (const DataCase& c : text_cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.data_type) + " \"" + c.text + "\"");
        LogCapture log;
        HaploDef def;
        EXPECT_EQ(def.read_data(my_string(c.text), profile_of(c.data_type, c.separator, c.missing)), c.result);
        EXPECT_STREQ(def.data.text, c.data);
        // A case without an error text requires an empty log, so an unexpected report fails it as
        // well as a missing one.
        EXPECT_EQ(log.renumbered(), c.error ? report("ERROR", "HaploDef::read_data()", c.error) : "");
    }
}

struct StreamCase {
    int data_type;
    const char* input;
    int result;
    const char* data;
    const char* error;
    // An int, because it is compared with what peek() returns, where EOF has to stay distinct from
    // every byte.
    int next;  // next character left in the stream, or EOF
};

// Results turn on how the line ends. A newline or a byte 0xff completes it and is consumed, so
// "AG\xffrest" leaves 'r' next; running out of input gives 0 though "AG" was kept, and MICROSAT
// reports that as an error. A bad character stops the read where it stands, even in a comment: "01
// # note" stops at the n and leaves 'o'.
const StreamCase stream_cases[] = {
    {DNA, "AG T\nnext", 1, "AGT", nullptr, 'n'},
    {DNA, "AG T\r\nnext", 1, "AGT", nullptr, 'n'},
    {DNA, "AG\xffrest", 1, "AG", nullptr, 'r'},
    {DNA, "\xff", 0, "", nullptr, EOF},
    {DNA, "\nnext", 0, "", nullptr, 'n'},
    {DNA, "AG", 0, "AG", nullptr, EOF},
    {MICROSAT, "12", 0, "12", "invalid MICROSAT data", EOF},
    {RFLP, "01 # note\n", 0, "01", "invalid RFLP data", 'o'},
    {STANDARD, "A1 B2 \nx", 1, "A1 B2", nullptr, 'x'},
    {FREQUENCY, "  # comment\n  next", 1, "", nullptr, 'n'},
};

TEST(HaploDef, ReadDataFromStreamReadsToTheLineEnd)
{
    for (const StreamCase& c : stream_cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.data_type) + " \"" + c.input + "\"");
        LogCapture log;
        std::istringstream in(c.input);
        HaploDef def;
        EXPECT_EQ(def.read_data(in, profile_of(c.data_type, 0)), c.result);
        EXPECT_STREQ(def.data.text, c.data);
        // A read that ran into the end leaves fail bits, under which peek() returns EOF without
        // looking. Clearing them makes an expected EOF mean that no characters are left.
        in.clear();
        EXPECT_EQ(in.peek(), c.next);
        EXPECT_EQ(log.renumbered(), c.error ? report("ERROR", "HaploDef::read_data()", c.error) : "");
    }
}

// The stream reader one get() per byte, as it read before it took the kept characters in runs: what it keeps, its
// result and whether it reports a bad character, each step's checks spelt out.
struct ByteRead {
    int result;
    std::string data;
    bool reported;
};

// A line ends in one of four ways: failed input, byte 255, a newline or a bad character. For DNA
// without a separator "AC GT # note 1" drops the blank, keeps "ACGT", passes over the letters of
// the comment and is refused at the 1, giving result 0, data "ACGT" and a report.
ByteRead read_byte_by_byte(std::istream& in, const ProfileSettings& p)
{
    // The argument arrives converted to char, so a byte such as 0xff compares equal to a
    // MissingData of the same value even where char is signed. The test for '\0' keeps a zero byte
    // from matching a separator of 0, which means none; "AC\0GT" is therefore refused after "AC".
    auto allowed = [&](int c) {
        if (c != '\0' && (c == p.LocusSeparator || c == p.MissingData)) return true;
        if (p.DataType == DNA) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (p.DataType == RFLP) return c == '0' || c == '1' || c == '-';
        return c >= '0' && c <= '9';
    };
    std::string kept;
    bool comment = false;
    for (;;) {
        const int c = in.get();
        // Tested before the value of c is used, since get() returns EOF on failure. A last line
        // without a newline ends here with result 0, whatever was kept; a stream that was already
        // failed or at its end does so with nothing kept.
        if (in.fail()) return {0, kept, p.DataType == MICROSAT};
        // get() yields bytes as 0 to 255, so 0xff is not mistaken for EOF. Standing before
        // allowed(), this ends the line even when 0xff is the missing-data character, and it
        // returns without trimming trailing blanks.
        if (c == 255) return {kept.empty() ? 0 : 1, kept, false};
        if (c == '\n') break;
        // A carriage return is skipped just before a newline; elsewhere it is judged like other
        // characters. When it is the last byte, peek() sets eofbit, a trace that stream_state()
        // compares.
        if (c == '\r' && in.peek() == '\n') continue;
        if (allowed(static_cast<char>(c))) {
            // Characters after '#' still pass through allowed() but are not kept, which is why a
            // bad one in a comment ends the read.
            if (!comment) kept += static_cast<char>(c);
        } else if (c == '#') {
            comment = true;
        } else if (c != ' ') {
            // The bad character has been consumed and the rest of its line has not, so the next
            // read starts in the middle of that line.
            return {0, kept, true};
        }
    }
    if (kept.empty()) return {0, kept, false};
    // Trimming starts at a final blank, then removes tabs too, and stops at one character: with a
    // blank separator "AC  " becomes "AC" and "   " becomes " ".
    if (kept.back() == ' ')
        while (kept.size() > 1 && (kept.back() == ' ' || kept.back() == '\t')) kept.pop_back();
    return {1, kept, false};
}

// Hands its text out `chunk` bytes at a time, as a pipe or a slow device may.
class ChunkBuffer : public std::streambuf {
public:
    // A chunk must be at least 1 for reading to advance. The test below also builds these buffers
    // with chunk 0, but then reads from string buffers instead.
    ChunkBuffer(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

protected:
    // The stream calls this when its current piece is used up. The get area points straight into
    // text_, which is not changed after construction, and handed_ counts the bytes given out. With
    // chunk 5, seven bytes come as 5 and then 2, after which the end is signalled. to_int_type
    // keeps a byte 0xff apart from eof.
    int_type underflow() override
    {
        if (handed_ >= text_.size()) return traits_type::eof();
        char* const from = text_.data() + handed_;
        handed_ += std::min(chunk_, text_.size() - handed_);
        setg(from, from, text_.data() + handed_);
        return traits_type::to_int_type(*from);
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t handed_ = 0;
};

// What a stream shows after a read: its state bits, the count of the last unformatted read, the next character
// and the state bits that looking at it leaves.
std::string stream_state(std::istream& in)
{
    // State and count are taken before peek(), which is itself an unformatted read: it resets
    // gcount and may set eofbit.
    const std::ios::iostate before = in.rdstate();
    const std::streamsize count = in.gcount();
    const int next = in.peek();
    return "state " + std::to_string(before) + " gcount " + std::to_string(count) + " next " + std::to_string(next) +
           " then " + std::to_string(in.rdstate());
}

// Runs read_data and the byte-by-byte model over two equal streams and compares result, data, log
// and stream state after every line. The state matters because the next definition is read from
// wherever this one stopped.
TEST(HaploDef, ReadDataFromStreamLeavesTheStreamAsReadingByteByByte)
{
    const std::string long_line = "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT";
    // The inputs place carriage returns, 0xff, bad characters and comments at the start, middle
    // and end of short and long runs. The last one gives its length of 6 explicitly, as the zero
    // byte inside would otherwise end the text after "AC".
    const std::string inputs[] = {
        "ACGT\nACGA\r\nAC?-\n",
        "AC\rGT\nAC\r\r\nGT\n",
        long_line + "\r",
        long_line + "\xff" + long_line + "\n\xff",
        long_line + "1" + long_line + "\n",
        "AC GT # note 1\n  " + long_line + "  \nAC#\n",
        "\n\nAC\n",
        long_line,
        "",
        "12/34/5?\n67/8x/9\n1/2\n",
        "0110-\n01 10\n012\n",
        std::string("AC\0GT\n", 6),
    };
    // The last two profiles set the order of the checks against each other: with '\r' as separator
    // and '\n' as missing data, a newline still ends the line and a carriage return before it is
    // still dropped; with 0xff as missing data, that byte still ends the read.
    const ProfileSettings profiles[] = {
        profile_of(DNA, 0),      profile_of(DNA, ' '),         profile_of(MICROSAT, '/'),
        profile_of(RFLP, 0),     profile_of(DNA, '\r', '\n'),  profile_of(DNA, 0, '\xff'),
    };
    // A string's buffer holds it whole; the others refill theirs after one and after five bytes.
    const std::size_t chunks[] = {0, 1, 5};
    // A stream that enters with eofbit or failbit set must fail without giving up a character,
    // just as get() does.
    const std::ios::iostate entries[] = {std::ios::goodbit, std::ios::eofbit, std::ios::failbit};
    for (const ProfileSettings& profile : profiles) {
        for (const std::string& input : inputs) {
            for (const std::size_t chunk : chunks) {
                for (const std::ios::iostate entry : entries) {
                    SCOPED_TRACE("type " + std::to_string(profile.DataType) + " separator " +
                                 std::to_string(profile.LocusSeparator) + " missing " +
                                 std::to_string(profile.MissingData) + " chunk " + std::to_string(chunk) +
                                 " entry " + std::to_string(entry) + " \"" + input + "\"");
                    // Reading consumes a buffer, so each side needs its own copy of the input, in
                    // both kinds of buffer.
                    std::stringbuf whole_read(input, std::ios::in);
                    std::stringbuf whole_reference(input, std::ios::in);
                    ChunkBuffer chunk_read(input, chunk);
                    ChunkBuffer chunk_reference(input, chunk);
                    // The cast gives the conditional a common type; pointers to the two unrelated
                    // buffer classes would not convert to each other.
                    std::istream read(chunk == 0 ? static_cast<std::streambuf*>(&whole_read) : &chunk_read);
                    std::istream reference(chunk == 0 ? static_cast<std::streambuf*>(&whole_reference)
                                                      : &chunk_reference);
                    read.setstate(entry);
                    reference.setstate(entry);
                    // Line after line, as the definitions of a block are read, until the reads fail.
                    for (int line = 0; line < 8; ++line) {
                        SCOPED_TRACE("read " + std::to_string(line));
                        LogCapture log;
                        HaploDef def;
                        const int result = def.read_data(read, profile);
                        ByteRead expected = read_byte_by_byte(reference, profile);
                        // A string read names its sizes as the run does (tested on its own below).
                        if (expected.result) name_microsat_sizes(expected.data, profile);
                        EXPECT_EQ(result, expected.result);
                        EXPECT_EQ(std::string(def.data.text), expected.data);
                        EXPECT_EQ(log.renumbered(),
                                  expected.reported ? report("ERROR", "HaploDef::read_data()",
                                                             profile.DataType == DNA    ? "invalid DNA data"
                                                             : profile.DataType == RFLP ? "invalid RFLP data"
                                                                                        : "invalid MICROSAT data")
                                                    : "");
                        // stream_state() peeks, which can set eofbit at the end of the input.
                        // Being called on both streams, it leaves both alike for the next line's
                        // read.
                        EXPECT_EQ(stream_state(read), stream_state(reference));
                        // Once the stream has failed, further reads would repeat the failure. A
                        // refused character does not fail the stream, so the loop goes on with the
                        // remainder of that line.
                        if (reference.fail()) break;
                    }
                }
            }
        }
    }
}

// Every locus adds its name and a comma, and a null pointer shows as "(null)", so a missing allele
// differs visibly from a missing locus.
std::string allele_names(const HaploDef& def)
{
    std::string names;
    for (int k = 0; k < def.locus_count(); ++k)
        names += std::string(def.allele(k) ? def.allele(k)->name.text : "(null)") + ",";
    return names;
}

TEST(HaploDef, BuildAllelesRegistersEachLocusAndCopiesShareTheAlleles)
{
    TAlleleDB db(10, 100);
    // The separator is passed by pointer, here to a single char with no terminator after it, so
    // build_alleles may read just that one character.
    const char slash = '/';
    HaploDef first;
    first.data = "/A/B/D";
    first.build_alleles(db, &slash, 0, 0.1);
    EXPECT_EQ(allele_names(first), "A,B,D,");
    ASSERT_EQ(db.item_count, 3);
    // Compares addresses, not names: the definition points at the object held by the database.
    EXPECT_EQ(first.allele(2), db.slots[2]->slots[0]);

    HaploDef second;
    // The empty word between two slashes and the trailing slash make no locus, so C falls on the
    // second locus beside B from the first definition, and that locus then holds 2 alleles.
    second.data = "/A//C/D/";
    second.build_alleles(db, &slash, 0, 0.1);
    EXPECT_EQ(allele_names(second), "A,C,D,");
    EXPECT_EQ(second.allele(0), first.allele(0));
    // Allele A was registered by both definitions with 0.1 each, and the shared object sums them
    // to 0.2.
    EXPECT_DOUBLE_EQ(db.slots[0]->slots[0]->count, 0.2);
    EXPECT_EQ(db.slots[1]->item_count, 2);

    const char none = '\0';
    TAlleleDB chars(10, 100);
    HaploDef dna;
    // With a separator of '\0' every character is a locus. The two Ts belong to different loci,
    // hence 4 loci and not 3.
    dna.data = "AGTT";
    dna.build_alleles(chars, &none, 0, 0.1);
    EXPECT_EQ(allele_names(dna), "A,G,T,T,");
    EXPECT_EQ(chars.item_count, 4);

    // Copies share the allele objects; destroying one leaves them alive.
    auto* copy = new HaploDef(first);
    copy->label_index = 4;
    HaploDef assigned;
    assigned = *copy;
    // Deleted before the checks, so that the assigned definition has to hold its own text and
    // pointers that outlive the copy.
    delete copy;
    EXPECT_EQ(assigned.label_index, 4);
    EXPECT_STREQ(assigned.data.text, "/A/B/D");
    ASSERT_EQ(assigned.locus_count(), 3);
    EXPECT_EQ(assigned.allele(1), first.allele(1));
    EXPECT_STREQ(assigned.allele(1)->name.text, "B");
}

// The database and the definitions' allele pointers as text: loci with their names, alleles and counts, then
// each definition's alleles as locus:position.
std::string registration_of(const TAlleleDB& db, const HaploDefList& list)
{
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart, so counts summed in
    // another order that differ in the last bit would show.
    out.precision(17);
    for (int l = 0; l < db.item_count; ++l) {
        out << db.slots[l]->name.text << ":";
        for (int a = 0; a < db.slots[l]->item_count; ++a)
            out << " " << db.slots[l]->slots[a]->name.text << "=" << db.slots[l]->slots[a]->count;
        out << "\n";
    }
    for (int i = 0; i < list.item_count; ++i) {
        const HaploDef& d = *list.slots[i];
        out << d.id.text << ":";
        for (int k = 0; k < d.locus_count(); ++k) {
            const TAllele* a = d.allele(k);
            // Pointers differ between two databases, so an allele is written as its locus and its
            // position there, which can be compared as text. Here "-" stands for a null pointer.
            out << " " << (a ? std::to_string(a->locus) + ":" + std::to_string(db.slots[k]->index_of(a)) : "-");
        }
        out << "\n";
    }
    return out.str();
}

// The whole list at once gives what its definitions give one after the other: sequences of unequal lengths
// across the blocks of sites, an empty one, with and without a separator. Without one, a few definitions keep
// per-site pointers (a table of sites and characters would outweigh them) and many share rows of codes; among
// those, sequences that mostly agree with the first one (or with the first long enough for a block of sites),
// which is the longest, or shorter than others.
TEST(HaploDefList, BuildAllelesOfTheListEqualsDefinitionByDefinition)
{
    const char bases[] = "ACGT-?";
    unsigned state = 7;
    // A fixed start and unsigned wrap-around give the same sequences on every run. The low bits of
    // such a generator repeat quickly, so the upper ones are used.
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    const std::vector<int> few = {700, 300, 0, 513, 256, 9};
    std::vector<int> many = few;
    // These lengths run from 400 to 695, so the first definition, with 700, remains the longest of
    // this list.
    for (int i = 0; i < 60; ++i) many.push_back(400 + 5 * i);
    std::vector<int> short_first = {9, 130, 0, 700};
    for (int i = 0; i < 60; ++i) short_first.push_back(i % 3 == 0 ? 640 : 300 + 7 * i);
    std::string agreed;
    for (int k = 0; k < 700; ++k) agreed += bases[next() % 4];
    const struct {
        char separator;
        const std::vector<int>& lengths;
        bool similar;  // each site the agreed base but one in 20
    } cases[] = {{'\0', few, false},
                 {'\0', many, false},
                 {',', few, false},
                 {'\0', many, true},
                 {'\0', short_first, true}};
    for (const auto& c : cases) {
        const char separator = c.separator;
        SCOPED_TRACE(std::string(separator ? "separator, " : "no separator, ") + std::to_string(c.lengths.size()) +
                     (c.similar ? ", similar" : ""));
        HaploDefList together(10, 10), apart(10, 10);
        for (const int length : c.lengths) {
            std::string text;
            for (int k = 0; k < length; ++k) {
                if (separator && k > 0) text += separator;
                // A site not taken from the agreed text is A or C in about three draws of four and
                // one of all six characters otherwise, so loci get both common and rare alleles.
                // Separators stand between sites and not before the first.
                text += c.similar && next() % 20 != 0 ? agreed[k] : bases[next() % (next() % 4 == 0 ? 6 : 2)];
            }
            // Each list gets its own definition with the same text, because build_alleles stores
            // pointers into its database in the definition.
            for (HaploDefList* list : {&together, &apart}) {
                auto* d = new HaploDef;
                d->id = ("h" + std::to_string(length)).c_str();
                d->data = text.c_str();
                list->Add(d);
            }
        }
        const char sep[2] = {separator, '\0'};
        TAlleleDB db_together(10, 100), db_apart(10, 100);
        together.build_alleles(db_together, sep, 0, 0.1);
        for (int i = 0; i < apart.item_count; ++i) apart.slots[i]->build_alleles(db_apart, sep, 0, 0.1);
        const std::string expected = registration_of(db_apart, apart);
        EXPECT_EQ(db_apart.item_count, 700);
        EXPECT_EQ(registration_of(db_together, together), expected);
        // Built again, the pointers are made afresh and the counts go on summing.
        together.build_alleles(db_together, sep, 0, 0.1);
        for (int i = 0; i < apart.item_count; ++i) apart.slots[i]->build_alleles(db_apart, sep, 0, 0.1);
        EXPECT_EQ(registration_of(db_together, together), registration_of(db_apart, apart));
        db_together.clear();
        db_apart.clear();
    }
}

TEST(HaploDefList, FindByIdAnswersTheFirstMatchThroughEveryChange)
{
    HaploDefList list(9, 100);
    for (int i = 0; i < 250; ++i) list.Add(named(("h" + std::to_string(i)).c_str()));
    EXPECT_EQ(list.item_count, 250);
    EXPECT_EQ(list.FindById(my_string("h0")), 0);
    EXPECT_EQ(list.FindById(my_string("h249")), 249);
    // INT_MAX is the answer for an identifier not found; the look-up distinguishes upper and lower
    // case.
    EXPECT_EQ(list.FindById(my_string("H1")), INT_MAX);

    // A second definition with the same identifier: the first stays the answer.
    list.Add(named("h7"));
    EXPECT_EQ(list.FindById(*list.slots[250]), 7);
    // Looking up the entry at 250 answers 7: a definition is matched by its identifier, not by its
    // address.
    EXPECT_EQ(list.Find(*list.slots[250]), 7);

    // Appended through the base array.
    MY_TIArrayAsVector<HaploDef>& base = list;
    base.Add(named("late"));
    // After 250 entries and the repeated h7 at 250, this one stands at 251. An addition made
    // through the base type has to be visible to FindById as well.
    EXPECT_EQ(list.FindById(my_string("late")), 251);

    // Removal moves the later entries down by one, so h1 goes from 1 to 0 and "late" from 251 to
    // 250; positions remembered from before would now be wrong.
    EXPECT_EQ(list.RemoveAt(0), 1);
    EXPECT_EQ(list.FindById(my_string("h0")), INT_MAX);
    EXPECT_EQ(list.FindById(my_string("h1")), 0);
    EXPECT_EQ(list.FindById(my_string("late")), 250);

    base.Flush();
    // The list is emptied and refilled without a look-up in between. Position 0, where h1 was last
    // found, now holds h5, so an old answer for h1 must not survive.
    base.Add(named("h5"));
    EXPECT_EQ(list.FindById(my_string("h5")), 0);
    EXPECT_EQ(list.FindById(my_string("h1")), INT_MAX);

    list.Flush();
    EXPECT_EQ(list.FindById(my_string("h5")), INT_MAX);
    list.Add(named("h1"));
    EXPECT_EQ(list.FindById(my_string("h1")), 0);
}

// ------------------------------------------------------ the block reader

struct BlockCase {
    const char* name;
    int data_type;
    char separator;
    int external;
    const char* block;
    int result;
    // The data appear as stored, with the separator before each word: "h1 A G T" with a blank
    // separator is expected as "h1=[ A G T],".
    const char* definitions;  // "id=[data]," in list order
    int lines;                // line counter afterwards, from 0
    const char* rest;         // what the stream still holds
};

// What is left after a failure depends on its cause. A differing number of loci keeps the
// definitions before it, so h1 stays and h3 is unread, whereas a repeated identifier, a bad
// character or missing data leave the list empty. With external set, the end of the input or a
// samples header closes the block in place of the brace. Names and order also shape the golden
// log, so a change here needs a matching golden text.
const BlockCase block_cases[] = {
    {"closing brace after the last data", DNA, 0, 0, "h1 AGTC # first\n  h2 AG TT }\nafter\n", 1,
     "h1=[AGTC],h2=[AGTT],", 2, "after\n"},
    {"brace alone, comments and blank lines", DNA, 0, 0, "# comment\n\nh1 AGT\n   }\nafter", 1, "h1=[AGT],", 4,
     "after"},
    {"brace right after the data", DNA, 0, 0, "h1 AGT}\n}\n", 1, "h1=[AGT],", 1, "}\n"},
    {"blank separator", DNA, ' ', 0, "h1 A G T\nh2  A G C \n}\n", 1, "h1=[ A G T],h2=[ A G C],", 3, ""},
    {"slash separator, empty word", MICROSAT, '/', 0, "h1 12 14\nh2 12  16\n}\n", 1, "h1=[/12/14],h2=[/12//16],", 3,
     ""},
    {"standard data", STANDARD, ' ', 0, "h1 A1 B2\nh2 A1 B3 \n}\n", 1, "h1=[ A1 B2],h2=[ A1 B3],", 3, ""},
    {"frequency data", FREQUENCY, 0, 0, "h1\nh2\n}\n", 1, "h1=[],h2=[],", 3, ""},
    {"number of loci differs", DNA, 0, 0, "h1 AGT\nh2 AGTT\nh3 AGT\n}\n", 0, "h1=[AGT],", 2, "h3 AGT\n}\n"},
    {"repeated identifier", DNA, 0, 0, "h1 AGT\nh2 AGC\nh1 AGG\n}\n", 0, "", 3, "}\n"},
    {"bad character", RFLP, 0, 0, "h1 0110\nh2 0120\n}\n", 0, "", 2, "}\n"},
    {"no data", DNA, 0, 0, "h1\n}\n", 0, "", 1, "}\n"},
    {"samples header before the brace", DNA, 0, 0, "h1 AGT\n[[Samples]]\nSampleName=\"s\"\n", 0, "h1=[AGT],", 2,
     "SampleName=\"s\"\n"},
    {"matrix header before the brace", DNA, 0, 0, "h1 AGT\n[[DistanceMatrix]]\n", 0, "h1=[AGT],", 2, ""},
    {"input ends before the brace", DNA, 0, 0, "h1 AGT\n", 0, "h1=[AGT],", 1, ""},
    {"external file without brace", DNA, 0, 1, "h1 AGT\nh2 AGC", 1, "h1=[AGT],h2=[AGC],", 2, ""},
    {"external file ending at a samples header", DNA, 0, 1, "h1 AGT\n[SAMPLES]\nh2 AGC\n", 1, "h1=[AGT],", 2,
     "h2 AGC\n"},
};

// Besides writing the list as text, checks that each definition read still has label_index -1 and
// total_count 0.
std::string definitions_of(const Haplo_DB& list)
{
    std::string text;
    for (int k = 0; k < list.definitions.item_count; ++k) {
        const HaploDef* d = list.definitions.slots[k];
        text += std::string(d->id.text) + "=[" + d->data.text + "],";
        EXPECT_EQ(d->label_index, -1);
        EXPECT_EQ(d->total_count, 0);
    }
    return text;
}

// Every case's log, each under its name, as one text.
std::string read_blocks(bool crlf)
{
    return case_transcript(block_cases, [crlf](const BlockCase& c) {
        Haplo_DB list;
        // An entry is added and then reset away, so anything surviving the reset would appear
        // among the definitions read.
        list.definitions.Add(named("old"));
        list.reset();
        std::istringstream in(crlf ? with_crlf(c.block) : c.block);
        int line = 0;
        EXPECT_EQ(list.NewReadHaplotypeList(in, profile_of(c.data_type, c.separator), c.external, line), c.result);
        EXPECT_EQ(definitions_of(list), c.definitions);
        EXPECT_EQ(line, c.lines);
        // The unread rest is converted the same way as the block, while the definitions and the
        // line count must be the same for both line ends.
        EXPECT_EQ(rest_of(in), crlf ? with_crlf(c.rest) : c.rest);
    });
}

TEST(Haplo_DB, ReadsDefinitionBlocksWithTheirReports)
{
    const std::string golden = read_whole_file(data_dir / "haplotype_blocks.log");
    EXPECT_EQ(read_blocks(false), golden);
    // The same golden text serves both runs, so a carriage return must not reach a logged message.
    EXPECT_EQ(read_blocks(true), golden);
}

TEST(Haplo_DB, UnreadableStreamIsRefused)
{
    LogCapture log;
    Haplo_DB list;
    std::istringstream in("h1 AGT\n}\n");
    // The text itself is a valid block, so the refusal comes from the stream's state alone; the
    // line counter and the list must stay untouched.
    in.setstate(std::ios::failbit);
    int line = 0;
    EXPECT_EQ(list.NewReadHaplotypeList(in, profile_of(DNA, 0), 0, line), 0);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(list.definitions.item_count, 0);
    EXPECT_EQ(log.renumbered(), "\tUnable to read haplotype list, aborting reading procedure\n" +
                                    report("ERROR", "Haplo_DB::NewReadHaplotypeList()",
                                           "error while reading haplotype list"));
}

// A long list is read whole, and the repeat of an early identifier on its last
// line is still found (its speed is measured by bench/project_reader_bench.cpp).
TEST(Haplo_DB, LongListFindsALateRepeat)
{
    const int n = 20000;
    std::string block;
    for (int i = 0; i < n; ++i) block += "h" + std::to_string(i) + " AGT\n";
    block += "h17 AGT\n}\n";
    LogCapture log;
    Haplo_DB list;
    std::istringstream in(block);
    int line = 0;
    EXPECT_EQ(list.NewReadHaplotypeList(in, profile_of(DNA, 0), 0, line), 0);
    EXPECT_EQ(line, n + 1);
    EXPECT_NE(log.text().find("\tHaplotype \"h17\" listed on line " + std::to_string(n + 1) +
                              " is already defined previously"),
              std::string::npos);
}

TEST(Haplo_DB, UpkeepOperations)
{
    Haplo_DB list;
    EXPECT_STREQ(list.list_name.text, "no_name");
    list.definitions.Add(named("h1", "/A/G"));
    list.definitions.Add(named("h2", "/A/T"));
    list.definitions.Add(named("h3", "/A/T"));
    list.definitions.Add(named("h4", "AT"));

    // h2 and h3 hold the same data, and the first of them is the answer. The whole text is
    // compared, leading separator included, so "A/T" finds nothing.
    EXPECT_EQ(list.find_by_data(my_string("/A/T")), list.definitions.slots[1]);
    EXPECT_EQ(list.find_by_data(my_string("A/T")), nullptr);
    EXPECT_EQ(list.find_by_data(my_string("AT")), list.definitions.slots[3]);

    list.remove_separator('/');
    EXPECT_STREQ(list.definitions.slots[0]->data.text, "AG");
    // With the slashes gone h2 reads "AT" too and stands before h4, so the same look-up now
    // answers slot 1 instead of slot 3.
    EXPECT_EQ(list.find_by_data(my_string("AT")), list.definitions.slots[1]);

    list.list_name = "mine";
    list.reset();
    EXPECT_STREQ(list.list_name.text, "no_name");
    EXPECT_EQ(list.definitions.item_count, 0);
    // On an empty list the call must simply do nothing.
    list.remove_separator('/');
    EXPECT_EQ(list.definitions.item_count, 0);
}

}  // namespace

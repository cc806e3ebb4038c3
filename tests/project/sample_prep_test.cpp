// Tests of the preparation of samples for the analyses: fixture projects read whole and prepared as a run
// prepares them (golden transcripts of the pseudo-haplotypes, the allele database, the removal of entries missing
// everywhere, the gametic lists and the allele frequencies), the verification's refusals (golden log), and the
// conversions of one sample, the upkeep of all samples and the work estimate on samples built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "project/popgenetics.h"
#include "project/project.h"
#include "project/samples.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::read_whole_file;

namespace {

// Holds the fixture projects (.kzp), the golden transcript of each (.txt) and verify_cases.log.
// KAVR_TEST_DATA must be a string literal that the build defines.
const fs::path prep_dir = fs::path(KAVR_TEST_DATA) / "prep";

// ---- fixture projects, prepared as a run prepares them ----------------------------------------------------

int read_project(Project& project, const fs::path& path)
{
    set_current_project_path(path.string().c_str());
    project.set_output_names();
    project.profile.set_defaults();
    // The profile keeps a pointer to the project's own settings, so nothing may use it once the
    // project is gone. It is set after the defaults and before the read, so the read already finds
    // it in place.
    project.profile.RunSettings = &project.calc_settings;
    return project.newOpen();
}

// The alleles of every definition of the list, as the run's checks build them.
void build_definition_alleles(Project& p)
{
    HaploDefList& defs = p.haplotype_list.definitions;
    // Definitions that already have loci are skipped, so a further call builds only the ones added
    // since and does not build the others twice.
    for (int k = 0; k < defs.item_count; ++k)
        if (defs[k]->locus_count() == 0) defs[k]->build_alleles(p.allele_db, &p.profile.LocusSeparator, 0, 0.1);
}

// Joins the allele names of one gene copy with '|', as in "A|C|G|T". A missing haplotype gives
// "(none)" and a null allele "(null)", so a transcript can tell both apart from real names.
std::string names(const TPopHaplotype* h)
{
    if (!h) return "(none)";
    std::string out;
    for (int k = 0; k < h->alleles.item_count; ++k) {
        if (k) out += '|';
        out += h->alleles[k] ? h->alleles[k]->name.text : "(null)";
    }
    return out;
}

// Writes loci and alleles in the order the database holds them, unsorted, so the golden text pins
// the position of each allele as well as its count. Position matters because the recessive allele
// is expected at index zero.
void describe_allele_db(std::ostream& out, const TAlleleDB& db)
{
    out << "allele database: " << db.item_count << " loci, blanks " << db.blanks_registered << '\n';
    for (int i = 0; i < db.item_count; ++i) {
        out << "  \"" << db[i]->name << "\":";
        for (int a = 0; a < db[i]->item_count; ++a) out << ' ' << (*db[i])[a]->name << '=' << (*db[i])[a]->count;
        out << '\n';
    }
}

// Writes the sizes, then the genotypes, the haplotype entries and the gene copies of each sample.
// Genotypes that have not been converted show "(none) / (none)", and the line of gene copies
// appears only when that list was filled, so an empty list leaves no trace.
void describe_samples(std::ostream& out, Project& p)
{
    for (int s = 0; s < p.samples.populations.item_count; ++s) {
        const Population& sample = *p.samples.populations[s];
        out << "sample \"" << sample.name << "\" size " << sample.sample_size << " inverse "
            << sample.inverse_sample_size << " entries " << sample.entry_count << " from genotypes "
            << sample.gametic_list_from_genotypes << '\n';
        for (int k = 0; k < sample.phenotypes.phenotypes.item_count; ++k) {
            const TPhenotype& ph = *sample.phenotypes.phenotypes[k];
            out << "  " << ph.name << " x" << ph.count << " rel " << ph.rel_freq << ": " << names(ph.hapl1) << " / "
                << names(ph.hapl2) << '\n';
        }
        for (int k = 0; k < sample.haplotypes.item_count; ++k)
            out << "  " << sample.haplotypes[k]->definition->id << " x" << sample.haplotypes[k]->count << '\n';
        if (sample.gene_copy_list.item_count > 0) {
            out << "  gene copies:";
            for (int k = 0; k < sample.gene_copy_list.item_count; ++k)
                out << ' ' << sample.gene_copy_list[k]->definition->id << 'x' << sample.gene_copy_list[k]->count;
            out << '\n';
        }
    }
}

// Writes the shared list of definitions in its order. The number of alleles shows whether the loci
// of a definition were built: 0 means that build_definition_alleles() has still to handle it.
void describe_definitions(std::ostream& out, Project& p)
{
    const HaploDefList& defs = p.haplotype_list.definitions;
    out << "definitions: " << defs.item_count << '\n';
    for (int k = 0; k < defs.item_count; ++k)
        out << "  " << defs[k]->id << " \"" << defs[k]->data << "\" label " << defs[k]->label_index << " copies "
            << defs[k]->total_count << " alleles " << defs[k]->locus_count() << '\n';
}

// Each sample's allele frequencies, from zero counts so that only the sample's own alleles show.
void describe_frequencies(std::ostream& out, Project& p)
{
    TAlleleDB& db = p.allele_db;
    for (int s = 0; s < p.samples.populations.item_count; ++s) {
        // The update leaves the count of an allele that the sample lacks as it was, so without
        // this reset the values of the sample before would show up under this one.
        for (int i = 0; i < db.item_count; ++i)
            for (int a = 0; a < db[i]->item_count; ++a) (*db[i])[a]->count = 0.0;
        Population& sample = *p.samples.populations[s];
        sample.update_allele_freq();
        out << "frequencies in \"" << sample.name << "\":";
        for (int i = 0; i < db.item_count; ++i) {
            out << " |";
            for (int a = 0; a < db[i]->item_count; ++a)
                if ((*db[i])[a]->count != 0.0) out << ' ' << (*db[i])[a]->name << '=' << (*db[i])[a]->count;
        }
        out << '\n';
    }
}

// Reads a fixture and prepares it in the order of the run's checks, writing what each step left.
std::string prepared_transcript(const char* name)
{
    Project p;
    std::ostringstream out;
    out << "read " << read_project(p, prep_dir / (std::string(name) + ".kzp")) << '\n';
    // Capture starts after the read, so the golden log holds only what the preparation reports and
    // not the messages of the project reader.
    LogCapture log;
    const bool genotypic = p.profile.GenotypicData != 0;
    p.samples.convert_dna_upper();
    // The samples reach the database through their own pointer, so this must come before any step
    // that registers alleles.
    p.samples.set_allele_db(&p.allele_db);
    // One call on the first sample is enough because all samples share the database. It runs
    // before the genotypes or definitions register their names, so that the recessive allele takes
    // index zero; registered later it would land behind them. The fixture must hold at least one
    // sample.
    p.samples.populations[0]->make_all_blanks(&p.profile.LocusSeparator);
    if (genotypic)
        p.samples.genotypes_to_haplotypes(&p.profile.LocusSeparator);
    else
        build_definition_alleles(p);
    out << "-- prepared\n";
    describe_allele_db(out, p.allele_db);
    describe_samples(out, p);

    // The samples are described again after this call because verification also edits them:
    // entries missing at every locus are removed, and sizes and frequencies change with them.
    const int verified = p.samples.verify_data();
    out << "-- verify " << verified << '\n';
    describe_samples(out, p);
    if (verified && genotypic) {
        // The gene copies are listed only when a task asks for them. AMOVA is such a task, so
        // setting it brings these lists into the transcript.
        p.calc_settings.TaskNumber = AMOVA_TASK;
        p.samples.genotypes_to_gametic_lists(p.haplotype_list, p, p.calc_settings);
        // The genotype branch has built no definitions so far. Those that the gametic lists put
        // into the project's list get their loci here, before they are described.
        build_definition_alleles(p);
        out << "-- gametic lists\n";
        describe_definitions(out, p);
        describe_samples(out, p);
    } else {
        describe_definitions(out, p);
    }
    if (verified) {
        out << "-- allele frequencies\n";
        // This overwrites the counts in the database, so it has to follow every description that
        // shows them.
        describe_frequencies(out, p);
    }
    // The log is taken before clean_up(), so reports made while the project is torn down cannot
    // enter the transcript.
    out << "-- log\n" << log.renumbered();
    p.clean_up();
    return out.str();
}

TEST(SamplePrep, FixtureProjectsPreparedAsARunPreparesThem)
{
    // Each name stands for a pair of files, the .kzp project that is read and the .txt transcript
    // it must reproduce to the byte. A new fixture needs both.
    for (const char* name : {"microsat_missing", "dna_phased", "dna_missing", "emptied_sample"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(prepared_transcript(name), read_whole_file(prep_dir / (std::string(name) + ".txt")));
    }
}

// ---- samples built by hand ----------------------------------------------------------------------------------

using Genotype = std::tuple<const char*, const char*, double>;  // first and second data text, count
using Haplotype = std::pair<const char*, int>;                  // data, count

// A Samples record with its allele database and haplotype list, the way a project holds them.
struct Bench {
    // Declared before the list and the samples, so it is destroyed after them: their haplotypes
    // and definitions point at alleles that live here.
    TAlleleDB db{10, 100};
    Haplo_DB list;
    Samples samples;

    // Without a separator each character of a data text is one locus. Data type 0 is the one
    // convert_dna_upper() treats as DNA; the default 2 leaves letters as they are. Set whatever a
    // test needs in samples.profile before adding samples, since each takes its copy when it is
    // added.
    explicit Bench(int genotypic, char separator = '\0', int data_type = 2)
    {
        samples.profile.GenotypicData = genotypic;
        samples.profile.GameticPhase = 0;
        samples.profile.LocusSeparator = separator;
        samples.profile.MissingData = '?';
        samples.profile.DataType = data_type;
    }

    // Adds an empty sample numbered from 0 by its place in the list. The list holds pointers, so
    // the returned reference stays good while further samples are added.
    Population& add_sample(const char* name)
    {
        auto* sample = new Population;
        // A copy, so a later change to samples.profile does not reach this sample, and a change to
        // the sample's own profile does not reach the others.
        sample->profile = samples.profile;
        sample->name = name;
        sample->number = samples.populations.item_count;
        sample->allele_db = &db;
        samples.populations.Add(sample);
        return *sample;
    }

    // Builds individuals named "1", "2" and so on, with their two texts but no pseudo-haplotypes:
    // those stay null until genotypes_to_haplotypes() runs. An individual of count n adds 2n gene
    // copies but always two entries, so counts 1, 2, 1.5 and 1 give size 11 and 8 entries.
    Population& genotypic(const char* name, const std::vector<Genotype>& individuals)
    {
        Population& sample = add_sample(name);
        int k = 0;
        for (const auto& [first, second, count] : individuals) {
            auto* ph = new TPhenotype(nullptr, nullptr, ++k);
            ph->text1 = first;
            ph->text2 = second;
            ph->count = count;
            sample.phenotypes.phenotypes.Add(ph);
            sample.sample_size += 2 * count;
            sample.entry_count += 2;
        }
        // A sample without individuals has size 0; skipping the division keeps an infinity out of
        // its inverse size.
        if (sample.sample_size > 0) sample.inverse_sample_size = 1.0 / sample.sample_size;
        return sample;
    }

    // Adds a definition named after its place in the list: "d1", "d2" and so on. With
    // loci_from_data at 0 only the text is stored, and the definition has no loci until
    // build_alleles() is called on it.
    HaploDef* definition(const char* data, int loci_from_data = 1)
    {
        auto* d = new HaploDef;
        d->id = ("d" + std::to_string(list.definitions.item_count + 1)).c_str();
        d->data = data;
        if (loci_from_data) d->build_alleles(db, &samples.profile.LocusSeparator, 0, 0.1);
        list.definitions.Add(d);
        return d;
    }

    Population& haplotypic(const char* name, const std::vector<Haplotype>& entries)
    {
        Population& sample = add_sample(name);
        for (const auto& [data, count] : entries) {
            sample.haplotypes.Add(new PHaploDef(definition(data), count));
            sample.sample_size += count;
            ++sample.entry_count;
        }
        if (sample.sample_size > 0) sample.inverse_sample_size = 1.0 / sample.sample_size;
        return sample;
    }
};

std::string allele_names(const TPopHaplotype* h) { return names(h); }

// A single individual of count 2 makes up the whole sample, so its relative frequency is 1 and
// each of its two gene copies adds 0.5 per locus.
TEST(SampleConversions, GenotypesBecomePseudoHaplotypesWeighingHalfTheirFrequency)
{
    Bench bench(1);
    Population& sample = bench.genotypic("alone", {{"ACGT", "ACTT", 2}});
    EXPECT_EQ(sample.genotypes_to_haplotypes(&bench.samples.profile.LocusSeparator), 1);
    const TPhenotype& ph = *sample.phenotypes.phenotypes[0];
    EXPECT_DOUBLE_EQ(ph.rel_freq, 1.0);
    EXPECT_EQ(allele_names(ph.hapl1), "A|C|G|T");
    EXPECT_EQ(allele_names(ph.hapl2), "A|C|T|T");
    ASSERT_EQ(bench.db.item_count, 4);
    // Both copies carry A at the first locus, 0.5 + 0.5. At the third they differ, so G and T get
    // 0.5 each.
    EXPECT_DOUBLE_EQ(bench.db[0]->get_allele("A")->count, 1.0);
    EXPECT_DOUBLE_EQ(bench.db[2]->get_allele("G")->count, 0.5);
    EXPECT_DOUBLE_EQ(bench.db[2]->get_allele("T")->count, 0.5);
    // The pseudo-haplotypes point at the database's own alleles.
    EXPECT_EQ(ph.hapl1->alleles[3], bench.db[3]->get_allele("T"));
    // Both copies carry T at the last locus and share one allele object; the comparison is of
    // pointers, not of names.
    EXPECT_EQ(ph.hapl2->alleles[3], ph.hapl1->alleles[3]);
    // Pseudo-haplotypes stand for no entry of the haplotype list, so they all bear this fixed name
    // and the id -1.
    EXPECT_STREQ(ph.hapl1->name.text, "UNKNOWN");
    EXPECT_EQ(ph.hapl1->id, -1);
}

// Each gene copy's alleles are the ones the database gives their names, registration by registration: a database
// that already holds alleles in another order, a name met first at a later locus, names of seven, eight and nine
// characters, a locus of more alleles than are scanned, and a second sample on the same database. The counts
// are the same doubles as one registration per name gives.
TEST(SampleConversions, EveryNameIsTheAlleleTheDatabaseGivesIt)
{
    Bench bench(1, ' ');
    // The oracle gets the same names in the same order, but by one plain add_allele() per name.
    // The conversion must leave the bench's database in the same state, whatever shortcuts it
    // takes to find a name.
    TAlleleDB oracle(10, 100);
    for (TAlleleDB* db : {&bench.db, &oracle})
        for (const char* name : {"14", "7", "12"}) db->add_allele(0, name, 0.25);
    std::vector<std::string> texts;  // kept alive for the genotypes
    std::vector<Genotype> first = {{"12 140 7", "14 141 8", 1},
                                   {"140 12 9", "141 14 7", 3},
                                   {"1234567 12345678 7", "123456789 7 12345678", 2}};
    // Fills the third locus with 25 different names, 100 to 124: the first text of a pair gives k
    // there and the second k + 1. The second locus gets 24 of them, 100 to 123.
    for (int k = 100; k < 124; ++k) {
        texts.push_back("12 140 " + std::to_string(k));
        texts.push_back("14 " + std::to_string(k) + " " + std::to_string(k + 1));
    }
    // The pointers are taken only after the last push_back(). A growing vector moves its strings,
    // and the characters of a short string lie inside the string object, so pointers taken earlier
    // could dangle.
    for (std::size_t k = 0; k < texts.size(); k += 2) first.emplace_back(texts[k].c_str(), texts[k + 1].c_str(), 0.5);
    Population& one = bench.genotypic("one", first);
    Population& two = bench.genotypic("two", {{"7 12 140", "12 7 1234567", 1}, {"9 9 9", "12345678 141 8", 2}});
    // The samples must be converted in this order, and the oracle replayed sample by sample in the
    // same order, because a name gets its position when it is first registered.
    for (Population* sample : {&one, &two}) {
        ASSERT_EQ(sample->genotypes_to_haplotypes(&bench.samples.profile.LocusSeparator), 1);
        for (int g = 0; g < sample->phenotypes.phenotypes.item_count; ++g) {
            const TPhenotype& ph = *sample->phenotypes.phenotypes[g];
            for (const TPopHaplotype* copy : {ph.hapl1, ph.hapl2}) {
                // The stream splits on white space just as the bench's separator does for these
                // texts. Genotype by genotype, first copy before second, locus by locus is the
                // order of registration that the conversion has to match.
                std::istringstream names((copy == ph.hapl1 ? ph.text1 : ph.text2).text);
                std::string name;
                int locus = 0;
                for (; names >> name; ++locus) {
                    // add_allele() returns the position of the name within its locus, whether the
                    // name was new or already there. That position is then looked up in the
                    // bench's database.
                    const int position = oracle.add_allele(locus, name, 0.5 * ph.rel_freq);
                    ASSERT_LT(locus, copy->alleles.item_count);
                    // Compares addresses: an allele with the right name but a different object,
                    // such as a private copy, would fail.
                    EXPECT_EQ(copy->alleles[locus], (*bench.db[locus])[position])
                        << sample->name.text << " genotype " << g << " locus " << locus << " '" << name << "'";
                }
                // The copy may hold no more loci than its text has names.
                EXPECT_EQ(copy->alleles.item_count, locus);
            }
        }
    }
    ASSERT_EQ(bench.db.item_count, oracle.item_count);
    // Guards the premise of the test: were the names above cut down, the locus would no longer be
    // long enough to go past the scan.
    EXPECT_GT(bench.db[2]->item_count, 20);
    for (int l = 0; l < oracle.item_count; ++l) {
        ASSERT_EQ(bench.db[l]->item_count, oracle[l]->item_count) << l;
        for (int a = 0; a < oracle[l]->item_count; ++a) {
            EXPECT_STREQ((*bench.db[l])[a]->name.text, (*oracle[l])[a]->name.text) << l << ' ' << a;
            // Exact equality on purpose. A sum of doubles depends on the order of its terms, so
            // this also fails when the conversion gathers the weights and adds them in another
            // order.
            EXPECT_EQ((*bench.db[l])[a]->count, (*oracle[l])[a]->count) << l << ' ' << a;
        }
    }
}

TEST(SampleConversions, SeparatedGenotypesSkipEmptyPieces)
{
    Bench bench(1, ' ');
    // Blanks in a row, a blank at the start and a trailing carriage return and line end hold no locus.
    Population& sample = bench.genotypic("s", {{" 12  140 7", "12 141  8 \r\n", 1}, {" 14 140 7", " 12 141 9", 3}});
    sample.genotypes_to_haplotypes(&bench.samples.profile.LocusSeparator);
    EXPECT_EQ(allele_names(sample.phenotypes.phenotypes[0]->hapl1), "12|140|7");
    EXPECT_EQ(allele_names(sample.phenotypes.phenotypes[0]->hapl2), "12|141|8");
    // Taking a blank piece or the line end for a name would give a fourth locus here.
    ASSERT_EQ(bench.db.item_count, 3);
    // Summed over the sample, each locus gains 1: 12 weighs 0.125 + 0.125 + 0.375.
    EXPECT_DOUBLE_EQ(bench.db[0]->get_allele("12")->count, 0.625);
    EXPECT_DOUBLE_EQ(bench.db[0]->get_allele("14")->count, 0.375);
    double locus_total = 0.0;
    for (int a = 0; a < bench.db[2]->item_count; ++a) locus_total += (*bench.db[2])[a]->count;
    // 7 weighs 0.125 + 0.375, 8 weighs 0.125 and 9 weighs 0.375. A carriage return kept as part of
    // the 8 would not change this sum, which is why the names are compared above.
    EXPECT_DOUBLE_EQ(locus_total, 1.0);
}

TEST(SampleConversions, RecessiveNameBecomesAlleleZeroOfEveryLocusOnce)
{
    {
        Bench bench(1);
        Population& sample = bench.genotypic("s", {{"ACGTA", "ACGTT", 1}});
        bench.db.add_allele_count(0, my_string("X"), 1.0);  // what the database held before goes
        // With no separator the five characters of the first text make five loci, each holding
        // just the recessive allele, with a count of 0 so that it adds nothing to the frequencies.
        sample.make_all_blanks(&sample.profile.LocusSeparator);
        ASSERT_EQ(bench.db.item_count, 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_STREQ(bench.db[i]->name.text, ("Locus " + std::to_string(i)).c_str());
            ASSERT_EQ(bench.db[i]->item_count, 1);
            EXPECT_STREQ((*bench.db[i])[0]->name.text, "null");
            EXPECT_EQ((*bench.db[i])[0]->count, 0.0);
        }
        EXPECT_EQ(bench.db.blanks_registered, 1);
        bench.db.flush();
        // The registration is remembered across the flush: a second call adds nothing, even though
        // the database is now empty. Flushing alone is therefore no way to have the recessive
        // alleles registered anew.
        sample.make_all_blanks(&sample.profile.LocusSeparator);
        EXPECT_EQ(bench.db.item_count, 0);
    }
    {
        // With a separator the loci are the words; a database already holding another allele first keeps it,
        // with one report per such locus.
        Bench bench(1, ' ');
        Population& sample = bench.genotypic("s", {{" 120  204 31", " 122 204 31", 1}});
        // Set on the sample's own profile, since that is the copy make_all_blanks() reads the name
        // from.
        sample.profile.RecessiveAllele = "000";
        bench.db.add_allele_count(0, my_string("120"), 1.0);
        // Two of the three loci are occupied beforehand. There "000" comes second and is reported,
        // while at the free third locus it takes index zero without a report.
        bench.db.add_allele_count(1, my_string("204"), 1.0);
        LogCapture log;
        sample.make_all_blanks(&sample.profile.LocusSeparator);
        ASSERT_EQ(bench.db.item_count, 3);
        EXPECT_STREQ((*bench.db[0])[0]->name.text, "120");
        EXPECT_STREQ((*bench.db[0])[1]->name.text, "000");
        EXPECT_STREQ((*bench.db[1])[1]->name.text, "000");
        EXPECT_STREQ((*bench.db[2])[0]->name.text, "000");
        EXPECT_EQ(log.renumbered(),
                  "   1 #[ERROR # 1] from function \"Population::make_all_blanks()\" : recessive allele inserted at "
                  "unspecified position in DB\n"
                  "   2 #[ERROR # 2] from function \"Population::make_all_blanks()\" : recessive allele inserted at "
                  "unspecified position in DB\n");
    }
    {
        Bench bench(0);
        Population& empty = bench.haplotypic("empty", {});
        LogCapture log;
        empty.make_all_blanks(&empty.profile.LocusSeparator);
        // The flag is set even though an empty sample gives no loci to register; the warning is
        // the only sign that nothing was added.
        EXPECT_EQ(bench.db.blanks_registered, 1);
        EXPECT_EQ(bench.db.item_count, 0);
        EXPECT_EQ(log.renumbered(), "   1 #[WARNING # 1] from function \"Population::make_all_blanks()\" : phenotype "
                                    "data base is empty\n");
    }
}

// One individual list, the task that is asked for and the three lists expected after the
// conversion. Definitions are written as "id data total label" joined by '|', entries and gene
// copies as "id:count" joined by blanks.
struct GameticCase {
    char separator;
    // Decides whether the gene copies are listed: the cases with AMOVA_TASK or 1024 expect them,
    // those with 8 expect an empty list.
    int tasks;
    std::vector<Genotype> individuals;
    // Only 0 and 2 have a meaning in the test; any other number starts from an empty list just as
    // 0 does.
    int definitions_before;  // "h3" is among them when 2
    const char* definitions_after;
    const char* entries;
    const char* gene_copies;
};

// Keeps the order of the list, so the expected texts pin the order of the entries too. An empty
// list gives an empty string.
std::string ids_and_counts(const MY_TIArrayAsVector<PHaploDef>& list)
{
    std::string out;
    for (int k = 0; k < list.item_count; ++k)
        out += std::string(k ? " " : "") + list[k]->definition->id.text + ":" + std::to_string(list[k]->count);
    return out;
}

TEST(SampleConversions, GenotypesBecomeAGameticListOverTheProjectsList)
{
    // In the first case AC is counted 2 x 3 + 1 = 7 times and GT once; the gene copies then hold
    // eight entries of one copy each, not two of 7 and 1. A count of 1.9 goes in as one whole
    // copy. A new definition gets its 1-based place in the list as label, while one that was there
    // before keeps its -1.
    const GameticCase cases[] = {
        {'\0', AMOVA_TASK, {{"AC", "AC", 3}, {"AC", "GT", 1}}, 0, "h1 AC 7 1|h2 GT 1 2", "h1:7 h2:1",
         "h1:1 h1:1 h1:1 h1:1 h1:1 h1:1 h1:1 h2:1"},
        {'\0', 1024, {{"AC", "GT", 1.9}}, 0, "h1 AC 1 1|h2 GT 1 2", "h1:1 h2:1", "h1:1 h2:1"},
        {'\0', 8, {{"AC", "AC", 3}, {"AC", "GT", 1}}, 0, "h1 AC 7 1|h2 GT 1 2", "h1:7 h2:1", ""},
        // Generated names follow the length of the list, whatever names it holds.
        {'\0', 8, {{"GT", "TT", 1}}, 2, "d1 GT 1 -1|h3 CC 0 -1|h3 TT 1 3", "d1:1 h3:1", ""},
        // Runs of separators count as one: both texts are the same haplotype.
        {' ', 8, {{" 1  2", " 1 2", 2}}, 0, "h1  1 2 4 1", "h1:4", ""},
    };
    for (const GameticCase& c : cases) {
        SCOPED_TRACE(c.definitions_after);
        Bench bench(1, c.separator);
        if (c.definitions_before == 2) {
            bench.definition("GT", 0);
            // Takes the name that the next generated definition will get. With two definitions in
            // the list TT becomes the third and is called "h3" all the same, so an id need not be
            // unique and must not serve as a key.
            bench.definition("CC", 0)->id = "h3";
        }
        Population& sample = bench.genotypic("s", c.individuals);
        settings run;
        run.TaskNumber = c.tasks;
        Project project;
        sample.genotypes_to_gametic_list(bench.list, project, run);

        std::string defs;
        for (int k = 0; k < bench.list.definitions.item_count; ++k) {
            const HaploDef& d = *bench.list.definitions[k];
            defs += std::string(k ? "|" : "") + d.id.text + " " + d.data.text + " " + std::to_string(d.total_count) +
                    " " + std::to_string(d.label_index);
        }
        EXPECT_EQ(defs, c.definitions_after);
        EXPECT_EQ(ids_and_counts(sample.haplotypes), c.entries);
        EXPECT_EQ(ids_and_counts(sample.gene_copy_list), c.gene_copies);
        // The number of entries is now that of the distinct haplotypes: the first case goes from
        // 4, two for each individual, to 2.
        EXPECT_EQ(sample.entry_count, sample.haplotypes.item_count);
        EXPECT_EQ(sample.gametic_list_from_genotypes, 1);
    }
}

TEST(SampleConversions, GameticListsOfAllSamplesShareTheProjectsList)
{
    Bench bench(1);
    bench.genotypic("a", {{"AC", "GT", 1}});
    bench.genotypic("b", {{"GT", "TT", 2}, {"AC", "AC", 1}});
    settings run;
    run.TaskNumber = 0;
    Project project;
    // Sample "a" puts AC and GT into the list as h1 and h2. Sample "b" finds both again and adds
    // only TT, so the totals run over all samples: AC 1 + 2, GT 1 + 2.
    bench.samples.genotypes_to_gametic_lists(bench.list, project, run);
    ASSERT_EQ(bench.list.definitions.item_count, 3);
    EXPECT_STREQ(bench.list.definitions[2]->id.text, "h3");
    EXPECT_EQ(bench.list.definitions[0]->total_count, 3);  // AC
    EXPECT_EQ(bench.list.definitions[1]->total_count, 3);  // GT
    // The entries follow the order in which this sample meets its haplotypes, GT, TT, AC, and not
    // the order of the shared list.
    EXPECT_EQ(ids_and_counts(bench.samples.populations[1]->haplotypes), "h2:2 h3:2 h1:2");
}

TEST(SampleConversions, HaplotypeListCopiedFromAWholeList)
{
    Bench bench(0);
    Population& sample = bench.haplotypic("s", {{"AAAA", 1}});
    Haplo_DB other;
    for (int count : {5, 0, 2}) {
        auto* d = new HaploDef;
        d->id = ("x" + std::to_string(count)).c_str();
        d->total_count = count;
        other.definitions.Add(d);
    }
    LogCapture log;
    // The total of each definition becomes the count of its entry, and one with total 0 is still
    // copied. The entry the sample had before is dropped, which is what the warning tells.
    sample.haplotype_transf(other);
    EXPECT_EQ(ids_and_counts(sample.haplotypes), "x5:5 x0:0 x2:2");
    // The transfer replaces the list only; the number of entries and the size are still those the
    // sample was built with.
    EXPECT_EQ(sample.entry_count, 1);
    EXPECT_EQ(sample.sample_size, 1.0);
    EXPECT_EQ(log.renumbered(), "   1 #[WARNING # 1] from function \"Population::haplotype_transf()\" : haplotype DB "
                                "is not empty: flushing DB\n");
}

TEST(SampleConversions, AlleleFrequenciesOfASample)
{
    {
        Bench bench(0);
        Population& sample = bench.haplotypic("s", {{"AC", 3}, {"BC", 1}, {"AD", 0}});
        // A stale value that the update has to replace, not add to: with 3 of 4 copies A must come
        // out at 0.75.
        bench.db[0]->get_allele("A")->count = 9.0;
        sample.update_allele_freq();
        EXPECT_DOUBLE_EQ(bench.db[0]->get_allele("A")->count, 0.75);
        EXPECT_DOUBLE_EQ(bench.db[0]->get_allele("B")->count, 0.25);
        EXPECT_DOUBLE_EQ(bench.db[1]->get_allele("C")->count, 1.0);
        // An entry of count 0 takes part with no weight, so D is set to 0 instead of keeping the
        // value it was built with.
        EXPECT_DOUBLE_EQ(bench.db[1]->get_allele("D")->count, 0.0);
    }
    {
        // Unphased genotypes weigh both gene copies by the individual's count.
        Bench bench(1, ' ');
        // Three individuals 1/2 and one 1/1 make 8 gene copies. At the first locus 1 is carried 3
        // + 1 + 1 = 5 times and 2 three times; at the second only one copy has 6.
        Population& sample = bench.genotypic("s", {{" 1 5", " 2 5", 3}, {" 1 5", " 1 6", 1}});
        sample.genotypes_to_haplotypes(&sample.profile.LocusSeparator);
        bench.db.add_allele_count(0, my_string("9"), 4.0);  // absent from the sample: keeps its value
        sample.update_allele_freq();
        EXPECT_DOUBLE_EQ(bench.db[0]->get_allele("1")->count, 5.0 / 8);
        EXPECT_DOUBLE_EQ(bench.db[0]->get_allele("2")->count, 3.0 / 8);
        EXPECT_DOUBLE_EQ(bench.db[0]->get_allele("9")->count, 4.0);
        EXPECT_DOUBLE_EQ(bench.db[1]->get_allele("6")->count, 1.0 / 8);
    }
    {
        // Nothing counted at the second locus: reported there, the first keeps its new value.
        Bench bench(0, '/');
        // Only the entry of count 0 reaches a second locus, so the counts there add up to zero and
        // cannot be divided.
        Population& sample = bench.haplotypic("s", {{"/A/C", 0}, {"/B", 2}});
        LogCapture log;
        sample.update_allele_freq();
        EXPECT_DOUBLE_EQ(bench.db[0]->get_allele("B")->count, 1.0);
        // The frequencies of the failing locus are left alone: C still has the 0.1 that
        // definition() handed to build_alleles().
        EXPECT_DOUBLE_EQ(bench.db[1]->get_allele("C")->count, 0.1);
        EXPECT_EQ(log.renumbered(), "   1 #[ERROR # 1] from function \"Population::update_allele_freq()\" : sum of "
                                    "allele frequencies is zero\n");
    }
}

TEST(SampleConversions, EntriesOfOneDefinitionMergeAtTheFirst)
{
    Bench bench(0);
    HaploDef* h1 = bench.definition("A");
    HaploDef* h2 = bench.definition("C");
    Population& sample = bench.add_sample("s");
    // Added directly because haplotypic() would make a new definition for each entry, and then
    // there would be nothing to merge.
    for (HaploDef* d : {h2, h1, h2, h2}) sample.haplotypes.Add(new PHaploDef(d, 1));
    sample.entry_count = 4;
    EXPECT_EQ(sample.check_phaplodef_redond(), 1);
    // The merged entry stays where the definition is first met, so d2 remains ahead of d1 although
    // d1 was defined first.
    EXPECT_EQ(ids_and_counts(sample.haplotypes), "d2:3 d1:1");
    EXPECT_EQ(sample.entry_count, 4);
    // A second merge adds to an entry that is already there: d1 goes from 1 to 1 + 2 = 3 and d2 is
    // not counted again.
    sample.haplotypes.Add(new PHaploDef(h1, 2));
    sample.check_phaplodef_redond();
    EXPECT_EQ(ids_and_counts(sample.haplotypes), "d2:3 d1:3");
}

// ---- upkeep of all samples -------------------------------------------------------------------------------

TEST(SamplesUpkeep, MissingEverywhereIsRemovedAndOnlyThere)
{
    {
        Bench bench(1, ' ');
        // The first individual has one known allele among its four and stays. The second and third
        // are missing at both loci of both copies and go.
        Population& sample =
            bench.genotypic("g", {{" 1 ?", " ? ?", 1}, {" ? ?", " ? ?", 2}, {" ? ?", " ? ?", 1.5}, {" 2 3", " 2 3", 1}});
        bench.samples.genotypes_to_haplotypes(&bench.samples.profile.LocusSeparator);
        EXPECT_EQ(bench.samples.verify_data(), 1);
        ASSERT_EQ(sample.phenotypes.phenotypes.item_count, 2);
        // The individuals that remain keep their names; they are not numbered anew.
        EXPECT_STREQ(sample.phenotypes.phenotypes[0]->name.text, "1");
        EXPECT_STREQ(sample.phenotypes.phenotypes[1]->name.text, "4");
        // 11 gene copies less 4 and 2 (the count 1.5 goes in whole copies).
        EXPECT_EQ(sample.sample_size, 5.0);
        EXPECT_DOUBLE_EQ(sample.inverse_sample_size, 0.2);
        EXPECT_EQ(sample.entry_count, 4);
        // Frequencies are worked out again over what remains: two individuals of count 1 give 0.5
        // each, where before each had 1 of 5.5.
        EXPECT_DOUBLE_EQ(sample.phenotypes.phenotypes[0]->rel_freq, 0.5);
    }
    {
        // "??" is a name of two characters, not the missing-data character.
        Bench bench(0, ' ');
        Population& sample = bench.haplotypic("h", {{" ? ? ? ?", 3}, {" ?? ?? ?? ??", 1}, {" A G ? T", 2}});
        HaploDef* all_missing = sample.haplotypes[0]->definition;
        // haplotypic() leaves the total of a definition alone, so it is set by hand to let the
        // test see the removal take the entry's 3 copies off it.
        all_missing->total_count = 3;
        EXPECT_EQ(bench.samples.verify_data(), 1);
        EXPECT_EQ(ids_and_counts(sample.haplotypes), "d2:1 d3:2");
        EXPECT_EQ(all_missing->total_count, 0);
        EXPECT_EQ(sample.sample_size, 3.0);
        EXPECT_EQ(sample.entry_count, 2);
        // The entry leaves the sample, but its definition stays in the project's list with a total
        // of 0.
        EXPECT_EQ(bench.list.definitions.item_count, 3);
    }
}

// Each case builds its samples, then verifies them; the golden log holds the reports of all cases in order.
struct VerifyCase {
    const char* name;
    int genotypic;
    // A plain function pointer, so the lambdas in the table may capture nothing and get all they
    // work on from the bench.
    void (*build)(Bench&);
    int result;
};

// The order of the cases is part of the golden log: moving, adding or renaming one changes
// verify_cases.log as well.
const VerifyCase verify_cases[] = {
    {"genotypic sample without individuals", 1,
     [](Bench& b) {
         b.genotypic("full", {{"AC", "AC", 1}});
         // Placed behind a usable sample, so the refusal has to come from looking past the first
         // one.
         b.genotypic("none", {});
     },
     0},
    {"individuals with different numbers of loci", 1, [](Bench& b) { b.genotypic("g", {{"AC", "AC", 1}, {"ACG", "ACG", 1}}); },
     0},
    // The first gene copies agree; one individual's second copy has a locus more.
    {"gene copies with different numbers of loci", 1,
     [](Bench& b) { b.genotypic("g", {{"AC", "AC", 1}, {"AC", " AC", 1}}); }, 0},
    {"haplotypic sample without entries", 0, [](Bench& b) { b.haplotypic("none", {}); }, 0},
    {"haplotypes with different numbers of loci", 0, [](Bench& b) { b.haplotypic("h", {{"ACGT", 1}, {"ACG", 1}}); },
     0},
    // The entry named is the one that differs from most, here the second.
    {"a sequence one site short among three", 0,
     [](Bench& b) { b.haplotypic("h", {{"ACGT", 2}, {"ACG", 1}, {"AGGT", 1}}); }, 0},
    {"samples with 10, 10 and 9 loci", 0,
     [](Bench& b) {
         // Each sample agrees within itself, so only the comparison between samples can find the
         // third one a locus short.
         b.haplotypic("ten", {{"??????????", 2}, {"ACGTACGTAC", 1}});
         b.haplotypic("ten too", {{"ACGTACGTAC", 1}, {"??????????", 4}});
         b.haplotypic("nine", {{"ACGTACGTA", 1}});
     },
     0},
    {"haplotypic sample emptied by the removal", 0,
     [](Bench& b) {
         b.haplotypic("kept", {{"AC", 1}});
         // Both entries are missing everywhere, so the removal leaves this sample with nothing
         // although it started with three gene copies.
         b.haplotypic("all missing", {{"??", 2}, {"??", 1}});
         // Has no entries from the start, and stands here so that the log shows how verification
         // deals with a sample that follows an emptied one.
         b.haplotypic("verified after it", {});
     },
     0},
    {"genotypic sample emptied by the removal", 1, [](Bench& b) { b.genotypic("all missing", {{"??", "??", 3}}); }, 0},
    {"usable samples", 1, [](Bench& b) {
         // A single missing locus is no reason to drop an individual.
         b.genotypic("a", {{"AC", "A?", 1}});
         // The first individual is removed, but the second keeps the sample usable, so the result
         // is still 1.
         b.genotypic("b", {{"??", "??", 1}, {"GT", "GT", 1}});
     },
     1},
};

TEST(SamplesUpkeep, VerificationRefusesUnusableSamples)
{
    std::string transcript;
    for (const VerifyCase& c : verify_cases) {
        Bench bench(c.genotypic);
        c.build(bench);
        bench.samples.genotypes_to_haplotypes(&bench.samples.profile.LocusSeparator);
        // Capture begins after the conversion, so the golden log holds the reports of the
        // verification alone.
        LogCapture log;
        const int result = bench.samples.verify_data();
        EXPECT_EQ(result, c.result) << c.name;
        transcript += std::string("-- ") + c.name + ": " + std::to_string(result) + "\n" + log.renumbered();
        // The samples are written even after a refusal, which records how far the removal had gone
        // when verification gave up.
        for (int s = 0; s < bench.samples.populations.item_count; ++s) {
            const Population& p = *bench.samples.populations[s];
            transcript += "   \"" + std::string(p.name.text) + "\" size " + std::to_string(static_cast<int>(p.sample_size)) +
                          " entries " + std::to_string(p.entry_count) + "\n";
        }
    }
    // KAVR_REGENERATE_GOLDEN rewrites the golden text (read the diff before committing).
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(prep_dir / "verify_cases.log", std::ios::binary) << transcript;
    // When the golden text has just been rewritten, this compares the transcript with itself. Only
    // a run without the variable tests anything.
    EXPECT_EQ(transcript, read_whole_file(prep_dir / "verify_cases.log"));
}

TEST(SamplesUpkeep, DnaDataUpperCased)
{
    {
        Bench bench(0, '\0', 0);
        Population& a = bench.haplotypic("a", {{"acgt", 1}, {"aCg-", 1}});
        // A definition shared by two entries is reached twice. That does no harm, as upper-case
        // letters, '-' and '?' stay what they are.
        a.haplotypes.Add(new PHaploDef(a.haplotypes[0]->definition, 1));  // converted twice: no change
        Population& b = bench.haplotypic("b", {{"tt?n", 1}});
        bench.samples.convert_dna_upper();
        EXPECT_STREQ(a.haplotypes[0]->definition->data.text, "ACGT");
        EXPECT_STREQ(a.haplotypes[1]->definition->data.text, "ACG-");
        EXPECT_STREQ(b.haplotypes[0]->definition->data.text, "TT?N");
    }
    {
        // A sample without data stops the conversion there.
        Bench bench(1, '\0', 0);
        Population& a = bench.genotypic("a", {{"ac", "gt", 1}});
        bench.genotypic("empty", {});
        Population& c = bench.genotypic("c", {{"ac", "gt", 1}});
        LogCapture log;
        // The samples are converted in order: "a" is done, "empty" raises the error and "c" is not
        // reached, so its letters stay lower case.
        bench.samples.convert_dna_upper();
        EXPECT_STREQ(a.phenotypes.phenotypes[0]->text2.text, "GT");
        EXPECT_STREQ(c.phenotypes.phenotypes[0]->text1.text, "ac");
        EXPECT_EQ(log.renumbered(), "   1 #[ERROR # 1] from function \"Samples::convert_dna_upper()\" : a population "
                                    "has no defined data\n");
    }
    {
        // With data type 2 the samples are not even looked at: the empty one, an error for DNA,
        // goes unreported here.
        Bench bench(1, '\0', 2);
        Population& a = bench.genotypic("a", {{"ac", "gt", 1}});
        bench.genotypic("empty", {});
        LogCapture log;
        bench.samples.convert_dna_upper();
        EXPECT_STREQ(a.phenotypes.phenotypes[0]->text1.text, "ac");
        EXPECT_EQ(log.text(), "");
    }
}

TEST(SamplesUpkeep, AlleleDatabaseAndSeparatorGivenToEverySample)
{
    Bench bench(0, '/');
    bench.haplotypic("a", {{"/A/C", 1}});
    bench.haplotypic("b", {{"/A/G", 1}});
    TAlleleDB other(10, 100);
    bench.samples.set_allele_db(&other);
    // Clears the separator in the shared profile and in each sample's copy. Changing
    // samples.profile alone would leave the samples splitting their texts by the old one.
    bench.samples.clear_locus_separator();
    EXPECT_EQ(bench.samples.profile.LocusSeparator, '\0');
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(bench.samples.populations[s]->allele_db, &other);
        EXPECT_EQ(bench.samples.populations[s]->profile.LocusSeparator, '\0');
    }
}

// ---- work estimate ---------------------------------------------------------------------------------------

struct WorkCase {
    // One estimate: how the samples are built, which settings are switched on top of quiet(), and
    // the total over all samples that must come out.
    const char* name;
    int samples;
    int genotypic;
    int phase;
    const char* data;  // data text of every sample: its number of loci
    void (*set)(settings&);
    double expected;
};

// Settings with no task and every count at zero, so that each case names only what it uses.
void quiet(settings& s)
{
    s.TaskNumber = 0;
    s.ComputeAllHaplotypesEM = 0;
    s.EMUseZipper = 0;
    s.GibbsInferGamPhase = 0;
    s.NumBootstrapReplicatesEM = 0;
    s.NumInitCondBootstrapEM = 0;
    s.ComputeAllSubHaplotypesEM = 0;
    s.MismatchDemogExp = 0;
    s.MismatchSpatialExp = 0;
    s.MakeExactTestLD = 0;
    s.MakeHWExactTest = 0;
    s.HaplAMOVA = 0;
    s.LocByLocAMOVA = 0;
    s.IncludeIndividualLevel = 0;
}

const WorkCase work_cases[] = {
    {"mismatch and Tajima on one DNA sample", 1, 0, 0, "ACGTA",
     [](settings& s) {
         s.TaskNumber = 4 | 64;
         s.MismatchDemogExp = 1;
         s.NumBootExpDem = 100;
         s.NumSimulFuTest = 1000;
     },
     120.0},
    {"pairwise FST over four samples", 4, 0, 0, "ACGTA",
     [](settings& s) {
         s.TaskNumber = 1024;
         s.NumPermutationsFST = 1000;
     },
     100.0},
    {"no mismatch work for unphased genotypes", 1, 1, 0, "ACGTA",
     [](settings& s) {
         s.TaskNumber = 4;
         s.MismatchDemogExp = 1;
         s.MismatchSpatialExp = 1;
         s.NumBootExpDem = 100;
     },
     0.0},
    {"EM without zipper", 1, 1, 0, "ACGT",
     [](settings& s) {
         // 50 initial conditions at 100 units each.
         s.TaskNumber = 8;
         s.ComputeAllHaplotypesEM = 1;
         s.InitialConditionsEM = 50;
     },
     5000.0},
    {"EM zipper in random orders", 1, 1, 0, "ACGTA",
     [](settings& s) {
         // The 10 initial conditions would cost 1000 without the zipper; the window and the 3
         // random orders raise that sixfold.
         s.TaskNumber = 8;
         s.ComputeAllHaplotypesEM = 1;
         s.EMUseZipper = 1;
         s.EMLociRandOrder = 1;
         s.EMWinSize = 2;
         s.EMNumZipRandOrders = 3;
         s.InitialConditionsEM = 10;
     },
     6000.0},
    {"EM zipper with a window of no loci", 1, 1, 0, "ACGTA",
     [](settings& s) {
         // A window of 0 cannot divide the loci, and the estimate falls back to the plain 10 x
         // 100.
         s.TaskNumber = 8;
         s.ComputeAllHaplotypesEM = 1;
         s.EMUseZipper = 1;
         s.EMLociRandOrder = 0;
         s.EMWinSize = 0;
         s.InitialConditionsEM = 10;
     },
     1000.0},
    {"Gibbs sampler and bootstraps", 1, 1, 0, "ACGT",
     [](settings& s) {
         // The last term is the bootstrap of the EM: 2 replicates x 3 initial conditions x 100 x 4
         // loci.
         s.TaskNumber = 8;
         s.GibbsInferGamPhase = 1;
         s.GibbsBurnIn = 1003;
         s.GibbsNumSamples = 7;
         s.NumBootstrapReplicatesEM = 2;
         s.NumInitCondBootstrapEM = 3;
     },
     200.0 + 210.0 + 2400.0},
    {"no EM work for phased data", 1, 1, 1, "ACGT",
     [](settings& s) {
         s.TaskNumber = 8;
         s.ComputeAllHaplotypesEM = 1;
         s.InitialConditionsEM = 50;
         s.NumBootstrapReplicatesEM = 2;
         s.NumInitCondBootstrapEM = 3;
     },
     0.0},
    {"bootstraps beyond a 32-bit int", 1, 1, 0, "ACGTACGTACGTACGTACGT",
     [](settings& s) {
         // 100000 x 20000 is 2.0e9 and still fits an int, but the further 100 x 20 loci do not, so
         // the product has to be formed in double.
         s.TaskNumber = 8;
         s.NumBootstrapReplicatesEM = 100000;
         s.NumInitCondBootstrapEM = 20000;
     },
     4.0e12},
    {"LD exact test, unphased", 1, 1, 0, "ACGT",
     [](settings& s) {
         // Four loci make 6 pairs, each costing 1000 for each of the 2 initial conditions. The
         // chain counts in whole thousands of steps, so these 9 steps add nothing.
         s.TaskNumber = 16;
         s.MakeExactTestLD = 1;
         s.InitialCondEMLD = 2;
         s.MarkovChainStepsLD = 9;
     },
     12000.0},
    {"LD exact test, haplotypes", 1, 0, 0, "ACGT",
     [](settings& s) {
         // No initial conditions for haplotypes: 6 pairs at one unit per thousand steps.
         s.TaskNumber = 16;
         s.MakeExactTestLD = 1;
         s.MarkovChainStepsLD = 1000;
     },
     6.0},
    {"HW test of both kinds", 1, 1, 0, "ACGT",
     [](settings& s) {
         // 100999 steps give 100 whole thousands for one kind. For the other the 4 loci are
         // multiplied in first, 403996 steps, hence 403 and not 4 x 100.
         s.TaskNumber = 32;
         s.MakeHWExactTest = 1;
         s.TypeOfTestHW = 2;
         s.MarkovChainStepsHW = 100999;
     },
     100.0 + 403.0},
    {"Ewens-Watterson and Fu", 2, 0, 0, "AC",
     [](settings& s) {
         s.TaskNumber = 128 | 16384;
         s.NumIterationsNeutralityTests = 1000;
         s.NumSimulFuTest = 500;
     },
     2 * (10.0 + 10.0)},
    {"AMOVA of haplotypes and locus by locus with individuals", 3, 0, 0, "ACGTA",
     [](settings& s) {
         // The haplotypes cost 40 and each of the 5 loci another 40, hence 200 for the
         // locus-by-locus part.
         s.TaskNumber = 512;
         s.HaplAMOVA = 1;
         s.LocByLocAMOVA = 1;
         s.IncludeIndividualLevel = 1;
         s.NumPermutationsAMOVA = 1000;
     },
     40.0 + 200.0},
    {"exact test of differentiation", 3, 0, 0, "AC",
     [](settings& s) {
         // The rate per step halves for long chains. 10000 steps still pay the higher one, so this
         // case and the next, with twice the steps, both come to 80.
         s.TaskNumber = 8192;
         s.NumPermutPopDiff = 10000;
     },
     4 * 10000 * 0.002},
    {"long exact test of differentiation", 3, 0, 0, "AC",
     [](settings& s) {
         s.TaskNumber = 8192;
         s.NumPermutPopDiff = 20000;
     },
     4 * 20000 * 0.001},
};

TEST(SamplesUpkeep, WorkEstimate)
{
    for (const WorkCase& c : work_cases) {
        SCOPED_TRACE(c.name);
        Bench bench(c.genotypic, '\0', 0);
        // Has to precede the loop below, because every sample copies the profile when it is added.
        bench.samples.profile.GameticPhase = c.phase;
        for (int s = 0; s < c.samples; ++s) {
            const std::string name = "s" + std::to_string(s);
            if (c.genotypic)
                bench.genotypic(name.c_str(), {{c.data, c.data, 1}});
            else
                bench.haplotypic(name.c_str(), {{c.data, 1}});
        }
        settings run;
        quiet(run);
        run.RecessiveAllelesEM = 1;
        c.set(run);
        // Leftover progress from an earlier run; the estimate must set it back to zero along with
        // writing the new total.
        WorkDone = 55.0;
        bench.samples.estimate_work(run);
        EXPECT_DOUBLE_EQ(WorkTotal.load(), c.expected);
        EXPECT_EQ(WorkDone.load(), 0.0);
        // The estimate also hands the setting for recessive alleles on to the samples, so it does
        // more than compute a number.
        EXPECT_EQ(bench.samples.populations[0]->recessive_alleles_em, 1);
    }
}

TEST(SamplesUpkeep, WorkEstimateOfAllSubHaplotypes)
{
    Bench bench(1);
    bench.genotypic("s", {{"ACGT", "ACGT", 1}});
    settings run;
    quiet(run);
    run.TaskNumber = 8;
    run.ComputeAllSubHaplotypesEM = 1;
    run.InitialConditionsEM = 2;
    run.NumBootstrapReplicatesEM = 1;
    run.NumInitCondBootstrapEM = 1;
    bench.samples.estimate_work(run);
    const double e = std::exp(1.0);
    // 4 loci: 6 pairs; the bootstrap term itself adds 100 x 4.
    EXPECT_NEAR(WorkTotal.load(), 400 + e * e * 6 * 2 + e * e * 6 + e * 4 + e * 4 * 2, 1e-9);
}

}  // namespace

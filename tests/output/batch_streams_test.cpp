// Tests of the batch summary streams: the keywords of "glbstreams.txt", the
// files they open with their header lines, appending across computations,
// the rewritten files, and what happens when the list or the folder is bad.
#include "output/batch_streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "support/alloc_failure.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Every summary file, in slot order.
const char* const summary_files[] = {
    "gen_div.sum",      "nucl_comp.sum",  "theta.sum",      "mold_div.sum",     "mismatch.sum",
    "mismatch_sp3.sum", "mismatch_sp4.sum", "only_mismatch_sp.txt", "link_dis.sum", "l_d_pro.sum",
    "l_d_proIBD.sum",   "l_d_val.sum",    "hw.sum",         "tajima.sum",       "fu_fs.sum",
    "ewens.sum",        "chakra.sum",     "pairdist.sum",   "FSTdist.sum",      "VCompdist.sum",
    "pairdiff.sum",     "tau_uneq.sum",   "coanst_c.sum",   "slatkin.sum",      "NM_value.sum",
    "amovares.sum",     "allele_freqs.sum",
};

// Fourteen keywords open 27 files, since some open several: "_MISMATCH_" alone opens four.
const char* const all_keywords[] = {
    "_GENE_DIVERSITY_", "_NUCLEOTIDE_COMPOSITION_", "_MOLECULAR_DIVERSITY_", "_MISMATCH_", "_THETA_",
    "_LINKAGE_DISEQUILIBRIUM_", "_HARDY_WEINBERG_", "_TAJIMA_", "_FU_FS_", "_EWENS_WATTERSON_",
    "_CHAKRABORTY_", "_PAIRWISE_DIST_", "_AMOVA_RES_", "_ALLELE_FREQS_",
};

// Pointers to members let the tests walk the streams in a loop. The order is that of
// summary_files; a new stream belongs in both tables and changes the count of 27 expected below.
std::ofstream* GlobalStreams::* const slots[] = {
    &GlobalStreams::GenDivStream,      &GlobalStreams::NuclCompStream,    &GlobalStreams::ThetaStream,
    &GlobalStreams::MolDivStream,      &GlobalStreams::MismatchStream,    &GlobalStreams::MismatchSp3Stream,
    &GlobalStreams::MismatchSp4Stream, &GlobalStreams::OnlyMismatchSpStream, &GlobalStreams::LinkDisStream,
    &GlobalStreams::LDProStream,       &GlobalStreams::LDProIBDStream,    &GlobalStreams::LDValStream,
    &GlobalStreams::HWStream,          &GlobalStreams::TajimaStream,      &GlobalStreams::FuFsStream,
    &GlobalStreams::EwensStream,       &GlobalStreams::ChakraStream,      &GlobalStreams::PairDistStream,
    &GlobalStreams::FSTDistStream,     &GlobalStreams::VCompDistStream,   &GlobalStreams::PairDiffStream,
    &GlobalStreams::TauUneqStream,     &GlobalStreams::CoanstCStream,     &GlobalStreams::SlatkinStream,
    &GlobalStreams::NMValueStream,     &GlobalStreams::AmovaResStream,    &GlobalStreams::AlleleFreqsStream,
};

// Counts the streams that exist, not those that work: a stream whose file could not be opened
// still has a non-null pointer and is counted.
int open_slots()
{
    int n = 0;
    for (auto slot : slots) n += global_streams.*slot != nullptr;
    return n;
}

// A program folder with its "glbstreams.txt" naming a batch folder inside it.
struct BatchRun {
    // Must stay the first member, because the two paths below are initialized from it in order of
    // declaration. Both paths end in a slash, as file names are appended to them directly.
    kavr_test::TempFolder folder;
    std::string program = folder.at("program") + "/";
    std::string batch = folder.at("batch") + "/";

    BatchRun()
    {
        fs::create_directory(program);
        // The batch folder has to exist beforehand: opening the summaries does not create it.
        fs::create_directory(batch);
    }
    // The streams are global, so they are closed here even when an assertion leaves a test early;
    // otherwise the next test would start with them open. Many tests have closed them already, so
    // a second close must do no harm.
    ~BatchRun() { close_global_streams(); }

    // The first line of the list is the batch folder and each further line a keyword. The line end
    // can be chosen to check lists written with "\r\n".
    void list(const std::vector<std::string>& keywords, const char* line_end = "\n") const
    {
        std::string text = batch + line_end;
        for (const std::string& k : keywords) text += k + line_end;
        kavr_test::TempFolder::write(program + "glbstreams.txt", text);
    }

    // One computation: open, write a row to every open summary, close.
    void compute(const std::string& row = "") const
    {
        // Reading the list sets the flags and the folder that the opening then relies on, so it
        // has to come first. Closing resets the folder to null, which is why each computation
        // reads the list again.
        read_global_flags(program.c_str());
        initialize_kavrelin_global_objects();
        for (auto slot : slots)
            if (global_streams.*slot) *(global_streams.*slot) << row;
        close_global_streams();
    }

    // Call it after the streams are closed, as rows still in a stream's buffer are not yet in the
    // file.
    std::string summary(const std::string& name) const { return kavr_test::read_whole_file(batch + name); }
};

TEST(BatchStreamsTest, EveryKeywordOpensItsFilesWithTheirHeaders)
{
    BatchRun run;
    run.list(std::vector<std::string>(std::begin(all_keywords), std::end(all_keywords)));
    read_global_flags(run.program.c_str());
    EXPECT_STREQ(global_streams.BatchFolder, run.batch.c_str());
    initialize_kavrelin_global_objects();
    EXPECT_EQ(open_slots(), 27);
    close_global_streams();
    EXPECT_EQ(open_slots(), 0);
    EXPECT_EQ(global_streams.BatchFolder, nullptr);

    std::string all;
    // All files are joined into one text under their names, so a single golden file covers them
    // and a difference shows which summary it is in.
    for (const char* name : summary_files) all += std::string("==== ") + name + "\n" + run.summary(name);
    const std::string golden = std::string(KAVR_TEST_DATA) + "/results/batch_headers.txt";
    // With the variable set, the golden file is rewritten just before it is read, so the
    // comparison then passes whatever the headers are. The temporary stream is closed at the end
    // of this statement, so the read below sees the full text.
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << all;
    EXPECT_EQ(all, kavr_test::read_whole_file(golden));
}

TEST(BatchStreamsTest, MismatchAloneOpensItsFourFiles)
{
    BatchRun run;
    // With "\r\n" a carriage return left on the folder or on the keyword would make both unusable,
    // so four open files show that it is removed.
    run.list({"_MISMATCH_"}, "\r\n");
    read_global_flags(run.program.c_str());
    EXPECT_EQ(global_streams.MismatchFlag, 1);
    initialize_kavrelin_global_objects();
    EXPECT_EQ(open_slots(), 4);
    EXPECT_NE(global_streams.OnlyMismatchSpStream, nullptr);
    close_global_streams();
    // This file has a header of one line, without the banner of the other summaries checked below.
    EXPECT_EQ(run.summary("only_mismatch_sp.txt"), "Mismatch distributions\n");
    // Counts what is in the folder, so a file created for a keyword that was not listed would be
    // noticed.
    EXPECT_EQ(std::distance(fs::directory_iterator(run.batch), fs::directory_iterator()), 4);
}

TEST(BatchStreamsTest, AppendedFilesKeepEveryComputationAndTheRewrittenOnesTheLast)
{
    BatchRun run;
    // The four keywords cover files that are appended to and files that are written anew at each
    // opening.
    run.list({"_GENE_DIVERSITY_", "_LINKAGE_DISEQUILIBRIUM_", "_MISMATCH_", "_AMOVA_RES_"});
    run.compute("first row\n");
    run.compute("second row\n");

    const std::string banner = "\n\n" + std::string(67, '-') + "\nKavrelin batch run summary file\"\n";
    const std::string gen_div_header =
        banner + "Gene diversity indices:\nfile_name\tpop_name\tnb_gene_copies\tnb_haplotypes\t[orig_nb_haplotypes]"
                 "\tnum_loci\t_nb_usable_loci\t_nb_pol_sites\tgene_diversity\n";
    // Each opening writes the header again, so an appended file holds header and row once per
    // computation.
    EXPECT_EQ(run.summary("gen_div.sum"), gen_div_header + "first row\n" + gen_div_header + "second row\n");
    const std::string ld_val_header =
        banner + "Linkage disequilibrium values\nfile_name\tpop_name\tloc_1\tloc_2\tD\tDprime\tD_hedrick\tR\tR2\tR2_hedrick\n";
    // This file is started anew each time, so "first row" is gone after the second computation.
    EXPECT_EQ(run.summary("l_d_val.sum"), ld_val_header + "second row\n");
    EXPECT_EQ(run.summary("only_mismatch_sp.txt"), "Mismatch distributions\nsecond row\n");
    EXPECT_EQ(run.summary("amovares.sum"),
              "\nAMOVA computations ...\nfile_name\nfirst row\n\nAMOVA computations ...\nfile_name\nsecond row\n");
}

TEST(BatchStreamsTest, UnknownKeywordsAndMissingListsOpenNothing)
{
    struct Case {
        const char* what;
        std::vector<std::string> keywords;
        // When false, the program folder has no "glbstreams.txt" and the keywords of the row are
        // not used.
        bool write_list;
    };
    // A keyword counts only if the whole line matches, in case and without blanks on either side.
    const Case cases[] = {
        {"lower case", {"_gene_diversity_"}, true},
        {"trailing blank", {"_GENE_DIVERSITY_ "}, true},
        {"leading blank", {" _MISMATCH_"}, true},
        {"no list", {"_GENE_DIVERSITY_"}, false},
    };
    for (const Case& c : cases) {
        BatchRun run;
        if (c.write_list) run.list(c.keywords);
        run.compute("row\n");
        EXPECT_TRUE(fs::is_empty(run.batch)) << c.what;
        // compute() has closed everything, which would make the count zero in any case, so the
        // list is read and the streams are opened once more before counting.
        read_global_flags(run.program.c_str());
        initialize_kavrelin_global_objects();
        EXPECT_EQ(open_slots(), 0) << c.what;
    }
}

TEST(BatchStreamsTest, OverlongFoldersOpenNothing)
{
    BatchRun run;
    run.list({"_GENE_DIVERSITY_"});
    // A program folder over 350 characters is not searched.
    const std::string deep = run.program + std::string(360, 'd') + "/";
    // The 360 letters alone pass the limit of 350, and the flag has to stay 0.
    read_global_flags(deep.c_str());
    EXPECT_EQ(global_streams.GeneDiversityFlag, 0);

    // A batch folder line too long for its buffer would be cut to another folder.
    kavr_test::TempFolder::write(run.program + "glbstreams.txt", std::string(800, 'b') + "/\n_GENE_DIVERSITY_\n");
    // The keyword on the second line is valid, but it must not take effect either: a folder line
    // that does not fit makes the reader give up the whole list.
    read_global_flags(run.program.c_str());
    EXPECT_EQ(global_streams.GeneDiversityFlag, 0);
    initialize_kavrelin_global_objects();
    EXPECT_EQ(open_slots(), 0);
}

TEST(BatchStreamsTest, AMissingBatchFolderLeavesFailedStreamsThatDropRows)
{
    BatchRun run;
    kavr_test::TempFolder::write(run.program + "glbstreams.txt", run.folder.at("nowhere") + "/\n_TAJIMA_\n");
    read_global_flags(run.program.c_str());
    initialize_kavrelin_global_objects();
    // Stops the test here if the pointer is null, as the next lines dereference it.
    ASSERT_NE(global_streams.TajimaStream, nullptr);
    // A file that cannot be opened leaves a stream in the failed state, not a null pointer, so
    // rows written to it are dropped without an error.
    EXPECT_TRUE(global_streams.TajimaStream->fail());
    *global_streams.TajimaStream << "row\n";
    close_global_streams();
    EXPECT_FALSE(fs::exists(run.folder.at("nowhere")));
}

TEST(BatchStreamsTest, LogStreamFollowsTheMessageLog)
{
    BatchRun run;
    std::ostream* const saved = log_stream;
    std::ostringstream elsewhere;
    log_stream = &elsewhere;
    initialize_kavrelin_global_objects();
    // The opening points log_stream at the message log's file whatever it pointed to before.
    EXPECT_EQ(log_stream, message_log.log_file);
    // Put back for the tests that follow, which share this global.
    log_stream = saved;
}

TEST(BatchStreamsTest, NoMemoryForTheFolderIsReported)
{
    BatchRun run;
    run.list({"_GENE_DIVERSITY_"});
    // Runs the reading while an allocation fails and returns what was logged meanwhile.
    const std::string log = kavr_test::log_of_failed_allocation([&] { read_global_flags(run.program.c_str()); });
    EXPECT_NE(log.find("\"read_global_flags()\" : not enough memory"), std::string::npos) << log;
    // After the failure neither the folder nor the flag is set, so the state is as if no list had
    // been read.
    EXPECT_EQ(global_streams.BatchFolder, nullptr);
    EXPECT_EQ(global_streams.GeneDiversityFlag, 0);

    // The opening first takes the log's own stream, so the report goes there.
    read_global_flags(run.program.c_str());
    std::ofstream log_file(run.folder.at("log.txt"));
    std::ofstream* const saved_file = message_log.log_file;
    // The opening switches log_stream to this file before it allocates, so the text returned by
    // the helper would lack the report and is ignored below.
    message_log.log_file = &log_file;
    kavr_test::log_of_failed_allocation([] { initialize_kavrelin_global_objects(); });
    // Restored before log_file ends, or the message log would keep a pointer to a stream that is
    // gone.
    message_log.log_file = saved_file;
    // Closing flushes the report to disk, so that the next line can read it.
    log_file.close();
    const std::string opening = kavr_test::read_whole_file(run.folder.at("log.txt"));
    EXPECT_NE(opening.find("\"initialize_kavrelin_global_objects()\" : not enough memory"), std::string::npos)
        << opening;
    // A failed allocation must leave no slot set.
    EXPECT_EQ(open_slots(), 0);
}

}  // namespace

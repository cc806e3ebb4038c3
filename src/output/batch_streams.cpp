// The one global streams record, and the opening and closing of the batch
// summary files that "glbstreams.txt" asks for.
#include "output/batch_streams.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "foundation/errors.h"
#include "foundation/paths.h"

// Holds the process-wide record of batch summary streams and runs it from constant tables that tie
// each keyword to a flag and to the files it opens. A run goes in a fixed order: read_global_flags
// fills the flags and the folder, initialize_kavrelin_global_objects opens the files of the set
// flags, and close_global_streams collects the failures and releases everything. Streams that
// could not be opened still occupy their slot, so writers need no check for them and the failure
// is found later from the stream state. The refusal and already-named lists belong to one
// computation and are emptied when the next one starts.
constinit GlobalStreams global_streams;

namespace {

// Room of BatchFolder, the terminating NUL included.
constexpr int BATCH_FOLDER_ROOM = 800;
// Longest program folder that "glbstreams.txt" is looked for in.
constexpr std::size_t PROGRAM_FOLDER_LIMIT = 350;
// Longest keyword line that is compared; longer lines match nothing anyway.
constexpr std::size_t KEYWORD_LIMIT = 98;

// append keeps the blocks of earlier runs and adds a new one; rewrite starts the file afresh;
// empty_then_append clears it once and then reopens it so that each write lands at the end.
enum class OpenMode { append, rewrite, empty_then_append };

// One row of the tables below. A new summary needs a slot in GlobalStreams and a row here:
// opening, failure checks and closing all walk these rows, so a slot without one is neither opened
// nor closed.
struct SummaryFile {
    // A pointer to member keeps the tables constant; it is applied to global_streams at the moment
    // of use. It also serves as the identity of the file in the refusal and already-named lists.
    std::ofstream* GlobalStreams::*slot;
    const char* name;
    const char* header;    // written after the banner
    bool banner;           // header starts with the banner
    // When false, the header must bring its own final line feed, as the "only_mismatch_sp.txt" and
    // "amovares.sum" headers do.
    bool end_of_line;      // header ends with a line feed and a flush
    OpenMode mode;
};

// Joins a keyword line to its flag and to a run of file rows. The rows are only pointed at, so
// they must live as long as the table, which the namespace-level arrays do.
struct SummaryKeyword {
    const char* keyword;
    int GlobalStreams::*flag;
    const SummaryFile* files;
    int file_count;
};

using G = GlobalStreams;
constexpr OpenMode app = OpenMode::append;

const SummaryFile gene_diversity_files[] = {
    {&G::GenDivStream, "gen_div.sum",
     "Gene diversity indices:\n"
     "file_name\tpop_name\tnb_gene_copies\tnb_haplotypes\t[orig_nb_haplotypes]\tnum_loci\t"
     "_nb_usable_loci\t_nb_pol_sites\tgene_diversity",
     true, true, app},
};
const SummaryFile nucleotide_files[] = {
    {&G::NuclCompStream, "nucl_comp.sum",
     "Nucleotide composition\n"
     "file_name\tpop_name\tC\tT\tA\tG\tsum(CTAG)",
     true, true, app},
};
const SummaryFile molecular_files[] = {
    {&G::MolDivStream, "mold_div.sum",
     "Molecular diversity indices\n"
     "file_name\tpop_name\tindel_w\tts_w\ttv_w\tmiss_lev\t#ts_s\t#tv_s\t#subs_s\t#del_s\t"
     "#pol_s\t#nucl_s\t#usa_loci\tdist_met\tgamma_a\tmol_div\tnucl_div",
     true, true, app},
};
// One keyword opens four files here. The first three gather blocks over runs under the banner,
// while the last is rewritten at each opening and so holds a single run.
const SummaryFile mismatch_files[] = {
    {&G::MismatchStream, "mismatch.sum",
     "Mismatch distribution\n"
     "file_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttheta0\ttau\t"
     "Mismatch distribution starting from the zero difference class",
     true, true, app},
    {&G::MismatchSp3Stream, "mismatch_sp3.sum",
     "Mismatch distribution\n"
     "file_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttau\ttheta\tM\t"
     "Mismatch distribution starting from the zero difference class",
     true, true, app},
    {&G::MismatchSp4Stream, "mismatch_sp4.sum",
     "Mismatch distribution\n"
     "file_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttheta0\ttau\ttheta\tM\t"
     "Mismatch distribution starting from the zero difference class",
     true, true, app},
    {&G::OnlyMismatchSpStream, "only_mismatch_sp.txt", "Mismatch distributions\n", false, false,
     OpenMode::rewrite},
};
const SummaryFile theta_files[] = {
    {&G::ThetaStream, "theta.sum", "\tfile_name", true, true, app},
};
// "l_d_val.sum" differs from its three neighbours: it is emptied at each opening, while the others
// keep growing from run to run.
const SummaryFile linkage_files[] = {
    {&G::LinkDisStream, "link_dis.sum",
     "Linkage disequilibrium indices\n"
     "alpha_lev\ty\t#usable_loci",
     true, true, app},
    {&G::LDProStream, "l_d_pro.sum",
     "Linkage disequilibrium probabilities\n"
     "file_name\tpop_name\tloc_1\tloc_2\t#resampl\tl_d_proba\ts.d.",
     true, true, app},
    {&G::LDProIBDStream, "l_d_proIBD.sum",
     "Linkage disequilibrium likelihood ration test with inbreeding\n"
     "file_name\tpop_name\tComp_inbreeding \tlnLHoodLDf \tf_coeff_LD \tlnLHoodLEf \tf_coeff_LE\tChi2f \tdf \tP_Chi2f\t"
     "Comp_inbreeding \tlnLHoodLDf \tf_coeff_LD \tlnLHoodLE \tf_coeff_LE\tChi2 \tdf \tP_Chi2\t"
     "\tP_Chi2_resamp\tnum_boot",
     true, true, app},
    {&G::LDValStream, "l_d_val.sum",
     "Linkage disequilibrium values\n"
     "file_name\tpop_name\tloc_1\tloc_2\tD\tDprime\tD_hedrick\tR\tR2\tR2_hedrick",
     true, true, OpenMode::empty_then_append},
};
const SummaryFile hardy_weinberg_files[] = {
    {&G::HWStream, "hw.sum", "Hardy-Weinberg equilibrium indices\tfile_name\tpop_name", true, true, app},
};
const SummaryFile tajima_files[] = {
    {&G::TajimaStream, "tajima.sum",
     "Tajima's D indices:\n"
     "file_name\tpop_name\tnum gene copies\tnum polym sites\ttheta_S\ttheta_pi\tTajima's D\t"
     "P-value beta approx.\tP-value simul.\tProb(Simulated D <= 0)\tNum. simulations",
     true, true, app},
};
const SummaryFile fu_files[] = {
    {&G::FuFsStream, "fu_fs.sum",
     "file_name\tpop_name\tNo. of Genes copies\tNo. of Haplotypes\tTheta\tFs\tProb(sim_Fs <=obs_Fs)\t"
     "P( Fs <= 0\tNo. Simulations",
     true, true, app},
};
const SummaryFile ewens_files[] = {
    {&G::EwensStream, "ewens.sum",
     "Ewens-Watterson neutrality test indices\n"
     "file_name\tpop_name\tnb_genes\t[nb_orig_hapl]\tnb_#all\tobs_F\texp_F\tp_Ewens_Watt\tp_exact_Slatkin",
     true, true, app},
};
const SummaryFile chakraborty_files[] = {
    {&G::ChakraStream, "chakra.sum",
     "Chakraborty's neutrality test indices\n"
     "file_name\tpop_name\tnb_genes\tnb_haplotypes\thomozygosity\texp_k(hom)\tp_k_all\tp_>=k_all",
     true, true, app},
};
const SummaryFile pairwise_files[] = {
    {&G::PairDistStream, "pairdist.sum", "\tfile_name", true, true, app},
    {&G::FSTDistStream, "FSTdist.sum", "\tfile_name", true, true, app},
    {&G::VCompDistStream, "VCompdist.sum", "", true, true, app},
    {&G::PairDiffStream, "pairdiff.sum", "\tfile_name", true, true, app},
    {&G::TauUneqStream, "tau_uneq.sum", "\tfile_name", true, true, app},
    {&G::CoanstCStream, "coanst_c.sum", "\tfile_name", true, true, app},
    {&G::SlatkinStream, "slatkin.sum", "\tfile_name", true, true, app},
    {&G::NMValueStream, "NM_value.sum", "\tfile_name", true, true, app},
};
// The header begins with a line feed of its own, which sets it off from rows already in the
// appended file, since no banner does so.
const SummaryFile amova_files[] = {
    {&G::AmovaResStream, "amovares.sum", "\nAMOVA computations ...\nfile_name\n", false, false, app},
};
const SummaryFile allele_freq_files[] = {
    {&G::AlleleFreqsStream, "allele_freqs.sum",
     "Allele frequencies\nfile_name\n"
     "Population 1 id\tFreq. all. 1\tFreq. all. 2\t...\tPopulation 2 id\tFreq. all. 1\tFreq. all. 2\t...",
     true, true, app},
};

// Takes the file array by reference so that N is deduced from it. The stored count then follows
// the table when a row is added or removed.
template <std::size_t N>
constexpr SummaryKeyword keyword(const char* word, int G::*flag, const SummaryFile (&files)[N])
{
    return {word, flag, files, static_cast<int>(N)};
}

// In flag order.
const SummaryKeyword summary_keywords[] = {
    keyword("_GENE_DIVERSITY_", &G::GeneDiversityFlag, gene_diversity_files),
    keyword("_NUCLEOTIDE_COMPOSITION_", &G::NucleotideCompositionFlag, nucleotide_files),
    keyword("_MOLECULAR_DIVERSITY_", &G::MolecularDiversityFlag, molecular_files),
    keyword("_MISMATCH_", &G::MismatchFlag, mismatch_files),
    keyword("_THETA_", &G::ThetaFlag, theta_files),
    keyword("_LINKAGE_DISEQUILIBRIUM_", &G::LinkageDisequilibriumFlag, linkage_files),
    keyword("_HARDY_WEINBERG_", &G::HardyWeinbergFlag, hardy_weinberg_files),
    keyword("_TAJIMA_", &G::TajimaFlag, tajima_files),
    keyword("_FU_FS_", &G::FuFsFlag, fu_files),
    keyword("_EWENS_WATTERSON_", &G::EwensWattersonFlag, ewens_files),
    keyword("_CHAKRABORTY_", &G::ChakrabortyFlag, chakraborty_files),
    keyword("_PAIRWISE_DIST_", &G::PairwiseDistFlag, pairwise_files),
    keyword("_AMOVA_RES_", &G::AmovaResFlag, amova_files),
    keyword("_ALLELE_FREQS_", &G::AlleleFreqsFlag, allele_freq_files),
};

// Line end of a Windows-written file.
void drop_carriage_return(std::string& line)
{
    // std::getline removes the line feed only, so "_THETA_" from such a file arrives with a
    // trailing '\r' and would match no keyword. The empty test comes first because back() on an
    // empty string is undefined.
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// Why a summary that could not be opened was not: what stands at its name,
// as the conversion's log says it, in the slot's order of opening.
struct Refusal {
    std::ofstream* GlobalStreams::*slot;
    std::string reason;
};
// Filled by open_summary and read by take_failed_summary_files, which prefers such a reason to the
// system's error text.
std::vector<Refusal> refusals;

// Opens one summary in its mode and writes its header. False when the stream
// object could not be made (the caller has reported it). Only a regular file
// is written, never what a link at its name leads to: anything else leaves
// the stream failed, and the summary is named as one that cannot be written.
bool open_summary(const SummaryFile& file, const char* path, const std::string& banner)
{
    // Keeps the errno of a write that failed, for the reason.
    OutputFile* stream = new (std::nothrow) OutputFile;
    // Leaves before the slot is touched, so it stays null and the closing pass skips it.
    if (!stream) return false;
    std::string left_alone;
    // Captures left_alone by reference, so the explanation of a refusal is still at hand after the
    // switch, whichever attempt gave it.
    const auto open_as = [&](std::ios::openmode mode) {
        return open_regular_output(*stream, path, std::ios::out | mode, false, &left_alone);
    };
    int opened = 0;
    switch (file.mode) {
    case OpenMode::append: opened = open_as(std::ios::app); break;
    case OpenMode::rewrite: opened = open_as(std::ios::trunc); break;
    case OpenMode::empty_then_append:
        // Only the rows of the current computation stay in this file.
        opened = open_as(std::ios::trunc);
        // The reopening is tried only after the emptying succeeded; otherwise the first result
        // stands and is the one judged below.
        if (opened == 1) {
            stream->close();
            opened = open_as(std::ios::app);
        }
        break;
    }
    // Only -1 comes with an explanation of what was left alone. Other failures get their reason
    // later from the error kept by the stream.
    if (opened == -1) refusals.push_back({file.slot, ": " + left_alone});
    // Stored even when the opening failed, so that the failure can be found later. The old pointer
    // is overwritten without being deleted, so the slot must be null on entry;
    // initialize_kavrelin_global_objects closes all the streams first for that reason.
    global_streams.*file.slot = stream;
    if (file.banner) *stream << banner;
    *stream << file.header;
    if (file.end_of_line) *stream << std::endl;
    return true;
}

// The summary slots already named as failed during this computation.
std::vector<std::ofstream* GlobalStreams::*> failures_named;

// Walks all the rows whatever the flags say, because the flags may have been read anew since the
// streams were opened. A second call finds null slots and does nothing.
void close_summary_streams()
{
    for (const SummaryKeyword& k : summary_keywords) {
        for (int i = 0; i < k.file_count; ++i) {
            // A reference to the slot itself, so that setting it to null below changes the record
            // and not a copy.
            std::ofstream*& stream = global_streams.*k.files[i].slot;
            if (!stream) continue;
            stream->close();
            // The object was made as an OutputFile; deleting it through std::ofstream* works
            // because the standard stream classes have a virtual destructor.
            delete stream;
            stream = nullptr;
        }
    }
}

}  // namespace

bool read_global_flags(const char* program_folder)
{
    // Cleared before anything can return, so that each early exit leaves no summary chosen.
    for (const SummaryKeyword& k : summary_keywords) global_streams.*k.flag = 0;

    delete[] global_streams.BatchFolder;
    global_streams.BatchFolder = new (std::nothrow) char[BATCH_FOLDER_ROOM];
    // The null folder left here makes initialize_kavrelin_global_objects open no summary.
    if (!global_streams.BatchFolder) {
        message_log.print_message(MEMORY, my_string("read_global_flags()"), 0);
        return true;
    }
    global_streams.BatchFolder[0] = '\0';

    if (!program_folder || std::strlen(program_folder) > PROGRAM_FOLDER_LIMIT) return true;
    std::ifstream in;
    const int opened = open_input(in, std::string(program_folder) + "glbstreams.txt");
    // A result of 0 counts as having no file, which is allowed and gives true; a negative one
    // gives false.
    if (opened <= 0) return opened == 0;

    std::string line;
    // With an empty file the read fails and leaves the line empty, so the folder becomes empty and
    // the loop below sets nothing.
    std::getline(in, line);
    drop_carriage_return(line);
    // A cut folder would send the summaries somewhere else: then none is written.
    if (line.size() >= static_cast<std::size_t>(BATCH_FOLDER_ROOM)) return true;
    // The extra character is the terminating NUL. The longest line let through has 799 characters
    // and fills the 800 exactly.
    std::memcpy(global_streams.BatchFolder, line.c_str(), line.size() + 1);

    // Keywords may come in any order, and a repeated one just sets its flag again. The whole line
    // must match, so a trailing space is enough to make it count for nothing.
    while (std::getline(in, line)) {
        drop_carriage_return(line);
        if (line.size() > KEYWORD_LIMIT) continue;
        for (const SummaryKeyword& k : summary_keywords)
            if (line == k.keyword) global_streams.*k.flag = 1;
    }
    return true;
}

// Expects read_global_flags to have run since the last close_global_streams, which sets the folder
// to null; without that the log stream is set but no summary is opened.
void initialize_kavrelin_global_objects()
{
    log_stream = message_log.log_file;

    // The leading line feeds and the rule of 67 dashes part this run's block from what an appended
    // file already holds.
    std::string banner = "\n\n";
    banner.append(67, '-');
    banner += "\nKavrelin batch run summary file\"\n";

    // Streams left open by a computation that was not closed are not leaked.
    close_summary_streams();
    // Both lists speak of the previous computation; emptying them lets a file that fails again be
    // named again.
    failures_named.clear();
    refusals.clear();

    // Without a batch folder there is nowhere to put summaries (never the
    // working folder).
    if (!global_streams.BatchFolder) return;
    const char* folder = global_streams.BatchFolder;
    const std::size_t folder_length = std::strlen(folder);
    for (const SummaryKeyword& k : summary_keywords) {
        if (global_streams.*k.flag != 1) continue;
        for (int i = 0; i < k.file_count; ++i) {
            const SummaryFile& file = k.files[i];
            // For the folder "out/" and "hw.sum" this is 4 + 6 + 1 = 11: the first copy moves 4
            // characters and the second the remaining 7, NUL included. No separator is put between
            // them.
            const std::size_t room = folder_length + std::strlen(file.name) + 1;
            char* path = new (std::nothrow) char[room];
            if (!path) {
                message_log.print_message(MEMORY, my_string("initialize_kavrelin_global_objects()"), 0);
                return;
            }
            std::memcpy(path, folder, folder_length);
            std::memcpy(path + folder_length, file.name, room - folder_length);
            const bool made = open_summary(file, path, banner);
            delete[] path;
            // Stops at the first stream that cannot be made. Those opened before stay open for the
            // run, and the later slots stay null.
            if (!made) {
                message_log.print_message(MEMORY, my_string("initialize_kavrelin_global_objects()"), 0);
                return;
            }
        }
    }
}

// Reads the stream state rather than the result of the opening, so a file that never opened and
// one whose write failed midway are found the same way. Streams that are still good stay open and
// usable.
std::vector<FailedSummary> take_failed_summary_files()
{
    std::vector<FailedSummary> failed;
    for (const SummaryKeyword& k : summary_keywords) {
        for (int i = 0; i < k.file_count; ++i) {
            const auto slot = k.files[i].slot;
            std::ofstream* stream = global_streams.*slot;
            if (!stream || std::find(failures_named.begin(), failures_named.end(), slot) != failures_named.end())
                continue;
            // Rows may still sit in the stream's buffer, and a full disk shows only when they are
            // pushed out, so the state is tested after the flush.
            stream->flush();
            if (!stream->fail()) continue;
            failures_named.push_back(slot);
            const auto refused = std::find_if(refusals.begin(), refusals.end(),
                                              [slot](const Refusal& refusal) { return refusal.slot == slot; });
            // The path is rebuilt from BatchFolder, so the folder must not be released before this
            // call.
            failed.push_back({std::string(global_streams.BatchFolder ? global_streams.BatchFolder : "") +
                                  k.files[i].name,
                              refused != refusals.end() ? refused->reason : errno_reason(kept_write_error(*stream))});
        }
    }
    return failed;
}

// An empty folder gives false here; batch_folder_is_empty covers that case. Either kind of slash
// counts as a separator.
bool batch_folder_lacks_separator()
{
    const char* folder = global_streams.BatchFolder;
    if (!folder || !*folder) return false;
    const char last = folder[std::strlen(folder) - 1];
    return last != '/' && last != '\\';
}

bool batch_folder_is_empty()
{
    const char* folder = global_streams.BatchFolder;
    // A null folder means that none has been read, which is different from an empty first line.
    if (!folder || *folder) return false;
    // The folder is also empty when "glbstreams.txt" was missing, but then no flag is set and the
    // answer stays false.
    for (const SummaryKeyword& k : summary_keywords)
        if (global_streams.*k.flag == 1) return true;
    return false;
}

std::vector<FailedSummary> close_global_streams()
{
    // Must come first: it needs the streams open for their state and the folder for the paths.
    // Files already named by an earlier call in this computation are not given again.
    std::vector<FailedSummary> failed = take_failed_summary_files();
    delete[] global_streams.BatchFolder;
    global_streams.BatchFolder = nullptr;
    close_summary_streams();
    return failed;
}

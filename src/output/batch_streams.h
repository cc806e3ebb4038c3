// The global streams record: the batch summary files of a run
// ("glbstreams.txt") with their flags and folder (the log stream belongs to
// the message log, foundation/errors.h). One process-wide instance, `global_streams`, and the three
// steps with which the run driver opens the summaries at the start of a
// computation and closes them at its end.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

struct GlobalStreams {
    // One flag per summary keyword of "glbstreams.txt", 0 or 1, in keyword order.
    int GeneDiversityFlag = 0;          // "_GENE_DIVERSITY_"
    int NucleotideCompositionFlag = 0;  // "_NUCLEOTIDE_COMPOSITION_"
    int MolecularDiversityFlag = 0;     // "_MOLECULAR_DIVERSITY_"
    int MismatchFlag = 0;               // "_MISMATCH_"
    int ThetaFlag = 0;                  // "_THETA_"
    int LinkageDisequilibriumFlag = 0;  // "_LINKAGE_DISEQUILIBRIUM_"
    int HardyWeinbergFlag = 0;          // "_HARDY_WEINBERG_"
    int TajimaFlag = 0;                 // "_TAJIMA_"
    int FuFsFlag = 0;                   // "_FU_FS_"
    int EwensWattersonFlag = 0;         // "_EWENS_WATTERSON_"
    int ChakrabortyFlag = 0;            // "_CHAKRABORTY_"
    int PairwiseDistFlag = 0;           // "_PAIRWISE_DIST_"
    int AmovaResFlag = 0;               // "_AMOVA_RES_"
    int AlleleFreqsFlag = 0;            // "_ALLELE_FREQS_"

    // Owned, room for 800 characters: the folder the summary files go to,
    // ending with its separator; null between runs.
    char* BatchFolder = nullptr;

    // Owned summary streams, null while closed, in slot order.
    std::ofstream* GenDivStream = nullptr;          // "gen_div.sum"
    std::ofstream* NuclCompStream = nullptr;        // "nucl_comp.sum"
    std::ofstream* ThetaStream = nullptr;           // "theta.sum"
    std::ofstream* MolDivStream = nullptr;          // "mold_div.sum"
    std::ofstream* MismatchStream = nullptr;        // "mismatch.sum"
    std::ofstream* MismatchSp3Stream = nullptr;     // "mismatch_sp3.sum"
    std::ofstream* MismatchSp4Stream = nullptr;     // "mismatch_sp4.sum"
    std::ofstream* OnlyMismatchSpStream = nullptr;  // "only_mismatch_sp.txt"
    std::ofstream* LinkDisStream = nullptr;         // "link_dis.sum"
    std::ofstream* LDProStream = nullptr;           // "l_d_pro.sum"
    std::ofstream* LDProIBDStream = nullptr;        // "l_d_proIBD.sum"
    std::ofstream* LDValStream = nullptr;           // "l_d_val.sum"
    std::ofstream* HWStream = nullptr;              // "hw.sum"
    std::ofstream* TajimaStream = nullptr;          // "tajima.sum"
    std::ofstream* FuFsStream = nullptr;            // "fu_fs.sum"
    std::ofstream* EwensStream = nullptr;           // "ewens.sum"
    std::ofstream* ChakraStream = nullptr;          // "chakra.sum"
    std::ofstream* PairDistStream = nullptr;        // "pairdist.sum"
    std::ofstream* FSTDistStream = nullptr;         // "FSTdist.sum"
    std::ofstream* VCompDistStream = nullptr;       // "VCompdist.sum"
    std::ofstream* PairDiffStream = nullptr;        // "pairdiff.sum"
    std::ofstream* TauUneqStream = nullptr;         // "tau_uneq.sum"
    std::ofstream* CoanstCStream = nullptr;         // "coanst_c.sum"
    std::ofstream* SlatkinStream = nullptr;         // "slatkin.sum"
    std::ofstream* NMValueStream = nullptr;         // "NM_value.sum"
    std::ofstream* AmovaResStream = nullptr;        // "amovares.sum"
    std::ofstream* AlleleFreqsStream = nullptr;     // "allele_freqs.sum"
};

// Constant-initialised (all null and 0), so it is usable from the static
// initialisation of any unit, before and after the message log exists.
extern GlobalStreams global_streams;

// Sets the 14 flags from "glbstreams.txt" in the program folder (given with
// its trailing separator): line 1 is the batch folder, each further line one
// keyword, compared exactly. A missing file, or a program folder or batch
// folder line too long for its buffer, leaves every flag 0. False, with every
// flag 0, when "glbstreams.txt" is there but no regular file (a pipe or a
// device is never opened); true otherwise.
bool read_global_flags(const char* program_folder);

// Points the log stream at the message log's file and opens, in slot order, the
// summary files of every flag that is set, writing each its header. A file
// that cannot be opened leaves a failed stream that drops what is written.
void initialize_kavrelin_global_objects();

// A summary file whose rows did not all reach it: its folder and name, and
// why, as a clause to follow "cannot be written": ": " and what stands at its
// name where that was left alone (a link, another user's hard link, a pipe),
// else the system's words for the open or write that failed (errno_reason),
// or nothing where nothing tells.
struct FailedSummary {
    std::string path;
    std::string reason;
};

// Closes and deletes every open summary stream and releases BatchFolder;
// every slot is null afterwards. Safe to call when nothing is open. Gives
// the summary files whose rows did not all reach them, as
// take_failed_summary_files does, last.
std::vector<FailedSummary> close_global_streams();

// The summary files whose stream has failed, because the file could not be
// opened or a write did not reach it, after flushing every open stream.
// Each file is given once per computation: the first call that finds it
// failed names it.
std::vector<FailedSummary> take_failed_summary_files();

// True when "glbstreams.txt" named a batch folder that does not end with a
// folder separator: the summary names are appended to it as they stand.
bool batch_folder_lacks_separator();

// True when "glbstreams.txt" chose summaries but its batch-folder line is
// empty: the summary names then stand alone, in the current folder.
bool batch_folder_is_empty();

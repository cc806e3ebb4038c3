// The message log: message table, report lines, log file and the
// init-order-safe construction of `message_log` and `phase_batch_file_name`.
#include "foundation/errors.h"

#include "foundation/said.h"
#include "foundation/paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <utility>


// Turns numbered reports into lines of the log file and keeps the one log object that the program
// shares. open_log_file opens the file and points log_stream at it. From then on print_message
// looks up the text by its number, numbers the line, writes it through write_report, records it
// with keep_said and throws for MEMORY. pass_on_report takes the same writing path without the
// record and the throw. The message log and phase_batch_file_name live in raw static storage and
// may be used only while at least one ErrorsStatics object exists, since the first one builds them
// and the last one destroys them.
std::ostream* log_stream = nullptr;

namespace {

// Entry n is message n. Numbers no part reports any more keep their places so
// the others stay as they are. Trailing blanks belong to the texts.
const char* const message_texts[MESSAGE_COUNT] = {
    /*   0 */ "not enough memory",
    /*   1 */ "array out of bounds",
    /*   2 */ "ill-defined genetic structure",
    /*   3 */ "too many elements to permute distance matrix",
    /*   4 */ "missing file (Var A null distribution)",
    /*   5 */ "missing file (Var B null distribution)",
    /*   6 */ "missing file (Var C null distribution)",
    /*   7 */ "missing file (Var D null distribution)",
    /*   8 */ "missing file (BNumMat)",
    /*   9 */ "invalid stream",
    /*  10 */ "invalid BNumMat file",
    /*  11 */ "missing haplotype label(s)",
    /*  12 */ "error while reading haplotype labels",
    /*  13 */ "error while reading distance matrix",
    /*  14 */ "no value assigned to \"MatrixSize\"",
    /*  15 */ "invalid value assigned to \"MatrixSize\"",
    /*  16 */ "invalid value assigned to \"LabelPosition\"",
    /*  17 */ "reading distance matrix in external file",
    /*  18 */ "error while reading distance matrix in external file",
    /*  19 */ "unexpected keyword after \"MatrixData\"",
    /*  20 */ "missing file name for external distance matrix",
    /*  21 */ "error while reading distance matrix data",
    /*  22 */ "\"MatrixData\" section not found",
    /*  23 */ "unexpected keyword in [DistanceMatrix] section",
    /*  24 */ "error while reading distance matrix",
    /*  25 */ "invalid RFLP data",
    /*  26 */ "invalid DNA data",
    /*  27 */ "invalid MICROSAT data",
    /*  28 */ "haplotype defined in distance matrix is not found in samples",
    /*  29 */ "warning, no labels defined for distance matrix",
    /*  30 */ "invalid distance matrix size",
    /*  31 */ "haplotype already defined",
    /*  32 */ "missing haplotype data",
    /*  33 */ "unable to read haplotype data",
    /*  34 */ "bad value assigned to \"HaplListName\"",
    /*  35 */ "reading haplotype list in external file",
    /*  36 */ "unable to open external haplotype file",
    /*  37 */ "error while reading external haplotype file",
    /*  38 */ "invalid keyword assigned to \"HaplList\"",
    /*  39 */ "missing braces after HaplList",
    /*  40 */ "error while reading haplotype list",
    /*  41 */ "invalid keyword in section [HaplotypeDefinition]",
    /*  42 */ "unable to open matrix file",
    /*  43 */ "error while reading matrix",
    /*  44 */ "attempt to operate on two matrices of different size",
    /*  45 */ "unable to open external structure file",
    /*  46 */ "invalid value assigned to \"StructureName\"",
    /*  47 */ "invalid value assigned to \"NbGroups\"",
    /*  48 */ "invalid value assigned to \"DistMatLabel\"",
    /*  49 */ "unknown number of groups",
    /*  50 */ "missing opening brace for group definition",
    /*  51 */ "unknown sample name",
    /*  52 */ "missing closing brace for group definition",
    /*  53 */ "too many groups defined in [Structure]",
    /*  54 */ "invalid keyword in section [Structure]",
    /*  55 */ "invalid value assigned to keyword",
    /*  56 */ "invalid value assigned to \"StructureName\"",
    /*  57 */ "invalid value assigned to \"DistMatLabel\"",
    /*  58 */ "unable to build haplotype table",
    /*  59 */ "invalid data or output",
    /*  60 */ "invalid index in contingency table",
    /*  61 */ "section [Samples] must begin with \"SampleName\"",
    /*  62 */ "invalid value assigned to \"SampleName\"",
    /*  63 */ "unable to read sample data",
    /*  64 */ "missing closing brace in sample definition",
    /*  65 */ "two samples have the same name: renaming second sample",
    /*  66 */ "invalid value assigned to \"SampleSize\"",
    /*  67 */ "invalid keyword in section [Samples]",
    /*  68 */ "a population has no defined data",
    /*  69 */ "phenotypes have different number of loci",
    /*  70 */ "haplotypes have different number of loci",
    /*  71 */ "samples do not have the same number of loci",
    /*  72 */ "no degrees of freedom left",
    /*  73 */ "missing value for \"GenotypicData\": setting to default",
    /*  74 */ "invalid value assigned to \"GenotypicData: setting to default\"",
    /*  75 */ "invalid value assigned to \"DataType\": setting to default",
    /*  76 */ "missing loci labels",
    /*  77 */ "missing value for \"UsedHaplList\": setting to default",
    /*  78 */ "missing value for \"MissingData\": setting to default",
    /*  79 */ "missing value for \"LocusListing\": setting to default",
    /*  80 */ "invalid value for \"LocusListing\": setting to default",
    /*  81 */ "invalid value for \"NbLoci\": setting to default",
    /*  82 */ "invalid value for \"LocusSeparator\": setting to default",
    /*  83 */ "missing value for \"IndividualLevel\"",
    /*  84 */ "invalid value for \"IndividualLevel\": setting to default",
    /*  85 */ "missing value for \"Interleave\": setting to default",
    /*  86 */ "invalid value for \"Interleave\": setting to default",
    /*  87 */ "invalid value for \"Frequency\": setting to default",
    /*  88 */ "missing value for \"GameticPhase\": setting to default",
    /*  89 */ "invalid value for \"GameticPhase\": setting to default",
    /*  90 */ "invalid recessive allele, switching off recessive data",
    /*  91 */ "invalid frequency threshold value, restoring default (1e-5)",
    /*  92 */ "invalid epsilon value, restoring default (1e-7)",
    /*  93 */ "unable to read project \"Title\"",
    /*  94 */ "missing value for \"NbSamples\"",
    /*  95 */ "invalid value for \"NbSamples\"",
    /*  96 */ "missing value for \"NbGroups\"",
    /*  97 */ "invalid value for \"NbGroups\"",
    /*  98 */ "invalid keyword in section [Profile]",
    /*  99 */ "unable to open Kavrelin ini file",
    /* 100 */ "invalid character in input file",
    /* 101 */ "unable to read a character in input file",
    /* 102 */ "unable to find section in profile",
    /* 103 */ "unable to open Kavrelin input file",
    /* 104 */ "unable to read subsection id",
    /* 105 */ "numerical error",
    /* 106 */ "haplotype frequencies are not absolute frequencies",
    /* 107 */ "allele index exceeds vector size",
    /* 108 */ "haplotype list is empty",
    /* 109 */ "number of haplotype is zero",
    /* 110 */ "sum of haplotype frequencies do not Add up to specified number",
    /* 111 */ "number of haplotypes does not correspond to initial value",
    /* 112 */ "invalid character while reading phenotype",
    /* 113 */ "invalid data type",
    /* 114 */ "too many heterozygous loci",
    /* 115 */ "attempt to do computation on non-selected alleles",
    /* 116 */ "unable to find specified allele",
    /* 117 */ "a phenotype has zero probability",
    /* 118 */ "invalid number of selected loci",
    /* 119 */ "number of alleles changed after permutation",
    /* 120 */ "number of phenotypes changed after DB expansion",
    /* 121 */ "microsatellite allele not coded as an integer value",
    /* 122 */ "distance matrix does not exist",
    /* 123 */ "no samples have been defined",
    /* 124 */ "no group(s) have been defined",
    /* 125 */ "invalid structure: only one population per group",
    /* 126 */ "unable to open project file",
    /* 127 */ "unable to read Profile Settings",
    /* 128 */ "no subsections found",
    /* 129 */ "distance matrix in project file is ignored",
    /* 130 */ "specified haplotype list was found empty",
    /* 131 */ "too many sub-sections found (max=4)",
    /* 132 */ "unable to write distance matrix output file",
    /* 133 */ "unable to write project back-up file",
    /* 134 */ "project contains invalid data after check",
    /* 135 */ "haplotype list incompatible with distance matrix",
    /* 136 */ "distance matrix could not be computed",
    /* 137 */ "haplotype distance matrix cannot be computed on genotypic data",
    /* 138 */ "incompatibility between known gametic phase and recessive data",
    /* 139 */ "RFLP haplotypes have different length",
    /* 140 */ "sample size is zero",
    /* 141 */ "sum of haplotype frequencies do not match specified sample size : adjusting sample size",
    /* 142 */ "unable to read haplotype id",
    /* 143 */ "haplotype cannot be inserted into database",
    /* 144 */ "unable to read haplotype frequency",
    /* 145 */ "missing haplotype definition",
    /* 146 */ "data already defined",
    /* 147 */ "error while reading haplotypic data",
    /* 148 */ "sum of genotype frequencies do not match specified sample size : adjusting sample size",
    /* 149 */ "unable to read genotype frequency",
    /* 150 */ "unable to read genotype data",
    /* 151 */ "error while reading genotypic data",
    /* 152 */ "phenotype data base is empty",
    /* 153 */ "recessive allele inserted at unspecified position in DB",
    /* 154 */ "invalid number of batches",
    /* 155 */ "unable to build contingency table",
    /* 156 */ "haplotype DB is not empty: flushing DB",
    /* 157 */ "suspicious haplotype DB transfer",
    /* 158 */ "sum of allele frequencies is zero",
    /* 159 */ "missing haplotype definition",
    /* 160 */ "allele not found in DB",
    /* 161 */ "DNA sequences have different lengths",
    /* 162 */ "sequences too divergent for Jukes and Cantor correction",
    /* 163 */ "sequences too divergent for Kimura-2P correction",
    /* 164 */ "a nucleotide is not found, impossible to apply Tajima-Nei correction ",
    /* 165 */ "sequences too divergent for Tajima-Nei correction",
    /* 166 */ "mismatch vector not available",
    /* 167 */ "linkage disequilibrium cannot be computed on a single locus",
    /* 168 */ "invalid number of pairwise linkage disequilibrium values",
    /* 169 */ "sum of haplotype frequencies do not match specified sample size",
    /* 170 */ "sum of haplotype frequencies is zero",
    /* 171 */ "nucleotide composition too unbalanced for Tamura correction",
    /* 172 */ "unable to read \"Structure\" section, no samples are defined",
    /* 173 */ "unable to associate Haplotype with a valid matrix LABEL",
    /* 174 */ "Sum of elements should be equal to 1",
    /* 175 */ "attempting to compute log(0)",
    /* 176 */ "nucleotide composition too unbalanced for Tamura-Nei correction",
    /* 177 */ "hits vector has a bad size ",
    /* 178 */ "negative S value, Fs cannot be computed ",
    /* 179 */ "too many alleles, or too large sample ",
    /* 180 */ "attempt to compute negative sqrt ",
    /* 181 */ "given seed is too large, initializing ran3 with random seed ",
    /* 182 */ "singular Jacobian",
    /* 183 */ "r singular in broydn",
    /* 184 */ "equation solving did not converge, too many iterations",
    /* 185 */ "Roundoff problem in lnsrch.",
    /* 186 */ "Unable to read specified number of Mantel Matrices",
    /* 187 */ "No molecular diversity within a sample while performing Fu's test",
    /* 188 */ "missing '=' sign in keyword definition in project file",
    /* 189 */ "missing keyword in project file",
    /* 190 */ "bad value assigned to keyword in project file",
    /* 191 */ "reading sample data in external file",
    /* 192 */ "unable to open external sample data file",
    /* 193 */ "error while reading external sample data file",
    /* 194 */ "missing closing brace in Sampledata definition",
    /* 195 */ "External definition of the \"Genetic Structure\" is not supported anymore in ver 3",
    /* 196 */ "unable to read \"Mantel\" section, no samples are defined",
    /* 197 */ "unable to read value in \"Mantel\" section",
    /* 198 */ "no value assigned to \"MatrixNumber\"",
    /* 199 */ "invalid value assigned to \"MatrixNumber\"",
    /* 200 */ "unable to read external distance matrix file",
    /* 201 */ "problem in reading labels in UsedYmatrixLabels section",
    /* 202 */ "unable to compute Genetic Structure with current settings",
    /* 203 */ "missing required keywords definition in project file",
    /* 204 */ "unable to make connections in minimum spanning tree",
    /* 205 */ "group does not contain any population sample",
    /* 206 */ "sample included twice in a group",
    /* 207 */ "unknown keyword in settings file",
    /* 208 */ "settings file is empty or cut short",
    /* 209 */ "settings file section missing or empty",
};

// Process-wide, not per object: numbering goes on across the projects of a
// batch and across runs until the program exits.
int running_number = 1;
// One counter for each severity, indexed like severity_tags. Like running_number, each holds the
// number the next report will get, so the first warning is printed as 1 and not 0.
int severity_count[4] = {1, 1, 1, 1};

// The order must follow the severity values from WARNING to INFO, because write_report uses the
// severity itself as the index. Each tag is left open after "# ": write_report appends the count
// and then the closing bracket.
const char* const severity_tags[4] = {" #[WARNING # ", " #[ERROR # ", " #[MEMORY # ", " #[INFO # "};

// Storage of the two statics, constant-initialised so the references below
// are bound before any dynamic initialisation; ErrorsStatics builds the
// objects in it.
union LogStorage {
    // Activating the trivial member `none` is what lets the constructor be constexpr, and so the
    // storage constinit. No Errors object exists yet at that point.
    constexpr LogStorage() : none() {}
    // Has to be written out, since a union with a member of non-trivial destructor gets none of
    // its own. It stays empty because the union cannot know which member is alive; ErrorsStatics
    // ends the life of `log`.
    ~LogStorage() {}
    char none;
    Errors log;
};
// The same construction as LogStorage, for the batch file name.
union BatchNameStorage {
    constexpr BatchNameStorage() : none() {}
    ~BatchNameStorage() {}
    char none;
    my_string name;
};
constinit LogStorage log_storage;
constinit BatchNameStorage batch_name_storage;
// Number of living ErrorsStatics objects. Its constant initial value of 0 is in place before any
// dynamic initialisation, so the first constructor to run, from whichever source file, reads a
// valid count.
int statics_users = 0;

// The exception a MEMORY report throws: message 1 is "array out of bounds".
ExceptionType memory_exception(int number) { return number == 1 ? OUT_OF_BOUNDS : OUT_OF_MEMORY; }

}  // namespace

// The reference is bound to the address inside the storage, which is a constant, so it is valid
// from program start. The object behind it is not: reading through it is allowed only after the
// first ErrorsStatics constructor has run.
constinit Errors& message_log = log_storage.log;
constinit my_string& phase_batch_file_name = batch_name_storage.name;

// Each ErrorsStatics object counts as one user. With three of them the count goes 0, 1, 2, 3 and
// only the step from 0 builds the objects; the other two find them ready. A source file that uses
// message_log during its own static initialisation therefore needs an ErrorsStatics object
// constructed before that use.
ErrorsStatics::ErrorsStatics()
{
    if (statics_users++ == 0) {
        // Placement new makes `log` the active member of the union in the storage that message_log
        // already refers to, so nothing is allocated for the object itself and the reference needs
        // no update.
        new (&log_storage.log) Errors();
        new (&batch_name_storage.name) my_string("none");
    }
}

// Mirror of the constructor: only the user that brings the count back to 0 destroys the objects,
// so the log stays usable in the destructors of statics that end earlier.
ErrorsStatics::~ErrorsStatics()
{
    if (--statics_users == 0) {
        // Explicit destructor calls, in the reverse order of construction, because the empty union
        // destructors would leave both objects undestroyed.
        batch_name_storage.name.~my_string();
        // Also deletes the log file object, which closes the file.
        log_storage.log.~Errors();
    }
}

// A snapshot of the numbers the next reports will carry, not of how many were written. After one
// warning and two errors it gives 4 for the running number and 2, 3, 1, 1 for the severities;
// subtract 1 from each to get the reports so far.
MessageCounters message_counters()
{
    return {running_number, {severity_count[0], severity_count[1], severity_count[2], severity_count[3]}};
}

// Starts disabled and without a file object. print_message tells this state from a failed open by
// log_file being null, so the pointer must stay null until open_log_file is called.
Errors::Errors() : enabled(0), log_file(nullptr), log_path(), texts(200, 10), echo_stream(nullptr)
{
    // The position in `texts` is the message number, so the entries go in strictly in table order.
    for (const char* text : message_texts) texts.Add(my_string(text));
}

Errors::~Errors()
{
    // Nothing may write through the log stream into the deleted file.
    if (log_stream == log_file) log_stream = nullptr;
    // Deleting a null pointer does nothing, which covers a log that was never opened.
    delete log_file;
}

// Opens the log at `path`, emptying a file already there, and leaves the outcome in `enabled`. It
// may be called again for the next project: the file object is created once and reused, while the
// message numbers run on. On failure the reason goes to log_not_opened and to the standard error
// stream, and nothing is thrown here.
void Errors::open_log_file(const char* path)
{
    if (!log_file) {
        auto* file = new OutputFile;
        // Sentences quote names, counts and lines from the user's files.
        file->escape_control_bytes();
        // Stored only after the escaping is switched on, so no line can reach the file without it.
        log_file = file;
    }
    // A file left open would make the new open fail and silence the whole
    // project; close it first.
    if (log_file->is_open()) log_file->close();
    // Through the result folder the run holds, when it lies there; elsewhere
    // (a conversion's log beside its source) never through a link at its name
    // nor through another's hard link.
    std::string left_alone;
    // A null path takes neither branch. The file, closed just above, then stays closed, and the
    // call ends as a failed open with an empty name.
    if (path && hold_serving(path) != nullptr)
        open_output(*log_file, path, std::ios::out | std::ios::trunc);
    else if (path)
        open_regular_output(*log_file, path, std::ios::out | std::ios::trunc, false, &left_alone);
    // Decided by the file's state and not by the branch taken, so both ways of opening and the
    // null path are covered by one test.
    enabled = log_file->is_open() ? 1 : 0;
    // Set even when the open failed, so log_path names the file that was asked for and does not
    // prove that it exists.
    log_path = path ? path : "";
    // Set on every call, which also replaces a stream another part may have put there. After a
    // failed open it points to a closed file; print_message and pass_on_report check `enabled`
    // before they write.
    log_stream = log_file;
    // Drops the reason left by an earlier failed open, so a non-empty text belongs to the latest
    // call.
    log_not_opened.clear();
    if (!enabled) {
        // A text in left_alone takes precedence over the system's error reason. It gets its own
        // colon because the result is appended directly after the quoted file name in the message
        // below.
        log_not_opened = left_alone.empty() ? errno_reason(kept_write_error(*log_file)) : ": " + left_alone;
        std::cerr << "Unable to open the log file \"" << (path ? path : "") << "\"" << log_not_opened
                  << ": the reports of this project are not written\n";
    }
}

namespace kavr {

// Last words when memory has run out: the text goes to the standard error stream and, if a log is
// open, into the log, and the program ends with status 1. It never returns to its caller.
void out_of_memory_exit()
{
    // A static array needs no memory at run time. sizeof counts the terminating zero, 19 bytes
    // here, so the writes below pass sizeof text - 1 = 18.
    static const char text[] = "not enough memory\n";
    // The memory has run out: raw writes only. The log's buffer exists
    // already, so writing through its stream takes nothing new. There the
    // text goes on a line of its own: the last one may be unfinished.
    const ssize_t shown = ::write(2, text, sizeof text - 1);
    (void)shown;
    // Tests the file itself and not `enabled` or log_stream, so the text lands in the log file
    // even if log_stream points elsewhere.
    if (std::ofstream* log = message_log.log_file; log && log->is_open()) {
        log->put('\n');
        log->write(text, sizeof text - 1);
        // Flushed at once, so the text is handed over before the exit handlers and static
        // destructors run.
        log->flush();
    }
    // std::exit still runs the static destructors, among them those of the ErrorsStatics objects
    // with static storage.
    std::exit(1);
}

}  // namespace kavr

// Returns 1 when everything reached the file or when no file was open, and 0 when a write, the
// flush or the close failed. The file object is kept, so open_log_file can open it again.
int Errors::close_log_file()
{
    if (!log_file || !log_file->is_open()) return 1;
    // Flushing first pushes out what is still buffered, so that an error such as a full disk shows
    // in the state read next.
    log_file->flush();
    const bool written = !log_file->fail();
    log_file->close();
    // The second test catches an error raised by the close itself. An earlier failed write also
    // gives 0, since the stream keeps its fail state until it is cleared.
    return written && !log_file->fail() ? 1 : 0;
}

// Each report is recorded with keep_said, whether or not it is written. It is written to the log
// only when the log is enabled and no quiet record is being made. A MEMORY report then throws the
// exception chosen by its number, so code after such a call does not run; the one exception is a
// log that was never opened, outside a quiet record, where the call returns.
void Errors::print_message(int severity, my_string function_name, int number)
{
    Said report;
    report.kind = Said::REPORT;
    report.severity = severity;
    report.number = number;
    report.function = function_name.text;
    // `shown` stays unset on this path, which distinguishes a report that was only recorded from
    // one that was written.
    if (said_quietly() || !enabled) {
        keep_said(std::move(report));
        // Only a failed open leaves a disabled log with a file stream. A run is
        // then under way and its callers rely on the throw to stop, as do the
        // readers called under a quiet record.
        if (severity == MEMORY && (said_quietly() || log_file)) throw memory_exception(number);
        return;
    }
    // Written before it is recorded, because the record takes along the finished line with its
    // numbers.
    report.shown = write_report(severity, function_name, number);
    keep_said(std::move(report));
    // Comes last, so that the report is both in the log and in the record when the exception
    // leaves.
    if (severity == MEMORY) throw memory_exception(number);
}

// Writes the line only: it adds nothing to the record and does not throw, even for MEMORY. Under a
// quiet record or with a disabled log it does nothing and uses up no number.
void Errors::pass_on_report(int severity, my_string function_name, int number)
{
    if (!said_quietly() && enabled) write_report(severity, function_name, number);
}

// Builds the line, sends it to the log and to the echo stream where these are set, and returns it
// without a line end. Both counters advance on every call, even if neither stream is set. The
// seventh report, being the third warning, reads `   7 #[WARNING # 3] from function "f" : `
// followed by the message text.
std::string Errors::write_report(int severity, const my_string& function_name, int number)
{
    // Callers keep to the ranges; outside them nothing is read out of bounds.
    const int tag = severity >= WARNING && severity <= INFO ? severity : ERROR;
    // An unknown number gives an empty text; the line is still written and counted.
    const char* text = number >= 0 && number < texts.item_count ? texts.slots[number].text : "";

    // Built as plain text so that formatting flags left on the streams by
    // other writers cannot change the layout.
    char number_field[16];
    // Padded to four places so that the lines align up to 9999; larger numbers widen the field and
    // are not cut. Sixteen characters hold any 32-bit int with its sign and terminating zero.
    std::snprintf(number_field, sizeof number_field, "%4d", running_number++);
    const int count = severity_count[tag]++;
    // Kept apart from the rest because the echo stream shows this part without the running number
    // and the function name.
    std::string counted = severity_tags[tag];
    counted += std::to_string(count);

    std::string line = number_field;
    line += counted;
    line += "] from function \"";
    line += function_name.text;
    line += "\" : ";
    line += text;
    if (std::ostream* log = log_stream) {
        // A width left pending on the stream would pad the whole line, since it applies to the
        // next string written; building the text beforehand does not prevent that. The std::endl
        // that follows flushes each report, so the log is up to date if the program stops
        // abruptly.
        log->width(0);
        *log << line << std::endl;
    }
    // The echo is the short form, for example ` #[WARNING # 3] : ` and the text, with the same
    // severity count as in the log so that the two can be matched.
    if (echo_stream) {
        echo_stream->width(0);
        *echo_stream << counted << "] : " << text << std::endl;
    }
    return line;
}

// Gives the wording for an exception thrown by a MEMORY report. Every value other than
// OUT_OF_BOUNDS gets the out-of-memory text. The result is a string literal, so the caller must
// not free it.
const char* exception_words(ExceptionType exception)
{
    return exception == OUT_OF_BOUNDS ? "Array index out of bounds (a fault of the program, not a lack of memory)...."
                                      : "Out of memory....";
}

// Project: everything read from one project file (profile, haplotype list,
// distance matrix, samples, genetic structure, Mantel section, allele
// database) with the calculation settings of the run. The run driver keeps
// one object for a whole run file: it names the output files of each project,
// lets the line reader fill the object, runs the analyses and empties it again
// with clean_up before the next project.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/my_string.h"
#include "project/allele_db.h"
#include "project/dist_mat.h"
#include "project/haplo_def.h"
#include "project/population.h"
#include "project/profile.h"
#include "project/samples.h"
#include "project/structure.h"
#include "settings/settings.h"
#include "project/mantel.h"

class Project {
 public:
  // The per-locus results of a locus-by-locus AMOVA (project/amova_table.h).
  class AMOVA_table;

  ProfileSettings profile;  // the master copy every part takes its own copy from
  Haplo_DB haplotype_list;
  DistMat distance_matrix;
  Samples samples;
  Structure structure;
  Mantel mantel;
  TAlleleDB allele_db;
  Population* temp_population;  // the distance-matrix computation's own sample object, while it runs
  int start_clock;              // ms at the start of the current run
  int elapsed_ms;               // computing time of the current run
  int allele_db_built;
  int gametic_lists_made;
  int run_number;
  int dist_matrix_computed;
  int run_possible;
  // The key that makes the run compute distances although the project file
  // gave a matrix ("ComputeDistanceMatrixAMOVA=1", ...); empty when the
  // file gave none or no key asks for it. Set by the task check, which may
  // empty the matrix, and said in the log where the distances are computed.
  std::string matrix_set_aside_by;
  // What was said of the settings file before the run's page was open, as
  // the page shows it: the run writes it on its page, under the run's head.
  std::string said_before_page;
  settings calc_settings;

  Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;
  ~Project() = default;

  my_string& get_title();
  // 1 when the structure can serve an AMOVA; each problem found is reported.
  int IsAmovaStructure();
  // Empties the project after a run or a conversion (see the .cpp); the
  // profile, the settings and the bookkeeping ints stay.
  void clean_up();
  // Result-file, back-up and project-folder names from CurrentProjectPath,
  // into calc_settings.
  void set_output_names();

  // Line reader of the project file named by CurrentProjectPath: 1 when
  // the file was read and every required keyword found, 0 after the reports.
  // A MEMORY report inside it throws ExceptionType out of it.
  int newOpen();
  // What a reading of a project's outline met.
  struct Outline {
    bool samples = false;     // a "[[Samples]]" header
    bool structure = false;   // a "[[Structure]]" header
    bool list_named = false;  // a "HaplListName" line
    // Where the distance matrix comes from: "none", "Defined In project
    // file", or the name of its EXTERN file.
    std::string matrix_source;
  };
  // The same reader on `text`, the lines a run reads (its cleaner's copy of
  // the project) from their first, for explore: every line read as a run
  // reads it but the samples' data (ReadScope::OUTLINE), its progress said
  // as explore says it. 1 where a run reads the project (its samples' data
  // aside), 0 after the run's reports where it refuses it.
  int read_outline(std::istream& text, Outline& outline);

  // Token reader of the same file (token_reader.cpp), which the file
  // converter uses: 1 when the profile and at least one second-level section
  // were read, 0 after the reports; where none named the line it stopped
  // at, a sentence does (report_token_line).
  int open();

  // Explore mode (explore.cpp): reads the profile, the sample names and the
  // groups of the project file named by CurrentProjectPath and writes
  // them as "kav_pro.txt" into `core_folder_path` (prefixed as it is) and
  // "samples.txt" and "groups.txt" into the working folder. 1 when all three
  // were written, 0 otherwise (a file left alone as a link, a pipe, a device
  // or another user's hard link, or cut short, is said in the log and on
  // stderr, once a run: note_left_unwritten).
  int explore(const char* core_folder_path);
  // Makes "kav_pro.txt" of CoreFolder the single line "error" (a file left
  // unwritten said as explore says it).
  void signal_explore_error();

  // The run of one project (run/project_run.cpp): cleaned copy, result page,
  // reading, task check, analyses, timing report. 1 when the run reached its
  // end (also after a stop request) with its page and script written whole;
  // 0 when it was refused, failed early, or a file of it was cut off.
  int run();
  // The task check (run/task_check.cpp): prepares the samples for the run,
  // drops the tasks the data do not allow, corrects settings out of range.
  // 1 when the run may go on, 0 when it must not.
  int make_run_possible();
  // Its first step, the check of the samples a run makes before any task:
  // every sample given the allele database, alleles built (pseudo-haplotypes
  // of genotypes), then Samples::verify_data. 1 when the samples are usable,
  // 0 after the report.
  int check_samples();
  // Registers the alleles of every definition of the haplotype list in `db`.
  void build_allele_db(TAlleleDB& db);
  // After genotypes of DNA or RFLP data became gametic lists: drops a locus separator, which the generated
  // haplotypes do not need, with a warning to `result` (when given) and the log.
  void drop_separator_of_gametes(std::ostream* result);

  // The genetic-structure section (structure/). The microsatellite step of the section: only its notice.
  void detect_microsat_repeat_length();
  // One AMOVA of all data, with the pairwise comparisons and the Mantel test inside the engine. 1 when the
  // engine ran, 0 when the step was refused.
  int AMOVA();
  // The distance matrix between the haplotypes of the project's list (with its log lines and the report of
  // usable loci), or silently of `list`, into distance_matrix. 1 when it holds the new matrix; 0, with
  // distance_matrix emptied, when none could be computed. With `identity` the matrix serves only to tell the
  // pairs at distance 0, and a pair that differs may read 1; when identity decides (see
  // PopGenetics::DistancesTellIdentityOnly), *identity receives the class of each definition and distance_matrix
  // keeps only the labels.
  int calc_dist_matrix(int distance_method, double gamma_a);
  int calc_dist_matrix(Haplo_DB& list, int distance_method, double gamma_a, std::vector<int>* identity = nullptr);
  // The matrix with its haplotype list, and the minimum spanning tree and network, into the result stream.
  void print_dist_matrix_and_msn();
  // Haplotypes shared among samples: the definitions at distance 0 (pairwise differences, or the matrix of
  // frequency data), the section that lists them by sample and by class, and with
  // InferHaplotypeDefinitionFromDistanceMatrix the merge of each class within each sample. The data type,
  // ComputeConventionalFST, the matrix's unit mode and a matrix the project gave are as before afterwards.
  // 1 when the section was written, 0 when it stopped before (association or distances failed).
  int eliminate_redond_haplodef();
  // One AMOVA per usable locus and the section that reports them and their combination.
  void locus_by_locus_AMOVA(std::ostream& out);
};

class cleaner;

// What a run refuses of a project before it reads a section, as the cleaner `cleaned` found the project file (and
// the external files it copied): lines ended by a carriage return alone, a NUL byte, an external file of a matrix or
// a sample that holds nothing, a header that no reader takes. 1 after the run's sentence at its line and its report
// from `function`, 0 where the run reads on.
int refuse_before_sections(const cleaner& cleaned, const char* function);

// Drops the project's locus separator from the haplotype definitions and the samples, and sets it to none in
// the profiles of the project and its parts.
void remove_locus_separator(Project& project);

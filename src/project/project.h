// Project: everything read from one project file (profile, haplotype list,
// distance matrix, samples, genetic structure, Mantel section, allele
// database) with the calculation settings of the run. The run driver keeps
// one object for a whole run file: it names the output files of each project,
// lets the line reader fill the object, runs the analyses and empties it again
// with clean_up before the next project.
#pragma once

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

  // Token reader of the same file (token_reader.cpp), which the file
  // converter uses: 1 when the profile and at least one second-level section
  // were read, 0 after the reports.
  int open();

  // Explore mode (explore.cpp): reads the profile, the sample names and the
  // groups of the project file named by CurrentProjectPath and writes
  // them as "kav_pro.txt" into `core_folder_path` (prefixed as it is) and
  // "samples.txt" and "groups.txt" into the working folder. 1 when
  // "kav_pro.txt" was written, 0 otherwise.
  int explore(const char* core_folder_path);
  // Makes "kav_pro.txt" of CoreFolder the single line "error".
  void signal_explore_error();

  // The run of one project (run/project_run.cpp): cleaned copy, result page,
  // reading, task check, analyses, timing report. 1 when the run reached its
  // end (also after a stop request), 0 when it was refused or failed early.
  int run();
  // The task check (run/task_check.cpp): prepares the samples for the run,
  // drops the tasks the data do not allow, corrects settings out of range.
  // 1 when the run may go on, 0 when it must not.
  int make_run_possible();
  // Registers the alleles of every definition of the haplotype list in `db`.
  void build_allele_db(TAlleleDB& db);
};

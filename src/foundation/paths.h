// File operations of the core and the names of a project's result files.
//
// The file operations answer 1 when they did what was asked and 0 when they
// could not; they report nothing themselves, so each caller reports the
// failure in its own terms (which file, for what) or goes on without it.
// The result files of a project live in "<folder><base>.res/", where <base> is
// the project's file name without its extension (remove_extension), as the
// run driver makes the folder.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "foundation/my_string.h"

// Makes one folder (not its parents). 1 when made or already there, else 0.
int make_directory(const char* path);

// Deletes the file when there is one. 1 when no file was there or it was
// deleted, 0 when it is still there.
int remove_file(const char* path);

// Copies source to target, replacing an existing target. 1 when copied, else 0.
int copy_file_replacing(const char* source, const char* target);

// Files of a project run whose writing failed (a full disk, a file-size
// limit, a file that cannot be opened): the writers that open and close a
// file for each entry note it here, and the run reports them at its end.
// take_unwritten_files gives the files noted since its last call, each once,
// in the order first noted.
void note_unwritten_file(const char* path);
std::vector<std::string> take_unwritten_files();
// Closes a file the run wrote; when its stream has failed (not opened, or a
// write that did not reach the file) notes it as unwritten and answers 0.
int finish_file(std::ofstream& file, const char* path);

// Turns every backslash of the text into "/", in place.
void to_forward_slashes(char* text);

// "<folder><base>.res/": the project's result folder, as the run driver and
// the cleaner make it and the window looks for it. The folder keeps whichever
// separator the path used; the one after ".res" is always "/".
my_string make_result_folder_name(const my_string& project_path);

// "<folder><base>.res/<base>_main.htm": the project's result frame page.
my_string make_main_html_name(const my_string& project_path);

// "<folder><base>.res/Kavrelin_log.txt": the project's log file.
my_string make_log_file_name(const my_string& project_path);

// Names a run writes into a project's result folder ("<project path without
// its extension>.res/"), besides the pages named after the project.
extern const char* const kLogFileName;        // the project's log
extern const char* const kLDFileName;         // the linkage-disequilibrium histogram
extern const char* const kPopNamesFileName;   // the samples of the allele-frequency files
extern const char* const kTreeMenuFolder;     // the tree-menu library the tree page loads
extern const char* const kPhaseFolder;        // the phase files of the Gibbs sampler

// 1 when `name`, a path relative to the result folder of the project file
// `project_path`, is a file that a run of that project writes there: the log,
// "<project>.htm", ".js", "_main.htm", "_tree.htm", the null distributions
// ".va" to ".vd", the cleaned copy of the project file, kLDFileName,
// kPopNamesFileName, "AllFreqLocus_<k>.txt", or anything under kTreeMenuFolder
// or kPhaseFolder. Letters compare without regard to case, as on file systems
// that ignore it; "." components and doubled separators are passed over.
int is_run_output_name(const char* project_path, const char* name);

// Result pages of a project's result folder and the navigation tree beside them.
//
// The results are read in a browser as a frameset: the frame page shows the
// tree page on the left and the result page (preformatted text written through
// settings::ResultStream) on the right. The tree page draws a tree menu from
// the navigation-tree script, a file of JavaScript statements that the result
// writers append to. Every result section writes an anchor into the result
// page and a folder or document entry linked to it into the script.
//
// Anchor names are the run's date (settings::RunDate) with blanks and tabs
// removed and "/", ":" and "\" made "_" (a run appended to a page beside one
// begun in the same second marks its date "_run2", "_run3", ...), followed by
// a suffix; a link is the result page's file name, "#" and the anchor name.
// File names in links have blanks, '#', '?', '%' and control characters
// percent-encoded, so that the browser opens the file of that whole name.
// Entry titles are plain text: names in them are escaped here, for HTML and
// for the script's strings.
// Tree levels: a folder of level n becomes `auxn` and hangs under the latest
// folder of level n - 1 (level 1 under the root `foldersTree`); a document of
// level n hangs under the latest folder of level n (level 0 under the root).
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

#include "foundation/my_string.h"

class settings;
class Samples;

// One anchor of the result page.
struct html_anchor {
    my_string name;
    explicit html_anchor(const my_string& anchor_name) : name(anchor_name) {}
};

// "<A NAME=\"" + name + "\">&nbsp;</A>\n".
std::ostream& operator<<(std::ostream& out, const html_anchor& anchor);

// The anchor name of this run for a suffix.
my_string html_run_anchor_name(const settings& s, const char* suffix);
// The result page's file name (no folder, encoded for a link), "#" and the
// anchor name.
my_string html_result_link(const settings& s, const my_string& anchor_name);

// Lines of the navigation-tree script, written to its open stream. The
// result folder is not printed. Links have their blanks written as "%20";
// the names in them come encoded already (html_result_link).
void html_tree_header(std::ostream& script, const my_string& program_folder, const my_string& result_folder,
                      const my_string& root_title, const my_string& root_link);
void html_tree_folder(std::ostream& script, int level, const my_string& title, const my_string& link);
void html_tree_doc(std::ostream& script, int level, const my_string& title, const my_string& link);

// A result entry: writes the anchor of the suffix into the result stream and
// appends to the script (opened and closed here) a document, or a folder, of
// the level with the title, linked to the anchor. When the script cannot be
// opened only the anchor is written.
void html_add_result_doc(settings& s, int level, const char* anchor_suffix, const char* title);
void html_add_result_folder(settings& s, int level, const char* anchor_suffix, const char* title);
// As html_add_result_doc with the suffix "_comp_sum_" + name.
void add_comp_sum_link(int level, settings& s, const my_string& name, const my_string& title);
// The same for writers that pass their sample set along; it is not read.
void add_comp_sum_link(const Samples& samples, int level, settings& s, const my_string& name,
                       const my_string& title);
// Appends a root document "Kavrelin log file" linking the open log file.
void html_add_log_link(settings& s);

// Frame page (FramePageFileName) and tree page (TreePageFileName), each
// created or truncated, and the tree-menu library ("ua.js" and the file name
// of TreeMenuScriptFileName) in the sub-folder kTreeMenuFolder beside the tree
// page, which loads them from there. project_path is the path of the project
// being run. 1 when the frame page was written whole, else 0.
int write_html_frame_pages(const settings& s, const char* project_path);
// Head and end of the result page; each run appended to a page adds both.
void write_html_result_head(std::ostream& result);
void write_html_result_end(std::ostream& result);
// Whether `start`, the first bytes of a file, begins as every result page
// begins (the head up to its line "<!--Kavrelin results file-->"): a page
// this program made, the only kind a run appends to. The first
// result_page_mark_length() bytes of a file tell.
bool begins_as_result_page(std::string_view start);
std::size_t result_page_mark_length();

// The tree-menu library and the browser check that the tree page loads.
extern const char tree_menu_library[];
extern const char browser_check_script[];

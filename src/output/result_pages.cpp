// Result pages, anchors and the navigation-tree script of a result folder.
#include "output/result_pages.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "foundation/paths.h"
#include "settings/settings.h"

namespace {

// Produces the browsable side of a run's results: the frame page, the tree page, the head and end
// of the result page, and the statements of the navigation-tree script. A result entry passes
// through write_result_entry, which makes one anchor name and uses it twice, in the result stream
// and in the script's link, so the two match. Names are encoded as links first and then escaped
// for the HTML or script string that holds them. The script is reopened in append mode for each
// entry, so the header has to be written first and a folder before whatever hangs under it.
constexpr const char* default_tree_menu_name = "ftiens4.js";
constexpr const char* browser_check_name = "ua.js";
constexpr const char* tree_menu_author = "the Kavrelin developers";

// A link given to the script's writers, fit for a string literal: blanks as
// "%20" (the names in it come already escaped by file_link).
std::string script_link(const my_string& link)
{
    // The string escape comes last because the browser undoes it first: the script yields the
    // link, and the link then still carries its "%20".
    return js_string_escape(link.encode_spaces().text);
}

// An entry title inside a string of the script: the tree shows it as HTML.
std::string script_title(const my_string& title)
{
    // HTML is the inner layer and the script string the outer one, so the escapes are applied in
    // that order. A "<" in a title then reaches the tree as text and not as the start of a tag.
    return js_string_escape(html_escape(title.text));
}

// A file name as a relative link, escaped (link_path_escape) so that the
// browser reads the whole name as the file's. A ':' before any '/' would make
// the name read as a scheme ("javascript:..."): such a name gets "./" before
// it.
my_string file_link(const my_string& name)
{
    const my_string escaped(link_path_escape(name.text).c_str());
    const char* colon = std::strchr(escaped.text, ':');
    const char* slash = std::strchr(escaped.text, '/');
    // Only a colon ahead of the first slash matters. "a:b.htm" becomes "./a:b.htm", while
    // "x/a:b.htm" stays as it is.
    if (colon == nullptr || (slash != nullptr && slash < colon)) return escaped;
    return my_string("./") + escaped;
}

// A file of the result folder as the pages name it: no folder. A "\" is a
// character of the name (path_file_name).
my_string page_file_name(const char* path)
{
    return file_link(my_string(path_file_name(path ? path : "").c_str()));
}

// The tree-menu library's file name, without folder.
my_string tree_menu_file_name(const settings& s)
{
    my_string name(s.TreeMenuScriptFileName);
    // Backslashes are turned first so that strip_path also drops a folder written the Windows way:
    // "lib\menu.js" gives "menu.js". page_file_name differs here, as it keeps a backslash as part
    // of the name.
    name.to_slashes();
    name.strip_path();
    if (name.is_empty()) name = default_tree_menu_name;
    return name;
}

// A file of the tree-menu library as the tree page loads it: relative to the
// page, in the library's own sub-folder.
my_string tree_menu_link(const my_string& file_name)
{
    // The file name follows a "/", so a colon in it needs no "./" as in file_link. The result is
    // encoded as a link only; the pages still pass it through html_escape.
    return my_string(link_path_escape((my_string(kTreeMenuFolder) + "/" + file_name).text).c_str());
}

void tabs(std::ostream& out, int level)
{
    for (int i = 0; i < level; ++i) out << '\t';
}

// Common path of the document and folder entries. The anchor goes out before the script is tested,
// so the result page keeps its anchors even if the tree cannot be extended; with no ResultStream
// only the script entry is written.
void write_result_entry(settings& s, int level, const my_string& suffix, const my_string& title, bool folder)
{
    OutputFile script;
    open_output(script, s.TreeScriptFileName, std::ios::out | std::ios::app);
    const my_string anchor_name = html_run_anchor_name(s, suffix.text);
    if (s.ResultStream) *s.ResultStream << html_anchor(anchor_name);
    if (script) {
        const my_string link = html_result_link(s, anchor_name);
        if (folder)
            html_tree_folder(script, level, title, link);
        else
            html_tree_doc(script, level, title, link);
    }
    finish_file(script, s.TreeScriptFileName);
}

void write_text_file(const my_string& path, const char* content)
{
    // Binary mode keeps the content byte for byte; a text stream on Windows would turn each "\n"
    // into "\r\n". The content has to end with a null character, as it is written as a C string.
    OutputFile file;
    open_output(file, path.text, std::ios::out | std::ios::trunc | std::ios::binary);
    if (file) file << content;
    finish_file(file, path.text);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const html_anchor& anchor)
{
    return out << "<A NAME=\"" << html_escape(anchor.name.text) << "\">&nbsp;</A>\n";
}

// Only the date is cleaned, and the suffix is added afterwards unchanged. A RunDate "12/03/24
// 10:15:30" with suffix "_x" gives "12_03_2410_15_30_x"; a null suffix gives the date part alone.
// Entries that share a suffix within a run share an anchor name, so suffixes need to differ.
my_string html_run_anchor_name(const settings& s, const char* suffix)
{
    my_string name(s.RunDate);
    name.remove_blanks();
    name.to_file_name();
    name += suffix ? suffix : "";
    return name;
}

my_string html_result_link(const settings& s, const my_string& anchor_name)
{
    // The "#" is added after file_link, which would otherwise encode it as part of the file name.
    // Blanks in the anchor name stay here and become "%20" in script_link.
    my_string link = file_link(my_string(path_file_name(s.ResultFileName).c_str()));
    link += "#";
    link += anchor_name;
    return link;
}

void html_tree_header(std::ostream& script, const my_string& program_folder, const my_string& result_folder,
                      const my_string& root_title, const my_string& root_link)
{
    my_string icon_folder(program_folder);
    icon_folder.to_slashes();
    // `foldersTree` is assigned here and used by the entries placed under the root, so this block
    // must precede every entry. The <i> tags are put around the title after its escaping and so
    // remain markup.
    script << "\nUSETEXTLINKS = 1"
           << "\nSTARTALLOPEN = 0"
           << "\nWRAPTEXT = 1"
           << "\nPRESERVESTATE = 0"
           << "\nHIGHLIGHT = 1"
           << "\nICONPATH = 'file:///" << js_string_escape(link_path_escape(icon_folder.text))
           << "'    //change if the gif's folder is a subfolder, for example: 'images/'"
           << "\n\n"
           << "foldersTree = gFld(\"<i>" << script_title(root_title) << "</i>\", \"" << script_link(root_link)
           << "\")\n";
}

void html_tree_folder(std::ostream& script, int level, const my_string& title, const my_string& link)
{
    // A folder hangs at least under the root.
    if (level < 1) level = 1;
    // Level 2 writes two tabs and "aux2 = insFld(aux1, gFld(...))", so a folder of level 1 must
    // already be in the script. Writing another folder of the same level reassigns the variable,
    // and later entries hang under the new one.
    tabs(script, level);
    script << "aux" << level << " = insFld(";
    if (level == 1)
        script << "foldersTree";
    else
        script << "aux" << level - 1;
    script << ", gFld(\"" << script_title(title) << "\", \"" << script_link(link) << "\"))\n";
}

void html_tree_doc(std::ostream& script, int level, const my_string& title, const my_string& link)
{
    // Unlike a folder, a document may have level 0, which puts it straight under the root. Level 2
    // writes "insDoc(aux2, ...)" and needs an earlier folder of level 2.
    if (level < 0) level = 0;
    tabs(script, level);
    script << "insDoc(";
    if (level == 0)
        script << "foldersTree";
    else
        script << "aux" << level;
    script << ", gLnk(\"R\", \"" << script_title(title) << "\", \"" << script_link(link) << "\"))\n";
}

// Null arguments become empty texts; with a null suffix the entry leads to the bare anchor name of
// the run.
void html_add_result_doc(settings& s, int level, const char* anchor_suffix, const char* title)
{
    write_result_entry(s, level, my_string(anchor_suffix ? anchor_suffix : ""), my_string(title ? title : ""),
                       false);
}

void html_add_result_folder(settings& s, int level, const char* anchor_suffix, const char* title)
{
    write_result_entry(s, level, my_string(anchor_suffix ? anchor_suffix : ""), my_string(title ? title : ""),
                       true);
}

void add_comp_sum_link(int level, settings& s, const my_string& name, const my_string& title)
{
    write_result_entry(s, level, my_string("_comp_sum_") + name, title, false);
}

void add_comp_sum_link(const Samples&, int level, settings& s, const my_string& name, const my_string& title)
{
    add_comp_sum_link(level, s, name, title);
}

void html_add_log_link(settings& s)
{
    OutputFile script;
    open_output(script, s.TreeScriptFileName, std::ios::out | std::ios::app);
    if (script) {
        // The entry links to the file as a whole, so no anchor is written. Only the file name is
        // used, which makes the link relative to the page's own folder.
        html_tree_doc(script, 0, my_string("Kavrelin log file"), page_file_name(message_log.log_path.text));
    }
    finish_file(script, s.TreeScriptFileName);
}

int write_html_frame_pages(const settings& s, const char* project_path)
{
    const my_string library_name = tree_menu_file_name(s);
    const my_string library_link = tree_menu_link(library_name);
    // Escaped once for all its uses below: the comments of both pages, the script source and the
    // visible link of the tree page.
    const std::string site = html_escape(library_link.text);

    const my_string project_name(path_file_name(project_path ? project_path : "").c_str());
    int frame_written = 0;
    {
        OutputFile frame;
        open_output(frame, s.FramePageFileName, std::ios::out | std::ios::trunc);
        if (frame) {
            frame << "\n<html>"
                  << "\n<!--Kavrelin results frame file-->\n"
                  << "\n<head>"
                  << "\n<title> Kavrelin Result Browser - " << html_escape(project_name.text)
                  << "\n</title>"
                  << "\n<script>"
                  << "\nfunction op() { //This function is used with folders that do not open pages themselves. "
                     "See online docs."
                  << "\n}"
                  << "\n</script>"
                  << "\n</head>"
                  << "\n"
                  << "\n<!--"
                  << "\nThis frameset document includes the Treeview script."
                  << "\nScript found in: " << site
                  << "\nAuthor: " << tree_menu_author
                  << "\n-->"
                  << "\n"
                  << "\n<FRAMESET cols=\"200,*\">"
                  << "\n  <FRAME src=\"" << html_escape(page_file_name(s.TreePageFileName).text)
                  << "\" name=\"treeframe\">"
                  << "\n  <FRAME SRC=\"" << html_escape(page_file_name(s.ResultFileName).text)
                  << "\" name=\"basefrm\">"
                  << "\n</FRAMESET>"
                  << "\n"
                  << "\n"
                  << "\n</html>" << std::endl;
        }
        // This outcome alone becomes the return value; the tree page and the library files do not
        // alter it.
        frame_written = finish_file(frame, s.FramePageFileName);
    }
    {
        OutputFile tree;
        open_output(tree, s.TreePageFileName, std::ios::out | std::ios::trunc);
        if (tree) {
            // The order of the three script elements matters. The tree script runs as it is loaded
            // and calls functions of the library, so the library comes before it, and
            // initializeDocument() in the body comes after both.
            tree << "\n   <!--"
                 << "\n     This frameset document includes the Treeview script."
                 << "\n     Script found at: " << site
                 << "\n     Author: " << tree_menu_author
                 << "\n    -->"
                 << "\n"
                 << "\n<html>"
                 << "\n"
                 << "\n<head>"
                 << "\n"
                 << "\n<style>"
                 << "\n   BODY {background-color: white}"
                 << "\n   TD {font-size: 8pt;"
                 << "\n       font-family: verdana,helvetica;"
                 << "\n\t   text-decoration: none;}"
                 << "\n   A  {text-decoration: none;"
                 << "\n       color: black}"
                 << "\n"
                 << "\n    .specialClass {font-family:garamond; font-size:12pt;color:green;font-weight:bold;"
                    "text-decoration:underline}"
                 << "\n</style>"
                 << "\n"
                 << "\n"
                 << "\n<!-- Code for browser detection -->"
                 << "\n<script src=\"" << html_escape(tree_menu_link(my_string(browser_check_name)).text)
                 << "\"></script>"
                 << "\n"
                 << "\n<!-- Infrastructure code for the tree -->"
                 << "\n<script src=\"" << site << "\"></script>"
                 << "\n"
                 << "\n<!-- Execution of the code that actually builds the specific tree."
                 << "\n     The variable foldersTree creates its structure with calls to"
                 << "\n\t  gFld, insFld, and insDoc -->"
                 << "\n<script src=\"" << html_escape(page_file_name(s.TreeScriptFileName).text) << "\"></script>"
                 << "\n"
                 << "\n</head>"
                 << "\n"
                 << "\n<body topmargin=16 marginheight=16>"
                 << "\n"
                 << "\n<!-- Removing this link will make the script stop from working -->"
                 << "\n<div style=\"position:absolute; top:0; left:0; \"><table border=0><tr><td><font size=-2><a "
                 << "style=\"font-size:7pt;text-decoration:none;color:silver\" href=\"" << site << "\""
                 << " target=_blank>JavaScript Tree Menu</a></font></td></tr></table></div>"
                 << "\n"
                 << "\n<!-- Build the browser's objects and display default view of the tree. -->"
                 << "\n<script>initializeDocument()</script>"
                 << "\n<noscript>"
                 << "\nA tree for site navigation will open here if you enable JavaScript in your browser."
                 << "\n</noscript>"
                 << "\n"
                 << "\n</html>"
                 << "\n" << std::endl;
        }
        finish_file(tree, s.TreePageFileName);
    }

    // The result folder carries its own copy of the library, so that it opens
    // anywhere, moved or copied, without the program folder. The library has
    // a sub-folder of its own: any ".js" name beside the pages is some
    // project's navigation-tree script ("ftiens4.kzp" writes "ftiens4.js").
    my_string folder(path_folder(s.TreePageFileName).c_str());
    // The sub-folder's name is joined on directly, so this relies on path_folder keeping the
    // closing separator. The folder is created before the two files are written into it.
    folder += kTreeMenuFolder;
    make_directory(folder.text);
    folder += "/";
    write_text_file(folder + library_name, tree_menu_library);
    write_text_file(folder + browser_check_name, browser_check_script);
    return frame_written;
}

// The text up to the mark line also serves to recognise result pages. Changing anything in that
// part makes pages written with the former head fail begins_as_result_page. The PRE opened here
// stays open until write_html_result_end.
void write_html_result_head(std::ostream& result)
{
    result << "\n<html>"
           << "\n<!--Kavrelin results file-->\n"
           << "\n<head>"
           << "\n<style>"
           << "\nBODY {background-color: white; font-size: 8pt; font-family: Courier New}"
           << "\n</style>"
           << "\n</head>\n"
           << "\n<body bgcolor=white>\n"
           << "\n<PRE>" << std::endl;
}

namespace {

// The start of every result page, through its mark line.
const std::string& result_page_mark() {
    // Built once, on the first call, by running the real head writer, so the mark follows the head
    // without a second copy of its text.
    static const std::string mark = [] {
        std::ostringstream head;
        write_html_result_head(head);
        const std::string text = head.str();
        const std::string line_end = "-->\n";
        // Keeps the text through the first "-->" and its line end: found at 33, plus 4, gives 37
        // characters. The head must contain that sequence, since otherwise find returns npos and
        // the sum wraps round to 3.
        return text.substr(0, text.find(line_end) + line_end.size());
    }();
    return mark;
}

}  // namespace

// A start shorter than the mark does not match, so a caller has to read at least
// result_page_mark_length() bytes.
bool begins_as_result_page(std::string_view start) { return start.starts_with(result_page_mark()); }

std::size_t result_page_mark_length() { return result_page_mark().size(); }

// Closes what write_html_result_head opened, and std::endl flushes the stream so that the finished
// page is handed on at once.
void write_html_result_end(std::ostream& result)
{
    result << "\n</body>"
           << "\n</PRE>"
           << "\n</html>\n" << std::endl;
}

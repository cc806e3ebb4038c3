// Tests of the result pages: the lines of the navigation-tree script, anchors
// and links, the escaping of names, and a whole result folder built the way a
// project run builds it, compared with golden pages and then opened in a
// headless browser to see the tree drawn and working.
#include "output/result_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/errors.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/headless_browser.h"

namespace fs = std::filesystem;

namespace {

// The golden file's name is appended directly, so the path must keep its closing slash.
const std::string golden_folder = std::string(KAVR_TEST_DATA) + "/results/";

// Compares a written file with its golden copy; with KAVR_REGENERATE_GOLDEN
// set the golden copy is rewritten instead (read the diff before committing).
void expect_golden(const std::string& actual, const std::string& golden_name)
{
    const std::string path = golden_folder + golden_name;
    // The unnamed stream is destroyed, and so flushed and closed, at the end of this statement,
    // which lets the comparison below read back the complete new golden copy. Any value of the
    // variable, even an empty one, switches rewriting on.
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
    EXPECT_EQ(actual, kavr_test::read_whole_file(path)) << golden_name;
}

// Copies a name into a fixed character field of the settings. The field must hold at least
// SETTINGS_NAME_ROOM + 1 bytes, since that bound counts the closing zero; a longer value is cut
// without a message.
void set(char* field, const std::string& value)
{
    std::snprintf(field, SETTINGS_NAME_ROOM + 1, "%s", value.c_str());
}

// A run's file names in a result folder, as the project run sets them.
void name_files(settings& s, const std::string& result_folder, const std::string& base)
{
    set(s.ResultFolder, result_folder);
    set(s.ResultFileName, result_folder + base + ".htm");
    set(s.TreePageFileName, result_folder + base + "_tree.htm");
    set(s.TreeScriptFileName, result_folder + base + ".js");
    set(s.FramePageFileName, result_folder + base + "_main.htm");
    set(s.ProgramFolder, "C:/Program Files/Kavrelin/");
    set(s.TreeMenuScriptFileName, "C:/Program Files/Kavrelin/ftiens4.js");
    set(s.RunDate, "10/12/26at20:43:24");
}

// Runs one tree-line writer into a string. The writer comes as a function pointer because
// html_tree_folder and html_tree_doc share this signature, so one table of cases can drive both.
std::string script_text(void (*write)(std::ostream&, int, const my_string&, const my_string&), int level,
                        const char* title, const char* link)
{
    std::ostringstream out;
    write(out, level, my_string(title), my_string(link));
    return out.str();
}

// Pins how the level picks the indent and the parent variable. A folder of level n defines aux n
// under aux n-1, a document of level n goes under aux n, and foldersTree takes the place of level
// 0. So a folder of level 3 gives three tabs and "aux3 = insFld(aux2, ...", while a document of
// level 2 gives two tabs and "insDoc(aux2, ...".
TEST(ResultPagesTest, TreeLinesHangUnderTheLatestFolderOfTheirLevel)
{
    struct Case {
        void (*write)(std::ostream&, int, const my_string&, const my_string&);
        int level;
        const char* title;
        const char* link;
        const char* expected;
    };
    // Titles keep their blanks, but links get "%20" on both sides of the '#', which itself stays:
    // "my page.htm#x y" becomes "my%20page.htm#x%20y". A folder of level 0 is written as one of
    // level 1.
    const Case cases[] = {
        {html_tree_folder, 1, "Run of 10/12/26", "p.htm#a", "\taux1 = insFld(foldersTree, gFld(\"Run of 10/12/26\", \"p.htm#a\"))\n"},
        {html_tree_folder, 3, "Deep", "", "\t\t\taux3 = insFld(aux2, gFld(\"Deep\", \"\"))\n"},
        {html_tree_doc, 0, "Kavrelin log file", "Kavrelin_log.txt",
         "insDoc(foldersTree, gLnk(\"R\", \"Kavrelin log file\", \"Kavrelin_log.txt\"))\n"},
        {html_tree_doc, 2, "Two words", "my page.htm#x y",
         "\t\tinsDoc(aux2, gLnk(\"R\", \"Two words\", \"my%20page.htm#x%20y\"))\n"},
        // A folder below level 1 would name a parent that never exists.
        {html_tree_folder, 0, "F", "", "\taux1 = insFld(foldersTree, gFld(\"F\", \"\"))\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(script_text(c.write, c.level, c.title, c.link), c.expected) << c.title;
}

// A title passes through two escapes, first for markup and then for the script string, because the
// script hands it to the page as HTML. The name's closing backslash is thus doubled, and its
// apostrophe becomes "&#39;". In the link, the quotation mark gets a backslash instead of an
// entity.
TEST(ResultPagesTest, NamesAreEscapedForTheScriptAndThePage)
{
    // A quotation mark must not end the string, a '<' must not open markup
    // when the tree shows the title, a backslash must not escape the quote.
    EXPECT_EQ(script_text(html_tree_doc, 2, "Lake \"Blue\" <b>&</b> O'Brien\\", "a\"b.htm#x"),
              "\t\tinsDoc(aux2, gLnk(\"R\", \"Lake &quot;Blue&quot; &lt;b&gt;&amp;&lt;/b&gt; O&#39;Brien\\\\\", "
              "\"a\\\"b.htm#x\"))\n");
    // A raw line break inside a quoted script string would be a syntax error and stop the whole
    // script from loading, so it must come out as the two characters backslash and n.
    EXPECT_EQ(script_text(html_tree_folder, 1, "line\nbreak", ""),
              "\taux1 = insFld(foldersTree, gFld(\"line\\nbreak\", \"\"))\n");

    std::ostringstream anchor;
    // The name sits inside a quoted attribute, so the quotation mark that would close it and the
    // brackets that would open a tag all become entities.
    anchor << html_anchor(my_string("x\"><script>"));
    EXPECT_EQ(anchor.str(), "<A NAME=\"x&quot;&gt;&lt;script&gt;\">&nbsp;</A>\n");

    kavr_test::TempFolder folder;
    settings s;
    name_files(s, folder.at("") , "p");
    // Only the last part of the project's path reaches the page title: "/data/" is dropped and the
    // rest is escaped as markup.
    write_html_frame_pages(s, "/data/my \"<i>project & co.kzp");
    const std::string frame = kavr_test::read_whole_file(s.FramePageFileName);
    EXPECT_NE(frame.find("<title> Kavrelin Result Browser - my &quot;&lt;i&gt;project &amp; co.kzp\n</title>"),
              std::string::npos)
        << frame;

    std::ostringstream head;
    // The icon path is written in single quotes, unlike the titles and links, so here it is the
    // apostrophe that needs a backslash. Windows separators turn into '/' and the blank into
    // "%20", since the value is a file URL.
    html_tree_header(head, my_string("C:\\It's mine\\"), my_string(""), my_string("KAVRELIN RESULTS (a\"b.kzp)"),
                     my_string(""));
    EXPECT_NE(head.str().find("\nICONPATH = 'file:///C:/It\\'s%20mine/'    //change"), std::string::npos) << head.str();
    EXPECT_NE(head.str().find("foldersTree = gFld(\"<i>KAVRELIN RESULTS (a&quot;b.kzp)</i>\", \"\")\n"),
              std::string::npos)
        << head.str();
}

// Compares the whole head, so a changed option, line break or order shows up. The second argument,
// "ignored/", must leave no trace in the output. The project's blank stays in the root's title but
// becomes "%20" in its link.
TEST(ResultPagesTest, ScriptHeadWritesTheOptionsAndTheRoot)
{
    std::ostringstream head;
    html_tree_header(head, my_string("D:\\Kav relin\\"), my_string("ignored/"), my_string("KAVRELIN RESULTS (x y.kzp)"),
                     my_string("x y.htm"));
    EXPECT_EQ(head.str(),
              "\nUSETEXTLINKS = 1\nSTARTALLOPEN = 0\nWRAPTEXT = 1\nPRESERVESTATE = 0\nHIGHLIGHT = 1"
              "\nICONPATH = 'file:///D:/Kav%20relin/'    //change if the gif's folder is a subfolder, for example: "
              "'images/'\n\nfoldersTree = gFld(\"<i>KAVRELIN RESULTS (x y.kzp)</i>\", \"x%20y.htm\")\n");
}

// The anchor written into the page and the fragment of the link must be the same text, or a click
// in the tree would open the page without reaching the section. The paths here are only text; the
// test opens no file by them.
TEST(ResultPagesTest, AnchorAndLinkNameTheSamePlace)
{
    settings s;
    name_files(s, "/r/demo.res/", "demo");
    set(s.RunDate, "1 0/12/26\tat20:43:24\\x");
    // Blanks and tabs are dropped, while '/', ':' and the backslash each become '_'. So "1
    // 0/12/26", a tab, "at20:43:24" and "\x" give "10_12_26at20_43_24_x", and the section's suffix
    // is added unchanged.
    const my_string anchor = html_run_anchor_name(s, "_comp_sum_basic");
    EXPECT_STREQ(anchor.text, "10_12_26at20_43_24_x_comp_sum_basic");
    // The link holds the bare file name without "/r/demo.res/", so it is resolved relative to the
    // page that contains it.
    EXPECT_STREQ(html_result_link(s, anchor).text, "demo.htm#10_12_26at20_43_24_x_comp_sum_basic");
}

// The script's folder "missing/" is not there, so the entry cannot be added to the tree. The
// anchor goes to ResultStream, which does not depend on the script, and must still be written.
TEST(ResultPagesTest, AnEntryWithoutItsScriptStillLeavesItsAnchor)
{
    kavr_test::TempFolder folder;
    settings s;
    name_files(s, folder.at("missing/"), "demo");
    std::ostringstream result;
    s.ResultStream = &result;
    html_add_result_doc(s, 2, "_amova", "AMOVA");
    // An empty suffix is allowed and yields an anchor made of the run date alone, which marks the
    // start of the run.
    html_add_result_folder(s, 1, "", "Run of");
    EXPECT_EQ(result.str(),
              "<A NAME=\"10_12_26at20_43_24_amova\">&nbsp;</A>\n<A NAME=\"10_12_26at20_43_24\">&nbsp;</A>\n");
    // A failed entry must not create the script either.
    EXPECT_FALSE(fs::exists(s.TreeScriptFileName));
}

// Builds the result folder of a small run in folder: pages, script and the
// result page with a few sections, as a project run writes them.
struct ResultFolderFixture {
    // Declared first, so it is destroyed last and outlives the members that hold paths into it.
    kavr_test::TempFolder folder;
    std::string result_folder;
    settings s;

    // `base`: the project's name, which names the pages and the script.
    explicit ResultFolderFixture(const std::string& base = "demo project")
    {
        result_folder = folder.at(base + ".res") + "/";
        // The folder must exist before any page is written, since opening an output file does not
        // create missing folders.
        fs::create_directory(result_folder);
        name_files(s, result_folder, base);

        // The message log is shared by the whole program and the log entry's link depends on its
        // path. The path is therefore changed only while the pages and the log entry are made,
        // then put back for the other tests.
        const my_string saved_log_path = message_log.log_path;
        message_log.log_path = (result_folder + "Kavrelin_log.txt").c_str();

        write_html_frame_pages(s, (result_folder + base + ".kzp").c_str());
        {
            // Truncation starts a fresh script, so the head has to come before every entry. The
            // inner block closes the stream, which puts the head on disk before html_add_log_link
            // adds its line.
            std::ofstream script(s.TreeScriptFileName, std::ios::out | std::ios::trunc);
            html_tree_header(script, my_string(s.ProgramFolder), my_string(s.ResultFolder),
                             my_string(("KAVRELIN RESULTS (" + base + ".kzp)").c_str()), my_string(""));
        }
        html_add_log_link(s);
        message_log.log_path = saved_log_path;

        std::ofstream result(s.ResultFileName, std::ios::out | std::ios::trunc);
        s.ResultStream = &result;
        write_html_result_head(result);
        // From here the order of calls shapes the tree: an entry hangs under the folder of its
        // level that was written last. Each heading is written after its anchor, so the link lands
        // just above the text.
        html_add_result_folder(s, 1, "", "Run of 10/12/26 at 20:43:24");
        result << "RUN NUMBER 1 (10/12/26 at 20:43:24)\n";
        html_add_result_doc(s, 1, "_run_information", "Settings");
        result << "Settings used for Calculations\n";
        html_add_result_folder(s, 2, "_gen_struct", "Genetic structure");
        html_add_result_doc(s, 2, "_amova", "AMOVA");
        result << "AMOVA results\n";
        {
            // This folder is written straight to the script, so it has no anchor in the result
            // page and shows as plain text instead of a link. It reassigns aux2, which moves the
            // following level 2 entries from "Genetic structure" to "Samples". The stream must
            // append, and close before the next entry is added.
            std::ofstream script(s.TreeScriptFileName, std::ios::out | std::ios::app);
            html_tree_folder(script, 2, my_string("Samples"), my_string(""));
        }
        html_add_result_doc(s, 2, "_samp0", "Lake \"Blue\" O'Brien\\East");
        result << "== Sample : \tLake \"Blue\"\n";
        // A sample name that is itself markup; the browser test checks that it stays text.
        html_add_result_doc(s, 2, "_samp1", "North<script>alert(1)</script> & Co");
        result << "== Sample : \tNorth\n";
        {
            std::ofstream script(s.TreeScriptFileName, std::ios::out | std::ios::app);
            html_tree_folder(script, 2, my_string("Within-samples summary"), my_string(""));
        }
        add_comp_sum_link(2, s, my_string("basic"), my_string("Basic indices"));
        result << "Basic indices\n";
        // Back at level 1, this entry hangs under aux1, the run's folder, although level 2 folders
        // were written in between.
        html_add_result_doc(s, 1, "_genot_assignment", "Genotype assignment");
        result << "Genotype assignment\n";
        write_html_result_end(result);
        // The stream is local to the constructor, so the pointer must not outlive it. Its
        // destruction also flushes the result page, which is complete on disk only once the
        // fixture is built.
        s.ResultStream = nullptr;
    }

    std::string file(const std::string& name) const { return kavr_test::read_whole_file(result_folder + name); }
};

// The golden pages can be fixed texts because the fixture sets the run date, program folder and
// project name itself. The two library files are compared with the strings held by the program, so
// they need no golden copy.
TEST(ResultPagesTest, ResultFolderMatchesTheGoldenPages)
{
    ResultFolderFixture f;
    expect_golden(f.file("demo project_main.htm"), "demo_main.htm");
    expect_golden(f.file("demo project_tree.htm"), "demo_tree.htm");
    expect_golden(f.file("demo project.js"), "demo.js");
    expect_golden(f.file("demo project.htm"), "demo.htm");
    EXPECT_EQ(f.file("tree-menu/ftiens4.js"), tree_menu_library);
    EXPECT_EQ(f.file("tree-menu/ua.js"), browser_check_script);
}

// ---- The pages in a browser ----

using kavr_test::dump_dom;
using kavr_test::find_chromium;

TEST(ResultPagesBrowserTest, TheTreePageShowsTheSections)
{
    const std::string chromium = find_chromium();
    // The skip returns from the test, so the browser is not started with an empty path.
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    ResultFolderFixture f;
    const std::string dom =
        dump_dom(chromium, f.folder.at("profile"), f.result_folder + "demo project_tree.htm");
    // Stops here if the tree was not drawn; otherwise each entry below would fail and print the
    // whole page again.
    ASSERT_NE(dom.find("id=\"treeMenu\""), std::string::npos) << dom;

    const std::string prefix = "demo%20project.htm#10_12_26at20_43_24";
    // These are the elements as the browser writes them back, not as the script holds them. In
    // text, quotation marks and apostrophes return as plain characters, while '<', '>' and '&'
    // return as entities. "Samples" has no link and so is a span.
    const std::string expected[] = {
        "<i>KAVRELIN RESULTS (demo project.kzp)</i>",
        "<a href=\"Kavrelin_log.txt\" target=\"basefrm\" class=\"treeLabel\">Kavrelin log file</a>",
        "<a href=\"" + prefix + "\" target=\"basefrm\" class=\"treeLabel\">Run of 10/12/26 at 20:43:24</a>",
        "<a href=\"" + prefix + "_run_information\" target=\"basefrm\" class=\"treeLabel\">Settings</a>",
        "<a href=\"" + prefix + "_gen_struct\" target=\"basefrm\" class=\"treeLabel\">Genetic structure</a>",
        "<a href=\"" + prefix + "_amova\" target=\"basefrm\" class=\"treeLabel\">AMOVA</a>",
        "<span class=\"treeLabel\">Samples</span>",
        "<a href=\"" + prefix + "_samp0\" target=\"basefrm\" class=\"treeLabel\">Lake \"Blue\" O'Brien\\East</a>",
        "<a href=\"" + prefix + "_samp1\" target=\"basefrm\" class=\"treeLabel\">North&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co</a>",
        "<a href=\"" + prefix + "_comp_sum_basic\" target=\"basefrm\" class=\"treeLabel\">Basic indices</a>",
        "<a href=\"" + prefix + "_genot_assignment\" target=\"basefrm\" class=\"treeLabel\">Genotype assignment</a>",
    };
    for (const std::string& entry : expected) EXPECT_NE(dom.find(entry), std::string::npos) << entry << "\n" << dom;
    // The name's markup stayed text: no script element came from it.
    EXPECT_EQ(dom.find("<script>alert(1)</script>"), std::string::npos);
}

// A project may bear the name of a library file: its navigation-tree script
// is then "ftiens4.js" or "ua.js" beside the pages, and the library in its
// sub-folder stays whole.
TEST(ResultPagesBrowserTest, AProjectNamedLikeALibraryFileKeepsItsTree)
{
    const std::string chromium = find_chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    for (const std::string base : {"ftiens4", "ua"}) {
        SCOPED_TRACE(base);
        ResultFolderFixture f(base);
        EXPECT_EQ(f.file("tree-menu/ftiens4.js"), tree_menu_library);
        EXPECT_EQ(f.file("tree-menu/ua.js"), browser_check_script);
        // Searching backwards from position 0 can match only at the very start, so this proves
        // that the project's own script begins with the options and was not replaced by the
        // library of the same name.
        EXPECT_EQ(f.file(base + ".js").rfind("\nUSETEXTLINKS = 1", 0), 0u);
        const std::string dom = dump_dom(chromium, f.folder.at("profile"), f.result_folder + base + "_tree.htm");
        EXPECT_NE(dom.find("<i>KAVRELIN RESULTS (" + base + ".kzp)</i>"), std::string::npos) << dom;
        EXPECT_NE(dom.find("<a href=\"" + base + ".htm#10_12_26at20_43_24_amova\" target=\"basefrm\" "
                           "class=\"treeLabel\">AMOVA</a>"),
                  std::string::npos)
            << dom;
    }
}

// A page that opens the frame page, clicks in the tree and reports what the
// frames show; it reads the frames, so the browser runs with access between
// local files allowed.
const char click_check_page[] = R"(<html><body><iframe id="frames" src="demo%20project_main.htm" width="900" height="600"></iframe>
<pre id="out">PENDING</pre>
<script>
var out = document.getElementById('out');
var tries = 0;
function labelOf(doc, text) {
  var labels = doc.getElementsByClassName('treeLabel');
  for (var i = 0; i < labels.length; i++) if (labels[i].textContent === text) return labels[i];
  return null;
}
function childrenShown(label) {
  var box = label; while (box && box.className !== 'treeFolder') box = box.parentNode;
  return box.lastChild.style.display !== 'none';
}
function check() {
  try {
    var top = document.getElementById('frames').contentWindow;
    var tree = top.frames['treeframe'];
    var doc = tree && tree.document;
    if (!doc || !doc.getElementById('treeMenu')) { if (++tries < 100) setTimeout(check, 100); else out.textContent = 'NO TREE'; return; }
    var run = labelOf(doc, 'Run of 10/12/26 at 20:43:24');
    var samples = labelOf(doc, 'Samples');
    var report = 'run-open-before=' + childrenShown(run);
    samples.onclick();
    report += ' samples-open-after-click=' + childrenShown(samples);
    var box = run; while (box.className !== 'treeFolder') box = box.parentNode;
    box.getElementsByClassName('treeToggle')[0].onclick();
    report += ' run-open-after-toggle=' + childrenShown(run);
    labelOf(doc, 'AMOVA').click();
    setTimeout(function () {
      report += ' result-frame=' + top.frames['basefrm'].location.href.replace(/^.*\//, '');
      report += ' highlighted=' + doc.getElementsByClassName('treeHighlight')[0].textContent;
      out.textContent = report;
    }, 1000);
  } catch (e) { out.textContent = 'ERROR ' + e; }
}
window.onload = function () { setTimeout(check, 100); };
</script></body></html>
)";

// Checks the parts together: the frame page loads both frames, the tree reacts to clicks, and a
// link opens its section in the other frame.
TEST(ResultPagesBrowserTest, TheFramePageOpensAndTheTreeIsClickable)
{
    const std::string chromium = find_chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    ResultFolderFixture f;
    // The page must lie in the result folder because it names the frame page by a relative link.
    // The unnamed stream closes at the end of the statement, before the browser reads the file.
    std::ofstream(f.result_folder + "check.htm") << click_check_page;
    const std::string dom = dump_dom(chromium, f.folder.at("profile"), f.result_folder + "check.htm",
                                     "--allow-file-access-from-files");
    // The run starts closed, in line with STARTALLOPEN = 0. A click on the label opens "Samples",
    // and the toggle opens the run. The page leaves "PENDING", "NO TREE" or "ERROR" in its report
    // when it cannot finish, so such a run fails here too and the printed page tells why.
    EXPECT_NE(dom.find("run-open-before=false samples-open-after-click=true run-open-after-toggle=true "
                       "result-frame=demo%20project.htm#10_12_26at20_43_24_amova highlighted=AMOVA"),
              std::string::npos)
        << dom;
}

}  // namespace

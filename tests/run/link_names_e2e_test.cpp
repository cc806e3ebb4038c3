// End to end: projects whose names hold '#', '?', "%2e"-like sequences, a
// tab, a blank or a backslash are run by kavrcore, and their result browsers opened in
// headless chromium: both frames load (the tree and the page), and an entry
// of the tree leads to its anchor of the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/headless_browser.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

using kavr_test::ProgramFolder;
using kavr_test::TempFolder;

namespace {

// Opens the frame page of every project named in `names` (a JavaScript array),
// one after the other (two framesets at once would share the target name of
// their result frames), and reports for each whether its tree frame drew the
// tree, its result frame shows the run, and the tree's "Settings" entry leads
// the result frame to the page's run-information anchor. Reading the frames
// needs access between local files.
const char check_page_head[] = R"(<html><body><div id="frames"></div><pre id="out">PENDING</pre>
<script>
var names = )";
const char check_page_tail[] = R"(;
var reports = [];
function labelOf(doc, text) {
  var labels = doc.getElementsByClassName('treeLabel');
  for (var i = 0; i < labels.length; i++) if (labels[i].textContent === text) return labels[i];
  return null;
}
function look(frame, what) {
  try {
    var doc = frame.contentWindow.frames[what].document;
    return doc && doc.body ? doc : null;
  } catch (e) {
    return null;
  }
}
function check(i, frame, tries) {
  var tree = look(frame, 'treeframe');
  var page = look(frame, 'basefrm');
  var treeDrawn = !!(tree && tree.getElementById('treeMenu'));
  var pageShown = !!(page && page.body.textContent.indexOf('RUN NUMBER ') >= 0);
  if ((!treeDrawn || !pageShown) && tries < 30) { setTimeout(function () { check(i, frame, tries + 1); }, 100); return; }
  var report = 'case ' + i + ': tree=' + treeDrawn + ' page=' + pageShown;
  var settings = treeDrawn ? labelOf(tree, 'Settings') : null;
  if (!settings) { next(i, frame, report + ' entry=missing'); return; }
  settings.click();
  setTimeout(function () {
    var shown = frame.contentWindow.frames['basefrm'].location;
    var file = decodeURIComponent(shown.pathname.replace(/^.*\//, ''));
    var anchored = file === names[i] + '.htm' && /_run_information$/.test(shown.hash);
    next(i, frame, report + ' entry=' + anchored);
  }, 300);
}
function open(i) {
  if (i === names.length) { document.getElementById('out').textContent = reports.join('\n'); return; }
  var frame = document.createElement('iframe');
  frame.src = encodeURIComponent(names[i] + '.res') + '/' + encodeURIComponent(names[i] + '_main.htm');
  document.getElementById('frames').appendChild(frame);
  setTimeout(function () { check(i, frame, 0); }, 100);
}
function next(i, frame, report) {
  reports.push(report);
  frame.parentNode.removeChild(frame);
  open(i + 1);
}
window.onload = function () { open(0); };
</script></body></html>
)";

TEST(LinkNamesE2E, TheFramesAndTheTreeOpenWhateverTheProjectIsCalled) {
  const std::string chromium = kavr_test::find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  const std::vector<std::string> names = {"a#b", "a?b", "a%2e%2e%2fb", "a\tb", "a b", "a\\b"};
  ProgramFolder folder;
  ProgramFolder::write_settings(folder.dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
  std::vector<std::string> run_file = {folder.dir, "use_interf_settings"};
  std::string array = "[";
  for (const std::string& name : names) {
    run_file.insert(run_file.end(), {folder.project_as("dna_coasts", name), "0", "0"});
    std::string literal;  // the name in a JavaScript string
    for (char c : name) literal += c == '\t' ? "\\t" : c == '\\' ? "\\\\" : std::string(1, c);
    array += (array.size() > 1 ? ", '" : "'") + literal + "'";
  }
  run_file.push_back("end");
  folder.write_run_file(run_file);
  ASSERT_EQ(folder.run(), 0) << folder.err();

  const std::string check = folder.dir + "projects/check.htm";
  TempFolder::write(check, check_page_head + array + "]" + check_page_tail);
  const std::string dom =
      kavr_test::dump_dom(chromium, folder.dir + "profile", check, "--allow-file-access-from-files");
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_NE(dom.find("case " + std::to_string(i) + ": tree=true page=true entry=true"), std::string::npos)
        << names[i] << "\n" << dom;
}

}  // namespace

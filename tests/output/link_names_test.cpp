// Names in the links of the result browser: the frame page, the tree page and
// the navigation-tree script name the project's files so that the browser
// reads each whole, whatever the name holds ('#' would start a fragment, '?'
// a query, "%2e" would be decoded, a tab dropped), and a blank is "%20", not
// "%2520".
#include "output/result_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "foundation/markup_escape.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

using kavr_test::contains;

namespace {

void set(char* field, const std::string& value) { std::snprintf(field, SETTINGS_NAME_ROOM + 1, "%s", value.c_str()); }

TEST(LinkNamesTest, EveryLinkCarriesTheWholeName)
{
    struct Case {
        const char* base;  // the project's name without extension
        const char* link;  // the same in a link
    };
    const Case cases[] = {
        {"a#b", "a%23b"},
        {"a?b", "a%3Fb"},
        {"a%2e%2e%2fb", "a%252e%252e%252fb"},
        {"a\tb", "a%09b"},
        {"a b", "a%20b"},
        {"a\x01z\x7f", "a%01z%7F"},
        {"x:y#1", "./x:y%231"},
        {"plain-\xc3\xa9", "plain-\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        kavr_test::TempFolder folder;
        const std::string base = c.base;
        const std::string link = c.link;
        const std::string result_folder = folder.at("") + "/";
        settings s;
        set(s.ResultFileName, result_folder + base + ".htm");
        set(s.TreePageFileName, result_folder + base + "_tree.htm");
        set(s.TreeScriptFileName, result_folder + base + ".js");
        set(s.FramePageFileName, result_folder + base + "_main.htm");
        set(s.RunDate, "10/12/26 at 20:43:24");
        write_html_frame_pages(s, (base + ".kzp").c_str());

        const std::string frame = kavr_test::read_whole_file(s.FramePageFileName);
        EXPECT_TRUE(contains(frame, "\n  <FRAME src=\"" + link + "_tree.htm\" name=\"treeframe\">")) << frame;
        EXPECT_TRUE(contains(frame, "\n  <FRAME SRC=\"" + link + ".htm\" name=\"basefrm\">")) << frame;
        const std::string tree = kavr_test::read_whole_file(s.TreePageFileName);
        EXPECT_TRUE(contains(tree, "\n<script src=\"" + link + ".js\"></script>")) << tree;

        // The anchor's own '#' stays.
        const my_string anchor = html_run_anchor_name(s, "_amova");
        EXPECT_EQ(std::string(html_result_link(s, anchor).text), link + ".htm#10_12_26at20_43_24_amova");
        std::ostringstream script;
        html_tree_doc(script, 2, my_string("AMOVA"), html_result_link(s, anchor));
        EXPECT_EQ(script.str(), "\t\tinsDoc(aux2, gLnk(\"R\", \"AMOVA\", \"" + js_string_escape(link) +
                                    ".htm#10_12_26at20_43_24_amova\"))\n");
    }

    // The program folder in the script's icon path, escaped alike.
    std::ostringstream head;
    html_tree_header(head, my_string("/opt/k#1 %20?\\"), my_string(""), my_string("R"), my_string(""));
    EXPECT_TRUE(contains(head.str(), "\nICONPATH = 'file:////opt/k%231%20%2520%3F/'    //change")) << head.str();
}

}  // namespace

// One rule of quoted texts (line_quotation_mark) for every reader of a project's lines: the run's value reader, the
// cleaner's copy with a separator of loci, the token readers of the conversions, the window's outline, the braces
// of the line rules and explore's matrix name all take the same text from each line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/line_readers.h"
#include "gui/outline_scanner.h"
#include "project/cleaner.h"
#include "project/line_rules.h"
#include "project/token_sections.h"
#include "support/log_capture.h"

namespace {

using kavr_test::LogCapture;

TEST(QuotedTexts, EveryReaderTakesTheTextOfTheOneRule) {
  const struct {
    const char* line;
    const char* text;  // the quoted text a run reads
  } rows[] = {
      {"SampleName = 'north-x'", "north-x"},
      {"SampleName = \"north-x\"", "north-x"},
      // A single quotation mark inside double ones, double ones inside single ones: the double ones quote.
      {"SampleName = \"it's-x\"", "it's-x"},
      {"SampleName = 'a \"b-x\" c'", "b-x"},
      {"SampleData = EXTERN 'north-data.txt'", "north-data.txt"},
      // A double quotation mark in the comment is none of the value's.
      {"Title = 'Lakes {20-24}' # the \"lakes\"", "Lakes {20-24}"},
      {"StructureName = 'north-and-south' }", "north-and-south"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    LogCapture quiet;
    my_string line(row.line);
    strip_comment(line);
    const std::string_view cut(line.text, static_cast<std::size_t>(line.length));

    my_string value;
    ASSERT_EQ(readStringContent(line, value, "Key", 1), 1);
    EXPECT_STREQ(value.text, row.text);

    // The run's copy with '-' between loci keeps the text, which the run then reads.
    cleaner copy;
    copy.LocusSeparator = '-';
    copy.Line = row.line;
    copy.normalise_line();
    ASSERT_EQ(readStringContent(my_string(copy.Line.c_str()), value, "Key", 1), 1);
    EXPECT_STREQ(value.text, row.text);

    // A conversion's token reader, standing at the value (after "EXTERN" for a file's name).
    const std::size_t extern_word = cut.find("EXTERN");
    const std::size_t from = extern_word != std::string_view::npos ? extern_word + 6 : cut.find('=') + 1;
    std::istringstream token(std::string(cut.substr(from)));
    ASSERT_EQ(get_quoted_as_the_run(token, value), 1);
    EXPECT_STREQ(value.text, row.text);

    EXPECT_EQ(outline_text::quoted(cut), row.text);

    // A brace between the quotation marks is the text's, not a list's: the only one outside them ends a line.
    EXPECT_EQ(brace_outside_quotes(cut, '{'), std::string_view::npos);
    EXPECT_EQ(brace_outside_quotes(cut, '}'), cut.back() == '}' ? cut.size() - 1 : std::string_view::npos);
  }
}

}  // namespace

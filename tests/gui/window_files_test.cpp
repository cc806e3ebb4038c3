// Tests of the batch-file reader, of what the window derives from an opened
// path, of the progress shown at a timer tick and of the status a run leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/batch_file.h"
#include "gui/progress_view.h"
#include "gui/window_paths.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::TempFolder;

// Writes the text to a batch file in a fresh folder, reads it through read_batch_entries and hands
// back the names. The array starts with a "stale" entry, so every expectation built on this helper
// also checks that the reader empties the array first: otherwise "a.kzp" alone would come back as
// "stale", "a.kzp".
std::vector<std::string> entries_of(const std::string& text) {
  TempFolder tmp;
  TempFolder::write(tmp.at("b.kzb"), text);
  MY_TArrayAsVector<my_string> entries(0, 10);
  entries.Add(my_string("stale"));
  read_batch_entries(tmp.at("b.kzb").c_str(), entries);
  std::vector<std::string> names;
  for (int i = 0; i < entries.item_count; ++i) names.emplace_back(entries[i].text);
  // The names are copies, because the array they come from ends with this function.
  return names;
}

TEST(BatchFile, Entries) {
  using Names = std::vector<std::string>;
  // An empty line gives no entry, so three line ends yield two names.
  EXPECT_EQ(entries_of("a.kzp\n\nb.kzp\n"), (Names{"a.kzp", "b.kzp"}));
  // With "\r\n" the carriage return must not stay in the name, and a line of "\r\n" alone counts
  // as empty. The last name is kept even without a line end.
  EXPECT_EQ(entries_of("a.kzp\r\n\r\nsub/b.kzp"), (Names{"a.kzp", "sub/b.kzp"}));  // no final line end
  // Only a line of no characters is skipped: two blanks make an entry, and names are not trimmed.
  EXPECT_EQ(entries_of("  \n"), (Names{"  "}));
  EXPECT_EQ(entries_of(""), Names{});
  MY_TArrayAsVector<my_string> entries(0, 10);
  entries.Add(my_string("stale"));
  // A file that cannot be opened still empties the array, so a caller is not left with the entries
  // of a batch read earlier.
  read_batch_entries("/no/such/file.kzb", entries);
  EXPECT_EQ(entries.item_count, 0);
  // Many entries: the array grows by its step.
  std::string many;
  // Twenty-five names are more than twice the 10 given to the array's constructor, so the entries
  // already stored have to survive its growth.
  for (int k = 1; k <= 25; ++k) many += "p" + std::to_string(k) + ".kzp\n";
  const Names got = entries_of(many);
  // Stops the test on a wrong count, since got[24] would then read past the end of the vector.
  ASSERT_EQ(got.size(), 25u);
  EXPECT_EQ(got[24], "p25.kzp");
}

// The rule looks for ".kzb" in the file name only, matches case exactly and does not ask for it to
// be at the end.
TEST(WindowPaths, BatchByFileName) {
  EXPECT_TRUE(is_batch_path("/data/set.kzb"));
  // A further extension after ".kzb" still leaves a batch path.
  EXPECT_TRUE(is_batch_path("/data/x.kzb.bak"));
  EXPECT_TRUE(is_batch_path("set.kzb"));
  // Here ".kzb" stands in a folder name, so the path is that of a project although the text occurs
  // in it.
  EXPECT_FALSE(is_batch_path("/data.kzb/pop.kzp"));
  EXPECT_FALSE(is_batch_path("/data/set.KZB"));
  EXPECT_EQ(open_file_caption("Kavrelin 3.1.0", "/d/p.kzp"), "Kavrelin 3.1.0 [/d/p.kzp]");
}

// The window asks the rule of every reader of projects about a file it opens.
TEST(WindowPaths, OldMacLineEnds) {
  TempFolder tmp;
  // In these rows the answer is true only for text that has "\r" and no "\n" at all. One "\n"
  // anywhere rules it out, whether the "\r" stands before it, is doubled or sits inside a name.
  const struct {
    const char* text;
    bool old_mac;
  } cases[] = {{"a.kzp\rb.kzp\r", true},
               {"a.kzp\r\nb.kzp\r\n", false},
               {"a.kzp\r\r\nb.kzp\r\r\n", false},
               {"a\r.kzp\nb.kzp\n", false},
               {"", false}};
  for (const auto& c : cases) {
    // Each row overwrites the same file, so the answer has to come from the file's present
    // content.
    TempFolder::write(tmp.at("s.kzb"), c.text);
    EXPECT_EQ(has_old_mac_line_ends(tmp.at("s.kzb")), c.old_mac) << c.text;
  }
  // A file that is not there answers false, the same as an empty one.
  EXPECT_FALSE(has_old_mac_line_ends(tmp.at("none.kzb")));
}

// Checks how a percentage and the amount done become a bar position and a caption. A percentage of
// -1 stands for no estimate, and then the amount done decides between "0 % done" and an empty
// caption.
TEST(ProgressView, CaptionPositionAndStatus) {
  const struct {
    int percentage;
    double done;
    // The percentage itself, except that -1 becomes 0 so that the bar gets no negative position.
    int position;
    // Without an estimate the caption is "0 % done" only while nothing is done. With 3.0 done that
    // would be untrue, so the caption is empty.
    const char* caption;
    // True in the two rows without an estimate and false in the rows that have one.
    bool status_even_empty;
  } cases[] = {
      {0, 0.0, 0, "0 % done", false},     // estimate in force, nothing done
      {99, 399.0, 99, "99 % done", false},  // 399 of 400
      {100, 512.0, 100, "100 % done", false},
      {-1, 0.0, 0, "0 % done", true},     // no estimate yet
      {-1, 3.0, 0, "", true},             // estimate gone at the end of a project
  };
  for (const auto& c : cases) {
    const ProgressShown shown = progress_shown(c.percentage, c.done);
    EXPECT_EQ(shown.position, c.position) << c.caption;
    // The caption needs no added message, as a mismatch prints both texts.
    EXPECT_EQ(shown.caption, c.caption);
    EXPECT_EQ(shown.status_even_empty, c.status_even_empty) << c.caption;
  }
}

// The batch entry that ended a run, from the driver's counts of blocks done,
// completed and failed.
TEST(ProgressView, EntryThatEndedTheRun) {
  // In each row the entry that ended the run is completed + failed. The blocks done alone are not
  // enough: an entry that could not be opened is counted as failed but not as done, so 2 done, 1
  // completed and 2 failed give entry 3, not 2.
  const struct {
    int done, completed, failed, ended;
    const char* what;
  } cases[] = {
      {3, 3, 0, 3, "every entry ran: the last"},
      {3, 2, 1, 3, "a failed entry the run went past: the last"},
      {2, 2, 0, 2, "stopped during the second entry of three"},
      {2, 1, 2, 3, "the third could not be opened, after one that failed"},
      {0, 0, 1, 1, "the first could not be opened"},
      {0, 0, 0, 0, "no entry reached"},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_that_ended_run(c.done, c.completed, c.failed), c.ended) << c.what;
}

// Builds run endings and compares the one-line status, the longer tooltip and the log path offered
// for each. The helpers below take an ending by value and return a changed copy, so table rows can
// nest them without affecting one another.
TEST(ProgressView, StatusAfterTheRun) {
  // Sets the flags and counts only. The log path, the reasons, the failed entries and the
  // unwritten files keep their defaults until a helper or a later line fills them.
  const auto ending = [](bool stopped, bool succeeded, bool batch, int projects, int completed, int failed) {
    RunEnding e;
    e.stopped = stopped;
    e.succeeded = succeeded;
    e.batch = batch;
    e.projects = projects;
    e.completed = completed;
    e.failed = failed;
    return e;
  };
  RunEnding with_log = ending(false, false, false, 1, 0, 1);
  with_log.log = "/d/p.res/Kavrelin_log.txt";
  // A project stopped midway counts as completed here, so the stopped flag, not the counts, has to
  // choose the opening words.
  RunEnding stopped_with_log = ending(true, false, false, 1, 1, 0);
  stopped_with_log.log = with_log.log;
  const auto unopened = [](RunEnding e) {
    // The reason is shown word for word in the status, double slash included.
    e.without_log = {"cannot open the project file \"/d//e/a.kzp\""};
    return e;
  };
  // A batch: the projects that failed as it lists them, with their logs or
  // why they wrote none, in the order of the run.
  const auto failing = [](RunEnding e, std::vector<RunEnding::Failed> entries) {
    e.failed_entries = std::move(entries);
    return e;
  };
  // The members are the name as the batch lists it, the path of its log and the reason it wrote
  // none. Each of these four entries fills just one of the last two, and that one decides whether
  // the status points to a log or quotes the reason.
  const RunEnding::Failed blocked{
      "x.kzp", "", "Core Routine cannot write into the result folder \"/d/x.res/\": project \"/d/x.kzp\" is not run"};
  const RunEnding::Failed refused{"sub/bad.kzp", "/d/sub/bad.res/Kavrelin_log.txt", ""};
  // The listed name differs from the path in the reason: the status puts "/e/a.kzp" in front and
  // quotes "/d//e/a.kzp" after it.
  const RunEnding::Failed unreadable{"/e/a.kzp", "", "cannot open the project file \"/d//e/a.kzp\""};
  const RunEnding::Failed missing{"m.kzp", "", "cannot open the project file \"/d/m.kzp\""};
  // A project whose result folder cannot be written, before one that cannot be opened.
  const auto two_without_log = [&](RunEnding e) { return failing(e, {blocked, missing}); };
  RunEnding one_without_log = ending(false, false, false, 1, 0, 1);
  // A reason for having no log must win over a log path, or the user would be sent to a log that
  // does not tell of this run.
  one_without_log.log = with_log.log;  // another run's
  one_without_log.without_log = {"the result folder \"/d/p.res/\" is in use by another run: the project \"/d/p.kzp\" is not run"};
  RunEnding stopped_without_log = one_without_log;
  stopped_without_log.stopped = true;
  // A conversion that succeeded but could not write its log beside its source.
  RunEnding converted_without_log = ending(false, true, false, 1, 1, 0);
  // The run succeeded, so the status keeps "Computations are over" and adds the reason after a
  // semicolon, not after the colon used for errors.
  converted_without_log.without_log = {"no log was written: the log \"/d/Kavrelin_log.txt\" could not be opened"};
  RunEnding phase = ending(true, false, false, 1, 1, 0);
  // A stopped phase run gets its own remark that its files are incomplete, as the counts alone
  // would not show it.
  phase.phase_run = true;
  RunEnding phase_listed = phase;
  // When set, this path is added in parentheses after the remark; when empty, the parentheses are
  // left out too.
  phase_listed.phase_files = "/d/p.res/PhaseDistribution/GSP_PhaseDistribution.kzb";
  // Files the run left unwritten, in the order the core noted them.
  const auto unwritten = [](RunEnding e, std::vector<LeftUnwritten> files) {
    e.unwritten = std::move(files);
    return e;
  };
  // The flag marks a batch summary. Flagged files are gathered in one list that comes before the
  // list of other files, so gen_div, ssOutput, ewens is shown as gen_div and ewens, then ssOutput,
  // with the noted order kept within each list.
  const LeftUnwritten gen_div{"/p/gen_div.sum", true};
  const LeftUnwritten ewens{"/p/ewens.sum", true};
  const LeftUnwritten ss_output{"ssOutput.txt", false};
  // A stop outranks success or error in the opening words. For a batch, the projects not processed
  // are projects - completed - failed: 4 projects with 1 completed and 2 failed leave 1. A count
  // of zero is left out, and "project" is singular when the total is 1.
  const struct {
    RunEnding ending;
    // The first detail follows a colon and later ones a semicolon. Failures come before unwritten
    // files, and only the first failed project is named, to keep the status on one line.
    const char* status;
  } cases[] = {
      {ending(false, true, true, 3, 3, 0), "Computations are over"},
      // Every project ran: the files are the whole error.
      {unwritten(with_log, {ss_output}), "Computations ended with errors: see the log file /d/p.res/Kavrelin_log.txt; "
                                         "not every file was written: \"ssOutput.txt\""},
      {unwritten(ending(false, false, false, 1, 1, 0), {ss_output}),
       "Computations ended with errors: not every file was written: \"ssOutput.txt\""},
      {unwritten(ending(false, false, true, 3, 3, 0), {gen_div, ss_output, ewens}),
       "Computations ended with errors: not every batch summary was written: \"/p/gen_div.sum\", \"/p/ewens.sum\"; "
       "not every file was written: \"ssOutput.txt\""},
      {unwritten(failing(ending(false, false, true, 3, 2, 1), {refused}), {gen_div}),
       "Computations ended with errors: 1 of 3 projects failed; \"sub/bad.kzp\": see its log file "
       "/d/sub/bad.res/Kavrelin_log.txt; not every batch summary was written: \"/p/gen_div.sum\""},
      {unwritten(ending(true, false, true, 4, 2, 0), {gen_div}),
       "Computations have been terminated: 2 of 4 projects not processed; not every batch summary was written: "
       "\"/p/gen_div.sum\""},
      {unwritten(ending(true, false, false, 1, 1, 0), {ss_output}),
       "Computations have been terminated: not every file was written: \"ssOutput.txt\""},
      {converted_without_log,
       "Computations are over; no log was written: the log \"/d/Kavrelin_log.txt\" could not be opened"},
      {ending(false, false, false, 1, 0, 1), "Computations ended with errors: no log was written"},
      {with_log, "Computations ended with errors: see the log file /d/p.res/Kavrelin_log.txt"},
      {unopened(ending(false, false, false, 1, 0, 1)),
       "Computations ended with errors: cannot open the project file \"/d//e/a.kzp\""},
      {failing(ending(false, false, true, 4, 0, 1), {unreadable}),
       "Computations ended with errors: 1 of 4 projects failed, 3 not processed; \"/e/a.kzp\": cannot open the "
       "project file \"/d//e/a.kzp\""},
      // The first project that failed is named, with its log.
      {failing(ending(false, false, true, 3, 2, 1), {refused}),
       "Computations ended with errors: 1 of 3 projects failed; \"sub/bad.kzp\": see its log file "
       "/d/sub/bad.res/Kavrelin_log.txt"},
      {failing(ending(false, false, true, 4, 1, 2), {refused, unreadable}),
       "Computations ended with errors: 2 of 4 projects failed, 1 not processed; \"sub/bad.kzp\": see its log file "
       "/d/sub/bad.res/Kavrelin_log.txt"},
      {failing(ending(true, false, true, 4, 2, 1), {refused}),
       "Computations have been terminated: 1 of 4 projects failed, 1 not processed; \"sub/bad.kzp\": see its log "
       "file /d/sub/bad.res/Kavrelin_log.txt"},
      {one_without_log,
       "Computations ended with errors: the result folder \"/d/p.res/\" is in use by another run: the project "
       "\"/d/p.kzp\" is not run"},
      {stopped_without_log,
       "Computations have been terminated: the result folder \"/d/p.res/\" is in use by another run: the project "
       "\"/d/p.kzp\" is not run"},
      // Only the projects that wrote a log are sent to their logs.
      {two_without_log(ending(false, false, true, 3, 1, 2)),
       "Computations ended with errors: 2 of 3 projects failed; \"x.kzp\": Core Routine cannot write into the result "
       "folder \"/d/x.res/\": project \"/d/x.kzp\" is not run"},
      {failing(ending(false, false, true, 4, 0, 3), {blocked, refused, missing}),
       "Computations ended with errors: 3 of 4 projects failed, 1 not processed; \"x.kzp\": Core Routine cannot write "
       "into the result folder \"/d/x.res/\": project \"/d/x.kzp\" is not run; see the log files of the others"},
      {two_without_log(ending(true, false, true, 4, 1, 2)),
       "Computations have been terminated: 2 of 4 projects failed, 1 not processed; \"x.kzp\": Core Routine cannot "
       "write into the result folder \"/d/x.res/\": project \"/d/x.kzp\" is not run"},
      // Failed projects the core did not name.
      {ending(false, false, true, 1, 0, 1), "Computations ended with errors: 1 of 1 project failed; see their log files"},
      {ending(false, false, true, 4, 0, 1),
       "Computations ended with errors: 1 of 4 projects failed, 3 not processed; see their log files"},
      {ending(false, false, true, 4, 2, 0), "Computations ended with errors: 2 of 4 projects not processed; see the log files"},
      {ending(false, false, true, 4, 4, 0), "Computations ended with errors: see the log files"},
      {ending(true, false, true, 4, 4, 0), "Computations have been terminated"},
      {ending(true, false, true, 4, 2, 0), "Computations have been terminated: 2 of 4 projects not processed"},
      {ending(true, false, true, 4, 2, 1),
       "Computations have been terminated: 1 of 4 projects failed, 1 not processed; see their log files"},
      {ending(true, false, false, 1, 1, 0), "Computations have been terminated"},
      {stopped_with_log, "Computations have been terminated: see the log file /d/p.res/Kavrelin_log.txt"},
      {phase, "Computations have been terminated: the phase files are incomplete"},
      {phase_listed,
       "Computations have been terminated: the phase files are incomplete "
       "(/d/p.res/PhaseDistribution/GSP_PhaseDistribution.kzb)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(end_of_run_status(c.ending), c.status);
    // With fewer than two reasons or failed entries the tooltip has nothing to add and must equal
    // the status. Longer lists are checked after the loop.
    if (c.ending.without_log.size() < 2 && c.ending.failed_entries.size() < 2) {
      EXPECT_EQ(end_of_run_tooltip(c.ending), c.status);
    }
  }
  // The tooltip gives every failed project of a batch, the first in the
  // status, each with its log or why it wrote none.
  EXPECT_EQ(end_of_run_tooltip(failing(ending(false, false, true, 4, 0, 3), {blocked, refused, missing})),
            "Computations ended with errors: 3 of 4 projects failed, 1 not processed; \"x.kzp\": Core Routine cannot "
            "write into the result folder \"/d/x.res/\": project \"/d/x.kzp\" is not run; see the log files of the "
            "others\n"
            "\"sub/bad.kzp\": see its log file /d/sub/bad.res/Kavrelin_log.txt\n"
            "\"m.kzp\": cannot open the project file \"/d/m.kzp\"");
  // The status part does not mention the log files of the others, because the second project wrote
  // none; its reason stands on the tooltip's second line.
  EXPECT_EQ(end_of_run_tooltip(failing(ending(false, false, true, 4, 1, 2), {refused, unreadable})),
            "Computations ended with errors: 2 of 4 projects failed, 1 not processed; \"sub/bad.kzp\": see its log "
            "file /d/sub/bad.res/Kavrelin_log.txt\n"
            "\"/e/a.kzp\": cannot open the project file \"/d//e/a.kzp\"");
  // The log to read: of a batch, the first failed project's that wrote one.
  EXPECT_EQ(end_of_run_log(failing(ending(false, false, true, 4, 0, 3), {blocked, refused, missing})),
            "/d/sub/bad.res/Kavrelin_log.txt");
  // Both failed projects wrote no log, so there is no path to offer.
  EXPECT_EQ(end_of_run_log(two_without_log(ending(false, false, true, 3, 1, 2))), "");
  EXPECT_EQ(end_of_run_log(ending(false, true, true, 3, 3, 0)), "");
  // A single project has no failed entries to search, so its own log path is returned.
  EXPECT_EQ(end_of_run_log(with_log), "/d/p.res/Kavrelin_log.txt");
}

}  // namespace

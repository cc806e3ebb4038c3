// The run of one project, Project::run: copies the project file and its
// external files into the result folder with normalised lines, opens the
// result page with its frame page and navigation-tree script, reads the
// copy, prints the project information and the settings, lets the task check
// refuse or adjust the tasks, runs the analyses in their fixed order and ends
// with the timing report. While it runs every report of the message log is
// echoed into the result page.
#include "run/project_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "foundation/paths.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "project/section_io.h"
#include "project/cleaner.h"
#include "output/result_pages.h"
#include "output/sum_stat.h"
#include "platform/core/carried_identity.h"
#include "platform/core/files.h"
#include "platform/core/new_file.h"
#include "settings/run_globals.h"
#include "structure/gen_struct.h"
#include "structure/ind_likelihood.h"

std::string computing_time_text(long long ms) {
  const long long h = ms / 3600000;
  const long long m = (ms - 3600000 * h) / 60000;
  const long long s = (ms - 3600000 * h - 60000 * m) / 1000;
  const long long rest = ms - 3600000 * h - 60000 * m - 1000 * s;
  return std::to_string(h) + "h " + std::to_string(m) + "m " + std::to_string(s) + "s " + std::to_string(rest) +
         " ms";
}

void file_name_part(my_string& path) { path = my_string(path_file_name(path.text).c_str()); }

namespace {

std::string written_page;

const char* const kRunner = "Project::run()";

// Task-mask bits the run sequence dispatches on.
constexpr int kGenStructTasks = AMOVA_TASK | PAIRWISE_FST_TASK | DIFFERENTIATION_TASK | MANTEL_TASK;

// The genotype assignment test; the record keeps the absent-allele frequency it is given until the test
// recomputes it for each sample.
void run_genotype_assignment(Samples& samples, settings& s, double absent_allele_frequency) {
  IndLikelihood test(absent_allele_frequency, s, samples);
  test.run();
}

std::string now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[80];
  if (std::strftime(text, sizeof text, "%d/%m/%y at %H:%M:%S", &local) == 0) text[0] = '\0';
  return text;
}

long long steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Copies `text` into a name field; false, with the field emptied, when it
// does not fit: a cut name would point at another file.
template <std::size_t N>
bool store(char (&field)[N], const std::string& text) {
  if (text.size() >= N) {
    field[0] = '\0';
    return false;
  }
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

void report_long_name(const std::string& name, std::size_t room) {
  log_line("\t" + name_too_long(name, room));
  message_log.print_message(ERROR, kRunner, 126);
}

bool can_read(const char* path) {
  std::ifstream probe;
  return open_input(probe, path) > 0;
}

// The previous page this run keeps while it rewrites the result page: its
// path and which file it is, so that the run removes it and nothing else.
struct PreviousPage {
  std::string path;
  platform::FileIdentity identity;
};

// The page a run writes, and what it keeps of the earlier one meanwhile:
// what the run's end settles (settle_result_page).
struct ResultPage {
  std::string path;            // as the user names it
  PreviousPage previous;       // none while its path is empty
  platform::FileIdentity own;  // the page the run made at the page's name; unknown where it made none
};

// A file that a run moved away from the page's name to keep it (the page,
// or a file that took its place meanwhile): it goes back there when the
// run's page cannot take the name.
struct MovedAside {
  std::string name;   // relative to the held folder; empty: none
  std::string shown;  // as the user names it
  platform::FileIdentity identity;
  const char* what;   // "the page of the earlier run", or the file that took its place
};

// Failures of a copy that a rewrite of the page would meet too.
bool lack_of_room_or_io(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

// What a killed copy of a kept page may have left: the copy under its own
// name, or the empty reservation of the kept page's name (no page); or what
// a killed append left of the page that replaced one with other names.
struct CopyLeftover {
  long number;  // of the kept page's name it was meant for
  std::string name;
  bool reservation;
};

// Clears the `left` of the folder `inner` of `held` that no living run holds:
// this user's files and, on a mount that shows one owner for every file
// (FUSE), those that show the owner a file of this run's own shows there.
// The numbers of the reservations that stay.
std::vector<long> clear_killed_copies(platform::HeldFolder& held, const std::string& inner, const std::string& stem,
                                      const std::vector<CopyLeftover>& left, const std::vector<long>& numbers) {
  std::vector<CopyLeftover> staying;
  for (const CopyLeftover& entry : left)
    if (!held.clear_leftover(inner + entry.name)) staying.push_back(entry);
  if (staying.empty()) return {};
  // The run's own file, at a name past every one found, which the next run
  // would clear should a kill leave it.
  long highest = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
  for (const CopyLeftover& entry : left) highest = std::max(highest, entry.number);
  const std::string own = inner + platform::aside_copy_name(previous_page_name(stem, highest + 1));
  uid_t owner = 0;
  const bool judged = held.owner_shown(own, owner) && owner != ::geteuid();
  std::vector<long> stay;
  for (const CopyLeftover& entry : staying)
    if ((!judged || !held.clear_leftover(inner + entry.name, owner)) && entry.reservation)
      stay.push_back(entry.number);
  return stay;
}

// What a run finds in the folder of its page `<stem>.htm` (the folder
// `inner` of `held`, "<folder>" as the user names it) before it writes the
// page, for the project `project`. What a killed run left of a copy it was
// making (an empty reservation of a kept page's name, a copy under its
// aside_copy_name), of a new page (under aside_copy_name of the page's
// name) and of a file that replaced one of the run's files (a spare name of
// any of them, see platform::is_spare_name) is cleared when no living run
// holds it, and an
// empty file of a kept page's name that stays is never named as kept
// results. The kept pages found beside it (an earlier run's
// that did not end, or a user's own file of such a name) are named in the
// log and stay, never taken for this run's.
struct FolderScan {
  std::vector<std::string> kept;  // the names of the kept pages, by number
  std::vector<long> numbers;      // of every kept page's name that stays
  std::vector<long> new_pages;    // of the new pages' names that stay
};

FolderScan scan_page_folder(platform::HeldFolder& held, const std::string& inner, const std::string& stem,
                            const std::string& folder, const std::string& project) {
  FolderScan scan;
  std::vector<std::pair<long, std::string>> found;
  std::vector<CopyLeftover> left;
  std::vector<std::pair<long, std::string>> new_pages;
  const std::string page = stem + ".htm";
  for (const std::string& name : held.names(inner)) {
    const long number = previous_page_number(stem, name);
    if (number == 0) {
      long numbered = 0;
      const std::string target = platform::aside_copy_target(name, &numbered);
      // A file the run reads (one a project names, though the run refuses
      // it there) is no leftover, whatever its name: it stays.
      const auto leftover = [&] { return read_by_this_run(folder + name).empty(); };
      if (const long meant = previous_page_number(stem, target); meant != 0 && leftover())
        left.push_back({meant, name, false});
      if (target == page) {
        if (leftover()) left.push_back({0, name, false});
        new_pages.emplace_back(numbered, name);
      } else if (const std::string spared = platform::spare_target(name);
                 !spared.empty() && is_run_output_name(project.c_str(), spared.c_str()) && leftover()) {
        // What a kill left of a file that replaced one of the run's files
        // with other names: the page, the log, the script, the tree page...
        left.push_back({0, name, false});
      }
      continue;
    }
    // Only a page is one: a link or anything else of such a name is left
    // alone unnamed.
    const int kept = held.pin_for_reading(inner + name);
    const bool is_page = kept >= 0;
    struct stat st {};
    const bool empty = is_page && ::fstat(kept, &st) == 0 && st.st_size == 0;
    if (is_page) ::close(kept);
    if (empty) {
      left.push_back({number, name, true});
      continue;
    }
    scan.numbers.push_back(number);
    if (is_page) found.emplace_back(number, name);
  }
  for (const long number : clear_killed_copies(held, inner, stem, left, scan.numbers)) scan.numbers.push_back(number);
  for (const auto& [number, name] : new_pages)
    if (held.entry_identity(inner + name).known()) scan.new_pages.push_back(number);
  std::sort(found.begin(), found.end());
  for (const auto& kept : found) {
    log_line("\tThe results of an earlier run that did not end are kept in \"" + folder + kept.second + "\"");
    scan.kept.push_back(kept.second);
  }
  return scan;
}

// Keeps the page `page` of `held` (still the file `identity`; `page_path`
// as the user names it) under a free name of the kind previous_page_name in
// its folder, as a second name of it, moved there or, on a file system that
// can do neither, copied; the run then puts its new page in its place. What
// was kept, if anything, goes into `previous`, and what was moved away from
// the page's name (the page, or a file that took its place) into `moved`. A copy that failed for lack of
// room or an I/O error refuses the run (false; said on stderr and in the
// log), as does a result folder removed meanwhile (said by the run driver);
// a page that cannot be kept otherwise is said in the log before it is
// written over.
bool keep_page_aside(platform::HeldFolder& held, const std::string& inner, const std::string& stem,
                     const std::string& folder, const std::string& page, const std::string& page_path,
                     const platform::FileIdentity& identity, const std::vector<long>& numbers,
                     PreviousPage& previous, MovedAside& moved) {
  const std::string taken_place =
      "\tAnother file took the place of the page \"" + page_path + "\" of an earlier run while it was being kept";
  // A name taken meanwhile is passed over; the page is never put in its place.
  constexpr int kAttempts = 8;
  std::string why = "every name tried for it was taken";
  for (const long number : previous_page_numbers_to_try(numbers, kAttempts)) {
    const std::string name = previous_page_name(stem, number);
    const platform::HeldFolder::AsideResult aside = held.set_aside(page, inner + name, identity);
    for (const std::string& note : aside.notes)
      log_line("\tWarning: the page \"" + page_path + "\" is kept in \"" + folder + name + "\", but " + note + ".");
    using Aside = platform::HeldFolder::Aside;
    if (aside.way == Aside::linked || aside.way == Aside::moved || aside.way == Aside::copied) {
      previous.identity = aside.kept;
      previous.path = folder + name;
      if (aside.way == Aside::moved) moved = {inner + name, folder + name, aside.kept, "the page of the earlier run"};
      return true;
    }
    // Not the run's to remove: it is no page this run kept.
    if (aside.way == Aside::other_linked) {
      log_line(taken_place + ": that file is now also \"" + folder + name + "\", and this run writes its page at \"" +
               page_path + "\" in its place");
      return true;
    }
    if (aside.way == Aside::other_moved) {
      moved = {inner + name, folder + name, held.entry_identity(inner + name), "the file that took its place"};
      log_line(taken_place + ": that file is now \"" + folder + name + "\", and this run writes its page at \"" +
               page_path + "\", now free");
      return true;
    }
    if (aside.way == Aside::other_copied) {
      log_line(taken_place + ": that file is copied to \"" + folder + name + "\", and this run writes its page at \"" +
               page_path + "\"");
      return true;
    }
    if (aside.way == Aside::name_taken) continue;
    // Nothing the run could say of its files would be true any more.
    if (held.removed()) return false;
    if (lack_of_room_or_io(aside.error)) {
      if (aside.way == Aside::other_not_copied)
        log_and_report(taken_place + ", and it cannot be copied aside (" + std::strerror(aside.error) +
                       "): that file is left as it is and the project is not run");
      else
        log_and_report("\tThe page \"" + page_path + "\" of an earlier run cannot be kept (" +
                       std::strerror(aside.error) + "): the page is left as it is and the project is not run");
      return false;
    }
    why = aside.error != 0 ? std::strerror(aside.error)
          : !aside.failure.empty() ? aside.failure
                                   : "it changed while it was being kept";
    break;
  }
  log_line("\tThe page \"" + page_path + "\" of an earlier run cannot be kept (" + why + "): this run writes over it");
  return true;
}

// After a run that ended: the page it kept goes, when it is still that file.
void drop_previous_page(const PreviousPage& previous) {
  std::string name;
  if (previous.path.empty()) return;
  if (HeldResultFolder* hold = hold_serving(previous.path, &name)) hold->folder().remove_file(name, previous.identity);
}

// Puts what `moved` moved away from the page's name `page` back there, never
// over an entry that took the name meanwhile: the end of the refusal's
// sentence, which says where it is when it could not be put back.
std::string put_back(platform::HeldFolder& held, const MovedAside& moved, const std::string& page) {
  int error = 0;
  const bool still = held.entry_identity(moved.name) == moved.identity;
  if (still && held.rename(moved.name, page, &error)) return "the page is as it was and the project is not run";
  return std::string(moved.what) + " could not be put back at its name" + errno_reason(error) +
         (still ? " and is \"" + moved.shown + "\"" : " and was \"" + moved.shown + "\", where it is no longer found") +
         "; the project is not run";
}

// Whether the regular file `page` of `held` (a link not followed) begins as
// a result page of this program; `identity` receives which file it is.
bool begins_as_page(platform::HeldFolder& held, const std::string& page, platform::FileIdentity* identity) {
  const platform::Descriptor pinned{held.pin_for_reading(page, identity)};
  if (pinned.fd < 0) return false;
  std::ifstream in(platform::descriptor_path(pinned.fd), std::ios::binary);
  std::string start(result_page_mark_length(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return begins_as_result_page(start);
}

// The anchor names on the page `<base>.htm` that begin with `stem`: read
// through the held result folder, as the page was judged, or by the page's
// name where the run holds none. None where the page cannot be read.
std::vector<std::string> page_anchors_beginning(const std::string& base, const std::string& stem) {
  std::string relative_base;
  HeldResultFolder* hold = hold_serving(base, &relative_base);
  const platform::Descriptor pinned{hold ? hold->folder().pin_for_reading(relative_base + ".htm") : -1};
  std::ifstream in;
  if (pinned.fd >= 0)
    in.open(platform::descriptor_path(pinned.fd), std::ios::binary);
  else if (!hold)
    in.open(base + ".htm", std::ios::binary);
  std::vector<std::string> names;
  const std::string opening = "<A NAME=\"" + stem;
  std::string line;
  while (std::getline(in, line))
    for (std::size_t at = line.find(opening); at != std::string::npos; at = line.find(opening, at + 1)) {
      const std::size_t from = at + opening.size() - stem.size();
      names.push_back(line.substr(from, line.find('"', from) - from));
    }
  return names;
}

// The number that tells this run's anchors from those of the runs on the
// page begun in the same second, whose anchors take the same date: 0 where
// none begins with `stem` (the date as anchors write it), else the least
// from 2 whose stem + "_run" + number begins none of them.
int same_second_run(const std::vector<std::string>& anchors, const std::string& stem) {
  if (anchors.empty()) return 0;
  for (int number = 2;; ++number) {
    const std::string marked = stem + "_run" + std::to_string(number);
    if (std::none_of(anchors.begin(), anchors.end(),
                     [&](const std::string& name) { return name.starts_with(marked); }))
      return number;
  }
}

// Opens the result page `<base>.htm` into `result` and writes its head, for
// a run that rewrites it (`rewrite`) or appends to it. A page is appended to
// where it stands, as the log is written, where it begins as a page of this
// program (a file that does not refuses the run, left as it is); otherwise the run's page is made
// new beside the page's name under aside_copy_name of it, its owner's only
// until it has taken the identity (carry_identity: group, ACL, bits, never
// the owner) of its model: the page it replaces, whoever's it is, or where
// none stands the last page a killed run kept that is the user's own (shows
// the owner the new page shows); where neither, it is made as any new file.
// It is opened for writing before it takes bits that may shut its owner
// out, and given its head; only then is the old page kept aside
// (keep_page_aside) and the new one put at its name in one step. False when
// the run must not go on, said on stderr and in the log: the page, and
// whatever stands at its name, is then as it was (moved back where it was
// moved aside; where that fails, the words say where it is). `run_page`
// receives the page, the page kept and the new page.
bool open_result_page(const std::string& base, bool rewrite, const std::string& user_path, std::ofstream& result,
                      ResultPage& run_page) {
  const std::string page_path = base + ".htm";
  run_page = {page_path, {}, {}};
  auto refused = [&](const std::string& why, const std::string& outcome = "the project is not run") {
    if (result.is_open()) result.close();
    log_and_report("\tThe result page \"" + page_path + "\" of the project \"" + user_path + "\" cannot be written" +
                   why + ": " + outcome);
    return false;
  };
  // The head at once: a page that cannot take it (a full disk) is no page.
  int head_error = 0;
  auto head_written = [&] {
    errno = 0;
    write_html_result_head(result);
    result.flush();
    head_error = errno;
    return result.good();
  };
  const std::ios::openmode mode = std::ios::out | (rewrite ? std::ios::trunc : std::ios::app);

  std::string relative_base;
  HeldResultFolder* hold = hold_serving(base, &relative_base);
  if (hold == nullptr) {
    if (open_output(result, page_path, mode) != 1) return refused(errno_reason(errno));
    return head_written() || refused(errno_reason(head_error));
  }
  platform::HeldFolder& held = hold->folder();
  const std::size_t slash = relative_base.find_last_of('/');
  const std::string stem = slash == std::string::npos ? relative_base : relative_base.substr(slash + 1);
  const std::string inner = relative_base.substr(0, relative_base.size() - stem.size());
  const std::string folder = base.substr(0, base.size() - stem.size());
  const std::string name = stem + ".htm";
  const std::string page = inner + name;
  const FolderScan scan = scan_page_folder(held, inner, stem, folder, user_path);

  const platform::Descriptor inner_folder{held.open_folder(inner, false)};
  if (inner_folder.fd < 0) return refused(errno_reason(errno));
  struct stat standing {};
  const bool stands = ::fstatat(inner_folder.fd, name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0;
  if (stands && S_ISDIR(standing.st_mode)) return refused(errno_reason(EISDIR));
  if (stands && !S_ISREG(standing.st_mode) && !S_ISLNK(standing.st_mode))
    return refused(std::string(": ") + kPipeOrDeviceText);
  const bool page_stands = stands && S_ISREG(standing.st_mode);
  if (page_stands && !rewrite) {
    // Only a page of this program's is appended to: a file of other data
    // that took the page's name (renamed there by another member of a
    // shared folder, say) is left byte for byte.
    const std::string not_a_page =
        ": it does not begin as a result page of this program, and a run appends only to such a page";
    if (!begins_as_page(held, page, nullptr))
      return refused(not_a_page, "the file is left as it is and the project is not run");
    if (open_output(result, page_path, mode) != 1) return refused(errno_reason(errno));
    // The file opened is the one judged: the name still leads to a file this
    // run opened, which begins as a page.
    platform::FileIdentity opened;
    if (!begins_as_page(held, page, &opened) || !hold->is_own(opened))
      return refused(": another file took its name while it was looked at",
                     "that file is left as it is and the project is not run");
    return head_written() || refused(errno_reason(head_error));
  }

  platform::FileIdentity page_identity;
  platform::Descriptor model{page_stands ? held.pin_for_reading(page, &page_identity) : -1};
  platform::NewFile made;
  auto make_new_page = [&](mode_t new_mode) {
    int error = EEXIST;
    constexpr int kAttempts = 8;
    for (const long number : previous_page_numbers_to_try(scan.new_pages, kAttempts)) {
      error = made.create(inner_folder.fd, platform::aside_copy_name(name, number), new_mode);
      if (error != EEXIST) break;
    }
    return error;
  };
  const bool kept_may_model = !page_stands && !scan.kept.empty();
  int error = make_new_page(model.fd >= 0 || kept_may_model ? 0600 : 0666);
  if (error == 0 && kept_may_model) {
    for (auto kept = scan.kept.rbegin(); kept != scan.kept.rend() && model.fd < 0; ++kept) {
      const int pinned = held.pin_for_reading(inner + *kept);
      struct stat kept_status {};
      if (pinned >= 0 && ::fstat(pinned, &kept_status) == 0 && kept_status.st_uid == made.owner())
        model.fd = pinned;
      else if (pinned >= 0)
        ::close(pinned);
    }
    // Another user's file lends nothing: the page is made as where none stood.
    if (model.fd < 0) {
      made.remove();
      error = make_new_page(0666);
    }
  }
  if (error == EEXIST)
    return refused(": every name for its new page beside it is taken (\"" + folder + platform::aside_copy_name(name) +
                   "\" and on)");
  if (error != 0) return refused(errno_reason(error));
  struct stat model_status {};
  const bool like = model.fd >= 0 && ::fstat(model.fd, &model_status) == 0;
  result.open(platform::descriptor_path(made.descriptor()), std::ios::out | std::ios::trunc);
  if (!result.is_open()) return refused(errno_reason(errno));
  platform::CarriedIdentity carried;
  if (like && !platform::carry_identity(made.descriptor(), platform::descriptor_path(model.fd), model_status,
                                        "its new page \"" + folder + made.name() + "\"", carried))
    return refused(": " + carried.failure + errno_reason(carried.error));
  if (!head_written()) return refused(errno_reason(head_error));

  PreviousPage previous;
  MovedAside moved;
  if (page_stands && !keep_page_aside(held, inner, stem, folder, page, page_path, page_identity, scan.numbers,
                                      previous, moved)) {
    result.close();
    return false;
  }
  if (const int failed = held.replace_entry(inner + made.name(), page); failed != 0) {
    // What was moved away goes back; a page that stayed at its name loses
    // the name it was kept under.
    if (!moved.name.empty()) return refused(errno_reason(failed), put_back(held, moved, page));
    if (page_identity.known() && held.entry_identity(page) == page_identity) drop_previous_page(previous);
    return refused(errno_reason(failed));
  }
  hold->note_own(made.identity());
  run_page.previous = previous;
  run_page.own = made.identity();
  made.keep();
  for (const std::string& note : carried.notes)
    log_line("\tWarning: the result page \"" + page_path + (page_stands ? "\" is rewritten" : "\" is made") +
             ", but " + note + ".");
  return true;
}

// Where the page of the earlier run is kept, for a sentence on a page that
// is not the run's; empty where none was kept.
std::string earlier_page_kept(const ResultPage& page) {
  return page.previous.path.empty() ? std::string()
                                    : "the page of the earlier run is kept in \"" + page.previous.path + "\"";
}

// A file of the run that could not be written completely, with the errno;
// for the page, where the page of the earlier run is kept.
std::string unwritten_words(const UnwrittenFile& file, const std::string& user_path, const ResultPage& page) {
  const std::string kept = file.path == page.path ? earlier_page_kept(page) : std::string();
  return "\tThe file \"" + file.path + "\" of the project \"" + user_path + "\" could not be written completely" +
         errno_reason(file.error) + (kept.empty() ? "" : ": " + kept);
}

// At the end of a run whose page was written whole: the earlier page kept
// aside goes once the page's name is seen to hold the run's page still.
// Where another entry took the name, or none is left, the earlier page
// stays, the log and stderr say so, and the answer is false. (A result
// folder removed with the page is said by the run driver.)
bool settle_result_page(const ResultPage& page) {
  std::string relative;
  HeldResultFolder* hold = page.own.known() ? hold_serving(page.path, &relative) : nullptr;
  if (hold != nullptr && !hold->folder().removed()) {
    const platform::FileIdentity now = hold->folder().entry_identity(relative);
    if (now != page.own) {
      const std::string kept = earlier_page_kept(page);
      log_and_report("\tThe result page \"" + page.path + "\" was " + (now.known() ? "replaced" : "removed") +
                     " during the run: the new results were not kept" + (kept.empty() ? "" : ", and " + kept));
      return false;
    }
  }
  drop_previous_page(page.previous);
  return true;
}

std::string without_extension(const char* path) {
  my_string base(path);
  remove_extension(base);
  return base.text;
}

// Both to the result page and to the log.
void write_both(std::ostream& result, const std::string& text) {
  result << text;
  result.flush();
  log_text(text);
}

const std::string kSlashes(68, '/');

// Undoes what a run holds when an exception (the one thrown after a MEMORY
// report) leaves it: the echo and the settings stop pointing at the result
// stream before it is closed, the project is emptied, its copies deleted and
// the progress display ends. A run that returns disarms it.
class RunUnwinder {
 public:
  RunUnwinder(Project& project, cleaner& copies, std::unique_ptr<std::ofstream>& result, const char& separator)
      : project_(project), copies_(copies), result_(result), separator_(separator) {}
  ~RunUnwinder() {
    if (!armed_) return;
    message_log.echo_stream = nullptr;
    project_.calc_settings.ResultStream = nullptr;
    result_.reset();
    project_.profile.LocusSeparator = separator_;
    project_.clean_up();
    copies_.delete_copies();
    WorkTotal.store(0.0);
  }
  void disarm() { armed_ = false; }

 private:
  Project& project_;
  cleaner& copies_;
  std::unique_ptr<std::ofstream>& result_;
  const char& separator_;
  bool armed_ = true;
};

}  // namespace

std::string take_written_page() { return std::exchange(written_page, std::string()); }

int Project::run() {
  settings& s = calc_settings;
  if (run_possible == 0) {
    log_line("\n No valid project is opened....");
    return 0;
  }
  // By the way every reader of the project takes; a link refused there is
  // said by the cleaner below, which reads the project.
  std::string refused;
  std::ifstream probe;
  if (open_project_input(probe, CurrentProjectPath, refused) <= 0 && refused.empty()) {
    message_log.print_message(ERROR, kRunner, 126);
    return 0;
  }
  probe.close();
  // Messages name the user's file; the run reads its copy.
  const std::string user_path(CurrentProjectPath);
  take_unwritten_files();

  // Summary statistics written after the run describe the last project run, never an earlier one.
  summary_statistics.clear_values();
  cleaner copies;
  std::unique_ptr<std::ofstream> result;
  // The separator read from this project; the check may remove it for the
  // analyses, and the next project's cleaning sees it again.
  char remembered_separator = profile.LocusSeparator;
  RunUnwinder unwinder(*this, copies, result, remembered_separator);
  // The page and the previous one while the run lasts; none until then.
  ResultPage page;
  auto refuse = [&] {
    clean_up();
    s.ResultStream = nullptr;
    // The refusal is in the new page: the run has ended. A page that could
    // not be written leaves the previous one where it is, and says where.
    if (result && result->is_open()) {
      if (finish_file(*result, s.ResultFileName))
        settle_result_page(page);
      else if (!page.previous.path.empty())
        for (const UnwrittenFile& file : take_unwritten_files())
          if (file.path == page.path) log_and_report(unwritten_words(file, user_path, page));
    }
    result.reset();
    copies.delete_copies();
    unwinder.disarm();
    return 0;
  };

  copies.clean(profile.LocusSeparator, CurrentProjectPath);
  log_untold_links();
  if (!copies.Refusal.empty()) {
    log_and_report("\t" + copies.Refusal + ": the project \"" + user_path + "\" is not run");
    return refuse();
  }
  const char* copy = copies.get_clean_project_file();
  if (copy == nullptr) {
    const std::string target = copies.CopyFiles.item_count > 0 ? std::string(copies.CopyFiles[0].text)
                                                                : std::string(copies.get_result_folder());
    log_and_report("\tThe copy \"" + target + "\" of the project file \"" + user_path + "\" cannot be written" +
                   errno_reason(copies.WriteError) + ": the project is not run");
    return refuse();
  }

  // Names of the run's files, all in the result folder the run holds: a "\"
  // of the project's name is one of its characters (path_file_name), never
  // turned into a "/" that would lead into another folder.
  const std::string copy_path(copy);
  const std::string result_base = without_extension(copy_path.c_str());
  const std::string folder(copies.get_result_folder());
  std::string program_folder(CoreFolder);
  for (char& c : program_folder)
    if (c == '\\') c = '/';
  const struct {
    char* field;
    std::size_t room;
    std::string text;
  } names[] = {
      {s.ResultFileName, sizeof s.ResultFileName, result_base + ".htm"},
      {s.ResultFolder, sizeof s.ResultFolder, folder},
      {s.LDFileName, sizeof s.LDFileName, folder + kLDFileName},
      {s.ProgramFolder, sizeof s.ProgramFolder, program_folder},
      {s.ResFileName, sizeof s.ResFileName, result_base + "_res.htm"},
      {s.TreePageFileName, sizeof s.TreePageFileName, result_base + "_tree.htm"},
      {s.TreeScriptFileName, sizeof s.TreeScriptFileName, result_base + ".js"},
      {s.FramePageFileName, sizeof s.FramePageFileName, result_base + "_main.htm"},
      {s.StyleSheetFileName, sizeof s.StyleSheetFileName, program_folder + "ftie4style.css"},
      {s.TreeMenuScriptFileName, sizeof s.TreeMenuScriptFileName, program_folder + "ftiens4.js"},
  };
  for (const auto& name : names) {
    if (name.text.size() >= name.room) {
      report_long_name(name.text, name.room - 1);
      return refuse();
    }
    std::memcpy(name.field, name.text.c_str(), name.text.size() + 1);
  }
  if (!set_current_project_path(copy_path.c_str())) {
    report_long_name(copy_path, sizeof CurrentProjectPath - 1);
    return refuse();
  }
  profile.RunSettings = &s;

  const long long start = steady_ms();
  start_clock = static_cast<int>(start & 0x7fffffff);

  // The page is written at its name, so that it can be looked at while the
  // run lasts; the previous one is kept beside it until the run has ended.
  // Nothing of the run could be shown where it cannot be opened: the run is
  // refused rather than computed into a page nobody can read, and the pages
  // of the earlier run stay as they were.
  // The pages the run writes at their names: where a pipe or a device
  // stands, it is said before anything is computed or written. (A rewriting
  // run makes its tree page and script anew.)
  const struct {
    const char* path;
    const char* what;
  } written_at_their_names[] = {{s.FramePageFileName, "frame page"},
                                {s.AppendResults ? s.TreePageFileName : nullptr, "tree page"},
                                {s.AppendResults ? s.TreeScriptFileName : nullptr, "navigation script"}};
  for (const auto& written : written_at_their_names)
    if (written.path && pipe_or_device_at(written.path)) {
      log_and_report(std::string("\tThe ") + written.what + " \"" + written.path + "\" of the project \"" + user_path +
                     "\" cannot be written: " + kPipeOrDeviceText + ": the project is not run");
      return refuse();
    }
  result = std::make_unique<OutputFile>();
  if (!open_result_page(result_base, s.AppendResults == 0, user_path, *result, page)) {
    result.reset();
    return refuse();
  }
  if (s.AppendResults == 0)
    for (const char* old : {s.TreeScriptFileName, s.TreePageFileName}) remove_file(old);
  std::ostream& out = *result;

  s.ResultStream = result.get();
  message_log.echo_stream = result.get();
  allele_db_built = 0;
  gametic_lists_made = 0;
  ++run_number;

  const std::string date = now_text();
  my_string run_date(date.c_str());
  run_date.remove_blanks();
  store(s.RunDate, run_date.text);
  // A run appended to a page that holds one begun in the same second gets
  // anchors and a tree entry of its own, the earlier runs' left as they were.
  const std::string date_stem(html_run_anchor_name(s, "").text);
  const int same_second =
      s.AppendResults ? same_second_run(page_anchors_beginning(result_base, date_stem), date_stem) : 0;
  if (same_second > 0) store(s.RunDate, run_date.text + std::string("_run") + std::to_string(same_second));
  const std::string run_title =
      "Run of " + date + (same_second > 0 ? " (" + std::to_string(same_second) + ")" : std::string());

  if (write_html_frame_pages(s, CurrentProjectPath)) written_page = s.FramePageFileName;

  if (!can_read(s.TreeScriptFileName) || s.AppendResults == 0) {
    OutputFile script;
    open_output(script, s.TreeScriptFileName, std::ios::out | (s.AppendResults ? std::ios::app : std::ios::trunc));
    my_string project_name(CurrentProjectPath);
    file_name_part(project_name);
    html_tree_header(script, my_string(s.ProgramFolder), my_string(s.ResultFolder),
                     my_string("KAVRELIN RESULTS (") + project_name + ")", my_string(""));
    finish_file(script, s.TreeScriptFileName);
    html_add_log_link(s);
  }

  html_add_result_folder(s, 1, "", run_title.c_str());

  write_both(out, kSlashes + "\nRUN NUMBER " + std::to_string(run_number) + " (" + date + ")\n" + kSlashes + "\n\n");
  out << std::exchange(said_before_page, std::string());

  // The title is not known before the file is read; its name stands for it.
  my_string shown_name(CurrentProjectPath);
  file_name_part(shown_name);
  log_line(std::string("\nReading Project: ") + shown_name.text);
  profile.set_defaults();
  profile.RunSettings = &s;
  s.check_abort();

  StatusText.set("Opening Project...");
  if (!newOpen()) {
    log_line("Error opening project... " + user_path);
    signal_explore_error();
    return refuse();
  }

  html_add_result_doc(s, 1, "_run_information", "Settings");
  samples.convert_dna_upper();

  out << "\nProject information:"
      << "\n--------------------\n"
      << "\tNbSamples      =  " << profile.NbSamples << "\n"
      << "\tDataType       =  ";
  if (const char* type = data_type_name(profile.DataType)) out << type << "\n";
  out << "\tGenotypicData  =  " << profile.GenotypicData << "\n";
  if (profile.GenotypicData) {
    out << "\tGameticPhase   =  " << profile.GameticPhase << "\n"
        << "\tRecessiveData  =  " << s.RecessiveAllelesEM << "\n";
  }
  out << std::endl;

  s.DataType = profile.DataType;
  s.GenotypicData = profile.GenotypicData;
  s.GameticPhase = profile.GameticPhase;
  s.print_settings(out);
  out.flush();
  log_text("\n" + std::string(72, '-') + "\n");

  remembered_separator = profile.LocusSeparator;
  run_possible = 0;
  if (!make_run_possible()) {
    out << "\nOne of the scheduled task is not possible with these data," << std::endl
        << "for more details look into 'Kavrelin_log.txt'" << std::endl;
    return refuse();
  }
  if (!profile.GenotypicData && (profile.DataType == DNA_DATA || profile.DataType == RFLP_DATA) && profile.LocusSeparator != 0) {
    remove_locus_separator(*this);
    out << "\nWarning: The locus separator has been removed\n-------\n\n";
    log_text("\nWarning: The locus separator has been removed\n\n");
  }
  run_possible = 1;
  samples.estimate_work(s);
  // The analyses take a stop over at their first check; this one sees a stop
  // requested while the project was read even when no analysis runs.
  s.check_abort();

  if (!(profile.GenotypicData && !(profile.GameticPhase == 0 && s.ComputeConventionalFST)))
    s.IncludeIndividualLevel = 0;

  if (s.TaskNumber & kGenStructTasks) GenStructCalculations(*this, out);

  if (run_possible == 1) {
    if (s.TaskNumber & GENOTYPE_ASSIGNMENT_TASK) {
      const int settings_phase = s.GameticPhase;
      const int samples_phase = samples.profile.GameticPhase;
      if (profile.GenotypicData && profile.GameticPhase) {
        s.GameticPhase = 0;
        samples.profile.GameticPhase = 0;
      }
      run_genotype_assignment(samples, s, 1e-10);
      s.GameticPhase = settings_phase;
      samples.profile.GameticPhase = samples_phase;
    }
    if (s.TaskNumber & WITHIN_POPULATION_TASKS) {
      OutputFile script;
      open_output(script, s.TreeScriptFileName, std::ios::out | std::ios::app);
      if (script) html_tree_folder(script, 2, my_string("Samples"), my_string(""));
      finish_file(script, s.TreeScriptFileName);
      const std::string rule(78, '=');
      out << "\n" << rule << "\n== ANALYSES AT THE INTRA-POPULATION LEVEL\n" << rule << std::endl;
    }
    GlobalSiteFlags.Flush();
    // The pooled alleles are this project's only: another project's would enter its totals.
    GlobalAlleleDB.clear();
    samples.run_analyses(s);
  }

  const std::string end_date = now_text();
  profile.LocusSeparator = remembered_separator;
  clean_up();
  copies.delete_copies();
  WorkTotal.store(0.0);

  if (s.StopFlag) {
    const char* warning = " WARNING !!! Process stopped by user. The results may be incorrect";
    StatusText.set(warning);
    // The page too: what it shows of the analyses cut short reads as results.
    write_both(out, std::string(warning) + "\n");
  } else {
    StatusText.set(" Computations are over");
  }

  const long long ms = steady_ms() - start;
  elapsed_ms = static_cast<int>(ms > 0x7fffffff ? 0x7fffffff : ms);
  const std::string timing = "\n" + kSlashes + "\nEND OF RUN NUMBER " + std::to_string(run_number) + " (" +
                             end_date + ")\nTotal computing time for this run : " + computing_time_text(ms) +
                             "\n" + kSlashes + "\n\n";
  log_text(timing);
  out << timing;

  write_html_result_end(out);
  s.ResultStream = nullptr;
  const bool page_whole = finish_file(*result, s.ResultFileName) != 0;
  result.reset();
  unwinder.disarm();
  // A page or script cut off by a full disk is no successful run.
  int all_written = 1;
  for (const UnwrittenFile& file : take_unwritten_files()) {
    log_and_report(unwritten_words(file, user_path, page));
    all_written = 0;
  }
  if (page_whole && !settle_result_page(page)) all_written = 0;
  return all_written;
}

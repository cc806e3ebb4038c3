// Settings files (".kzs"): one `settings` record as commented text in the
// section "[Setting for Calculations]". The record's operations
// settings::read_settings_file and settings::write_settings_file live in
// settings_file.cpp; this header adds the line writer they share with the
// window's short settings files.
#pragma once

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

class settings;
class my_string;

// How settings::write_settings_file takes the name it saves to, and what it
// found where the save failed or wrote into another user's file.
struct SettingsSave {
  // The name is the one the program makes up beside the project
  // ("<project>.kzs"): a link there is followed only where its owner is this
  // user, the owner of its folder or `project_owner`; a name the user chose
  // follows any link.
  bool made_up = false;
  uid_t project_owner = static_cast<uid_t>(-1);

  // What kept the file from taking the settings, for the way out.
  enum class Cause {
    none,
    file_not_writable,  // the file stands and this user may not write it
    no_room,            // its disk is full (or the user's quota)
    folder_refuses,     // no file stands and the folder takes none from this user
    no_folder,          // its folder is not there
    link,               // the way to it: a link not followed, another user's file with more than one name, another
                        // entry that took the name meanwhile; nothing is to be read through the name either
    not_settings,       // another user's file that is no settings file (nor empty): never written into
    way_through_file,   // the way to it passes through a file as if it were a folder
    other,              // a pipe at the name, ...
  };
  Cause cause = Cause::none;
  // The sentence that says why; empty when saved.
  std::string failure;
  // The folder the file lies in (links followed), with its final '/'; for
  // way_through_file, the file on the way, with no '/'.
  std::string folder;
  // The owner of the file that stood there (-1: none stood).
  uid_t file_owner = static_cast<uid_t>(-1);
  // Saved into another user's file itself, which stays theirs: why, for
  // the user (empty otherwise).
  std::string note;
};

// Writes "key=value", a line end, and flushes.
void write_key_value(const char* key, const char* value, std::ostream& out);

// settings::write_settings_file with the name taken as `save` says, and what
// a failure found said there: 1 when the file holds the settings, else 0
// (after a report).
int write_settings_file(const settings& s, const my_string& path, SettingsSave& save);

// The whole text settings::write_settings_file writes for the record.
std::string settings_file_text(const settings& s);

// Whether a run computes from the settings file at `path` what it computes
// from the file written for `s`: both read by the settings reader into fresh
// records, as a run's record starts, and compared field by field, so that the
// same values in other bytes (CR LF line ends, comments, other spacing) hold.
// Keys that no run computes with and no panel shows are passed over (such as
// GameticPhaseIsKnown, TestSignificanceAMOVA and TestSignificancePairewiseFST,
// and those of older files), and with
// `run_file_flags` KeepNullDistrib, which a run takes from its run file.
// False for a file no run can read. `differing`, when given, receives the
// keys of the fields that differ, in reading order.
bool settings_file_holds(const std::string& path, const settings& s, bool run_file_flags,
                         std::vector<std::string>* differing = nullptr);

// Whether the settings file at `path` is empty, holds a NUL byte (what a
// save into the file itself blanks, whatever the file's first line), or
// begins as the settings writer begins every file but ends before the line
// of the last key it writes, as a save cut short leaves it (a full disk, a
// file-size limit, a kill): the sentence that says so and names the file
// (and the line of the first NUL). Empty for any other
// file, which reads as written, and where no regular file can be read. The
// run's reader warns with this sentence in the log; the window tells it.
std::string settings_file_cut_short(const std::string& path);

// Whether `text` reads as a settings file: it is empty, or a line of it opens
// the section "[Setting for Calculations]" (as the reader finds it, in any
// letter case), or it begins as the settings writer begins every file and was
// cut short before that line (settings_file_cut_short; a NUL alone does not
// make one, as files of other data hold them too). Another user's file
// is written into itself only where it does: a file of other data that took
// the settings file's name is never overwritten.
bool reads_as_settings_file(const std::string& text);

// Whether the settings file at `path` holds something but no key a run
// reads: no line "[Setting for Calculations]" (deleted, misspelt, bare
// "Key=value" lines) or none under it (its keys under another section
// line), so that a run takes the defaults and computes nothing. The
// sentence that says so, names the file and the line looked for and counts
// the key lines not read, its quotes cut as a log cuts them (shown_text); a
// file whose lines end with a carriage return alone, which reads as one
// line, is said in the words every reader refuses such lines with
// (kOldMacLineEnds). Empty for any other file (an empty one or one cut
// short is settings_file_cut_short's) and where no regular file can be read.
// The run's reader warns with this sentence in the log; the window tells it.
std::string settings_file_keys_unread(const std::string& path);

// What a reading said of its file: settings_file_cut_short's or
// settings_file_keys_unread's sentence for the very bytes read, and which.
struct SettingsFileReading {
  std::string said;
  bool keys_unread = false;
};

// settings::read_settings_file into the record `s` whose values the window's
// panels show, as into a run's fresh record: a key the file lacks (it is cut
// short, empty, or holds no key a run reads, or an older file lacks the key)
// leaves the value a run computes with, not the one the last file left in `s`.
SettingsFileReading read_settings_file_for_panels(settings& s, const my_string& path);
// The same for the bytes `text` read from the file at `path` through a way
// the caller judged (its name in the words).
SettingsFileReading read_settings_text_for_panels(settings& s, const std::string& path, const std::string& text);

// settings::read_settings_file of the bytes `text` read from the file at
// `path` through a way the caller judged (its name in the warnings).
void read_settings_text(settings& s, const std::string& path, const std::string& text);

// The text of the project's own settings file at `path`, a name the program
// makes up beside the project of `project_owner`, read only through a way
// that a save there takes (platform::pin_at_made_up_name): none where that
// way is refused, `refusal` then saying why, and none where no regular file
// can be read at its end. The window's panels and a run read it so alike.
std::optional<std::string> associated_settings_text(const std::string& path, uid_t project_owner,
                                                    std::string& refusal);

// What a save writes of the values a settings file gave the window's panels
// where the user may have changed some of them since: each field a key of the
// file fills keeps the value `read` gave it, unless the panels give `edited`
// another than `shown`, what they gave right after they showed `read`; then
// the panels' value. TaskNumber is taken bit by bit. So a value the panels
// cannot show (a task without the keys a box stands for, a count they show
// otherwise) reaches the file as it was read, and an edit changes only what
// it changed.
void keep_unedited_fields(settings& edited, const settings& read, const settings& shown);

// Whether the panels give `edited` another value than `shown` for any key a
// settings file is read by: whether the user changed anything since.
bool fields_edited(const settings& edited, const settings& shown);

// The keys a settings file is read by, in the reader's order: its one table
// of keys (the fuzz target's dictionary is checked against it).
std::vector<std::string> settings_file_keys();

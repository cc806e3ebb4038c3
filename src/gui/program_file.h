// The window's own files ("Kavrelin.ini", "recent_pro.txt", "glbstreams.txt"
// in the program folder, and the copy of the last in a run's folder) are
// written whole: the new text goes into a new file beside the file and is
// renamed in, so that a full disk, a file-size limit or a killed window
// leaves the file as it was. The names are the program's: a link there is
// followed only where this user or the folder's owner made it, a pipe or a
// device is never opened, and a file with other names (a hard link) is
// replaced at this name alone, the others keeping what they held.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Makes the file at `path` hold `text`. False, the file as it was, when it
// cannot be written; `why` (when given) then receives the reason.
bool write_program_file(const std::string& path, std::string_view text, std::string* why = nullptr);

// The interface settings "kav_run.kzs" of the program folder are the
// settings a run reads, and are read as a run reads them, wherever the
// window reads them (at start-up, at an opening, for a run's copy): a link on
// their way that this user did not make is followed only where its maker may
// read what it leads to (platform::pin_named_for_reading). A descriptor
// (O_PATH) of the regular file at the end, the caller's to close; -1 where
// none is read there, `refusal` saying why where a link is not followed.
int pin_interface_settings(const std::string& path, std::string& refusal);

// The text of the interface settings at `path` read so: none where no file
// is read there (`refusal` saying why where a link is not followed).
std::optional<std::string> interface_settings_text(const std::string& path, std::string& refusal);

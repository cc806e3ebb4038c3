// The window's own files ("Kavrelin.ini", "recent_pro.txt", "glbstreams.txt"
// in the program folder, and the copy of the last in a run's folder) are
// written whole: the new text goes into a new file beside the file and is
// renamed in, so that a full disk, a file-size limit or a killed window
// leaves the file as it was. The names are the program's: a link there is
// followed only where this user or the folder's owner made it, a pipe or a
// device is never opened, and a file with other names (a hard link) is
// replaced at this name alone, the others keeping what they held.
#pragma once

#include <string>
#include <string_view>

// Makes the file at `path` hold `text`. False, the file as it was, when it
// cannot be written; `why` (when given) then receives the reason.
bool write_program_file(const std::string& path, std::string_view text, std::string* why = nullptr);

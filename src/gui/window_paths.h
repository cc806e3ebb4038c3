// What the window derives from the path of the file it opens.
#pragma once

#include <string>

// A batch file has ".kzb" in its file name ("x.kzb.bak" too); a folder of
// that name does not make its projects batches.
bool is_batch_path(const std::string& path);

// The folder part of a path, up to and including its last "/"; empty when
// it has none. Backslashes are name characters.
std::string folder_part(const std::string& path);

// The window caption with a file open: "<name and version> [<path>]".
std::string open_file_caption(const std::string& name_and_version, const std::string& path);

// True when the file's lines end with a carriage return alone, the line ends
// of old Mac files (old_mac_line_ends, the rule of every reader of projects).
bool has_old_mac_line_ends(const std::string& path);

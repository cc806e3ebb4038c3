// File operations of the core and the names of a project's result files.
//
// The file operations answer 1 when they did what was asked and 0 when they
// could not; they report nothing themselves, so each caller reports the
// failure in its own terms (which file, for what) or goes on without it.
// The result files of a project live in "<folder><base>.res/", where <base> is
// the project's file name cut at its first ".kzp".
#pragma once

#include "foundation/my_string.h"

// Makes one folder (not its parents). 1 when made or already there, else 0.
int make_directory(const char* path);

// Deletes the file when there is one. 1 when no file was there or it was
// deleted, 0 when it is still there.
int remove_file(const char* path);

// Copies source to target, replacing an existing target. 1 when copied, else 0.
int copy_file_replacing(const char* source, const char* target);

// Turns every backslash of the text into "/", in place.
void to_forward_slashes(char* text);

// "<folder><base>.res/<base>_main.htm": the project's result frame page.
my_string make_main_html_name(const my_string& project_path);

// "<folder><base>.res/Kavrelin_log.txt": the project's log file.
my_string make_log_file_name(const my_string& project_path);

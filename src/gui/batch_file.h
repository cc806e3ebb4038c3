// A batch file lists the project files of one run, one a line, each relative
// to the batch file's folder; empty lines are skipped, anything else (blanks
// too) is a name.
#pragma once

#include "foundation/array_vector.h"
#include "foundation/my_string.h"

// Empties `entries` and fills it from the file; a file that cannot be opened
// leaves the list empty.
void read_batch_entries(const char* path, MY_TArrayAsVector<my_string>& entries);

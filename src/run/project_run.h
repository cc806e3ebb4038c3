// Helpers of the project run (Project::run, in project_run.cpp) that the
// task check and the result-page writers share.
#pragma once

#include <string>

#include "foundation/my_string.h"

class Project;

// Removes everything up to and including the last '/'; a text without '/'
// is left unchanged.
void file_name_part(my_string& path);

// A computing time as the timing report shows it: "<h>h <m>m <s>s <ms> ms".
std::string computing_time_text(long long ms);

// The frame page ("<name>_main.htm") that the last Project::run wrote whole,
// then forgotten; empty when no run wrote one since the last call. A run that
// failed after writing it wrote it all the same.
std::string take_written_page();

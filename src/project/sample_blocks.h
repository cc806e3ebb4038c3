// What a run makes of the lines of the samples section between the blocks of
// data, in one place for the run's reader and the window's outline: a line
// that opens a block of data without the keyword that names a sample's data,
// and a sample's name given again before its data, with the words each says.
#pragma once

#include <string>
#include <string_view>

// Whether a line of the samples section that holds no "SampleName",
// "SampleSize" or "SampleData" (`line` without its comment) opens a block of
// data as a "SampleData" line would: it ends with "{" (trailing blanks
// aside) or names an "EXTERN" file. A run would pass over that block and the
// sample's data with it ("SampleDta = {", "Sample Data = {").
bool opens_data_without_keyword(std::string_view line);

// Why a run refuses such a line: the words that follow the line's number.
// `pending`: the name read since the last sample's data, whose data these
// would be, or null.
std::string dataless_block_refusal(const char* pending);

// The warning at a "SampleName" line that follows another before its
// sample's data: a run reads the sample under the last name. `first` is the
// name given before, `last` the one read here.
std::string repeated_sample_name_warning(const char* first, const char* last);

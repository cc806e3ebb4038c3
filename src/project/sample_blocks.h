// What a run makes of the lines of the samples section between the blocks of
// data, in one place for the run's reader and the window's outline: a line
// that opens a block of data without the keyword that names a sample's data,
// data written on the keyword's line, a closing brace outside the blocks, and
// a sample's name given again before its data, with the words each says.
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

// The text after the opening brace of a "SampleData" line (`line` without its
// comment), blanks and tabs around it aside: a run reads a sample's data from
// the line below, and passes over what stands there. Empty for none.
std::string_view data_after_opening_brace(std::string_view line);
// Why a run refuses such a line: the words that follow the line's number.
std::string data_on_keyword_line_refusal(std::string_view data);

// Why a run refuses a line of the samples section, outside the blocks of
// data, that holds a closing brace outside quoted texts: it closes no block,
// and the lines between the block's own closing brace and this one are no
// sample's data. `sample`: the sample whose data ended last, at their closing
// brace on line `closed_at` (null, or 0: none in the project's lines).
std::string stray_data_brace_refusal(const char* sample, long closed_at);

// The warning at a "SampleName" line that follows another before its
// sample's data: a run reads the sample under the last name. `first` is the
// name given before, `last` the one read here.
std::string repeated_sample_name_warning(const char* first, const char* last);

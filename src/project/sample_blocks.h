// What a run makes of the lines of the samples section between the blocks of
// data, in one place for the run's reader, the window's outline and explore:
// the samples it keeps and the names it gives them, a line that opens a block
// of data without the keyword that names a sample's data, data written on the
// keyword's line, a closing brace outside the blocks, and a sample's name
// given again before its data, with the words each says.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "project/line_rules.h"

// The name a run gives a sample named `name` that follows samples named
// `taken`: `name` itself where it is free, else `name` with the number of
// each try appended in turn ("pop0", then "pop01", "pop012"), until it is
// free or after the 100th try. `tries` gets the number of tries.
std::string unique_sample_name(const std::unordered_set<std::string>& taken, std::string name, int& tries);

// The samples a run keeps from its samples section, under the names it gives
// them, by the rule its reader (Samples::NewRead) reads the section with, for
// the readers that list them without reading their data (the window's
// outline, explore's "samples.txt"): each line is what samples_line_kind
// takes it for; a "SampleName" line holding "=" names the next sample (its
// text between quotation marks, as readStringContent reads it; given again
// before the sample's data, the last one given); a "SampleData" line keeps a
// sample under that name, made unique (unique_sample_name); the lines of its
// block of data, up to the one holding "}", are data, not keywords (a block
// in an EXTERN file has none in the project). A run refuses the project
// where a sample's data have no name before them, and where a name is not
// closed by its quotation mark: no sample is kept there.
class KeptSamples {
 public:
  // The next line of the section after its header, as written (its "#"
  // comment is dropped here): what a run takes it for, OTHER for a line of a
  // block of data.
  SamplesLine next(std::string_view line);
  // Whether that line was one of a block of data.
  bool data_line() const { return data_line_; }
  // Whether that line was a "SampleName" line whose name a run refuses
  // (kSampleNameRefusal): no quotation mark, or none closing it.
  bool name_refused() const { return name_refused_; }
  // Whether a name was given since the last sample kept, and that name.
  bool named() const { return named_; }
  const std::string& pending() const { return pending_; }
  // The samples kept, in order.
  const std::vector<std::string>& names() const { return names_; }

 private:
  bool in_data_ = false;
  bool data_line_ = false;
  bool name_refused_ = false;
  bool named_ = false;
  std::string pending_;
  std::vector<std::string> names_;
  std::unordered_set<std::string> taken_;
};

// Why a run refuses a "SampleName" line holding "=" whose value is no name
// between quotation marks, or one not closed (a "#" in it begins a comment):
// the words that follow the line's number.
inline constexpr const char* kSampleNameRefusal =
    "The value of \"SampleName\" is a name between quotation marks (SampleName = \"north\"); the samples after it "
    "would be lost. Aborting reading project.";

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

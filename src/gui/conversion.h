// What the window's conversion page offers and asks of the core: the six
// formats with their captions, the names the core's translate mode knows,
// the file filters and target extensions; the target name derived from the
// source; the conversion block of the run file and the checks made before a
// conversion is started.
#pragma once

#include <array>
#include <string>
#include <vector>

inline constexpr int CONVERSION_KAVRELIN = 0;
inline constexpr int CONVERSION_GENEPOP = 1;
inline constexpr int CONVERSION_PHYLIP = 2;
inline constexpr int CONVERSION_BIOSYS = 3;
inline constexpr int CONVERSION_MEGA = 4;
inline constexpr int CONVERSION_QUENZAL = 5;

struct ConversionFormat {
  const char* source_caption;
  const char* target_caption;
  const char* run_file_name;     // as the core's translate mode compares it
  const char* browse_filter;     // of the source file's dialog
  const char* target_extension;  // of the derived target name
};

// By the index of the page's two lists.
extern const std::array<ConversionFormat, 6> kConversionFormats;

// What the labels show while no file is chosen: at first, and after a
// cancelled dialog.
inline constexpr const char* kNoFileAtFirst = "none selected";
inline constexpr const char* kNoFileChosen = " (none selected)";

// True for an empty label or one of the two texts above.
bool is_no_file(const std::string& label);

// The source path without its extension, then the target format's extension;
// the source text itself when it names no file.
std::string derived_target_name(const std::string& source, int target_format);

struct ConversionRequest {
  int source_format = CONVERSION_KAVRELIN;
  int target_format = CONVERSION_KAVRELIN;
  std::string source;
  std::string target;
  std::string distance_matrix;    // Quenzal source only
  std::string population_prefix;  // Quenzal source only
  bool diploid = false;           // GenePop source only
};

// The lines after "translate": the two format names, the source and the
// target, then the distance matrix and the prefix of a Quenzal source, or
// "1"/"0" for a GenePop source.
std::vector<std::string> conversion_lines(const ConversionRequest& request);

// Empty when the conversion can be started; otherwise the sentence that says
// what is missing: the source file, a target name, two different formats, the
// distance matrix of a Quenzal source.
std::string conversion_refusal(const ConversionRequest& request);

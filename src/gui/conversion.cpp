// The conversion page's formats, names and checks (see conversion.h).
#include "gui/conversion.h"

#include <filesystem>
#include <system_error>

#include "foundation/my_string.h"

// Supports a conversion from proposing a target name, through checking the request, to producing
// the lines the core is given. The table is indexed by the CONVERSION_ constants, so its rows must
// stay in their order. conversion_lines checks nothing but the format indices, so a request should
// pass conversion_refusal first.
const std::array<ConversionFormat, 6> kConversionFormats = {{
    {"Kavrelin", "Kavrelin", "Kavrelin", "Kavrelin project files (*.kzp)", ".kzp"},
    {"Genepop ", "Genepop", "Genepop", "Genepop files (*)", ".gpp"},
    {"Phylip", "Phylip", "Phylip", "Phylip files (*)", ".phy"},
    {"Biosys", "Biosys", "Biosys", "Biosys files (*)", ".bio"},
    {"Mega (ver 1.0)", "Mega (ver 1.0)", "Mega", "Mega files (*.meg)", ".meg"},
    {"Quenzal", "Quenzal", "Quenzal", "Quenzal group files (*.grp)", ".grp"},
}};

namespace {

// Guards the table look-ups, since operator[] of std::array checks no range.
bool valid_format(int index) { return index >= 0 && index < static_cast<int>(kConversionFormats.size()); }

// The error_code overload reports a failed look-up as false instead of throwing; a folder is false
// too.
bool is_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool is_no_file(const std::string& label) { return label.empty() || label == kNoFileAtFirst || label == kNoFileChosen; }

std::string derived_target_name(const std::string& source, int target_format) {
  // For "data/pop.kzp" and CONVERSION_PHYLIP the result is "data/pop.phy".
  if (is_no_file(source) || !valid_format(target_format)) return source;
  my_string base(source.c_str());
  remove_extension(base);
  return std::string(base.text) + kConversionFormats[target_format].target_extension;
}

std::vector<std::string> conversion_lines(const ConversionRequest& request) {
  std::vector<std::string> lines;
  // An index outside the table adds no line, so the later lines move up.
  if (valid_format(request.source_format)) lines.emplace_back(kConversionFormats[request.source_format].run_file_name);
  if (valid_format(request.target_format)) lines.emplace_back(kConversionFormats[request.target_format].run_file_name);
  lines.push_back(request.source);
  lines.push_back(request.target);
  // With two valid formats a Quenzal source gives six lines, a GenePop source five, the others
  // four.
  if (request.source_format == CONVERSION_QUENZAL) {
    lines.push_back(request.distance_matrix);
    lines.push_back(request.population_prefix);
  }
  if (request.source_format == CONVERSION_GENEPOP) lines.emplace_back(request.diploid ? "1" : "0");
  return lines;
}

std::string conversion_refusal(const ConversionRequest& request) {
  // The first failed check decides the sentence. Placeholder texts are ruled out before the disk
  // is asked, otherwise "none selected" would be reported as a file that does not exist.
  if (is_no_file(request.source)) return "No source file is selected.";
  if (!is_file(request.source)) return "The source file \"" + request.source + "\" does not exist.";
  if (is_no_file(request.target)) return "No target file is named.";
  if (request.source_format == request.target_format)
    return "The source and the target have the same format: there is nothing to convert.";
  if (request.source_format == CONVERSION_QUENZAL) {
    if (is_no_file(request.distance_matrix)) return "No AMOVA distance matrix is selected for the Quenzal source.";
    if (!is_file(request.distance_matrix))
      return "The AMOVA distance matrix \"" + request.distance_matrix + "\" does not exist.";
  }
  return {};
}

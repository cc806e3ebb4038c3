// The wizard's project skeleton (see project_skeleton.h). The example texts,
// typing slips included, are what users of earlier versions know.
#include "gui/project_skeleton.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "foundation/paths.h"
#include "platform/core/kept_file.h"

namespace {

// Turns a set of choices into the text of a new project file and puts that text on disk, with a
// bounded reader for the bytes of a file already there. skeleton_from_choices() settles the values
// that depend on each other, so the section writers print what they are given without checking it.
// write_project_skeleton() fixes the order on one stream: the profile, which also opens "[Data]",
// then the blocks that belong under it. project_skeleton_text() gives the same output as one
// string, the form write_project_skeleton_file() takes, so the size of the whole is known when a
// write stops partway.
void lines(std::ostream& out, std::initializer_list<const char*> texts) {
  for (const char* text : texts) out << text << '\n';
}

// Must come before every "[[...]]" block, since its last lines open the "[Data]" section that
// holds them.
void write_profile(std::ostream& out, const ProjectSkeleton& s) {
  lines(out, {"#================================", "#Project file created by Kavrelin",
              "#================================", "", "#    (symbol # is used to comment what follows on a line)", "",
              "[Profile]"});
  out << "     NbSamples=" << s.samples << '\n';
  out << "     DataType=" << s.data_type << "  # - {DNA, RFLP, MICROSAT, STANDARD, FREQUENCY}\n";
  out << "     GenotypicData=" << (s.genotypic ? 1 : 0) << "  # - {0, 1}\n";
  out << "     GameticPhase=" << (s.gametic_phase ? 1 : 0) << "  # - {0, 1}\n";
  out << "     LocusSeparator=" << s.locus_separator << "  # - {TAB, WHITESPACE, NONE}\n";
  out << "     RecessiveData=" << (s.recessive ? 1 : 0) << "  # - {0, 1}\n";
  // The allele line appears only beside RecessiveData=1.
  if (s.recessive)
    out << "     RecessiveAllele=\"null\"  # A string of character specifying the recessive allele\n";
  out << "     MissingData='" << s.missing_data << "'  # A single character specifying missing data\n";
  // These settings go out behind "#", so they have no effect until the user uncomments them.
  lines(out, {"#    Some advanced settings the experienced user can uncomment",
              "#    Frequency= ABS             # - {ABS, REL}",
              "#    FrequencyThreshold= 1.0e-5 # - (Any real number, usually between 1.0e-7 and 1.e-3)",
              "#    EpsilonValue= 1.0e-7       # - (Any real number, usually between 1.0e-12 and 1.0e-5)", "",
              "[Data]", ""});
}

// Only the header is live here: the other lines are blank or start with "#", the sample entries h1
// and h2 included.
void write_haplotype_list(std::ostream& out) {
  lines(out, {"[[HaplotypeDefinition]]", "", "#    Giving a name to the haplotype list is optional",
              "#    HaplListName=\"Internal name for the haplotypes definitions\"", "",
              "#    If the haplotype list can be found in an external file:",
              "#    HaplList=EXTERN \"Name of external haplotype file\"", "",
              "#    Alternatively, the haplotype list can be included directly:", "", "#    HaplList={",
              "#        h1  ATC", "#        h2  ATT", "#             .", "#             .", "#             .",
              "#     }", ""});
}

// Unlike the haplotype list, this example is live, so its parts must agree: MatrixSize=4 goes with
// the four labels h1 to h4 and with four rows of a lower triangle, one to four values long, each
// ending in the 0 of its diagonal.
void write_distance_matrix(std::ostream& out) {
  lines(out, {"[[DistanceMatrix]]", "", "     MatrixSize=4           # - size of the matrix {1,2,3....}",
              "     LabelPosition=LINE     # - {LINE, COLUMN }", "",
              "#    If the distance matrix is given in an external file:",
              "#    MatrixData=EXTERN \"Name of external distance matrix file\"", "",
              "#    If the data is given directly:", "     MatrixData= {",
              "        h1 h2 h3 h4    # - in the first line you specify the labels, which",
              "                       #   correspond to the name of the haplotypes",
              "        0", "        1 0", "        2 3 0", "        2 1 3 0", "     }", ""});
}

void write_samples(std::ostream& out, int samples) {
  lines(out, {"[[Samples]]", ""});
  for (int i = 1; i <= samples; ++i) {
    // write_structure() repeats this name as literal text for numbers 1 to 4, so a change of
    // wording here must be made there too.
    out << "     SampleName=\"Name of Population number " << i << "\"\n";
    // SampleSize is the sum of the frequencies in the example: 2 for h1 and 4 for h2 give 6.
    lines(out, {"     SampleSize= 6  #Fictive number, but must match the sume of haplotype frequencies given below",
                "\t   SampleData= {",
                "        #Example of a sample consisiting of haplotypic data (2 haplotypes, 2 loci):",
                "        h1       2     TC", "        h2       4     GT", "     }", ""});
  }
}

// Its members are the first four sample names, whatever the number of samples.
void write_structure(std::ostream& out) {
  // NbGroups has to match the number of Group blocks written below it, here two.
  lines(out, {"", "", "[[Structure]]", "", "     StructureName = \"Name of the genetic structure\"",
              "     NbGroups = 2         #Number of groups + {1,2,3...}", "     IndividualLevel = 0  # - {0, 1}",
              "     #Define hereafter the structure of the first group", "     Group ={",
              "        \"Name of Population number 1\"   # Must match exactly a 'SampleName' defined above",
              "        \"Name of Population number 2\"", "     }",
              "     #Define hereafter the structure of the second group",
              "     #IMPORTANT: The same population sample CANNOT be in different groups", "     Group ={",
              "        \"Name of Population number 3\"", "        \"Name of Population number 4\"", "     }", ""});
}

}  // namespace

ProjectSkeleton skeleton_from_choices(int samples, const std::string& data_type, bool genotypic_box,
                                      bool known_phase_box, bool recessive_box, const std::string& locus_separator,
                                      const std::string& missing_data, bool haplotype_list, bool distance_matrix,
                                      bool structure) {
  ProjectSkeleton s;
  s.samples = samples;
  s.data_type = data_type;
  s.genotypic = genotypic_box;
  // A clear phase box counts only for genotypic data: with both boxes clear the phase is still 1,
  // with only the genotypic one ticked it is 0.
  s.gametic_phase = !genotypic_box || known_phase_box;
  s.recessive = genotypic_box && recessive_box;
  s.locus_separator = locus_separator;
  // Its first character, continuation bytes of UTF-8 included.
  std::size_t end = 1;
  while (end < missing_data.size() && (static_cast<unsigned char>(missing_data[end]) & 0xC0) == 0x80) ++end;
  // For "é?" (bytes C3 A9 3F) the loop moves `end` from 1 to 2, past the continuation byte A9, and
  // both bytes of "é" are kept; cutting at one byte would leave half a character in the file.
  s.missing_data = missing_data.empty() ? std::string("?") : missing_data.substr(0, end);
  s.haplotype_list = haplotype_list;
  s.distance_matrix = distance_matrix;
  s.structure = structure;
  return s;
}

void write_project_skeleton(std::ostream& out, const ProjectSkeleton& skeleton) {
  write_profile(out, skeleton);
  if (skeleton.haplotype_list) write_haplotype_list(out);
  if (skeleton.distance_matrix) write_distance_matrix(out);
  write_samples(out, skeleton.samples);
  if (skeleton.structure) write_structure(out);
  out << '\n';
}

std::string project_skeleton_text(const ProjectSkeleton& skeleton) {
  std::ostringstream out;
  write_project_skeleton(out, skeleton);
  return out.str();
}

SkeletonWrite write_project_skeleton_file(const std::string& path, const std::string& text) {
  SkeletonWrite result;
  const std::string at = "\"" + path + "\"";
  struct stat before {};
  // Taken before KeptFile touches the path, so that the last failure sentence speaks of a file
  // there only when one stood beforehand.
  const bool existed = ::stat(path.c_str(), &before) == 0;
  platform::KeptFile file;
  // write() runs only after open() succeeded; a failure of either falls through to the two cases
  // below, told apart by changed().
  if (file.open(path) && file.write(text)) {
    result.changed = true;
    if (file.others_file())
      result.note = "The skeleton was written into " + at + " itself, as " + file.why_in_place() +
                    ": it stays theirs, with its group, permissions and ACL.";
    return result;
  }
  result.changed = file.changed();
  if (file.changed()) {
    // A negative held() means the number of bytes that arrived is not known, so the sentence gives
    // no count.
    const std::string part = file.held() >= 0 ? "the first " + std::to_string(file.held()) + " of the skeleton's " +
                                                    std::to_string(text.size()) + " bytes"
                                              : "only part of it, or none";
    result.failure = "The skeleton was not written whole into " + at + errno_reason(file.error()) +
                     ": it was written in place, as " + file.why_in_place() + ", and the file holds " + part + " now.";
    return result;
  }
  // Reached only when changed() is false, so `changed` stays false in the result and the message
  // can say what became of the earlier file.
  result.failure = "The skeleton was not written into " + at + ": " + file.failure() + ".";
  if (existed) result.failure += std::string(" The file ") + file.left() + ".";
  return result;
}

std::optional<std::string> file_bytes(const std::string& path, std::size_t limit) {
  std::ifstream in;
  if (open_input(in, path, std::ios::in | std::ios::binary) <= 0) return std::nullopt;
  std::string bytes;
  char block[1 << 16];
  // The last block is usually short: read() then fails, yet gcount() is above 0 and its bytes must
  // still be taken. A file of 70000 bytes gives 65536, then 4464, then 0, which ends the loop.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
    // Checked after each block, so an oversized file is given up at most one block past the limit
    // instead of being read to its end; exactly `limit` bytes still pass.
    if (bytes.size() > limit) return std::nullopt;
  }
  // The loop ends alike at the end of the file and on a read error; without this test a file cut
  // short by an error would pass for the whole.
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Haplotype definitions: HaploDef, one named haplotype of a project (its data
// string, its alleles in the allele database, its row in the distance matrix
// and its gene-copy count); HaploDefList, the owning list of definitions with
// its look-up by identifier; and Haplo_DB, the project's haplotype list with
// the line reader of the "[[HaplotypeDefinition]]" block and the matching of
// distance-matrix labels with identifiers. Samples refer to the definitions
// of the project's list; the list owns them.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/ptr_arrays.h"
#include "project/profile.h"

class TAllele;
class TAlleleDB;
class DistMat;
class Project;

// The alleles of the definitions of one list built together from single-character sites (no locus separator):
// one byte per site, the position of the site's character among the characters of the whole list, and a table of
// the allele of each site and character. Per-site pointers would take eight bytes per site and sequence.
struct SiteAlleleRows {
  int width = 0;                      // distinct characters
  std::unique_ptr<unsigned char[]> codes;  // rows one after the other
  std::vector<TAllele*> table;        // site * width + code

  TAllele* at(std::size_t offset, int site) const {
    return table[static_cast<std::size_t>(site) * width + codes[offset + site]];
  }
};

class HaploDef {
 public:
  int label_index;                      // row of this haplotype in the distance matrix; -1 when none
  my_string id;
  my_string data;                       // the data string, locus separators kept
  int total_count;                      // gene copies over all samples

  HaploDef();
  HaploDef(const HaploDef& source);
  ~HaploDef();
  // Copies id, label_index, data and total_count; the allele pointers are
  // shared with the source.
  HaploDef& operator=(const HaploDef& source);
  // Same identifier, byte for byte (the list's Find).
  int operator==(const HaploDef& other) const;

  // The alleles, one per locus, in the allele database (which owns them); null past the last locus.
  int locus_count() const { return sites_ ? site_count_ : alleles_.item_count; }
  TAllele* allele(int locus) const {
    if (sites_) return locus >= 0 && locus < site_count_ ? sites_->at(site_offset_, locus) : nullptr;
    return locus >= 0 ? alleles_[locus] : nullptr;
  }
  // The rows its alleles are read from, shared with the other definitions of its list, and its place in them:
  // allele(k) is rows->at(offset, k) for k below locus_count(). Null while the alleles are a list.
  const SiteAlleleRows* site_rows(std::size_t& offset) const {
    offset = site_offset_;
    return sites_.get();
  }
  // Appends one allele (a definition made allele by allele).
  int append_allele(TAllele* allele);

  // Parses one definition's data text for the profile's data type into
  // `data`; 1 when it holds a valid data string, 0 otherwise (after ERROR
  // 25, 26 or 27 for a bad character, silently for an empty string).
  int read_data(const my_string& text, const ProfileSettings& profile);
  // The same for a text up to its first NUL byte or line end, without a copy of it.
  int read_data(std::string_view text, const ProfileSettings& profile);
  // The same from a stream positioned just after the identifier, up to and
  // including the line end. With `brace_after`, a closing brace after the
  // data on their line (brace_after_data), which a run reads as the end of
  // the block, ends the reading without a report: 0, *brace_after true,
  // `data` what came before it, the line taken whole.
  int read_data(std::istream& in, const ProfileSettings& profile, bool* brace_after = nullptr);

  // Registers the alleles of `data` in the database (the pieces between
  // separators, or single characters when *separator is NUL) with the given
  // frequency, and points the definition at them. `count` plays no part in the
  // registration, which sums frequencies.
  void build_alleles(TAlleleDB& db, const char* separator, int count, double frequency);
  // The single-character alleles of sites [from, to) of `data`, as build_alleles registers and appends them
  // without a separator.
  void build_site_alleles(TAlleleDB& db, int from, int to, double frequency);

 private:
  friend class HaploDefList;
  MY_TIArrayAsVector<TAllele> alleles_;  // not owned; unused while sites_ is set
  std::shared_ptr<const SiteAlleleRows> sites_;
  std::size_t site_offset_ = 0;
  int site_count_ = 0;

  void attach_allele(TAlleleDB& db, int locus, std::string_view name, double frequency);
  void use_list();
};

// The owning list of definitions. FindById answers from a hashed index of the
// identifiers, so reading a list or a sample block stays linear in its size.
// Use this class's Add, Flush and RemoveAt: they keep the index; anything
// appended through the base array is picked up at the next look-up.
class HaploDefList : public MY_TIArrayAsVector<HaploDef> {
 public:
  HaploDefList(const int& upper, const int& delta_);

  int Add(HaploDef* definition);
  void Flush();
  int RemoveAt(const int& i);

  // Position of the first definition with the same identifier (byte for
  // byte), or INT_MAX.
  int FindById(const HaploDef& definition);
  int FindById(const my_string& identifier);

  // build_alleles of every definition in list order, with the same result. Without a separator the sites go a
  // block at a time through all definitions, so that the block's loci stay in the cache: each locus still
  // registers its alleles in definition order, and loci are still appended in site order. The definitions then
  // share one SiteAlleleRows, unless its table would outweigh the per-site pointers.
  void build_alleles(TAlleleDB& db, const char* separator, int count, double frequency);

 private:
  std::unordered_map<std::string, int> by_id_;  // identifier -> first position, items [0, indexed_)
  int indexed_ = 0;

  void rebuild_index();
};

// The label of `labels` that differs from the haplotype `name` only by
// quotation marks (as R's write.table and spreadsheets quote texts), or
// empty; and what is said of the haplotype then, after "has no label in the
// distance matrix" (": it differs from the label ... only by quotation
// marks, ...").
std::string label_quoted_otherwise(std::string_view name, const std::vector<std::string>& labels);
// Where a closing brace stands in a line of data `text` as a word of its own
// after blanks or tabs ("ACGT }"), outside the comment: a run ends the block
// of data there, with the data before it. npos for none; a brace inside a
// word of data ("AC}GT", which a converted source may hold) is not one.
std::size_t brace_after_data(std::string_view text);

std::string quoted_otherwise_words(const std::string& label, const char* what = "label");

// What is said after "is undefined" of a sample's haplotype `id` that differs
// from an identifier of `definitions` only by quotation marks (": it differs
// from the haplotype ... only by quotation marks, ..."), or empty.
std::string undefined_quoted_words(std::string_view id, const HaploDefList& definitions);

// The size a microsatellite allele's name gives, as every analysis reads it (the locus table, the distances, the
// AMOVA's sums): the name written in digits, a whole number of base pairs or repeats from 0 to
// kLargestMicrosatSize, the most the locus table and the ranges of sizes hold; -1 for a name that is no size ("nan",
// "-5", "12.5", "120a", a larger number).
// Zeros before the digits are read however many they are ("00120" is 120).
inline constexpr int kLargestMicrosatSize = 2147483647;
int microsat_size(std::string_view name);

// Names each microsatellite size of a data string with separators (as the readers build it) as the run names it,
// without the zeros written before it, so that "120", "0120" and "00120" are one allele to every analysis, listing
// and conversion: the readers call it on every data string they read, before an allele is made of it. The size whose
// plain name is the missing-data character keeps one zero ("00" with MissingData '0'): a missing allele is that
// character alone. Names that are no size, and the recessive allele, are left as written; without a separator each
// character is an allele of its own, and nothing changes.
void name_microsat_sizes(std::string& data, const ProfileSettings& profile);

// The first allele of a microsatellite data string (as the line readers build it: each allele after the
// profile's separator, or one character each without one) that is no size, the profile's missing-data character
// and, with recessive genotypic data, its recessive allele aside; empty when every allele is one. And the words
// that follow "Allele ... listed on line N" when a reader refuses it there.
std::string_view allele_of_no_microsat_size(std::string_view data, const ProfileSettings& profile);
std::string no_microsat_size_words(const ProfileSettings& profile);

class Haplo_DB {
 public:
  ProfileSettings profile;   // the project's, copied when the section starts
  my_string list_name;       // "no_name" when built or reset
  HaploDefList definitions;  // file order

  Haplo_DB();
  Haplo_DB(const Haplo_DB&) = delete;
  Haplo_DB& operator=(const Haplo_DB&) = delete;
  ~Haplo_DB();

  // Reads the definition lines of the block (or of an external file when
  // `external` is set) and appends them. `project_profile` is the project's
  // profile, which the data strings are parsed with. `line` counts every line
  // read. 1 on success, 0 after the reports. `file`: the external file read,
  // as the project names it, which the refusals are said of (null: the project).
  int NewReadHaplotypeList(std::istream& in, const ProfileSettings& project_profile, int external, int& line,
                           const char* file = nullptr);
  // Whether a line of the list (upper case, without its comment) ends it
  // before its closing brace, as a run reads the list, whichever reader of
  // projects reads it: it holds the header of a section that may follow. A
  // haplotype may be named "[h1]".
  static bool ends_list(std::string_view upper);

  // Token reader of the section for the older project reader
  // (token_sections.cpp): copies the project's profile, empties the list and
  // reads the section's keywords up to the next "[" or the end; the
  // definitions are parsed with the list's own profile. Each returns 1, or 0
  // after its reports.
  int read_from_project(std::istream& in, Project& project);
  int get_settings(std::istream& in);
  int read_id_content(std::istream& in, const my_string& keyword);
  int read_haplotype(std::istream& in);
  // The path of an external list named `name`: inside the project folder of
  // the profile's run settings; 0 after a sentence when it would leave it.
  int extern_file_path(const my_string& name, my_string& path);

  // label_index of each definition = the row of the matrix label equal to its
  // identifier; 0 when the matrix has no labels or a definition has none.
  int associate_with1(DistMat& matrix);
  // label_index = list position, for a matrix computed in list order.
  int associate_with2(DistMat& matrix);
  // The log line on the first definition that no label of `matrix` names
  // (associate_with1 needs every one named): where a label differs from its
  // identifier only by quotation marks, it says so, else it names the first
  // label that names no definition, if any. Empty when every definition has
  // its label.
  std::string unlabelled_sentence(const DistMat& matrix);

  // First definition whose data string equals `data`, or null.
  HaploDef* find_by_data(const my_string& data);
  void reset();
  // Drops every occurrence of `c` from the data strings.
  void remove_separator(char c);
};

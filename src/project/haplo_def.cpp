// Haplotype definitions, their owning list and the project's haplotype list
// with the reader of its definition block and the label matching.
#include "project/haplo_def.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "foundation/byte_scan.h"
#include "foundation/errors.h"
#include "foundation/said.h"
#include "foundation/lexer.h"
#include "foundation/line_readers.h"
#include "project/allele_db.h"
#include "project/dist_mat.h"
#include "project/line_rules.h"
#include "project/section_io.h"

namespace {

const char* const read_data_name = "HaploDef::read_data()";
const char* const list_reader_name = "Haplo_DB::NewReadHaplotypeList()";

// The characters a data string of this type keeps (the separator and the
// missing-data character for every type).
bool allowed_in_data(char c, const ProfileSettings& profile) {
  if (c != '\0' && (c == profile.LocusSeparator || c == profile.MissingData)) return true;
  switch (profile.DataType) {
    case DNA_DATA:
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    case RFLP_DATA:
      return c == '0' || c == '1' || c == '-';
    case MICROSAT_DATA:
      return c >= '0' && c <= '9';
    default:
      return false;
  }
}

// allowed_in_data for every character, looked up: a sequence has thousands of characters.
class KeptCharacters {
 public:
  explicit KeptCharacters(const ProfileSettings& profile) {
    for (int c = 0; c < 256; ++c) kept_[c] = allowed_in_data(static_cast<char>(c), profile);
    // The longest range of kept characters (the letters of DNA, the digits of microsatellites), which sixteen
    // characters at a time are tested against.
    for (int c = 0; c < 256;) {
      int end = c;
      while (end < 256 && kept_[end]) ++end;
      if (end - c > range_end_ - range_begin_) {
        range_begin_ = c;
        range_end_ = end;
      }
      c = end + 1;
    }
  }

  bool keeps_any_of(std::string_view bytes) const {
    return std::any_of(bytes.begin(), bytes.end(), [&](char c) { return kept_[static_cast<unsigned char>(c)]; });
  }

  // The end of the run of kept characters of `text` that starts at `k`.
  std::size_t run_end(std::string_view text, std::size_t k) const {
#ifdef __SSE2__
    if (range_end_ > range_begin_) {
      const __m128i first = _mm_set1_epi8(static_cast<char>(range_begin_));
      const __m128i span = _mm_set1_epi8(static_cast<char>(range_end_ - 1 - range_begin_));
      for (;;) {
        for (; k + 16 <= text.size(); k += 16) {
          const __m128i from_first =
              _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k)), first);
          if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(from_first, span), from_first)) != 0xFFFF) break;
        }
        // Sixteen characters one by one, one of them outside the range (kept or not), then the range again.
        const std::size_t stop = std::min(text.size(), k + 16);
        while (k < stop && kept_[static_cast<unsigned char>(text[k])]) ++k;
        if (k < stop || k == text.size()) return k;
      }
    }
#endif
    while (k < text.size() && kept_[static_cast<unsigned char>(text[k])]) ++k;
    return k;
  }

 private:
  bool kept_[256];
  int range_begin_ = 0;
  int range_end_ = 0;
};

// The kept characters of the profile's data type, separator and missing-data character, made again only when
// these change: a project's sequences are read one after another under one profile.
const KeptCharacters& kept_characters(const ProfileSettings& profile) {
  struct Made {
    int data_type;
    char separator;
    char missing;
    KeptCharacters kept;
  };
  thread_local std::optional<Made> made;
  if (!made || made->data_type != profile.DataType || made->separator != profile.LocusSeparator ||
      made->missing != profile.MissingData)
    made.emplace(Made{profile.DataType, profile.LocusSeparator, profile.MissingData, KeptCharacters(profile)});
  return made->kept;
}

// The bytes a stream buffer holds read ahead: a reader takes a run of them whole where get() would check the
// stream's state once per byte. The protected members are reached through pointers to them, named here.
class GetArea : public std::streambuf {
 public:
  static std::string_view waiting(std::streambuf& buffer) {
    char* const from = (buffer.*&GetArea::gptr)();
    const std::ptrdiff_t size = (buffer.*&GetArea::egptr)() - from;
    // gbump counts in ints.
    return std::string_view(from, static_cast<std::size_t>(std::min<std::ptrdiff_t>(size, INT_MAX)));
  }
  static void take(std::streambuf& buffer, std::size_t n) { (buffer.*&GetArea::gbump)(static_cast<int>(n)); }
};

// Takes the kept characters at the head of what `in` holds read ahead, as get() one by one would: appended to
// `kept` outside a comment. Nothing is taken from a stream that is not good, where get() would fail.
void take_kept_run(std::istream& in, const KeptCharacters& allowed, bool comment, std::string& kept) {
  std::streambuf* const buffer = in.rdbuf();
  if (!in.good() || !buffer) return;
  const std::string_view waiting = GetArea::waiting(*buffer);
  const std::size_t run = allowed.run_end(waiting, 0);
  if (run == 0) return;
  if (!comment) kept.append(waiting.data(), run);
  GetArea::take(*buffer, run);
}

int bad_character_message(int data_type) {
  return data_type == RFLP_DATA ? 25 : data_type == DNA_DATA ? 26 : 27;
}

// One character of a DNA, RFLP or MICROSAT data text: allowed, skipped, or bad
// (reported). `comment` is set by "#"; what follows is tested, never kept.
enum class Scan { allowed, skipped, bad };
Scan scan_character(char c, const ProfileSettings& profile, bool& comment, std::string& data) {
  if (allowed_in_data(c, profile)) {
    if (!comment) data += c;
    return Scan::allowed;
  }
  if (c == ' ') return Scan::skipped;
  if (c == '#') {
    comment = true;
    return Scan::skipped;
  }
  message_log.print_message(ERROR, read_data_name, bad_character_message(profile.DataType));
  return Scan::bad;
}

// Trailing blanks and tabs go when the string ends in a blank; the first
// character always stays.
void trim_trailing_blanks(my_string& data) {
  if (data.length == 0 || data.text[data.length - 1] != ' ') return;
  int end = data.length;
  while (end > 1 && (data.text[end - 1] == ' ' || data.text[end - 1] == '\t')) --end;
  data.erase(end, data.length - end);
}

// The end of a DNA, RFLP or MICROSAT scan, its sizes named as the run names
// them: an empty string is refused without a report (the caller names the
// line).
int finish_data_string(my_string& data, std::string& kept, const ProfileSettings& profile) {
  name_microsat_sizes(kept, profile);
  data = kept.c_str();
  if (data.length == 0) return 0;
  trim_trailing_blanks(data);
  return 1;
}

// Where the first name of `data` that a zero and a digit begin starts (a zero written before a size), or npos: most
// data hold none, and are left at this one look, sixteen bytes at a time where the processor has SSE2.
std::size_t first_zero_before_a_digit(std::string_view data, char separator) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (data.size() >= 2 && data[0] == '0' && is_digit(data[1])) return 0;
  std::size_t k = 0;
#ifdef __SSE2__
  const __m128i separators = _mm_set1_epi8(separator);
  const __m128i zeros = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  for (; k + 18 <= data.size(); k += 16) {
    const auto at = [&](std::size_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + k + offset));
    };
    const __m128i from_zero = _mm_sub_epi8(at(2), zeros);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_zero, nine), from_zero);
    const int found = _mm_movemask_epi8(
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(0), separators), _mm_cmpeq_epi8(at(1), zeros)), digit));
    if (found != 0) return k + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found))) + 1;
  }
#endif
  for (; k + 2 < data.size(); ++k)
    if (data[k] == separator && data[k + 1] == '0' && is_digit(data[k + 2])) return k + 1;
  return std::string_view::npos;
}

// Registers the allele `name` at `locus`; the allele registered, or null when the database has no locus `locus`
// (a locus appended on demand lands at the end) or no such index.
TAllele* registered_allele(TAlleleDB& db, int locus, std::string_view name, double frequency) {
  const int index = db.add_allele(locus, name, frequency);
  if (locus < db.item_count && db.slots[locus] && index >= 0 && index < db.slots[locus]->item_count)
    return db.slots[locus]->slots[index];
  return nullptr;
}

// Each allele of `table` registered with `frequency` and met `tally` times in all: its count made what `frequency`
// added once per further meeting gives, addition after addition, so that the sum is the same double. Sums from a
// fresh registration are read from one table of those additions.
void add_repeatedly(TAllele* const* table, const std::vector<std::uint32_t>& tally, double frequency) {
  std::uint32_t most = 0;
  for (const std::uint32_t n : tally) most = std::max(most, n);
  std::vector<double> sum_of(static_cast<std::size_t>(most) + 1, 0.0);
  if (most > 0) sum_of[1] = frequency;
  for (std::uint32_t n = 2; n <= most; ++n) sum_of[n] = sum_of[n - 1] + frequency;
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (std::size_t at = 0; at < tally.size(); ++at) {
    TAllele* allele = table[at];
    if (!allele || tally[at] < 2) continue;
    if (bits(allele->count) == bits(frequency)) {
      allele->count = sum_of[tally[at]];
      continue;
    }
    // Registered onto an allele that already had a count.
    for (std::uint32_t n = 1; n < tally[at]; ++n) allele->count += frequency;
  }
}

}  // namespace

int microsat_size(std::string_view name) {
  if (name.empty()) return -1;
  // Zeros before a size are read however many they are.
  const std::size_t first = std::min(name.find_first_not_of('0'), name.size() - 1);
  if (name.size() - first > 10) return -1;
  long long size = 0;
  for (const char c : name.substr(first)) {
    if (c < '0' || c > '9') return -1;
    size = size * 10 + (c - '0');
  }
  return size <= kLargestMicrosatSize ? static_cast<int>(size) : -1;
}

void name_microsat_sizes(std::string& data, const ProfileSettings& profile) {
  const char separator = profile.LocusSeparator;
  if (profile.DataType != MICROSAT_DATA || separator == '\0') return;
  const std::size_t first = first_zero_before_a_digit(data, separator);
  if (first == std::string::npos) return;
  const std::string_view recessive =
      profile.RecessiveData && profile.GenotypicData ? std::string_view(profile.RecessiveAllele.text) : "";
  // The names from the one found are written again over the text, each as long as it was or shorter.
  std::size_t to = first;
  for (std::size_t at = first; at <= data.size();) {
    const std::size_t end = std::min(data.size(), data.find(separator, at));
    std::string_view name(data.data() + at, end - at);
    if (name.size() > 1 && name[0] == '0' && name != recessive && microsat_size(name) >= 0) {
      name.remove_prefix(std::min(name.find_first_not_of('0'), name.size() - 1));
      // The size whose plain name is the missing-data character keeps one zero before it.
      if (name.size() == 1 && name[0] == profile.MissingData) name = std::string_view(name.data() - 1, 2);
    }
    std::memmove(data.data() + to, name.data(), name.size());
    to += name.size();
    if (end == data.size()) break;
    data[to++] = separator;
    at = end + 1;
  }
  data.resize(to);
}

std::string_view allele_of_no_microsat_size(std::string_view data, const ProfileSettings& profile) {
  const char separator = profile.LocusSeparator;
  // Most lines hold sizes of a few digits alone: one pass over their bytes says so, without taking each allele
  // apart (a genotype line holds thousands of them).
  if (separator != '\0') {
    int digits = 0;
    std::size_t at = 0;
    for (; at < data.size(); ++at) {
      const char c = data[at];
      if (c >= '0' && c <= '9') {
        if (++digits > 9) break;  // perhaps beyond the largest size: taken apart below
      } else if (c == separator) {
        digits = 0;
      } else {
        break;
      }
    }
    if (at == data.size()) return {};
  }
  // Recessive data are genotypes whose recessive allele stands for the copy not seen.
  const std::string_view recessive =
      profile.RecessiveData && profile.GenotypicData ? std::string_view(profile.RecessiveAllele.text) : "";
  for (std::size_t at = 0; at < data.size();) {
    std::size_t end = at + 1;
    if (separator != '\0') {
      if (data[at] == separator) ++at;
      end = std::min(data.size(), data.find(separator, at));
    }
    const std::string_view allele = data.substr(at, end - at);
    at = end;
    if (allele.empty() || (allele.size() == 1 && allele[0] == profile.MissingData) ||
        (!recessive.empty() && allele == recessive))
      continue;
    if (microsat_size(allele) < 0) return allele;
  }
  return {};
}

std::string no_microsat_size_words(const ProfileSettings& profile) {
  return " is no size of a microsatellite allele: write each allele as its size in base pairs or repeats, a whole "
         "number from 0 to " + std::to_string(kLargestMicrosatSize) + " in digits, and a missing one as the "
         "MissingData character " + shown_character(profile.MissingData) + ". Aborting reading project.";
}

// ---------------------------------------------------------------- HaploDef

HaploDef::HaploDef() : label_index(-1), total_count(0), alleles_(10, 10) { alleles_.owns_items = 0; }

HaploDef::HaploDef(const HaploDef& source) : HaploDef() { *this = source; }

HaploDef::~HaploDef() = default;

HaploDef& HaploDef::operator=(const HaploDef& source) {
  if (this == &source) return *this;
  id = source.id;
  label_index = source.label_index;
  data = source.data;
  total_count = source.total_count;
  alleles_.Reallocate(source.alleles_.item_count);
  for (int i = 0; i < source.alleles_.item_count; ++i) alleles_.Add(source.alleles_.slots[i]);
  sites_ = source.sites_;
  site_offset_ = source.site_offset_;
  site_count_ = source.site_count_;
  return *this;
}

int HaploDef::append_allele(TAllele* allele) {
  use_list();
  return alleles_.Add(allele);
}

// Back to the list form, keeping the alleles the rows gave.
void HaploDef::use_list() {
  if (!sites_) return;
  const int n = site_count_;
  alleles_.Reallocate(n);
  for (int k = 0; k < n; ++k) alleles_.Add(sites_->at(site_offset_, k));
  sites_.reset();
  site_offset_ = 0;
  site_count_ = 0;
}

int HaploDef::operator==(const HaploDef& other) const {
  return std::string_view(id.text) == std::string_view(other.id.text) ? 1 : 0;
}

int HaploDef::read_data(const my_string& text, const ProfileSettings& profile) {
  return read_data(std::string_view(text.text), profile);
}

int HaploDef::read_data(std::string_view text, const ProfileSettings& profile) {
  if (profile.DataType == FREQUENCY_DATA) {
    data = "";
    return 1;
  }
  if (profile.DataType == STANDARD_DATA) {
    data = std::string(text.substr(0, text.find('\0'))).c_str();
    trim_trailing_blanks(data);
    return 1;
  }
  text = text.substr(0, std::min(text.find('\0'), text.find('\n')));
  std::string kept;
  kept.reserve(text.size());
  bool comment = false;
  const KeptCharacters& allowed = kept_characters(profile);
  // Runs of characters the data keep are taken whole; every other one is scanned on its own.
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t run = allowed.run_end(text, k);
    if (!comment) kept.append(text, k, run - k);
    if (run == text.size()) break;
    if (scan_character(text[run], profile, comment, kept) == Scan::bad) {
      data = kept.c_str();
      return 0;
    }
    k = run + 1;
  }
  return finish_data_string(data, kept, profile);
}

std::size_t brace_after_data(std::string_view text) {
  text = text.substr(0, text.find('#'));
  for (std::size_t brace = text.find('}'); brace != std::string_view::npos; brace = text.find('}', brace + 1))
    if (brace > 0 && (text[brace - 1] == ' ' || text[brace - 1] == '\t')) return brace;
  return std::string_view::npos;
}

int HaploDef::read_data(std::istream& in, const ProfileSettings& profile, bool* brace_after) {
  if (profile.DataType == FREQUENCY_DATA) {
    data = "";
    skip_comments(in);
    return 1;
  }
  if (profile.DataType == STANDARD_DATA) {
    data.getline(in);
    if (in.fail() && in.gcount() == 0) return 0;
    if (const std::size_t brace = brace_after ? brace_after_data(data.text) : std::string_view::npos;
        brace != std::string_view::npos) {
      data.erase(static_cast<int>(brace), data.length - static_cast<int>(brace));
      trim_trailing_blanks(data);
      *brace_after = true;
      return 0;
    }
    trim_trailing_blanks(data);
    return 1;
  }
  std::string kept;
  bool comment = false;
  const KeptCharacters& allowed = kept_characters(profile);
  // Each byte that ends a run (a line end, a blank, a bad character) is taken through get() with its checks; the
  // kept characters before it, which a sequence is made of, straight from the buffer.
  const bool by_runs = !allowed.keeps_any_of("\n\r\xff");
  // The byte read before this one (a blank may be kept, as a separator of loci).
  int previous = 0;
  for (;;) {
    if (by_runs) {
      const std::size_t before = kept.size();
      take_kept_run(in, allowed, comment, kept);
      if (kept.size() != before) previous = static_cast<unsigned char>(kept.back());
    }
    const int c = in.get();
    if (brace_after && c == '}' && !comment && (previous == ' ' || previous == '\t')) {
      // The line is taken whole, as for standard data.
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      data = kept.c_str();
      *brace_after = true;
      return 0;
    }
    previous = c;
    if (in.fail()) {
      data = kept.c_str();
      if (profile.DataType == MICROSAT_DATA)
        message_log.print_message(ERROR, read_data_name, bad_character_message(MICROSAT_DATA));
      return 0;
    }
    if (c == 255) {
      name_microsat_sizes(kept, profile);
      data = kept.c_str();
      return kept.empty() ? 0 : 1;
    }
    if (c == '\n') break;
    // The carriage return of a CRLF line end.
    if (c == '\r' && in.peek() == '\n') continue;
    if (scan_character(static_cast<char>(c), profile, comment, kept) == Scan::bad) {
      data = kept.c_str();
      return 0;
    }
  }
  return finish_data_string(data, kept, profile);
}

// Allele k is the k-th name.
void HaploDef::attach_allele(TAlleleDB& db, int locus, std::string_view name, double frequency) {
  alleles_.Add(registered_allele(db, locus, name, frequency));
}

void HaploDef::build_alleles(TAlleleDB& db, const char* separator, int count, double frequency) {
  const char sep = separator ? *separator : '\0';
  sites_.reset();
  site_count_ = 0;
  if (sep != '\0') {
    alleles_.Reallocate(db.item_count);
    const std::string_view text(data.text);
    int k = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find(sep, start);
      if (end == std::string_view::npos) end = text.size();
      if (end > start) attach_allele(db, k++, text.substr(start, end - start), frequency);
      start = end + 1;
    }
  } else {
    alleles_.Reallocate(data.length);
    build_site_alleles(db, 0, data.length, frequency);
  }
}

void HaploDef::build_site_alleles(TAlleleDB& db, int from, int to, double frequency) {
  use_list();
  for (int k = from; k < to; ++k) attach_allele(db, k, std::string_view(data.text + k, 1), frequency);
}

// ------------------------------------------------------------ HaploDefList

HaploDefList::HaploDefList(const int& upper, const int& delta_) : MY_TIArrayAsVector<HaploDef>(upper, delta_) {
  grows_by_doubling = true;
}

int HaploDefList::Add(HaploDef* definition) {
  const int added = MY_TIArrayAsVector<HaploDef>::Add(definition);
  if (added && indexed_ == item_count - 1) {
    if (definition) by_id_.emplace(definition->id.text, item_count - 1);
    indexed_ = item_count;
  }
  return added;
}

void HaploDefList::Flush() {
  MY_TIArrayAsVector<HaploDef>::Flush();
  by_id_.clear();
  indexed_ = 0;
}

int HaploDefList::RemoveAt(const int& i) {
  const int removed = MY_TIArrayAsVector<HaploDef>::RemoveAt(i);
  // Positions behind the removed item have moved.
  if (removed) rebuild_index();
  return removed;
}

int HaploDefList::FindById(const HaploDef& definition) { return FindById(definition.id); }

int HaploDefList::FindById(const my_string& identifier) {
  if (indexed_ > item_count) rebuild_index();
  // Items appended through the base array.
  for (; indexed_ < item_count; ++indexed_)
    if (slots[indexed_]) by_id_.emplace(slots[indexed_]->id.text, indexed_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto found = by_id_.find(identifier.text);
    if (found == by_id_.end()) return INT_MAX;
    const int k = found->second;
    if (k < item_count && slots[k] && std::string_view(slots[k]->id.text) == identifier.text) return k;
    // The list was changed behind the index's back.
    rebuild_index();
  }
  return INT_MAX;
}

void HaploDefList::build_alleles(TAlleleDB& db, const char* separator, int count, double frequency) {
  if (separator && *separator != '\0') {
    for (int i = 0; i < item_count; ++i)
      if (slots[i]) slots[i]->build_alleles(db, separator, count, frequency);
    return;
  }
  constexpr int kBlock = 256;
  int longest = 0;
  std::size_t total = 0;
  for (int i = 0; i < item_count; ++i) {
    if (!slots[i]) continue;
    const int length = slots[i]->data.length;
    if (length > longest) longest = length;
    total += static_cast<std::size_t>(length);
  }
  // Each character's code, numbered in the order of first appearance, and the rows of codes, in one pass over
  // the texts; the rows are dropped where they do not pay. Sequences mostly hold what the first one holds at a
  // site: its codes are copied 64 sites at a time and only the other characters looked up, in the same order.
  auto rows = std::make_shared<SiteAlleleRows>();
  // Every byte is written below.
  rows->codes = std::make_unique_for_overwrite<unsigned char[]>(total);
  std::vector<std::size_t> offset(static_cast<std::size_t>(item_count), 0);
  int code_of[256];
  std::fill(code_of, code_of + 256, -1);
  int width = 0;
  const auto code = [&](char character) {
    int& c = code_of[static_cast<unsigned char>(character)];
    if (c < 0) c = width++;
    return static_cast<unsigned char>(c);
  };
  const HaploDef* first = nullptr;
  std::size_t next = 0;
  for (int i = 0; i < item_count; ++i) {
    if (!slots[i]) continue;
    const my_string& data = slots[i]->data;
    offset[i] = next;
    unsigned char* row = rows->codes.get() + next;
    int k = 0;
    if (first) {
      const unsigned char* first_row = rows->codes.get();
      for (const int same_to = std::min(data.length, first->data.length) / 64 * 64; k < same_to; k += 64) {
        std::memcpy(row + k, first_row + k, 64);
        for (std::uint64_t other = unequal_bytes(data.text + k, first->data.text + k, 64); other != 0;
             other &= other - 1) {
          const int at = k + std::countr_zero(other);
          row[at] = code(data.text[at]);
        }
      }
    }
    for (; k < data.length; ++k) row[k] = code(data.text[k]);
    if (!first) first = slots[i];
    next += static_cast<std::size_t>(data.length);
  }
  const bool rows_pay = static_cast<double>(longest) * width * sizeof(TAllele*) + static_cast<double>(total) <=
                        static_cast<double>(total) * sizeof(TAllele*);
  if (!rows_pay) {
    for (int i = 0; i < item_count; ++i)
      if (slots[i]) {
        slots[i]->sites_.reset();
        slots[i]->site_count_ = 0;
        slots[i]->alleles_.Reallocate(slots[i]->data.length);
      }
    for (int from = 0; from < longest; from += kBlock)
      for (int i = 0; i < item_count; ++i)
        if (HaploDef* d = slots[i]; d && d->data.length > from)
          d->build_site_alleles(db, from, d->data.length < from + kBlock ? d->data.length : from + kBlock, frequency);
    return;
  }

  rows->width = width;
  rows->table.assign(static_cast<std::size_t>(longest) * width, nullptr);
  // The first definition with a character at a site registers it, as attach_allele does, in the same order (a
  // site's locus is met after every locus before it, so it is there or appended at its number); the others are
  // only counted here, and their frequencies summed onto the allele afterwards. Within a block of sites, a
  // definition's codes equal to those of the block's first definition are counted 64 sites at a time.
  TAllele** table = rows->table.data();
  std::vector<std::uint32_t> tally(static_cast<std::size_t>(longest) * width, 0);
  const auto meet = [&](const HaploDef* d, const unsigned char* row, int k) {
    const std::size_t at = static_cast<std::size_t>(k) * width + row[k];
    if (tally[at]++ == 0) table[at] = registered_allele(db, k, std::string_view(d->data.text + k, 1), frequency);
  };
  constexpr int kWords = kBlock / 64;
  for (int from = 0; from < longest; from += kBlock) {
    const HaploDef* leader = nullptr;
    const unsigned char* leader_row = nullptr;
    int leader_to = from;
    // Definitions whose first w words of the block were compared with the leader's, and the differences found.
    int compared_words[kWords + 1] = {};
    int unequal[kBlock] = {};
    for (int i = 0; i < item_count; ++i) {
      const HaploDef* d = slots[i];
      if (!d || d->data.length <= from) continue;
      const int to = d->data.length < from + kBlock ? d->data.length : from + kBlock;
      const unsigned char* row = rows->codes.get() + offset[i];
      int k = from;
      if (!leader) {
        leader = d;
        leader_row = row;
        leader_to = to;
      } else {
        const int words = (std::min(to, leader_to) - from) / 64;
        ++compared_words[words];
        for (; k < from + words * 64; k += 64)
          for (std::uint64_t other = unequal_bytes(row + k, leader_row + k, 64); other != 0; other &= other - 1) {
            const int at = k + std::countr_zero(other);
            ++unequal[at - from];
            meet(d, row, at);
          }
      }
      for (; k < to; ++k) meet(d, row, k);
    }
    // The leader's code at each compared site, counted once for every definition compared there and not unequal.
    int compared = 0;
    for (int w = kWords - 1; w >= 0; --w) {
      compared += compared_words[w + 1];
      for (int k = from + w * 64; k < from + (w + 1) * 64 && k < leader_to; ++k) {
        const std::size_t at = static_cast<std::size_t>(k) * width + leader_row[k];
        tally[at] += static_cast<std::uint32_t>(compared - unequal[k - from]);
      }
    }
  }
  add_repeatedly(table, tally, frequency);
  for (int i = 0; i < item_count; ++i) {
    HaploDef* d = slots[i];
    if (!d) continue;
    d->alleles_.Reallocate(0);
    d->sites_ = rows;
    d->site_offset_ = offset[i];
    d->site_count_ = d->data.length;
  }
}

void HaploDefList::rebuild_index() {
  by_id_.clear();
  for (int k = 0; k < item_count; ++k)
    if (slots[k]) by_id_.emplace(slots[k]->id.text, k);
  indexed_ = item_count;
}

// ---------------------------------------------------------------- Haplo_DB

Haplo_DB::Haplo_DB() : list_name("no_name"), definitions(9, 100) {}

Haplo_DB::~Haplo_DB() = default;

bool Haplo_DB::ends_list(std::string_view upper) {
  for (const std::string_view header : {"DISTANCEMATRIX", "[SAMPLES]", "[STRUCTURE]", "[MANTEL]"})
    if (upper.find(header) != std::string_view::npos) return true;
  return false;
}

int Haplo_DB::NewReadHaplotypeList(std::istream& in, const ProfileSettings& project_profile, int external,
                                   int& line, const char* file) {
  // A refusal whose words stand apart from the line's place, which the log names after `before`.
  const auto refuse_at = [&](int l, const std::string& before, const std::string& after = "") {
    say_error(file ? file : "", l, before + after, "\t" + before + " on line " + std::to_string(l) + after);
  };
  // An entry "listed on" its line: the words without the place name the entry alone.
  const auto refuse_listed = [&](int l, const std::string& entry, const std::string& after) {
    say_error(file ? file : "", l, entry + after, "\t" + entry + " listed on line " + std::to_string(l) + after);
  };
  const auto refuse = [&](const std::string& words) { say_error(file ? file : "", line, words, "\t" + words); };
  if (!in.good()) {
    refuse("Unable to read haplotype list, aborting reading procedure");
    message_log.print_message(ERROR, list_reader_name, 40);
    return 0;
  }
  const char separator = project_profile.LocusSeparator;
  int expected_loci = -1;
  bool closed = false;
  // Kept across lines, so that long definitions do not allocate their working copies anew on every line.
  my_string buffer, upper, joined_text;
  std::vector<std::string_view> words;
  std::string joined;
  while (in.good() && !closed) {
    if (!read_block_line(in, buffer)) break;
    ++line;
    if (line_was_cut(in, line, list_reader_name, 40, file)) return 0;
    strip_comment(buffer);
    upper = buffer;
    upper.upper_in_place();
    if (ends_list(upper.text)) break;
    const int brace = buffer.find_char('}');
    if (brace >= 0) {
      closed = true;
      buffer.erase(brace, buffer.length - brace);
    }

    const std::string_view text(buffer.text);
    std::size_t p = 0;
    while (p < text.size() && !ends_identifier(text[p])) ++p;
    if (p == 0) continue;
    const std::string id(text.substr(0, p));

    if (definitions.FindById(my_string(id.c_str())) != INT_MAX) {
      definitions.Flush();
      refuse_listed(line, "Haplotype \"" + id + "\"", " is already defined previously, aborting readind procedure...");
      message_log.print_message(ERROR, list_reader_name, 31);
      return 0;
    }

    // Data words: split at every single blank or tab after the identifier.
    words.clear();
    if (p < text.size()) {
      const std::string_view rest = text.substr(p + 1);
      std::size_t start = 0;
      for (;;) {
        const std::size_t end = rest.find_first_of(" \t", start);
        words.push_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
      }
    }
    joined.clear();
    int loci = 0;
    if (separator != '\0') {
      bool started = false;
      for (const std::string_view word : words) {
        if (!started && word.empty()) continue;
        started = true;
        joined += separator;
        joined += word;
        if (!word.empty()) ++loci;
      }
    } else {
      for (const std::string_view word : words) joined += word;
      loci = static_cast<int>(joined.size());
    }

    if (expected_loci < 0) {
      expected_loci = loci;
    } else if (loci != expected_loci) {
      refuse_at(line, "Number of loci for haplotype \"" + id + "\" is different (" + std::to_string(loci) +
                          ") from that previously defined (" + std::to_string(expected_loci) + ")");
      message_log.print_message(ERROR, list_reader_name, 69);
      return 0;
    }

    if (project_profile.DataType == MICROSAT_DATA) {
      if (const std::string_view allele = allele_of_no_microsat_size(joined, project_profile); !allele.empty()) {
        definitions.Flush();
        refuse_listed(line, "Allele \"" + escaped_control_bytes(allele) + "\" of haplotype \"" + id + "\"",
                      no_microsat_size_words(project_profile));
        message_log.print_message(ERROR, list_reader_name, 27);
        return 0;
      }
    }
    HaploDef* definition = new HaploDef;
    definition->id = id.c_str();
    joined_text = joined.c_str();
    if (!definition->read_data(joined_text, project_profile)) {
      delete definition;
      definitions.Flush();
      refuse_at(line, "Unable to read haplotype definition", ", aborting reading procedure");
      message_log.print_message(ERROR, list_reader_name, 33);
      return 0;
    }
    if (!definitions.Add(definition)) {
      delete definition;
      message_log.print_message(MEMORY, list_reader_name, 0);
      return 0;
    }
  }
  if (external || closed) return 1;
  refuse("Missing closing brace in Haplotype definition list, aborting reading procedure");
  message_log.print_message(ERROR, list_reader_name, 194);
  return 0;
}

int Haplo_DB::associate_with1(DistMat& matrix) {
  static const char* const name = "Haplo_DB::associate_with1()";
  for (int k = 0; k < definitions.item_count; ++k)
    if (definitions.slots[k]) definitions.slots[k]->label_index = -1;
  if (!matrix.labels) {
    message_log.print_message(WARNING, name, 29);
    return 0;
  }
  int unmatched = 0;
  for (int j = 0; j < matrix.label_count; ++j) {
    const int k = definitions.FindById(matrix.labels[j]);
    if (k != INT_MAX) {
      definitions.slots[k]->label_index = j;
      continue;
    }
    message_log.print_message(WARNING, name, 28);
    log_text(std::string("\tHaplotype \"") + matrix.labels[j].text +
             "\" defined in the labels of the user-defined\n"
             "\tdistance matrix was not found in any population sample\n");
    ++unmatched;
  }
  for (int k = 0; k < definitions.item_count; ++k) {
    if (definitions.slots[k] && definitions.slots[k]->label_index == -1) {
      message_log.print_message(ERROR, name, 173);
      log_line(unlabelled_sentence(matrix));
      return 0;
    }
  }
  if (unmatched > 0)
    log_line("      During the association of the Distance matrix LABELS and \n"
             "      the haplotype list, " + std::to_string(unmatched) + " LABELS where found\n"
             "      that did not correspond to any haplotype defined in the samples.\n"
             "      To be sure that there is no error in the data input file\n"
             "      check if all LABELS or Haplotype names are valid.");
  return 1;
}

std::string label_quoted_otherwise(std::string_view name, const std::vector<std::string>& labels) {
  auto bare = [](std::string_view text) {
    std::string kept(text);
    kept.erase(std::remove(kept.begin(), kept.end(), '"'), kept.end());
    return kept;
  };
  const std::string wanted = bare(name);
  for (const std::string& label : labels)
    if (label != name && bare(label) == wanted) return label;
  return {};
}

std::string quoted_otherwise_words(const std::string& label, const char* what) {
  return std::string(": it differs from the ") + what + " \"" + label +
         "\" only by quotation marks, which are part of a name in these files; write them without quotation marks.";
}

std::string undefined_quoted_words(std::string_view id, const HaploDefList& definitions) {
  if (id.find('"') == std::string_view::npos) return {};
  std::vector<std::string> ids;
  for (int k = 0; k < definitions.item_count; ++k)
    if (definitions.slots[k]) ids.emplace_back(definitions.slots[k]->id.text);
  const std::string defined = label_quoted_otherwise(id, ids);
  return defined.empty() ? std::string() : quoted_otherwise_words(defined, "haplotype");
}

std::string Haplo_DB::unlabelled_sentence(const DistMat& matrix) {
  std::vector<std::string> labels;
  std::unordered_map<std::string_view, int> row_of;
  for (int j = 0; matrix.labels && j < matrix.label_count; ++j) {
    labels.emplace_back(matrix.labels[j].text);
    row_of.emplace(matrix.labels[j].text, j);
  }
  const HaploDef* unlabelled = nullptr;
  for (int k = 0; k < definitions.item_count && !unlabelled; ++k)
    if (definitions.slots[k] && row_of.count(definitions.slots[k]->id.text) == 0) unlabelled = definitions.slots[k];
  if (!unlabelled) return {};
  const std::string said =
      "\tThe haplotype \"" + std::string(unlabelled->id.text) + "\" has no label in the distance matrix";
  const std::string label = label_quoted_otherwise(unlabelled->id.text, labels);
  if (!label.empty()) return said + quoted_otherwise_words(label);
  for (const std::string& other : labels)
    if (definitions.FindById(my_string(other.c_str())) == INT_MAX)
      return said + "; every haplotype needs one (the first label that names no haplotype is \"" + other + "\").";
  return said + "; every haplotype needs one.";
}

int Haplo_DB::associate_with2(DistMat& matrix) {
  if (definitions.item_count != matrix.label_count && !matrix.unit) {
    message_log.print_message(ERROR, "Haplo_DB::associate_with2()", 30);
    return 0;
  }
  for (int k = 0; k < definitions.item_count; ++k)
    if (definitions.slots[k]) definitions.slots[k]->label_index = k;
  return 1;
}

HaploDef* Haplo_DB::find_by_data(const my_string& wanted) {
  const std::string_view text(wanted.text);
  for (int k = 0; k < definitions.item_count; ++k)
    if (definitions.slots[k] && std::string_view(definitions.slots[k]->data.text) == text)
      return definitions.slots[k];
  return nullptr;
}

void Haplo_DB::reset() {
  list_name = "no_name";
  definitions.Flush();
}

void Haplo_DB::remove_separator(char c) {
  for (int k = 0; k < definitions.item_count; ++k) {
    HaploDef* definition = definitions.slots[k];
    if (!definition) continue;
    std::string kept;
    for (const char* p = definition->data.text; *p; ++p)
      if (*p != c) kept += *p;
    definition->data = kept.c_str();
  }
}

// libFuzzer target of the file converter: the first byte of an input picks
// the source format (GenePop diploid or not, Phylip, Mega, Biosys, a Quenzal
// group file, a project file) and the second the target format; the rest is
// the source file, converted in a temporary folder as translate mode does. A
// Quenzal input holds its group file, then after a NUL byte its distance
// file (without a NUL byte the fixture's distance file is read). A
// conversion may fail, but a source refused by its reader must say why in the
// log; a crash, a hang, a leak or a read outside a buffer is a finding.
// KAVR_FUZZ_SHOW_LOG set in the environment prints each input's log.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "convert/imp_exp.h"
#include "foundation/errors.h"
#include "fuzz_workspace.h"
#include "project/project.h"

namespace {

// The program folder of the conversions, holding the Quenzal fixture set
// (distance file and population files) for group-file inputs.
struct Folder : kavr_fuzz::Workspace {
  Folder() : Workspace("kavr_convert_fuzz") {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(KAVR_FUZZ_QUENZAL, ec))
      std::filesystem::copy_file(entry.path(), at(entry.path().filename().string()), ec);
  }
};

Folder* workspace = nullptr;

const int kSources[] = {GENEPOP_FORMAT, GENEPOP_FORMAT, PHYLIP_FORMAT, MEGA_FORMAT,
                        BIOSYS_FORMAT,  QUENZAL_FORMAT, PROJECT_FORMAT};
const int kTargets[] = {GENEPOP_FORMAT, PHYLIP_FORMAT, MEGA_FORMAT, BIOSYS_FORMAT, QUENZAL_FORMAT, PROJECT_FORMAT};

// A source may declare a billion copies of a genotype, and a few hundred
// thousand legitimately write a file of megabytes, seconds of work under the
// sanitizers: the writers stop at a file that can grow no further, so with
// the files of a conversion capped at 1 MB such an input ends in a fraction
// of the timeout, which stays for real hangs. The cap binds while the
// conversion runs only: libFuzzer's own output, which may go to a log file
// (scripts/fuzz.sh), grows past 1 MB in a long run and must stay whole.
class ConversionFileLimit {
 public:
  ConversionFileLimit() {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(kLimit, saved_.rlim_max);
    set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~ConversionFileLimit() {
    // The soft limit goes back up to what it was, within the hard limit.
    if (set_ && setrlimit(RLIMIT_FSIZE, &saved_) != 0) kavr_fuzz::fail("the file-size limit cannot be restored");
  }
  ConversionFileLimit(const ConversionFileLimit&) = delete;
  ConversionFileLimit& operator=(const ConversionFileLimit&) = delete;

 private:
  static constexpr rlim_t kLimit = 1u << 20;
  rlimit saved_{};
  bool set_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A write past the limit then fails as on a full disk (run with
  // -handle_xfsz=0, as scripts/fuzz.sh does, so libFuzzer leaves the signal
  // ignored).
  std::signal(SIGXFSZ, SIG_IGN);
  static Folder folder;
  workspace = &folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int pick = data[0] % 7;
  const int source_code = kSources[pick];
  int target_code = kTargets[data[1] % 6];
  if (target_code == source_code) target_code = target_code == PROJECT_FORMAT ? GENEPOP_FORMAT : PROJECT_FORMAT;
  const std::string dir = workspace->folder();
  const std::string source = dir + "source.txt";
  const char* input = reinterpret_cast<const char*>(data + 2);
  std::size_t length = size - 2;
  std::string distance_file = dir + "dist.dis";
  if (source_code == QUENZAL_FORMAT) {
    if (const void* nul = std::memchr(input, '\0', length)) {
      const std::size_t groups = static_cast<std::size_t>(static_cast<const char*>(nul) - input);
      distance_file = dir + "input.dis";
      kavr_fuzz::write_file(distance_file, input + groups + 1, length - groups - 1);
      length = groups;
    }
  }
  kavr_fuzz::write_file(source, input, length);

  std::ostringstream log;
  std::ostream* saved = log_stream;
  log_stream = &log;
  message_log.enabled = 1;
  Project project;
  imp_exp converter;
  converter.project = &project;
  converter.program_folder = dir;
  converter.genepop_genotypic = pick == 0;
  converter.distance_file = distance_file;
  converter.population_prefix = dir + "Sw";
  int result = 0;
  try {
    const ConversionFileLimit limit;
    result = convert_file(converter, source_code, source, target_code, dir + "target.txt");
  } catch (ExceptionType) {
    // A MEMORY report ends the conversion; it was numbered before the throw.
  }
  log_stream = saved;
  if (std::getenv("KAVR_FUZZ_SHOW_LOG")) std::fprintf(stderr, "result %d\n%s", result, log.str().c_str());

  // A failed conversion says why: a sentence, a numbered report or a refusal.
  const std::string text = log.str();
  if (result == 0 && text.find("Error") == std::string::npos && text.find("refused") == std::string::npos &&
      text.find("#[") == std::string::npos && text.find("unable") == std::string::npos &&
      text.find("failed:") == std::string::npos) {
    std::fprintf(stderr, "kavr fuzz: the conversion failed without saying why\n%s", text.c_str());
    std::abort();
  }
  return 0;
}

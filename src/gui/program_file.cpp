// The window's own files over platform::ReplacementFile (see program_file.h).
#include "gui/program_file.h"

#include "platform/core/replacement_file.h"

bool write_program_file(const std::string& path, std::string_view text, std::string* why) {
  platform::ReplacementFile file;
  const platform::ReplacementFile::Naming naming{.made_up = true, .activity = "the write"};
  bool written = file.open(path, naming);
  if (written) {
    // A write that failed is found by the commit, which then leaves the file as it was.
    file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    written = file.commit();
  }
  if (!written && why) *why = file.failure();
  return written;
}

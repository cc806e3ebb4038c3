// The window's own files over platform::ReplacementFile, and the reading of
// its interface settings (see program_file.h).
#include "gui/program_file.h"

#include "foundation/paths.h"
#include "platform/core/files.h"
#include "platform/core/held_folder.h"
#include "platform/core/link_owner.h"
#include "platform/core/profile_file.h"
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

int pin_interface_settings(const std::string& path, std::string& refusal) {
  const int pinned = platform::pin_named_for_reading(path_folder(path), path_file_name(path), refusal);
  return pinned >= 0 ? pinned : -1;
}

std::optional<std::string> interface_settings_text(const std::string& path, std::string& refusal) {
  const platform::Descriptor pinned{pin_interface_settings(path, refusal)};
  if (pinned.fd < 0) return std::nullopt;
  return platform::ProfileFile::file_text(platform::descriptor_path(pinned.fd).c_str());
}

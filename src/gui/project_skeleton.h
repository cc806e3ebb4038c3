// The skeleton of a new project file that the window's project wizard writes:
// a filled "[Profile]" section and commented examples of every data section,
// for the user to complete in a text editor.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

struct ProjectSkeleton {
  int samples = 1;
  std::string data_type = "STANDARD";
  bool genotypic = false;
  bool gametic_phase = true;
  std::string locus_separator = "WHITESPACE";
  bool recessive = false;
  std::string missing_data = "?";  // one character
  bool haplotype_list = false;
  bool distance_matrix = false;
  bool structure = false;
};

// The values the wizard's boxes give: the phase is known for haplotypic data
// or when the box says so, and only genotypic data can be recessive. The
// missing-data text gives its first character (UTF-8), '?' when it is empty.
ProjectSkeleton skeleton_from_choices(int samples, const std::string& data_type, bool genotypic_box,
                                      bool known_phase_box, bool recessive_box, const std::string& locus_separator,
                                      const std::string& missing_data, bool haplotype_list, bool distance_matrix,
                                      bool structure);

void write_project_skeleton(std::ostream& out, const ProjectSkeleton& skeleton);
std::string project_skeleton_text(const ProjectSkeleton& skeleton);

// What became of CREATE PROJECT's file.
struct SkeletonWrite {
  // Empty when the file holds the skeleton; else the sentence that says why
  // not and what became of a file there, for the window's message.
  std::string failure;
  // The file is no longer what it was: it holds the skeleton, or part of it
  // where a write in place failed.
  bool changed = false;
  // Where the skeleton was written whole into another user's file, which
  // stays theirs: the sentence that says so, for the window's note.
  std::string note;
};

// Makes the file at `path` hold `text`, as platform::KeptFile writes it: a
// file there is replaced only once the new one is written whole, with its
// permissions, group and ACL; where no new file can be it (its folder takes
// no new file from this user, or it is another user's, or in a group this
// user cannot give) but the file itself opens for writing, it is emptied and
// written in place, each step checked. Otherwise a file there is left byte
// for byte, and the failure says why (an empty path included).
SkeletonWrite write_project_skeleton_file(const std::string& path, const std::string& text);

// The bytes of the regular file at `path` when it can be read and holds at
// most `limit` of them; nothing otherwise (no file, a pipe, a folder).
std::optional<std::string> file_bytes(const std::string& path, std::size_t limit);

// Reading "[section]" / "key=value" profile files (settings files), in place
// of the operating system's profile-reading calls.
//
// Section and key names are compared without regard to case, as those calls
// do, so a file edited by hand with other capitals still reads. Lines may end
// with LF or CR LF. A key is found only in the first section of its name, and
// only its first line there counts. A line without "=" is never a key.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Section and key names are the same without regard to case.
bool same_profile_name(std::string_view a, std::string_view b);

class ProfileFile {
 public:
    // Reads the whole file; a missing or unreadable file reads as empty.
    explicit ProfileFile(const char* path);
    // Reads the lines of an open text, by the same rule.
    explicit ProfileFile(std::istream& text);

    // The whole text of the file at `path` as the path constructor reads it,
    // for a caller that judges the bytes it reads (ProfileFile(istream) on
    // them reads the same lines): nothing when there is no regular file to
    // read. Only a regular file is opened: a pipe would wait for a writer, a
    // device might never end.
    static std::optional<std::string> file_text(const char* path);

    // Whether a line opens the section (its name in any letter case).
    bool has_section(const char* section) const;

    // The size of the section's entries, one count per character of each
    // non-blank line plus one for its end; 0 when the section is absent or
    // holds only blank lines.
    int section_size(const char* section) const;

    // Copies the key's value (the text after the first "=", without blanks or
    // tabs around it) into buffer, at most room - 1 characters and a NUL;
    // copies fallback instead when the section or the key is absent. Returns
    // the number of characters copied. room must be at least 1.
    int get_string(const char* section, const char* key, const char* fallback, char* buffer,
                   int room) const;

    // The keys of the section's lines, as written, with their line numbers (from 1), in file order. Lines
    // starting with "#" or ";" are comments and hold no key.
    struct KeyLine {
        std::string key;
        int line;
    };
    std::vector<KeyLine> keys(const char* section) const;

    // The line (from 1) of the first "[section]" line of that name; 0 when
    // there is none.
    int section_line(const char* section) const;

    // The key lines, by the rule of keys(), that stand outside that section
    // (before any section line, or in another section), each with the
    // section line it stands under as written ("" before any), in file order:
    // lines that a reader of the section never reads.
    struct StrayKeyLine {
        std::string key;
        int line;
        std::string under;
    };
    std::vector<StrayKeyLine> keys_outside(const char* section) const;

 private:
    void read_lines(std::istream& in);
    // The index range [first, last) of the section's lines, first < 0 when absent.
    void find_section(const char* section, int& first, int& last) const;

    std::vector<std::string> lines_;
};

}  // namespace platform

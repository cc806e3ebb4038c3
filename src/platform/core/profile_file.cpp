// Profile-file reading: the file is read once into lines, then sections and
// keys are looked up in them.
#include "platform/core/profile_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/core/held_folder.h"

namespace platform {

namespace {

// Answers lookups by scanning lines kept in file order; nothing is parsed ahead. Both constructors
// fill lines_ through read_lines, and the const lookups only read it. Each lookup has find_section
// turn a name into a half-open index range, then walks that range or, in keys_outside, the lines
// around it. The helpers return views into the text they are given, and results are copied out of
// them.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}


// The name of a "[name]" line, or false when the line opens no section.
bool section_header(std::string_view line, std::string_view& name) {
    line = trimmed(line);
    if (line.empty() || line.front() != '[') return false;
    const std::size_t close = line.find(']');
    // Text after the bracket is ignored and a missing one is tolerated: "[ab] x" has close = 3 and
    // gives "ab", as does "[ab".
    name = trimmed(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
    return true;
}

// The key of a line that holds one, else an empty view.
std::string_view key_of(std::string_view line) {
    const std::size_t equal = line.find('=');
    if (equal == std::string_view::npos) return {};
    const std::string_view key = trimmed(line.substr(0, equal));
    if (key.empty() || key.front() == '#' || key.front() == ';') return {};
    return key;
}

int copy_out(std::string_view text, char* buffer, int room) {
    // The minimum is taken unsigned, so room = 0 would turn -1 into a huge bound. With room = 4,
    // "hello" is cut to "hel" and 3 is returned.
    const int n = static_cast<int>(std::min<std::size_t>(text.size(), room - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace

bool same_profile_name(std::string_view a, std::string_view b) {
    // Equal sizes must be established first, since std::equal reads as many characters of b as a
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char above 127 may
               // have.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

ProfileFile::ProfileFile(const char* path) {
    std::istringstream in(file_text(path).value_or(std::string()));
    read_lines(in);
}

std::optional<std::string> ProfileFile::file_text(const char* path) {
    const int pinned = pin_regular_file(path);
    if (pinned < 0) return std::nullopt;
    // Opened through the pinned descriptor, which therefore has to stay open until the stream has
    // its own.
    std::ifstream in(descriptor_path(pinned), std::ios::binary);
    ::close(pinned);
    if (!in.is_open()) return std::nullopt;
    std::ostringstream text;
    // An empty file sets failbit on text here, yet str() still gives "", so it stays distinct from
    // nullopt.
    text << in.rdbuf();
    return text.str();
}

ProfileFile::ProfileFile(std::istream& text) { read_lines(text); }

void ProfileFile::read_lines(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are kept too, so that index + 1 remains the line number.
        lines_.push_back(line);
    }
}

void ProfileFile::find_section(const char* section, int& first, int& last) const {
    first = last = -1;
    const int count = static_cast<int>(lines_.size());
    std::string_view name;
    for (int i = 0; i < count; ++i) {
        if (section_header(lines_[i], name) && same_profile_name(name, section)) {
            // Also the header's own number counted from 1, which section_line returns. A header on
            // the last line gives an empty range, but the section still counts as present.
            first = i + 1;
            break;
        }
    }
    if (first < 0) return;
    last = first;
    while (last < count && !section_header(lines_[last], name)) ++last;
}

bool ProfileFile::has_section(const char* section) const {
    int first, last;
    find_section(section, first, last);
    return first >= 0;
}

int ProfileFile::section_size(const char* section) const {
    int first, last;
    find_section(section, first, last);
    int size = 0;
    // An absent section has first = -1, so the i >= 0 test skips the loop.
    for (int i = first; i >= 0 && i < last; ++i) {
        const std::string_view line = trimmed(lines_[i]);
        // Comment lines count as well; "a=1" and " b=2 " give 4 + 4 = 8.
        if (!line.empty()) size += static_cast<int>(line.size()) + 1;
    }
    return size;
}

int ProfileFile::get_string(const char* section, const char* key, const char* fallback,
                            char* buffer, int room) const {
    int first, last;
    find_section(section, first, last);
    for (int i = first; i >= 0 && i < last; ++i) {
        const std::string_view line = lines_[i];
        const std::size_t equal = line.find('=');
        if (equal == std::string_view::npos) continue;
        // "k=" yields an empty value, not the fallback, and "a=b=c" yields "b=c".
        if (same_profile_name(trimmed(line.substr(0, equal)), key))
            return copy_out(trimmed(line.substr(equal + 1)), buffer, room);
    }
    return copy_out(fallback, buffer, room);
}

std::vector<ProfileFile::KeyLine> ProfileFile::keys(const char* section) const {
    int first, last;
    find_section(section, first, last);
    std::vector<KeyLine> found;
    for (int i = first; i >= 0 && i < last; ++i)
        if (const std::string_view key = key_of(lines_[i]); !key.empty()) found.push_back({std::string(key), i + 1});
    return found;
}

int ProfileFile::section_line(const char* section) const {
    int first, last;
    find_section(section, first, last);
    return first < 0 ? 0 : first;
}

std::vector<ProfileFile::StrayKeyLine> ProfileFile::keys_outside(const char* section) const {
    int first, last;
    find_section(section, first, last);
    std::vector<StrayKeyLine> found;
    std::string under;
    std::string_view name;
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        if (section_header(lines_[i], name)) {
            under = trimmed(lines_[i]);
            continue;
        }
        // For an absent section both bounds are -1, so no line is skipped. A later section of the
        // same name lies outside the range, and its keys are reported.
        if (i >= first && i < last) continue;
        if (const std::string_view key = key_of(lines_[i]); !key.empty())
            found.push_back({std::string(key), i + 1, under});
    }
    return found;
}

}  // namespace platform

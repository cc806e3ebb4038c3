// Escaping of names for HTML pages and JavaScript strings.
#include "foundation/markup_escape.h"

#include <cstdio>
#include <string>
#include <string_view>

// Rewrites text for the place where it will stand: HTML, a JavaScript string, a link path, a log
// or a terminal. Each escaping function builds a new string in one pass over its input, so an
// escape it has written is not escaped again. The log and terminal forms share one routine and
// differ only in whether tabs and line feeds stay. A long quotation is first cut between
// characters and then escaped.
std::string html_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string js_string_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed a UTF-8 byte such as E2 would be negative, pass
        // as less than 0x20 and never equal 0xE2.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char code[8];
                // JavaScript reads exactly two digits after \x, so the zero padding keeps the next
                // character out of the escape: byte 1 followed by F becomes \x01F.
                std::snprintf(code, sizeof code, "\\x%02X", c);
                out += code;
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // Line and paragraph separators end a string literal in older engines.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string link_path_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // A browser reads "\" as "/" in a link: escaped, it stays part of the name.
        if (c <= 0x20 || c == 0x7F || c == '#' || c == '?' || c == '%' || c == '\\') {
            // Three characters and the closing NUL fill the buffer exactly. The percent sign is
            // escaped too, so a name a%20b becomes a%2520b and decodes to itself again.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        } else {
            out += ch;
        }
    }
    return out;
}

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 32 || c == '\x7f'; }

// Escapes as escaped_control_bytes does; tabs and line ends stay when `layout`.
std::string escaped(std::string_view text, bool layout)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tested at every position and not just at the start. Near the end substr returns fewer
        // bytes, so an incomplete mark does not match and its bytes are copied.
        if (text.substr(i, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
            shown += "\\xef\\xbb\\xbf";
            i += kUtf8ByteOrderMark.size() - 1;
        } else if (!is_control_byte(c) || (layout && (c == '\t' || c == '\n'))) {
            shown += c;
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else {
            const char* const digits = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            shown += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
        }
    }
    return shown;
}

}  // namespace

std::string escaped_control_bytes(std::string_view text) { return escaped(text, false); }

std::string escaped_log_text(std::string_view text) { return escaped(text, true); }

bool needs_log_escape(std::string_view text)
{
    for (const char c : text)
        if ((is_control_byte(c) && c != '\t' && c != '\n') || c == kUtf8ByteOrderMark[0]) return true;
    return false;
}

std::string shown_text(std::string_view text)
{
    // The limit counts bytes before escaping, so the result can be longer: 200 NUL bytes show as
    // 800 characters. Cutting before escaping also keeps an escape from being split.
    if (text.size() <= kShownCharacters) return escaped_control_bytes(text);
    return escaped_control_bytes(text.substr(0, whole_characters(text, kShownCharacters))) + "[... " +
           std::to_string(text.size()) + " bytes in all]";
}

std::size_t whole_characters(std::string_view text, std::size_t bytes)
{
    if (bytes >= text.size()) return text.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // A cut before a continuation byte goes back to the lead byte of its character.
    std::size_t lead = bytes;
    while (lead > 0 && bytes - lead < 3 && (byte(lead) & 0xC0) == 0x80) --lead;
    // With no lead byte within three steps back, the cut stays where it was asked. For the bytes
    // 61 C3 A9 and a limit of 2, A9 is a continuation byte, C3 at 1 is its lead, and the result is
    // 1.
    return lead < bytes && byte(lead) >= 0xC0 ? lead : bytes;
}

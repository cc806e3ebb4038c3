// Test support: result pages in headless chromium, when it is installed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace kavr_test {

inline std::string find_chromium()
{
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/lib/chromium/chromium"})
        if (std::filesystem::exists(candidate)) return candidate;
    return "";
}

inline std::string file_url(const std::string& path)
{
    std::string url = "file://";
    for (char c : path) {
        if (c == ' ') url += "%20";
        else url += c;
    }
    return url;
}

// The DOM of the page after its scripts ran, as headless chromium dumps it.
// Chromium keeps its crash reports and settings caches in a HOME of its own.
inline std::string dump_dom(const std::string& chromium, const std::string& profile, const std::string& page,
                            const std::string& extra_flags = "")
{
    const std::string command =
        "bash '" KAVR_OWN_HOME "' timeout 120 '" + chromium +
        "' --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --user-data-dir='" + profile + "' " + extra_flags +
        " --virtual-time-budget=10000 --dump-dom '" + file_url(page) + "' 2>/dev/null";
    std::string dom;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) dom.append(buffer, n);
        pclose(pipe);
    }
    return dom;
}

// The anchor that the navigation tree's entry titled `title` links to, "%20" read as a blank; empty when the DOM
// has no such entry.
inline std::string tree_entry_anchor(const std::string& dom, const std::string& title)
{
    const std::size_t at = dom.find("class=\"treeLabel\">" + title + "</a>");
    if (at == std::string::npos) return "";
    const std::size_t hash = dom.find('#', dom.rfind("href=\"", at));
    std::string anchor = dom.substr(hash + 1, dom.find('"', hash) - hash - 1);
    for (std::size_t blank = anchor.find("%20"); blank != std::string::npos; blank = anchor.find("%20", blank))
        anchor.replace(blank, 3, " ");
    return anchor;
}

}  // namespace kavr_test

// Texts that name the program: its name and version, where it lives on the
// web, the manual's file name.
#pragma once

namespace kavrelin_texts {

// The application's title and the window's caption with nothing open.
inline constexpr const char* kNameAndVersion = "Kavrelin " KAVR_VERSION;

// The program's web page and its discussion forum.
inline constexpr const char* kWebSite = "https://kavrelin.example.org/";
inline constexpr const char* kDiscussionForum = "https://kavrelin.example.org/forum/";

inline constexpr const char* kManualFileName = "kavrelin31.pdf";

inline constexpr const char* kMaker = "The Kavrelin developers";
inline constexpr const char* kReleaseDate = "Release of 2026";

}  // namespace kavrelin_texts

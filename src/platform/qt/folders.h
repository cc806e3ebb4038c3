// Where the window keeps its files and finds its manual and reference.
#pragma once

#include <QString>

namespace platform_qt {

// The program folder: $KAVR_PROGRAM_FOLDER when set, else the user's
// configuration folder for the program; made when missing. "/" separators and
// a final "/".
QString program_folder();

// The installed manual "kavrelin31.pdf", or empty when none is installed.
QString installed_manual();

// The source folder this program was built from, which holds the reference
// (README.md and docs/), with a final "/"; empty when it no longer holds it.
QString reference_folder();

}  // namespace platform_qt

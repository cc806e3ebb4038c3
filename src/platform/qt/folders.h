// Where the window keeps its files and finds its manual.
#pragma once

#include <QString>

namespace platform_qt {

// The program folder: $KAVR_PROGRAM_FOLDER when set, else the user's
// configuration folder for the program; made when missing. "/" separators and
// a final "/".
QString program_folder();

// The installed manual "kavrelin31.pdf", or empty when none is installed.
QString installed_manual();

}  // namespace platform_qt

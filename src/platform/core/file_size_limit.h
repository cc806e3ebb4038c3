// A file-size limit (`ulimit -f`, RLIMIT_FSIZE) as a write error: the
// programs call this first, so that a write past the limit fails with EFBIG
// and takes the path of any failed write (the file named, exit status 1),
// where SIGXFSZ would end the program without a word.
#pragma once

namespace platform {

// SIGXFSZ is caught by a handler that does nothing, not ignored: the write
// past the limit fails with EFBIG either way, but an ignored signal stays
// ignored in every program started from this one (exec keeps SIG_IGN),
// whereas a caught one has its default action there again. So the browser,
// the text editor and whatever the desktop's opener starts for the window
// are ended by their own limit as usual, however they were started
// (QProcess, QDesktopServices, a shell). The signal comes to the thread that
// wrote, as that write returns: no other call is interrupted.
void make_file_size_limit_a_write_error();

}  // namespace platform

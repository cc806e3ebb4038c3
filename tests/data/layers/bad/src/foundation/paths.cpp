#include "foundation/paths.h"
#include <sys/stat.h>
#include <platform/core/files.h>
#include <gui/window/main_form.h>

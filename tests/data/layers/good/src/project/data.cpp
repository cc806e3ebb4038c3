#include "project/data.h"
#include "foundation/text.h"
#include "local.h"
#include <sys/stat.h>
#include <foundation/text.h>
#include <platform/core/files.h>

#include "foundation/text.h"
#include "project/project.h"

#include "project/data.h"
#include "foundation/text.h"
#include "local.h"

// The one global streams record.
#include "run/batch_streams.h"

constinit GlobalStreams global_streams;

// The platform writers may write as they must.
#include <unistd.h>

int remove_entry(int folder, const char* name) { return unlinkat(folder, name, 0); }

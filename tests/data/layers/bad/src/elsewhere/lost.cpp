// Defines one global integer, which static storage starts at zero.
int x;

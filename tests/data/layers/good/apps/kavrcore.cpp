/*
 * A program that returns 0 at once and runs nothing.
 */
#include "run/run_driver.h"
int main() { return 0; }

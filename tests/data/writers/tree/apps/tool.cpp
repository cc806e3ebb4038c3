// A program with a writer outside any function.
#include <cstdio>
#include <fstream>

static std::ofstream trace_log("trace.txt");

int main(int argc, char** argv)
{
    if (argc > 1) std::remove(argv[1]);
    return 0;
}

#include <cstdio>

// The application's windows arrive with the application core; until then the program says so.
int main()
{
    std::fprintf(stderr, "Pallwyn: the desktop application is not built yet; run 'make test' for the components.\n");
    return 1;
}

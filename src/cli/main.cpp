// orvane-cli: the scriptable companion of Orvane.
#include <cstdio>

int main()
{
    std::puts("orvane-cli");
    return 0;
}

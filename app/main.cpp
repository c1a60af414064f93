#include <cstdio>

// The window and the sound arrive with the application shell; until then the program says so.
int main() {
    std::fputs("tamberline: this build has no window or live audio yet; see README.md\n", stderr);
    return 0;
}

// The floor for timing a whole run of vexa-tests: a program that loads the same
// shared libraries and does nothing, so the difference is the checks' own work.
int main() { return 0; }

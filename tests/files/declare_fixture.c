/* A small shared library for the import tests. */
int fixture_add(int a, int b) { return a + b; }
const char* fixture_name(void) { return "fixture"; }

/* A library that carries resources and has no server exports. */
int scoop_resource_fixture(void) { return 1; }

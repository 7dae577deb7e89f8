// The entry of every unit-test program; the checks' own executable has its own.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>

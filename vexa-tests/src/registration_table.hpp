// The checks of vexa-tests, as one constant table.
#pragma once

#include "vexa_trivial_test/checks.hpp"

#include "diagnostic.hpp"

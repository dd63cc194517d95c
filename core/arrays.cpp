#include "core/arrays.h"

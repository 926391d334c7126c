// Process-wide figures the stand-in keeps for tests.
#pragma once

#include "module/core_library.h"

OSTREL_CORE_API long default_processors_created();

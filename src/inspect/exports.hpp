// The inspection library's C functions now live in the public header
// tova_inspect.h; this name stays for code that included it before.
#pragma once

#include "tova_inspect.h"

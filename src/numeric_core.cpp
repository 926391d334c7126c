// Compiles every header of the numeric core on its own, without Python or
// pybind11 on the include path: this is what keeps them plain C++.
#include "bootstrap/cash_deposit.h"
#include "bootstrap/curve_interpolation.h"
#include "bootstrap/search_floor.h"
#include "bootstrap/swap.h"
#include "conventions/act360.h"
#include "conventions/act365.h"
#include "conventions/actact.h"
#include "conventions/brent_solve.h"
#include "conventions/calendar_date.h"
#include "conventions/compounding.h"
#include "conventions/thirty_360.h"

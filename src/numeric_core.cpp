// Compiles every header of the numeric core, src/conventions and
// src/bootstrap, without Python or pybind11 on the include path: this is what
// keeps them plain C++. numeric_core.cmake refuses to configure while a
// header of either directory is missing here.
#include "bootstrap/cash_deposit.h"
#include "bootstrap/curve_interpolation.h"
#include "bootstrap/curve_points.h"
#include "bootstrap/forecast_swap.h"
#include "bootstrap/lagged_swap.h"
#include "bootstrap/log_linear_deposit.h"
#include "bootstrap/log_linear_gap.h"
#include "bootstrap/log_linear_swap.h"
#include "bootstrap/overnight_future.h"
#include "bootstrap/search_floor.h"
#include "bootstrap/swap.h"
#include "conventions/act360.h"
#include "conventions/act365.h"
#include "conventions/actact.h"
#include "conventions/brent_solve.h"
#include "conventions/calendar_date.h"
#include "conventions/compounding.h"
#include "conventions/dual.h"
#include "conventions/thirty_360.h"

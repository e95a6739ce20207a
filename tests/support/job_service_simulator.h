#pragma once

// The simulated job service lives with the simulator program under tools/.
#include "job_service_sim/job_service_simulator.h"

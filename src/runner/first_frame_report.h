#pragma once

class QWidget;

// Start-up measurement for the benchmark, switched on by ZERNA_REPORT_FIRST_FRAME=1. Once
// `window` has painted its first frame, prints one line on stdout:
//   first_frame ms_since_start=<n> epoch_ns=<n> vmrss_kb=<n> title=<t> geometry=<w>x<h>+<x>+<y>
// and closes the window (so the program ends as if the operator had closed it).
// Returns whether the switch is on. Does nothing otherwise.
bool reportFirstFrameIfAsked(QWidget *window);

#pragma once

class LoginScreen;

// Start-up measurement for the benchmark, switched on by ZERNA_REPORT_LOGIN_READY=1. Once the
// login form is ready for typing (settings and remembered credentials read, the fields drawn),
// prints one line on standard output and closes the window:
//   login_ready epoch_ns=<n> vmrss_kb=<n>
void reportLoginReadyIfAsked(LoginScreen *screen);

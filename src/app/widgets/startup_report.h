#pragma once

#include <functional>

class LoginScreen;

// Calls `then` once, right after the login form is first on screen ready for typing (settings and
// remembered credentials read, the fields drawn and flushed).
void whenLoginFormShown(LoginScreen *screen, std::function<void()> then);

// Start-up measurement for the benchmark, switched on by ZERNA_REPORT_LOGIN_READY=1. Once the
// login form is ready for typing, prints one line on standard output and closes the window:
//   login_ready epoch_ns=<n> vmrss_kb=<n>
void reportLoginReadyIfAsked(LoginScreen *screen);

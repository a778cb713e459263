#pragma once
// The program's start shared by every face (window, --serve, invoke): the shell context is built on a
// short-lived thread with an 8 MiB stack, then the start-up hook runs. Failures are reported on
// standard error with the program's fixed texts.
#include <optional>

#include "app/startup.hpp"

namespace tcg::shell {

// Builds the shell context on its own 8 MiB thread and waits for it. False (after reporting) when the
// thread cannot be started or the context is unusable.
bool build_shell_context();

// Runs build_shell_context() and setup_app(); with `one_command`, setup_app_for_one_command() alone (a
// process that runs one command serves no page and reads none of the shell's context). nullopt after
// reporting the failure text.
std::optional<Core> start_core(bool one_command = false);

}  // namespace tcg::shell

#pragma once
// `tallowmere invoke NAME [JSON]`: start-up without a window, one command through the bridge (waiting
// for an asynchronous one), the reply JSON on standard output (status 0) or the error text on standard
// error (status 1). Events go to standard error as JSON lines {"event": ..., "payload": ...}.
#include <optional>
#include <string>

namespace tcg::shell {

int run_invoke(const std::string& name, const std::optional<std::string>& args_json);

}  // namespace tcg::shell

#pragma once
// The test build's remote control of the window's page, for the tests that drive the real window: with
// TALLOWMERE_TEST_EVAL=1, each line on standard input is a JSON object {id, script}; the script is the body
// of an async function run in the page, and its result is written on standard output as one line
// "Eval {id} ok {JSON}" or "Eval {id} error {text}". Other builds, and the test build without the setting,
// read nothing.

#include <webkit2/webkit2.h>

namespace tcg::shell {

// Main loop only; the view must outlive the program's event loop.
void watch_test_scripts(WebKitWebView* view);

}  // namespace tcg::shell

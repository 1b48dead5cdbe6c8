#pragma once

#include <QString>

namespace norvellix::test {

// Runs the test class `child_class` of this test program again, in a child process on a private
// Xvfb of `screen` ("WIDTHxHEIGHTxDEPTH") with the real X11 platform, passing `shot_dir` in the
// environment variable `shot_dir_variable`. The child's "screenshot: <path>" lines are echoed.
// Returns an empty text when the child passed, else what went wrong.
QString run_screenshot_child(
    const char *child_class, const char *shot_dir_variable, const QString &shot_dir, const QString &screen);

} // namespace norvellix::test

#!/usr/bin/env bash
# The full count of interrupted writes: 1,000 runs of the viewer's file writer
# per signal (SIGINT, SIGTERM, SIGHUP), and 250 of the program itself, each
# cut at a random moment; none may leave a temporary file.  The suite runs the
# same test with 40.
#   tools/signal-soak.sh [build directory] [runs per signal]
set -euo pipefail
build=${1:-build}
runs=${2:-1000}
LANDLOOM_SIGNAL_RUNS=$runs "$build/test_viewer" --gtest_filter='PngOutput.SignalsWhileWritingLeaveNoTemporaryFile'

#!/usr/bin/env bash
# The thread-rule check on a small tree whose unchecked entry points are known: it names exactly those and fails.
set -u
cd "$(dirname "$0")/../.."
fixture=tests/scripts/thread_rules
out=$(python3 scripts/check-thread-rules --root "$fixture" 2>/dev/null)
status=$?
if [ "$status" != 1 ]; then
    echo "expected exit status 1, got $status"
    exit 1
fi
diff "$fixture/expected.txt" <(printf '%s\n' "$out")

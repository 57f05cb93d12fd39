#!/usr/bin/env bash
# The student shell program notes the cases that read no edition, and another edition's program leaves out exactly
# those, only while the note matches the libraries it loads.  Usage: shell-edition-cases-test.sh STUDENT TEACHER
set -u
student="$1"
teacher="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases="$work/cases"
# One case reads the program's edition (and the application's), one only the application's flags (its file names no
# edition), and a suite that reads none.
reads_edition=EditionFlagsTest.LinkedEditionFixesTheFlags
reads_flags=ChatRowViewTest.MenuAndTapsReachTheHost
filter="$reads_edition:$reads_flags:MVCheckUpdateManagerTest.*"
fail() {
    echo "FAIL: $*"
    exit 1
}

MORAVIN_SHELL_CASES_RECORD="$cases" "$student" --gtest_filter="$filter" >"$work/student.log" 2>&1 ||
    fail "the student program failed: $(tail -20 "$work/student.log")"
record="$cases/edition-free.all.txt"
[ -f "$record" ] || fail "no record written"
grep -qF "[ RUN      ] $reads_flags" "$work/student.log" || fail "$reads_flags did not run"
grep -qx "$reads_edition" "$record" && fail "$reads_edition reads the edition but was noted as reading none"
grep -qx "$reads_flags" "$record" && fail "$reads_flags reads the application's edition but was noted as reading none"
free=$(sed -n 2p "$record")
[ -n "$free" ] || fail "no case noted as reading no edition"
grep -q 'MVCheckUpdateManagerTest\.' <<<"$free" || fail "unexpected case noted: $free"

# The teacher program leaves the noted cases out, on top of a filter of its own that already leaves one out.
run_teacher() {
    MORAVIN_SHELL_CASES_SKIP="$cases" "$teacher" --gtest_filter="$filter-NoSuch.Case" >"$work/teacher.log" 2>&1 ||
        fail "the teacher program failed: $(tail -20 "$work/teacher.log")"
}
ran() { grep -qF "[ RUN      ] $1" "$work/teacher.log"; }
run_teacher
grep -q "^Leaving out [0-9]* cases that read no edition" "$work/teacher.log" || fail "the teacher program says nothing left out"
ran "$free" && fail "$free ran again in the teacher program"
ran "$reads_edition" || fail "$reads_edition did not run in the teacher program"
ran "$reads_flags" || fail "$reads_flags did not run in the teacher program"

# A line that a filter would read as a pattern is not taken: the case reading the edition still runs.
sed -i '2i *' "$record"
run_teacher
ran "$reads_edition" || fail "a pattern in the record left out $reads_edition"

# A record of other libraries is not used: everything runs.
sed -i '1s/.*/0-0000000000000000/' "$record"
run_teacher
grep -q "^Leaving out" "$work/teacher.log" && fail "a record of other libraries was used"
ran "$free" || fail "$free did not run once the record no longer matched"

# Without the variable (a program started by hand) every case runs.
"$teacher" --gtest_filter="$filter" >"$work/teacher.log" 2>&1 || fail "the teacher program failed alone"
ran "$free" || fail "$free did not run in a program started by hand"
echo "ok"

#!/usr/bin/env bash
# The writer check on small trees whose writers are all listed: each case
# edits a copy of a tree and expects the check's status and report.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../../scripts/check-writers.sh"
data="$here/../data/writers"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
list=scripts/writers.list
copies=src/project/copies.cpp
forms=src/project/forms.cpp
tree=tree

# case_of NAME FILE SED-SCRIPT STATUS REPORT: FILE of the copy of $tree edited
# by SED-SCRIPT (none when empty) gives STATUS and exactly REPORT.
case_of() {
  local name=$1 file=$2 script=$3 status=$4 expected=$5 out got
  rm -rf "$work/tree" && cp -R "$data/$tree" "$work/tree" || exit 1
  if [ -n "$file" ]; then sed -i "$script" "$work/tree/$file" || exit 1; fi
  out=$(cd / && bash "$check" "$work/tree")
  got=$?
  if [ "$got" != "$status" ] || [ "$out" != "$expected" ]; then
    echo "FAILED: $name: status $got (expected $status), report:"
    echo "$out"
    failed=1
  fi
}

case_of "listed places pass" "" "" 0 \
  "writers: every place that writes outside the platform writers is on $list"
# Every kind of writer with its function, and none of the look-alikes
# (a parameter, std::remove of three arguments, reading, comments, text).
case_of "an empty list" $list 'd' 1 "$(cat "$data/unlisted.txt")"
case_of "a planted writer" $copies 's/^    v\.erase(std::remove/    std::ofstream x("f");\n&/' 1 \
  "$copies:45: std::ofstream x( in write_rows: not on $list"
case_of "a second place in a listed function" $copies 's/^    return fopen(path, "a");/    unlink(path);\n&/' 1 \
  "$copies:39: unlink( in trace: 2 places there, 1 on $list
$copies:40: fopen( in trace: 2 places there, 1 on $list"
case_of "a listed place gone" $copies '/std::filesystem::remove_all/d' 1 \
  "$list:12: $copies: Cleaner::delete_copies: listed, but no such place is found"
case_of "a listed function renamed" $copies 's/^FILE\* trace(/FILE* trace_to(/' 1 \
  "$copies:39: fopen( in trace_to: not on $list
$list:14: $copies: trace: listed, but no such place is found"
case_of "lines that move" $copies '1i\
\
' 0 "writers: every place that writes outside the platform writers is on $list"
case_of "a list line without its reason" $list '$a\
src/project/copies.cpp: trace' 1 \
  "$list:15: not \"file: function — reason\": src/project/copies.cpp: trace"

# One line of each form that changes a file or starts a command (one at the
# first column), and the reading and look-alikes beside them (a function that
# returns a stream, a literal read-only mode, input streams, a class of the
# tree with its own open, a vector's resize, a variable or parameter named as
# a writer, a macro never used): each form is reported with its function, a
# macro at each use, nothing else.
tree=forms
case_of "every form listed" "" "" 0 \
  "writers: every place that writes outside the platform writers is on $list"
case_of "every form with an empty list" $list 'd' 1 "$(cat "$data/forms_unlisted.txt")"
case_of "a macro used twice, listed once" $list '/trace_twice — the second/d' 1 \
  "$forms:74: TRACE_TO( expanding to std::ofstream( in trace_twice: 2 places there, 1 on $list
$forms:75: TRACE_TO( expanding to std::ofstream( in trace_twice: 2 places there, 1 on $list"
case_of "an input stream given a mode in a variable" $forms 's/^    in\.open(path);/    in.open(path, mode);/' 1 \
  "$forms:87: in.open( in read_rows: not on $list"

[ "$failed" = 0 ] && echo "ok"
exit "$failed"

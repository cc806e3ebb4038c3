#!/usr/bin/env bash
# Fails, naming the file, the line and what it found, when a source file
# outside the platform writers (src/platform/core/, src/foundation/paths.cpp)
# opens a file for writing (fdopen for writing, tmpfile and a stream of a
# class derived from a file stream, or of a typedef or using of one, too),
# resizes it or takes room for it (fallocate), sets its mode or owner, makes,
# renames, links or removes a file or folder (a pipe or a device node by
# mkfifo or mknod, a move to the trash), or starts a command or a program
# (popen, system, the exec family, posix_spawn, QProcess::execute, start and
# startDetached, QDesktopServices::openUrl) at a place that
# scripts/writers.list does not give with its reason; and, naming the list's
# line, when a listed place is gone.
# Usage: scripts/check-writers.sh [ROOT]   (ROOT holds src/, apps/ and
# scripts/writers.list; default: the checkout)
#
# Only the program's sources count: tests, benchmarks and fuzzers write into
# folders of their own making and never run where other users write.
#
# A list line is "file: function — reason", one line per place; the function
# is the one around the place as it is written at its definition (a member
# defined inside its class as Class::member, a place outside any function by
# its class or as "(file scope)"), so that the list survives lines that move.
# An open counts unless its mode or flags are a literal read-only, its object
# is an input stream given a file alone, or one of a class of these sources
# with an open of its own: a mode in a variable counts, and so does an object
# whose declaration is out of sight, so a reader there costs a line. A stream
# member given its file in a constructor's initialiser list counts in that
# constructor; a macro that writes counts at each use, in the function there.
# Comments and string literals are not read; a type, a parameter, a member of
# the same name on another object and the three-argument std::remove are no
# writers.
set -uo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2
list=scripts/writers.list

# The platform writers are read too, for the classes they declare, but
# nothing in them is reported.
files=$(find src apps -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | LC_ALL=C sort)
[ -n "$files" ] || { echo "no sources under $(pwd)/src or apps"; exit 2; }

# shellcheck disable=SC2086  # one name a line, none with blanks
LC_ALL=C awk -v list="$list" '
# The character before column `at` ("" at the first: mawk gives substr(s, 0, 1) the first).
function char_before(s, at) { return at > 1 ? substr(s, at - 1, 1) : "" }
function blanks(n) { return n > 0 ? sprintf("%" n "s", "") : "" }
function trim(s) { gsub(/[ \t]+/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s); return s }

# Copies of the lines with comments and the insides of string and character
# literals blanked, column for column.
function strip(f,    i, line, out, j, n, rest, c, k, cc, inblock, inraw, delim, cont) {
  inblock = 0; inraw = 0; cont = 0
  for (i = 1; i <= lines[f]; i++) {
    line = raw[f, i]; sub(/\r$/, "", line); raw[f, i] = line
    n = length(line); out = ""; j = 1
    pp[f, i] = !inblock && !inraw && (cont || line ~ /^[ \t]*#/)
    while (j <= n) {
      if (inblock) {
        k = index(substr(line, j), "*/")
        if (!k) { out = out blanks(n - j + 1); j = n + 1 } else { out = out blanks(k + 1); j += k + 1; inblock = 0 }
        continue
      }
      if (inraw) {
        k = index(substr(line, j), ")" delim "\"")
        if (!k) { out = out blanks(n - j + 1); j = n + 1 }
        else { out = out blanks(k + length(delim)) "\""; j += k + length(delim) + 1; inraw = 0 }
        continue
      }
      rest = substr(line, j)
      if (!match(rest, /[\/"\047]/)) { out = out rest; break }
      out = out substr(rest, 1, RSTART - 1); j += RSTART - 1
      c = substr(line, j, 1)
      if (c == "/") {
        cc = substr(line, j + 1, 1)
        if (cc == "/") { out = out blanks(n - j + 1); j = n + 1 }
        else if (cc == "*") { out = out "  "; j += 2; inblock = 1 }
        else { out = out c; j++ }
      } else if (c == "\"" && out ~ /(^|[^A-Za-z0-9_])(u8|u|U|L)?R$/ && (k = index(substr(line, j + 1), "(")) > 0) {
        delim = substr(line, j + 1, k - 1)
        out = out "\"" blanks(k); j += k + 1; inraw = 1
      } else if (c == "\047" && out ~ /[A-Za-z0-9_]$/ && out !~ /(^|[^A-Za-z0-9_])(u8|u|U|L)$/) {
        out = out c; j++   # a digit separator
      } else if (match(substr(line, j + 1), c == "\"" ? string_end : char_end)) {
        out = out c blanks(RLENGTH - 1) c; j += RLENGTH + 1
      } else { out = out c blanks(n - j); j = n + 1 }   # unclosed
    }
    cont = pp[f, i] && line ~ /\\$/
    code[f, i] = out
  }
}

# The kinds of object whose members write: output streams (an fstream or
# an input stream when its mode says so), Qt files, folders and pictures,
# and processes, which start a program; "own <class>", a class of these
# sources with an open or setPermissions of its own, whose code is checked
# where it is written; and a class of these sources derived from one of
# these types, or a typedef or using of one, as the type it stands for.
# Declarations are variables, parameters and members alike.
function kind_of(type) {
  if (type ~ /^(w?ofstream|basic_ofstream|OutputFile)$/) return "stream"
  if (type ~ /^(w?fstream|basic_fstream)$/) return "fstream"
  if (type ~ /^(w?ifstream|basic_ifstream)$/) return "istream"
  if (type == "QFile") return "qfile"
  if (type ~ /^(QSaveFile|QTemporaryFile)$/) return "qsave"
  if (type == "QDir") return "qdir"
  if (type ~ /^(QPixmap|QImage)$/) return "image"
  if (type == "QProcess") return "process"
  if (type in own_class) return "own " type
  if (type in stream_type) return stream_type[type]
  return ""
}
function writer_kind(k) { return k ~ /^(stream|qsave|fstream|qfile|qdir|image|process)$/ }
function rank(k) { return k ~ /^(stream|qsave)$/ ? 4 : k == "fstream" ? 3 : k == "qfile" ? 2 : writer_kind(k) }
# One name declared with two kinds in one file (or in the headers) keeps the
# kind that writes most; two kinds that write nothing leave it unknown.
function note_kind(kinds, key, k) {
  if (!(key in kinds) || rank(k) > rank(kinds[key])) kinds[key] = k
  else if (!writer_kind(kinds[key]) && kinds[key] != k) kinds[key] = "mixed"
}
# typed: by file and name, and by line (decl_line, decl_kind), for the
# nearest declaration before a use; member: declared in a header; plain_*:
# declared as the object itself (no pointer, reference or container).
function note_declarations(f,    i, s, pos, type, before, after, name, header, k, n, plain) {
  header = name_of[f] ~ /\.h$/
  for (i = 1; i <= lines[f]; i++) {
    if (pp[f, i]) continue
    s = code[f, i]; pos = 0
    while (match(substr(s, pos + 1), declaration_re)) {
      type = substr(s, pos + RSTART, RLENGTH)
      before = char_before(s, pos + RSTART)
      after = substr(s, pos + RSTART + RLENGTH)
      pos += RSTART + RLENGTH - 1
      if (before ~ /[A-Za-z0-9_]/ || after ~ /^[A-Za-z0-9_]/) continue
      if (after ~ /^[ \t]*</) { sub(/^[ \t]*<[^<>]*>/, "", after) }
      if (!match(after, /^([ \t*&>]|const[ \t*&])*[A-Za-z_][A-Za-z0-9_]*[ \t]*[;,)=({[]/)) continue
      name = substr(after, 1, RLENGTH)
      if (name ~ /\($/ && parameters(substr(after, RLENGTH + 1))) continue   # a function
      sub(/[ \t]*[;,)=({[]$/, "", name); plain = name ~ /^[ \t]*[A-Za-z_][A-Za-z0-9_]*$/; sub(/^.*[^A-Za-z0-9_]/, "", name)
      k = kind_of(type)
      note_kind(typed, f SUBSEP name, k)
      n = ++decls[f, name]; decl_line[f, name, n] = i; decl_kind[f, name, n] = k
      if (header) note_kind(member, name, k)
      if (plain) note_kind(plain_typed, f SUBSEP name, k)
      if (plain && header) note_kind(plain_member, name, k)
    }
  }
}

# The types of file f that stand for a type of kind_of (an istream, a
# writer or a process): classes derived from one (its_bases, by name) and
# typedefs and usings of one (its_alias). note_stream_types turns them into
# stream_type once every file is read, a type that stands for another such one too.
function note_type_names(f,    i, s, head, k, name, bases, n, b, base, its, tail) {
  for (i = 1; i <= lines[f]; i++) {
    if (pp[f, i]) continue
    s = code[f, i]
    if (match(s, /(^|[^A-Za-z0-9_])(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*(final[ \t]*)?:([^:]|$)/)) {
      head = substr(s, RSTART)
      for (k = i + 1; head !~ /[{;]/ && k <= lines[f] && k <= i + 3; k++) head = head " " code[f, k]
      sub(/[{;].*$/, "", head)
      name = head; sub(/^[^A-Za-z]*(class|struct)[ \t]+/, "", name); sub(/[^A-Za-z0-9_].*$/, "", name)
      bases = head; sub(/^[^:]*:/, "", bases)
      n = split_args(bases, its)
      for (b = 1; b <= n; b++) {
        base = its[b]; gsub(/(public|protected|private|virtual)[ \t]/, "", base)
        base = type_word(base)
        if (base != "") its_bases[name] = its_bases[name] " " base
      }
    }
    if (match(s, /(^|[^A-Za-z0-9_])using[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*=[^;]*;/)) {
      head = substr(s, RSTART); sub(/^[^A-Za-z]*using[ \t]+/, "", head)
      name = head; sub(/[^A-Za-z0-9_].*$/, "", name)
      sub(/^[^=]*=[ \t]*(typename[ \t]+)?/, "", head); sub(/;.*$/, "", head)
      if ((base = type_word(head)) != "") its_alias[name] = base
    }
    if (match(s, /(^|[^A-Za-z0-9_])typedef[ \t][^;]*[ \t*&]+[A-Za-z_][A-Za-z0-9_]*[ \t]*;/)) {
      head = substr(s, RSTART); sub(/^[^A-Za-z]*typedef[ \t]+/, "", head); sub(/[ \t]*;.*$/, "", head)
      name = head; sub(/^.*[^A-Za-z0-9_]/, "", name)
      match(head, /[ \t*&]*[A-Za-z_][A-Za-z0-9_]*$/); tail = substr(head, RSTART)
      head = substr(head, 1, RSTART - 1)
      if (tail !~ /[*&]/ && (base = type_word(head)) != "") its_alias[name] = base
    }
  }
}
# The name of the type written in `t` ("std::basic_ofstream<char>":
# basic_ofstream), or "" when `t` is more than a type.
function type_word(t) {
  gsub(/^[ \t]+|[ \t]+$/, "", t)
  sub(/^(const[ \t]+)?(::)?([A-Za-z_][A-Za-z0-9_]*[ \t]*::[ \t]*)*/, "", t)
  if (!match(t, /^[A-Za-z_][A-Za-z0-9_]*/)) return ""
  t = substr(t, 1, RLENGTH) (substr(t, RLENGTH + 1) ~ /^[ \t]*(<.*>)?$/ ? "" : " ")
  return t ~ / / ? "" : t
}
function note_stream_types(    grown, name, n, b, parts, k) {
  do {
    grown = 0
    for (name in its_alias)
      if (!(name in stream_type) && (k = kind_of(its_alias[name])) != "" && k !~ /^own /) { stream_type[name] = k; grown = 1 }
    for (name in its_bases) {
      if (name in stream_type) continue
      n = split(its_bases[name], parts, " ")
      for (b = 1; b <= n; b++)
        if ((k = kind_of(parts[b])) != "" && k !~ /^own /) { stream_type[name] = k; grown = 1; break }
    }
  } while (grown)
  stream_names = ""
  for (name in stream_type) stream_names = stream_names "|" name
}

# Whether the text after a "(" opens a list of parameters: none, or a type
# and a name.
function parameters(t) { return t ~ /^[ \t]*(\)|(const[ \t]+)?[A-Za-z_][A-Za-z0-9_:<>]*[ \t*&]+[A-Za-z_])/ }

# Classes of these sources that declare an open or setPermissions of their
# own (not one taken from a base by "using"): sets own_class and own_member.
function note_classes(f,    i, s, j, p, c, head, depth, bkind, bname) {
  depth = 0; head = ""
  for (i = 1; i <= lines[f]; i++) {
    s = pp[f, i] ? "" : code[f, i]; j = 1
    while (match(substr(s, j), /[{};]/)) {
      p = j + RSTART - 1; c = substr(s, p, 1)
      head = head " " substr(s, j, p - j); j = p + 1
      if (depth > 0 && bkind[depth] == "class" && c != "}") note_member(bname[depth], head)
      if (c == "{") { depth++; bkind[depth] = block_kind(head); bname[depth] = bkind[depth] == "class" ? class_name(head) : "" }
      else if (c == "}" && depth > 0) depth--
      head = ""
    }
    head = head " " substr(s, j)
  }
}
function note_member(class, head,    name) {
  if (class == "") return
  if (match(head, /using[ \t]+[A-Za-z0-9_:<> \t]*::[ \t]*(open|setPermissions)[ \t]*$/)) {
    name = substr(head, RSTART); sub(/^.*::[ \t]*/, "", name); sub(/[ \t]+$/, "", name)
    inherited[class, name] = 1; delete own_member[class, name]
  } else if (match(head, /(^|[^A-Za-z0-9_:.>])(open|setPermissions)[ \t]*\(/)) {
    name = substr(head, RSTART, RLENGTH); sub(/^[^A-Za-z]*/, "", name); sub(/[^A-Za-z].*$/, "", name)
    if (declared_before(head, RSTART + (substr(head, RSTART, 1) ~ /[A-Za-z]/ ? 0 : 1)) && !((class, name) in inherited)) {
      own_member[class, name] = 1; own_class[class] = 1
    }
  }
}

# End of the parenthesis group that opens at (i, col): sets end_line and
# end_col; 0 when it does not close within a few lines.
function group_end(f, i, col,    depth, s, j, c, last) {
  depth = 0; last = i + 30
  for (; i <= lines[f] && i <= last; i++) {
    s = code[f, i]
    for (j = col; j <= length(s); j++) {
      c = substr(s, j, 1)
      if (c == "(" || c == "[" || c == "{") depth++
      else if (c == ")" || c == "]" || c == "}") { if (--depth == 0) { end_line = i; end_col = j; return 1 } }
    }
    col = 1
  }
  return 0
}
# Text of lines (from `text`: code or raw) between two places.
function span(f, text, i, col, i2, col2,    s) {
  if (i == i2) return substr(text == "raw" ? raw[f, i] : code[f, i], col, col2 - col + 1)
  s = substr(text == "raw" ? raw[f, i] : code[f, i], col)
  for (i++; i < i2; i++) s = s " " (text == "raw" ? raw[f, i] : code[f, i])
  return s " " substr(text == "raw" ? raw[f, i2] : code[f, i2], 1, col2)
}
# The arguments of the call whose "(" is at (i, col), without the parentheses.
function args_at(f, i, col, text) {
  if (!group_end(f, i, col)) return ""
  return substr(span(f, text, i, col, end_line, end_col), 2, length(span(f, text, i, col, end_line, end_col)) - 2)
}
function top_level_args(a) { return split_args(a, unused_args) }
# The top-level arguments of `a` into args[1..n]; returns n.
function split_args(a, args,    n, depth, j, c, from) {
  delete args
  if (a ~ /^[ \t]*$/) return 0
  n = 0; depth = 0; from = 1
  for (j = 1; j <= length(a); j++) {
    c = substr(a, j, 1)
    if (c ~ /[([{]/) depth++
    else if (c ~ /[)\]}]/) depth--
    else if (c == "," && depth == 0) { args[++n] = substr(a, from, j - from); from = j + 1 }
  }
  args[++n] = substr(a, from)
  return n
}
function writes_by_flags(a) {
  return a ~ /ios(_base)?::(out|app|trunc|noreplace)/ || a ~ /::(WriteOnly|ReadWrite|Append|Truncate|NewOnly)/ ||
         a ~ /O_(CREAT|WRONLY|RDWR|TRUNC|APPEND|TMPFILE)/
}
# A mode or flags argument written as named flags only, read-only: for an
# input stream no write flag, else also a read flag (O_RDONLY is 0, so any
# O_ flags without a write flag read).
function reads_only(arg, kind,    t) {
  t = arg; gsub(/[ \t()]/, "", t)
  if (t !~ literal_flags_re) return 0
  if (writes_by_flags(t)) return 0
  return kind == "istream" || t ~ /ios(_base)?::in([^a-z]|$)|::ReadOnly|O_[A-Z]/
}
# Whether an open of an object of this kind (see kind_of; "" unknown) with
# these arguments may write: unless a mode or flags argument is a literal
# read-only, or it is an input stream given a file alone.
function open_writes(kind, a,    n, k, args) {
  if (kind ~ /^(stream|qsave)$/ || writes_by_flags(a)) return 1
  n = split_args(a, args)
  for (k = 1; k <= n; k++) if (reads_only(args[k], kind)) return 0
  return kind != "istream" || n > 1
}
# A place found: its number, or 0 for one in a #define.
function found(f, i, col, what) {
  if (macro_of[f, i] != "") {   # counted where the macro is used
    if (!(macro_of[f, i] in macro_what)) macro_what[macro_of[f, i]] = trim(what)
    return 0
  }
  found_what[place(f, i, col)] = trim(what)
  return nfound
}
# A place that name_places gives its function: a writer, or a declaration
# whose reach depends on it.
function place(f, i, col) {
  nfound++
  found_file[nfound] = f; found_line[nfound] = i
  place_col[f, i, ++places_on[f, i]] = col; place_id[f, i, places_on[f, i]] = nfound
  return nfound
}

# Stream objects made with a file to open.
function find_streams(f, i,    s, pos, at, m, col, a, start, pre, type) {
  s = code[f, i]; pos = 0
  while (match(substr(s, pos + 1), made_stream_re)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (char_before(s, at) ~ /[A-Za-z0-9_]/) continue
    type = substr(s, at, m); sub(/^std::/, "", type); sub(/[^A-Za-z0-9_].*$/, "", type)
    if (type !~ stream_word_re) continue   # a longer name that begins with one
    pre = substr(s, 1, at - 1)
    # A base class; but a base given its file in the initialiser list of a
    # constructor opens it there.
    if (pre ~ /(public|protected|private|virtual)[ \t]*$/ || pre ~ /[:,][ \t]*$/ && in_base_clause(f, i, pre)) continue
    col = at + m - 1
    if (substr(s, col, 1) == "(" && parameters(substr(s, col + 1))) continue   # a function returning a stream
    a = substr(s, col, 1) == "(" ? args_at(f, i, col, "code") : ""
    if (substr(s, col, 1) == "{") { group_end(f, i, col); a = span(f, "code", i, col, end_line, end_col); a = substr(a, 2, length(a) - 2) }
    if (a ~ /^[ \t]*$/ || !open_writes(kind_of(type), a)) continue
    start = at
    if (match(pre, /new[ \t]*(\([^()]*\))?[ \t]*$/)) start = RSTART
    found(f, i, start, substr(raw[f, i], start, col - start + 1))
  }
  pos = 0
  while (match(substr(s, pos + 1), made_unique_re)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    type = substr(s, at, m); sub(/^[^<]*<[ \t]*(std::)?/, "", type); sub(/[^A-Za-z0-9_].*$/, "", type)
    a = args_at(f, i, at + m - 1, "code")
    if (top_level_args(a) > 0 && open_writes(kind_of(type), a)) found(f, i, at, substr(raw[f, i], at, m))
  }
  pos = 0
  while (match(substr(s, pos + 1), /[:,][ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*[({]/)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (char_before(s, at) != ":") find_initialiser(f, i, at)
  }
}
# Whether the ":" or "," that `pre` (of line i) ends with begins or goes on
# with the bases of a class, rather than the initialiser list of a constructor.
function in_base_clause(f, i, pre,    k, t) {
  t = pre
  for (k = i - 1; k >= 1 && k >= i - 3 && t !~ /(^|[^A-Za-z0-9_])(class|struct)[ \t]/; k--) t = (pp[f, k] ? "" : code[f, k]) " " t
  return t ~ /(^|[^A-Za-z0-9_])(class|struct)[ \t][^;{}()]*$/
}

# A stream member given its file in the initialiser list of a constructor,
# ": name(path)" or ", name(path)" after the ")" of the constructor or of
# the member before: `at` is the column of the ":" or ",".
function find_initialiser(f, i, at,    s, name_col, name, col, kind, a, before, k) {
  s = code[f, i]
  match(substr(s, at + 1), /[A-Za-z_][A-Za-z0-9_]*/)
  name_col = at + RSTART; name = substr(s, name_col, RLENGTH); col = name_col + RLENGTH
  while (substr(s, col, 1) ~ /[ \t]/) col++
  if ((f, name) in plain_typed) kind = plain_typed[f, name]
  else if ((header_of[f], name) in plain_typed) kind = plain_typed[header_of[f], name]
  else kind = plain_member[name]
  if (kind !~ /^(stream|fstream|istream)$/) return
  before = substr(s, 1, at - 1)
  for (k = i - 1; before ~ /^[ \t]*$/ && k >= 1 && k >= i - 3; k--) before = pp[f, k] ? "" : code[f, k]
  sub(/[ \t]+$/, "", before)
  if (substr(s, at, 1) == ":" ? before !~ /(\)|noexcept)$/ : before !~ /[)}]$/) return
  if (substr(s, col, 1) == "(") a = args_at(f, i, col, "code")
  else { group_end(f, i, col); a = span(f, "code", i, col, end_line, end_col); a = substr(a, 2, length(a) - 2) }
  if (a ~ /^[ \t]*$/ || !open_writes(kind, a)) return
  found(f, i, name_col, substr(raw[f, i], name_col, col - name_col + 1) (kind == "istream" ? "" : " on an output stream"))
}

# Column of the bracket `opener` that the `closer` ending `s` closes; 0 for none.
function opening(s, opener, closer,    j, depth, c) {
  depth = 0
  for (j = length(s); j > 0; j--) {
    c = substr(s, j, 1)
    if (c == closer) depth++
    else if (c == opener && --depth == 0) return j
  }
  return 0
}

# What a receiver before "." or "->" ending at column `col` of line i is:
# sets recv_kind (see kind_of; "" when none of those) and recv_text.
function receiver(f, i, col,    s, j, name, callee, member_access) {
  s = substr(code[f, i], 1, col); recv_kind = ""; recv_text = ""
  sub(/[ \t]+$/, "", s)
  while (s ~ /\]$/) {   # subscripts: s.PhaseStreams[j].open
    s = substr(s, 1, opening(s, "[", "]") - 1); sub(/[ \t]+$/, "", s)
  }
  if (s ~ /\)$/) {      # a temporary (QDir().mkpath) or (*stream).open
    j = opening(s, "(", ")")
    callee = substr(s, 1, j - 1); sub(/[ \t]+$/, "", callee)
    if (match(callee, /(QFile|QSaveFile|QTemporaryFile|QDir|QPixmap|QImage|QProcess)$/) && substr(callee, RSTART - 1, 1) !~ /[A-Za-z0-9_:]/) {
      recv_kind = kind_of(substr(callee, RSTART)); recv_text = substr(raw[f, i], RSTART, length(s) - RSTART + 1)
      return
    }
    if (match(callee, /[A-Za-z_][A-Za-z0-9_]*[ \t]*(\.|->)[ \t]*grab[A-Za-z]*$/)) {   # a picture of a widget
      recv_kind = "image"; recv_text = substr(raw[f, i], RSTART, length(s) - RSTART + 1)
      return
    }
    if (match(substr(s, j), /^\([ \t]*\*[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\)$/)) {
      name = substr(s, j); gsub(/[^A-Za-z0-9_]/, "", name)
    } else return
  } else {
    if (!match(s, /[A-Za-z_][A-Za-z0-9_]*$/)) return
    name = substr(s, RSTART); s = substr(s, 1, RSTART - 1)
    member_access = s ~ /(\.|->)[ \t]*$/
  }
  recv_text = name
  recv_kind = kind_for(f, name, member_access, i)
}
# The kind of the object a name used on line i stands for: the nearest
# declaration before it in this file, else any in this file, else in the
# header of the file, else (after "." or "->") a member declared in a header.
# Where none tells, a member of a writing kind declared in any header counts:
# the files of one class (main_form_*.cpp) open what main_form.h holds.
function kind_for(f, name, member_access, i,    k, n) {
  k = ""
  for (n = decls[f, name]; n >= 1; n--) if (decl_line[f, name, n] <= i) { k = decl_kind[f, name, n]; break }
  if (n < 1) {
    if ((f, name) in typed) k = typed[f, name]
    else if ((header_of[f], name) in typed) k = typed[header_of[f], name]
    else if (member_access && (name in member)) k = member[name]
  }
  if (k ~ /^(mixed)?$/ && (name in member) && writer_kind(member[name])) k = member[name]
  return k
}

function find_members(f, i,    s, pos, at, m, method, col, a, own) {
  s = code[f, i]; pos = 0
  while (match(substr(s, pos + 1), /(\.|->)[ \t]*(open|mkpath|mkdir|rmdir|rmpath|removeRecursively|remove|rename|copy|link|save|resize|setPermissions|moveToTrash|start|startDetached|startCommand)[ \t]*\(/)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    method = substr(s, at, m); gsub(/[^A-Za-z]/, "", method)
    col = at + m - 1
    receiver(f, i, at - 1)
    a = args_at(f, i, col, "code")
    own = recv_kind ~ /^own / && ((substr(recv_kind, 5), method) in own_member)
    if (method == "open") {
      # A process opened starts its program, whatever the mode.
      if (own || recv_kind != "process" && !open_writes(recv_kind, a)) continue
      found(f, i, at, recv_text substr(raw[f, i], at, m) (recv_kind ~ /^f?stream$/ ? " on an output stream" : ""))
    } else if (recv_kind == "qdir" && method ~ /^(mkpath|mkdir|rmdir|rmpath|removeRecursively|remove|rename)$/ ||
               recv_kind ~ /^(qfile|qsave)$/ && method ~ /^(remove|rename|copy|link|resize|moveToTrash)$/ ||
               recv_kind == "process" && method ~ /^start/ ||
               recv_kind == "image" && method == "save" ||
               method == "setPermissions" && !own && recv_kind !~ /^(stream|fstream|qdir|image)$/) {
      found(f, i, at, recv_text substr(raw[f, i], at, m))
    }
  }
}

# Whether a bare name at column `at` is declared there rather than called:
# a type (or * &) stands before it.
function declared_before(s, at,    pre, word) {
  pre = substr(s, 1, at - 1); sub(/[ \t*&]+$/, "", pre)
  if (pre ~ />$/) return 1
  if (!match(pre, /[A-Za-z_][A-Za-z0-9_]*$/)) return 0
  word = substr(pre, RSTART)
  return word !~ /^(return|else|do|case|throw|co_return|co_yield|co_await|not|and|or|sizeof|new|delete)$/
}
function note_shadows(f,    i, s, pos, at, m, name) {
  for (i = 1; i <= lines[f]; i++) {
    if (pp[f, i]) continue
    s = code[f, i]; pos = 0
    while (match(substr(s, pos + 1), declared_re)) {
      at = pos + RSTART; m = RLENGTH; pos = at + m - 1
      if (char_before(s, at) ~ /[A-Za-z0-9_.>:]/) continue
      name = substr(s, at, m); sub(/[^A-Za-z0-9_].*$/, "", name)
      if (!declared_before(s, at)) continue
      if (substr(s, at + m - 1, 1) == "(") shadowed[f, name] = 1   # a function of this file
      else shadow_of[place(f, i, at)] = name   # a variable or parameter: in its function only
    }
  }
}

# Library functions that write, made known by name: C and POSIX, and
# std::filesystem (by its name, an alias of it, or a name only it has).
function find_calls(f, i,    s, pos, at, m, name, pre, qual, col, a, mode, start, type, args, bare, id) {
  s = code[f, i]; pos = 0
  while (match(substr(s, pos + 1), bare_re)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (char_before(s, at) ~ /[A-Za-z0-9_]/) continue
    name = substr(s, at, m); sub(/[^A-Za-z0-9_].*$/, "", name)
    col = at + m - 1
    pre = substr(s, 1, at - 1); qual = ""; start = at
    if (pre ~ /::[ \t]*$/) {
      sub(/::[ \t]*$/, "", pre)
      if (match(pre, /[A-Za-z_][A-Za-z0-9_:]*$/)) { qual = substr(pre, RSTART); start = RSTART } else { qual = "::"; start = length(pre) + 1 }
      while (substr(s, start, 1) ~ /[ \t]/) start++
    } else if (pre ~ /(\.|->)[ \t]*$/) continue
    if (name == "open" && match(qual, /^(std::)?(w?[oi]?fstream|QFile|QFileDevice|QSaveFile|QTemporaryFile)$/)) {   # the open of a base, by name
      type = qual; sub(/^std::/, "", type)
      if (open_writes(type ~ /^QFile/ ? "qfile" : kind_of(type), args_at(f, i, col, "code")))
        found(f, i, start, substr(raw[f, i], start, col - start + 1))
      continue
    }
    if (qual == "std::filesystem" || qual == "filesystem" || (f, qual) in fs_alias) qual = "fs"
    if (qual != "" && qual != "::" && qual != "std" && qual != "fs") continue   # another class or namespace
    if ((qual == "" || qual == "::") && (declared_before(s, at) || (f, name) in shadowed)) continue
    bare = qual == "" || qual == "::"
    a = args_at(f, i, col, "code")
    if (qual == "fs") { if (name !~ fs_names) continue }
    else if (qual == "std") { if (name !~ /^(remove|rename|fopen|freopen|system|tmpfile)$/) continue }
    else if (name !~ posix_names && (qual != "" || name !~ fs_only)) continue
    if (name == "remove" && qual != "fs" && top_level_args(a) != 1) continue   # the algorithm
    if (name ~ /^(open|openat)$/ && split_args(a, args) && reads_only(args[name == "open" ? 2 : 3], "")) continue
    if (name ~ /^(fopen|freopen|fdopen)$/) {
      mode = args_at(f, i, col, "raw"); sub(/^[^,]*,[ \t]*/, "", mode); sub(/[ \t]*,.*$/, "", mode)
      if (mode ~ /^"[rbt]*"$/) continue
    }
    if ((id = found(f, i, start, substr(raw[f, i], start, col - start + 1))) && bare) called[id] = name
  }
  pos = 0
  while (match(substr(s, pos + 1), /(QFile|QFileDevice|QSaveFile|QTemporaryFile)[ \t]*::[ \t]*(remove|rename|copy|link|resize|setPermissions|moveToTrash)[ \t]*\(|QProcess[ \t]*::[ \t]*(execute|startDetached)[ \t]*\(|QDesktopServices[ \t]*::[ \t]*openUrl[ \t]*\(/)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (char_before(s, at) !~ /[A-Za-z0-9_]/) found(f, i, at, substr(raw[f, i], at, m))
  }
  pos = 0
  while (match(substr(s, pos + 1), /QTemporaryDir[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[;({]/)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (char_before(s, at) !~ /[A-Za-z0-9_]/) found(f, i, at, substr(raw[f, i], at, m - 1))
  }
}

# Name of the function whose body a "{" after `head` opens, as written there.
function function_name(head,    j, c, depth, cut, name, k, group_at, word, pre) {
  head = trim(head); depth = 0; cut = length(head)
  for (j = 1; j <= length(head); j++) {   # a constructor: the members it sets are no part of the name
    c = substr(head, j, 1)
    if (c == "(") depth++
    else if (c == ")") depth--
    else if (c == ":" && depth == 0 && substr(head, j + 1, 1) != ":" && substr(head, j - 1, 1) != ":" &&
             substr(head, 1, j - 1) ~ /\)[ \t]*(const|noexcept|override|final|[ \t])*$/) { cut = j - 1; break }
  }
  head = substr(head, 1, cut)
  group_at = 0; depth = 0
  for (j = 1; j <= length(head); j++) {
    c = substr(head, j, 1)
    if (c == "(") {
      if (depth == 0) {
        pre = substr(head, 1, j - 1); sub(/[ \t]+$/, "", pre)
        word = pre; sub(/^.*[^A-Za-z0-9_]/, "", word)
        if (word !~ /^(noexcept|decltype|alignas|__attribute__|requires|throw|sizeof)$/) group_at = j
      }
      depth++
    } else if (c == ")") depth--
  }
  if (!group_at) return ""
  pre = substr(head, 1, group_at - 1); sub(/[ \t]+$/, "", pre)
  if (match(pre, /([A-Za-z_][A-Za-z0-9_]*::)*operator[ \t]*([^A-Za-z0-9_ \t(]+|\(\)|[ \t][A-Za-z_][A-Za-z0-9_:<>]*[ \t*&]*)$/)) {
    name = substr(pre, RSTART); gsub(/[ \t]+/, " ", name); sub(/operator /, "operator", name)
    return name ~ /operator[A-Za-z_]/ ? substr(name, 1, index(name, "operator") + 7) " " substr(name, index(name, "operator") + 8) : name
  }
  else if (pre ~ /\]$/) {   # a lambda kept in a variable
    if (match(pre, /[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*\[[^]]*\]$/)) { name = substr(pre, RSTART); sub(/[ \t]*=.*$/, "", name) }
    else return ""
  } else {
    name = ""; depth = 0
    for (k = length(pre); k > 0; k--) {
      c = substr(pre, k, 1)
      if (c == ">") depth++
      else if (c == "<") depth--
      else if (depth == 0 && c !~ /[A-Za-z0-9_:~]/) break
      name = c name
    }
    sub(/^:+/, "", name)
  }
  gsub(/[ \t]+/, "", name)
  return name
}

# Which block a "{" after `head` (outside any function) opens.
function block_kind(head,    h) {
  h = trim(head)
  if (h == "" || h ~ /(=|,|\(|\[|\{|return)$/) return "init"
  if (h ~ /(^|[^A-Za-z0-9_])namespace([^A-Za-z0-9_]|$)/ && h !~ /\(/) return "namespace"
  if (h ~ /^extern[ \t]*"/) return "namespace"
  if (h ~ /(^|[^A-Za-z0-9_])(class|struct|union|enum)([^A-Za-z0-9_]|$)/ && h !~ /(class|struct|union|enum)[^(]*\(/) return "class"
  if (h ~ /(^|[^A-Za-z0-9_\])])[ \t]*\[[^]]*\][ \t]*(\([^()]*\))?[ \t]*(mutable)?[ \t]*(->[^(){}]*)?$/) return "lambda"
  if (h !~ /\(/) return "init"
  while (sub(/[ \t]*(const|noexcept|override|final|mutable|volatile|try|&|&&)$/, "", h)) {}
  if (h ~ /->[^()]*$/) sub(/[ \t]*->[^()]*$/, "", h)
  return h ~ /[)}]$/ ? "function" : "init"
}
function class_name(head,    h) {
  h = trim(head)
  if (!match(h, /(class|struct|union)[ \t]+([A-Za-z_][A-Za-z0-9_]*[ \t]+)*[A-Za-z_][A-Za-z0-9_]*[ \t]*(:|final|$)/)) return ""
  h = substr(h, RSTART, RLENGTH); sub(/[ \t]*(:|final)$/, "", h); sub(/^.*[ \t]/, "", h)
  return h
}
function enclosing_classes(depth,    d, s) {
  s = ""
  for (d = 1; d <= depth; d++) if (kind[d] == "class" && cname[d] != "") s = s cname[d] "::"
  return s
}

# Walks the blocks of file f and gives every place found the function it is in.
function name_here(f, i, upto, infn, fname, depth,    here, col) {
  while (next_place[f, i] <= places_on[f, i]) {
    col = place_col[f, i, next_place[f, i]]
    if (col >= upto) return
    here = infn ? fname : enclosing_classes(depth)
    sub(/::$/, "", here)
    found_fn[place_id[f, i, next_place[f, i]]] = here == "" ? "(file scope)" : here
    if (infn) in_function[place_id[f, i, next_place[f, i]]] = 1
    if (!infn) pending[++npending] = place_id[f, i, next_place[f, i]]   # a constructor head takes its name
    next_place[f, i]++
  }
}
function name_places(f,    i, s, j, p, c, head, depth, infn, fdepth, fname, name, k) {
  depth = 0; infn = 0; head = ""; npending = 0
  for (i = 1; i <= lines[f]; i++) {
    s = pp[f, i] ? "" : code[f, i]; j = 1
    while (match(substr(s, j), /[{};]/)) {
      p = j + RSTART - 1; c = substr(s, p, 1)
      name_here(f, i, p, infn, fname, depth)
      if (!infn) head = trim(head substr(s, j, p - j))
      j = p + 1
      if (infn) {
        if (c == "{") depth++
        else if (c == "}" && --depth < fdepth) { infn = 0; head = kind[fdepth] == "lambda" ? saved[fdepth] " {}" : "" }
      } else if (c == ";") { head = ""; npending = 0 }
      else if (c == "{") {
        depth++; kind[depth] = block_kind(head); cname[depth] = ""
        if (kind[depth] == "lambda") {   # among the members a constructor sets, or kept in a variable
          saved[depth] = head
          sub(/\[[^]]*\][^[]*$/, "", head)
          name = function_name(head)
          if (name == "" && match(head, /[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*$/)) { name = substr(head, RSTART); sub(/[ \t]*=.*$/, "", name) }
        } else if (kind[depth] == "function") name = function_name(head)
        if (kind[depth] == "function" || kind[depth] == "lambda") {
          if (name == "") name = "(unnamed function)"
          else if (name !~ /::/) name = enclosing_classes(depth - 1) name
          infn = 1; fdepth = depth; fname = name
          for (k = 1; k <= npending; k++) { found_fn[pending[k]] = name; in_function[pending[k]] = 1 }
        } else if (kind[depth] == "init") saved[depth] = head
        else if (kind[depth] == "class") cname[depth] = class_name(head)
        if (kind[depth] != "init") npending = 0
        head = ""
      } else if (depth > 0) {   # "}"
        if (kind[depth] != "init") npending = 0
        head = kind[depth] == "init" ? saved[depth] " {}" : ""
        depth--
      }
    }
    name_here(f, i, length(code[f, i]) + 2, infn, fname, depth)
    if (!infn) head = trim(head substr(s, j)) " "
  }
}

# The macro each line of a #define belongs to (macro_of), and whether it
# takes arguments.
function note_macros(f,    i, name, line) {
  name = ""
  for (i = 1; i <= lines[f]; i++) {
    if (!pp[f, i]) { name = ""; continue }
    if (i == 1 || !pp[f, i - 1] || raw[f, i - 1] !~ /\\$/) {
      name = ""
      line = code[f, i]
      if (match(line, /^[ \t]*#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*/)) {
        name = substr(line, RSTART, RLENGTH); sub(/^.*[ \t]/, "", name)
        takes_args[name] = substr(line, RSTART + RLENGTH, 1) == "("
        define_line[++ndefines] = f SUBSEP i
      }
    }
    macro_of[f, i] = name
  }
}
# A macro whose body writes (found() kept what), or uses such a macro, is
# counted at each use outside a #define, in the function around the use.
function find_macro_uses(    k, grown, f, i, s, at, first) {
  if (!length(macro_what)) return
  do {
    grown = 0; macro_names()
    for (k = 1; k <= ndefines; k++) {
      split(define_line[k], first, SUBSEP); f = first[1]
      for (i = first[2]; i <= lines[f] && macro_of[f, i] == macro_of[f, first[2]] && !(macro_of[f, i] in macro_what); i++)
        for (at = next_macro_use(code[f, i], 1); at; at = next_macro_use(code[f, i], at + 1))
          if (use_name != macro_of[f, i]) { macro_what[macro_of[f, i]] = macro_what[use_name]; grown = 1; break }
    }
  } while (grown)
  macro_names()
  for (f = 1; f <= nfiles; f++) {
    if (exempt[f]) continue
    for (i = 1; i <= lines[f]; i++) {
      if (pp[f, i]) continue
      for (at = next_macro_use(code[f, i], 1); at; at = next_macro_use(code[f, i], at + 1))
        found(f, i, at, use_name (takes_args[use_name] ? "(" : "") " expanding to " macro_what[use_name])
    }
  }
}
function macro_names(    name) {
  macro_re = ""
  for (name in macro_what) macro_re = macro_re (macro_re == "" ? "" : "|") name
  macro_re = "(^|[^A-Za-z0-9_])(" macro_re ")[A-Za-z0-9_]*[ \t]*\\(?"
}
# The column of the next use in s, from column `from`, of a macro that
# writes (one with arguments only before its "("), with use_name; 0 for none.
function next_macro_use(s, from,    pos, at, m) {
  pos = from - 1
  while (match(substr(s, pos + 1), macro_re)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (substr(s, at, 1) !~ /[A-Za-z_]/ || char_before(s, at) ~ /[A-Za-z0-9_]/) at++
    use_name = substr(s, at); sub(/[^A-Za-z0-9_].*$/, "", use_name)
    if ((use_name in macro_what) && (!takes_args[use_name] || substr(s, pos, 1) == "(")) return at
  }
  return 0
}

function report_place(id, note) {
  print name_of[found_file[id]] ":" found_line[id] ": " found_what[id] " in " found_fn[id] note
}

BEGIN {
  string_end = "^([^\"\\\\]|\\\\.)*\""
  char_end = "^([^\047\\\\]|\\\\.)*\047"
  posix = "remove|rename|renameat|renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|link|linkat|symlink|symlinkat|creat|mkstemp|mkstemps|mkostemp|mkostemps|mkdtemp|mkfifo|mkfifoat|mknod|mknodat|tmpfile|tmpfile64|open|openat|fopen|freopen|fdopen|truncate|ftruncate|fallocate|posix_fallocate|chmod|fchmod|fchmodat|chown|fchown|lchown|fchownat|popen|system|execl|execlp|execle|execv|execvp|execvpe|execve|execveat|fexecve|posix_spawn|posix_spawnp"
  fs_only_names = "remove_all|copy_file|copy_symlink|create_directory|create_directories|create_directory_symlink|create_symlink|create_hard_link|resize_file|permissions"
  posix_names = "^(" posix ")$"
  bare_re = "(" posix "|copy|" fs_only_names ")[ \t]*\\("
  declared_re = substr(bare_re, 1, length(bare_re) - 2) "[,;)=({[]"
  fs_names = "^(remove|rename|copy|" fs_only_names ")$"
  fs_only = "^(" fs_only_names ")$"
  flag = "((std::)?ios(_base)?::[a-z]+|(QIODevice(Base)?|QFile(Device)?)::[A-Za-z]+|O_[A-Z]+)"
  literal_flags_re = "^" flag "(\\|" flag ")*$"
}
FNR == 1 { nfiles++; name_of[nfiles] = FILENAME; number_of[FILENAME] = nfiles }
{ raw[nfiles, FNR] = $0; lines[nfiles] = FNR }
/open|setPermissions/ { names_open[nfiles] = 1 }
END {
  for (f = 1; f <= nfiles; f++) {
    strip(f)
    exempt[f] = name_of[f] ~ /^src\/platform\/core\/|^src\/foundation\/paths\.cpp$/
    stem = name_of[f]; sub(/\.[a-z]+$/, "", stem)
    while (!((stem ".h") in number_of) && sub(/_[A-Za-z0-9]+$/, "", stem)) {}   # main_form_run.cpp: main_form.h
    if ((stem ".h") in number_of && stem ".h" != name_of[f]) header_of[f] = number_of[stem ".h"]
    note_macros(f)
  }
  for (f = 1; f <= nfiles; f++) if (f in names_open) note_classes(f)
  for (f = 1; f <= nfiles; f++) note_type_names(f)
  note_stream_types()
  declaration_re = "w?ofstream|w?fstream|w?ifstream|basic_ofstream|basic_fstream|basic_ifstream|OutputFile|QFile|QSaveFile|QTemporaryFile|QDir|QPixmap|QImage|QProcess" stream_names
  for (c in own_class) declaration_re = declaration_re "|" c
  declaration_re = "(" declaration_re ")"
  stream_word_re = "^(w?[oi]?fstream|basic_[oi]?fstream" stream_names ")$"
  made_stream_re = "(std::)?(w?[oi]?fstream|basic_[oi]?fstream[ \t]*<[^<>]*>" stream_names ")[ \t]*([A-Za-z_][A-Za-z0-9_:]*[ \t]*)?[({]"
  made_unique_re = "make_(unique|shared)[ \t]*<[ \t]*(std::)?(w?[oi]?fstream" stream_names ")[ \t]*>[ \t]*\\("
  for (f = 1; f <= nfiles; f++) {
    if (exempt[f]) continue
    note_declarations(f); note_shadows(f)
    for (i = 1; i <= lines[f]; i++)
      if (match(code[f, i], /namespace[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*(::)?std[ \t]*::[ \t]*filesystem/)) {
        alias = substr(code[f, i], RSTART, RLENGTH); sub(/^namespace[ \t]+/, "", alias); sub(/[ \t]*=.*$/, "", alias)
        fs_alias[f, alias] = 1
      }
  }
  for (f = 1; f <= nfiles; f++)
    if (!exempt[f])
      for (i = 1; i <= lines[f]; i++) { find_streams(f, i); find_members(f, i); find_calls(f, i) }
  find_macro_uses()
  for (f = 1; f <= nfiles; f++) {
    if (exempt[f]) continue
    for (i = 1; i <= lines[f]; i++) {
      next_place[f, i] = 1
      for (a = 2; a <= places_on[f, i]; a++)   # in the order of the line
        for (b = a; b > 1 && place_col[f, i, b] < place_col[f, i, b - 1]; b--) {
          t = place_col[f, i, b]; place_col[f, i, b] = place_col[f, i, b - 1]; place_col[f, i, b - 1] = t
          t = place_id[f, i, b]; place_id[f, i, b] = place_id[f, i, b - 1]; place_id[f, i, b - 1] = t
        }
    }
    name_places(f)
  }
  # A variable or parameter named as a library writer hides it in its
  # function (elsewhere: in the whole file); the places, in file and line order.
  for (id in shadow_of)
    if (in_function[id]) hidden[found_file[id], found_fn[id], shadow_of[id]] = 1
    else hidden[found_file[id], shadow_of[id]] = 1
  for (f = 1; f <= nfiles; f++)
    for (i = 1; i <= lines[f]; i++)
      for (k = 1; k <= places_on[f, i]; k++) {
        id = place_id[f, i, k]
        if (id in shadow_of) continue
        if (id in called && ((f, found_fn[id], called[id]) in hidden || (f, called[id]) in hidden)) continue
        order[++nplaces] = id
      }

  # The list: "file: function — reason", one line per place.
  status = 0
  while ((got = getline line < list) > 0) {
    number++
    sub(/\r$/, "", line)
    if (line ~ /^[ \t]*(#|$)/) continue
    dash = index(line, " — "); colon = index(line, ": ")
    if (!dash || !colon || colon > dash || trim(substr(line, dash + length(" — "))) == "") {
      print list ":" number ": not \"file: function — reason\": " line; status = 1; continue
    }
    key = substr(line, 1, colon - 1) SUBSEP trim(substr(line, colon + 2, dash - colon - 2))
    listed[key]++; listed_at[key, listed[key]] = number; listed_text[key, listed[key]] = substr(line, 1, dash - 1)
  }
  if (got < 0) { print list ": cannot be read"; status = 1 }
  for (k = 1; k <= nplaces; k++) {
    key = name_of[found_file[order[k]]] SUBSEP found_fn[order[k]]
    places[key]++
  }
  for (k = 1; k <= nplaces; k++) {
    id = order[k]
    key = name_of[found_file[id]] SUBSEP found_fn[id]
    if (!(key in listed)) { report_place(id, ": not on " list); status = 1 }
    else if (places[key] > listed[key]) {
      report_place(id, ": " places[key] " places there, " listed[key] " on " list); status = 1
    }
  }
  for (key in listed)
    for (k = (key in places ? places[key] : 0) + 1; k <= listed[key]; k++) {
      gone[++ngone] = listed_at[key, k]; gone_text[listed_at[key, k]] = listed_text[key, k]
    }
  for (a = 1; a <= ngone; a++)   # in the order of the list
    for (b = a + 1; b <= ngone; b++) if (gone[b] < gone[a]) { t = gone[a]; gone[a] = gone[b]; gone[b] = t }
  for (a = 1; a <= ngone; a++) { print list ":" gone[a] ": " gone_text[gone[a]] ": listed, but no such place is found"; status = 1 }
  if (status == 0) print "writers: every place that writes outside the platform writers is on " list
  exit status
}
' $files

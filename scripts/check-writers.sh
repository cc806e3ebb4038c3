#!/usr/bin/env bash
# Fails, naming the file, the line and what it found, when a source file
# outside the platform writers (src/platform/core/, src/foundation/paths.cpp)
# opens a file for writing or makes, renames, links or removes a file or
# folder at a place that scripts/writers.list does not give with its reason;
# and, naming the list's line, when a listed place is gone.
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
# Comments and string literals are not read; a type, a parameter, a member of
# the same name on another object and the three-argument std::remove are no
# writers.
set -uo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2
list=scripts/writers.list

files=$(find src apps -type f \( -name '*.h' -o -name '*.cpp' \) \
          ! -path 'src/platform/core/*' ! -path 'src/foundation/paths.cpp' 2>/dev/null | LC_ALL=C sort)
[ -n "$files" ] || { echo "no sources under $(pwd)/src or apps"; exit 2; }

# shellcheck disable=SC2086  # one name a line, none with blanks
LC_ALL=C awk -v list="$list" '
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

# The kinds of object whose members write: output streams (an fstream when
# its mode says so, or gives none), Qt files, folders and pictures.
# Declarations are variables, parameters and members alike.
function kind_of(type) {
  if (type ~ /^(ofstream|basic_ofstream|OutputFile)$/) return "stream"
  if (type ~ /^(fstream|basic_fstream)$/) return "fstream"
  if (type == "QFile") return "qfile"
  if (type ~ /^(QSaveFile|QTemporaryFile)$/) return "qsave"
  if (type == "QDir") return "qdir"
  if (type ~ /^(QPixmap|QImage)$/) return "image"
  return ""
}
function note_declarations(f,    i, s, pos, type, before, after, name, header) {
  header = name_of[f] ~ /\.h$/
  for (i = 1; i <= lines[f]; i++) {
    if (pp[f, i]) continue
    s = code[f, i]; pos = 0
    while (match(substr(s, pos + 1), /(ofstream|fstream|basic_ofstream|basic_fstream|OutputFile|QFile|QSaveFile|QTemporaryFile|QDir|QPixmap|QImage)/)) {
      type = substr(s, pos + RSTART, RLENGTH)
      before = substr(s, pos + RSTART - 1, 1)
      after = substr(s, pos + RSTART + RLENGTH)
      pos += RSTART + RLENGTH - 1
      if (before ~ /[A-Za-z0-9_]/ || after ~ /^[A-Za-z0-9_]/) continue
      if (after ~ /^[ \t]*</) { sub(/^[ \t]*<[^<>]*>/, "", after) }
      if (!match(after, /^([ \t*&>]|const[ \t*&])*[A-Za-z_][A-Za-z0-9_]*[ \t]*[;,)=({[]/)) continue
      name = substr(after, 1, RLENGTH)
      sub(/[ \t]*[;,)=({[]$/, "", name); sub(/^.*[^A-Za-z0-9_]/, "", name)
      typed[f, name] = kind_of(type)
      if (header) member[name] = kind_of(type)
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
function top_level_args(a,    n, depth, j, c) {
  if (a ~ /^[ \t]*$/) return 0
  n = 1; depth = 0
  for (j = 1; j <= length(a); j++) {
    c = substr(a, j, 1)
    if (c ~ /[([{]/) depth++
    else if (c ~ /[)\]}]/) depth--
    else if (c == "," && depth == 0) n++
  }
  return n
}
# A file stream whose mode is given opens for writing only when the mode says so.
function stream_writes(type, a) {
  return type !~ /fstream/ || type ~ /ofstream/ || top_level_args(a) < 2 || writes_by_flags(a)
}
function writes_by_flags(a) {
  return a ~ /ios(_base)?::(out|app|trunc)/ || a ~ /::(WriteOnly|ReadWrite|Append|Truncate|NewOnly)/ ||
         a ~ /O_(CREAT|WRONLY|RDWR|TRUNC|APPEND|TMPFILE)/
}
function found(f, i, col, what) {
  nfound++
  found_file[nfound] = f; found_line[nfound] = i; found_what[nfound] = trim(what)
  place_col[f, i, ++places_on[f, i]] = col; place_id[f, i, places_on[f, i]] = nfound
}

# Stream objects made with a file to open.
function find_streams(f, i,    s, pos, at, m, col, a, start, pre) {
  s = code[f, i]; pos = 0
  while (match(substr(s, pos + 1), /(std::)?(ofstream|fstream|basic_ofstream[ \t]*<[^<>]*>|basic_fstream[ \t]*<[^<>]*>)[ \t]*([A-Za-z_][A-Za-z0-9_]*[ \t]*)?[({]/)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (substr(s, at - 1, 1) ~ /[A-Za-z0-9_]/) continue
    pre = substr(s, 1, at - 1)
    if (pre ~ /(public|protected|private|:)[ \t]*$/) continue   # a base class
    col = at + m - 1
    a = substr(s, col, 1) == "(" ? args_at(f, i, col, "code") : ""
    if (substr(s, col, 1) == "{") { group_end(f, i, col); a = span(f, "code", i, col, end_line, end_col); a = substr(a, 2, length(a) - 2) }
    if (a ~ /^[ \t]*$/ || !stream_writes(substr(s, at, m), a)) continue
    start = at
    if (match(pre, /new[ \t]*(\([^()]*\))?[ \t]*$/)) start = RSTART
    found(f, i, start, substr(raw[f, i], start, col - start + 1))
  }
  pos = 0
  while (match(substr(s, pos + 1), /make_(unique|shared)[ \t]*<[ \t]*(std::)?(ofstream|fstream)[ \t]*>[ \t]*\(/)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    a = args_at(f, i, at + m - 1, "code")
    if (top_level_args(a) > 0 && stream_writes(substr(s, at, m), a)) found(f, i, at, substr(raw[f, i], at, m))
  }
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
    if (match(callee, /(QFile|QSaveFile|QTemporaryFile|QDir|QPixmap|QImage)$/) && substr(callee, RSTART - 1, 1) !~ /[A-Za-z0-9_:]/) {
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
  if ((f, name) in typed) recv_kind = typed[f, name]
  else if ((header_of[f], name) in typed) recv_kind = typed[header_of[f], name]
  else if (member_access && (name in member)) recv_kind = member[name]
}

function find_members(f, i,    s, pos, at, m, method, col, a) {
  s = code[f, i]; pos = 0
  while (match(substr(s, pos + 1), /(\.|->)[ \t]*(open|mkpath|mkdir|rmdir|rmpath|removeRecursively|remove|rename|copy|link|save)[ \t]*\(/)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    method = substr(s, at, m); gsub(/[^A-Za-z]/, "", method)
    col = at + m - 1
    receiver(f, i, at - 1)
    a = args_at(f, i, col, "code")
    if (method == "open") {
      if (!(recv_kind == "stream" || recv_kind == "qsave" || recv_kind == "fstream" && stream_writes("fstream", a) ||
            writes_by_flags(a))) continue
      found(f, i, at, recv_text substr(raw[f, i], at, m) (recv_kind ~ /stream/ ? " on an output stream" : ""))
    } else if (recv_kind == "qdir" && method ~ /^(mkpath|mkdir|rmdir|rmpath|removeRecursively|remove|rename)$/ ||
               (recv_kind == "qfile" || recv_kind == "qsave") && method ~ /^(remove|rename|copy|link)$/) {
      found(f, i, at, recv_text substr(raw[f, i], at, m))
    } else if (recv_kind == "image" && method == "save") found(f, i, at, recv_text substr(raw[f, i], at, m))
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
      if (substr(s, at - 1, 1) ~ /[A-Za-z0-9_.>:]/) continue
      name = substr(s, at, m); sub(/[^A-Za-z0-9_].*$/, "", name)
      if (declared_before(s, at)) shadowed[f, name] = 1
    }
  }
}

# Library functions that write, made known by name: C and POSIX, and
# std::filesystem (by its name, an alias of it, or a name only it has).
function find_calls(f, i,    s, pos, at, m, name, pre, qual, col, a, mode, start) {
  s = code[f, i]; pos = 0
  while (match(substr(s, pos + 1), bare_re)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (substr(s, at - 1, 1) ~ /[A-Za-z0-9_]/) continue
    name = substr(s, at, m); sub(/[^A-Za-z0-9_].*$/, "", name)
    col = at + m - 1
    pre = substr(s, 1, at - 1); qual = ""; start = at
    if (pre ~ /::[ \t]*$/) {
      sub(/::[ \t]*$/, "", pre)
      if (match(pre, /[A-Za-z_][A-Za-z0-9_:]*$/)) { qual = substr(pre, RSTART); start = RSTART } else { qual = "::"; start = length(pre) + 1 }
      while (substr(s, start, 1) ~ /[ \t]/) start++
    } else if (pre ~ /(\.|->)[ \t]*$/) continue
    if (qual == "std::filesystem" || qual == "filesystem" || (f, qual) in fs_alias) qual = "fs"
    if (qual != "" && qual != "::" && qual != "std" && qual != "fs") continue   # another class or namespace
    if ((qual == "" || qual == "::") && (declared_before(s, at) || (f, name) in shadowed)) continue
    a = args_at(f, i, col, "code")
    if (qual == "fs") { if (name !~ fs_names) continue }
    else if (qual == "std") { if (name !~ /^(remove|rename|fopen|freopen)$/) continue }
    else if (name !~ posix_names && (qual != "" || name !~ fs_only)) continue
    if (name == "remove" && qual != "fs" && top_level_args(a) != 1) continue   # the algorithm
    if (name ~ /^(open|openat)$/ && !writes_by_flags(a)) continue
    if (name ~ /^(fopen|freopen)$/) {
      mode = args_at(f, i, col, "raw"); sub(/^[^,]*,[ \t]*/, "", mode); sub(/[ \t]*,.*$/, "", mode)
      if (mode ~ /^"[rbt]*"$/) continue
    }
    found(f, i, start, substr(raw[f, i], start, col - start + 1))
  }
  pos = 0
  while (match(substr(s, pos + 1), /QFile[ \t]*::[ \t]*(remove|rename|copy|link)[ \t]*\(/)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (substr(s, at - 1, 1) !~ /[A-Za-z0-9_]/) found(f, i, at, substr(raw[f, i], at, m))
  }
  pos = 0
  while (match(substr(s, pos + 1), /QTemporaryDir[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[;({]/)) {
    at = pos + RSTART; m = RLENGTH; pos = at + m - 1
    if (substr(s, at - 1, 1) !~ /[A-Za-z0-9_]/) found(f, i, at, substr(raw[f, i], at, m - 1))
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
    next_place[f, i]++
  }
}
function name_places(f,    i, s, j, p, c, head, depth, infn, fdepth, fname, name) {
  depth = 0; infn = 0; head = ""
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
      } else if (c == ";") head = ""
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
        } else if (kind[depth] == "init") saved[depth] = head
        else if (kind[depth] == "class") cname[depth] = class_name(head)
        head = ""
      } else if (depth > 0) {   # "}"
        head = kind[depth] == "init" ? saved[depth] " {}" : ""
        depth--
      }
    }
    name_here(f, i, length(code[f, i]) + 2, infn, fname, depth)
    if (!infn) head = trim(head substr(s, j)) " "
  }
}

function report_place(id, note) {
  print name_of[found_file[id]] ":" found_line[id] ": " found_what[id] " in " found_fn[id] note
}

BEGIN {
  string_end = "^([^\"\\\\]|\\\\.)*\""
  char_end = "^([^\047\\\\]|\\\\.)*\047"
  posix_names = "^(remove|rename|renameat|renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|link|linkat|symlink|symlinkat|creat|mkstemp|mkstemps|mkostemp|mkostemps|mkdtemp|open|openat|fopen|freopen)$"
  bare_re = "(remove|rename|renameat|renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|link|linkat|symlink|symlinkat|creat|mkstemp|mkstemps|mkostemp|mkostemps|mkdtemp|open|openat|fopen|freopen|remove_all|copy|copy_file|copy_symlink|create_directory|create_directories|create_directory_symlink|create_symlink|create_hard_link)[ \t]*\\("
  declared_re = substr(bare_re, 1, length(bare_re) - 2) "[,;)=({[]"
  fs_names = "^(remove|remove_all|rename|copy|copy_file|copy_symlink|create_directory|create_directories|create_directory_symlink|create_symlink|create_hard_link)$"
  fs_only = "^(remove_all|copy_file|copy_symlink|create_directory|create_directories|create_directory_symlink|create_symlink|create_hard_link)$"
}
FNR == 1 { nfiles++; name_of[nfiles] = FILENAME; number_of[FILENAME] = nfiles }
{ raw[nfiles, FNR] = $0; lines[nfiles] = FNR }
END {
  for (f = 1; f <= nfiles; f++) {
    strip(f)
    stem = name_of[f]; sub(/\.[a-z]+$/, "", stem)
    if ((stem ".h") in number_of) header_of[f] = number_of[stem ".h"]
  }
  for (f = 1; f <= nfiles; f++) {
    note_declarations(f); note_shadows(f)
    for (i = 1; i <= lines[f]; i++)
      if (match(code[f, i], /namespace[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*(::)?std[ \t]*::[ \t]*filesystem/)) {
        alias = substr(code[f, i], RSTART, RLENGTH); sub(/^namespace[ \t]+/, "", alias); sub(/[ \t]*=.*$/, "", alias)
        fs_alias[f, alias] = 1
      }
  }
  for (f = 1; f <= nfiles; f++) {
    for (i = 1; i <= lines[f]; i++) {
      find_streams(f, i); find_members(f, i); find_calls(f, i)
      next_place[f, i] = 1
      for (a = 2; a <= places_on[f, i]; a++)   # in the order of the line
        for (b = a; b > 1 && place_col[f, i, b] < place_col[f, i, b - 1]; b--) {
          t = place_col[f, i, b]; place_col[f, i, b] = place_col[f, i, b - 1]; place_col[f, i, b - 1] = t
          t = place_id[f, i, b]; place_id[f, i, b] = place_id[f, i, b - 1]; place_id[f, i, b - 1] = t
        }
    }
    name_places(f)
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
  for (id = 1; id <= nfound; id++) {
    key = name_of[found_file[id]] SUBSEP found_fn[id]
    places[key]++
  }
  for (id = 1; id <= nfound; id++) {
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

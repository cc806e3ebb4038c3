#!/usr/bin/env bash
# Stress check, outside the suite's time: conversions onto a target on tmpfs
# whose access ACL shuts out a user who polls the converter's new file the
# whole time, as that user. tmpfs writes an ACL's mask into the mode before
# the ACL is in place, so a permission check inside that one call goes by the
# mode alone; the new file must stay shut to the user at every instant.
# Two targets, each converted CONVERSIONS times by the superuser:
#   group.gen  u::rw-,u:4341:r--,g::---,m::r--,o::---  (the poller, of the
#              group 4342, shut out as a member of the owning group)
#   named.gen  u::rw-,u:4343:---,g::r--,m::r--,o::---  (the poller, 4343,
#              shut out by its own entry, though of the owning group 4342)
# Prints, per target, the conversions whose new file the pollers opened, and
# fails unless both are 0 and the target keeps its ACL. The instant is short:
# where the ACL went on in one call, the pollers opened the new file in about
# 1 of 100 conversions on a busy machine of 8 processors, hence the default
# of 3000 conversions a target (some 3 minutes in all there).
#
# Usage (as root): [POLLERS=n] bash tests/platform/stress/acl_on_tmpfs.sh [KAVRCORE [CONVERSIONS]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kavrcore=$(realpath "${1:-$here/../../../build/apps/kavrcore}")
conversions=${2:-3000}
# Pollers at once, each on its own processor where there are enough.
pollers=${POLLERS:-2}
[ "$(id -u)" = 0 ] || { echo "needs the superuser: it mounts tmpfs and polls as another user"; exit 2; }
[ -x "$kavrcore" ] || { echo "no program $kavrcore (build first)"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavr_acl_stress.XXXXXX")
chmod 755 "$work"
mkdir "$work/mnt" "$work/core"
poller_pids=
cleanup() {
  # shellcheck disable=SC2086
  [ -n "$poller_pids" ] && kill $poller_pids 2>/dev/null && wait $poller_pids 2>/dev/null
  mountpoint -q "$work/mnt" && umount "$work/mnt"
  rm -rf "$work"
}
trap cleanup EXIT
mount -t tmpfs -o size=64m,mode=0755 kavr-acl-stress "$work/mnt"

# A helper: "acl FILE TEXT" gives FILE the access ACL TEXT, "show FILE" prints
# it, "poll FILE STOP" opens FILE for reading until STOP exists and prints
# how many times it opened it and was refused (EACCES), then the inode of
# each file it opened (one per conversion), one a line.
cat >"$work/helper.c" <<'EOF'
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

static const char kAcl[] = "system.posix_acl_access";
static const struct { char letter; int tag; } kTags[] = {{'u', 1}, {'g', 4}, {'m', 0x10}, {'o', 0x20}};

static void put(unsigned char* at, unsigned value, int bytes) {
  for (int b = 0; b < bytes; ++b) at[b] = (unsigned char)(value >> (8 * b));
}

static int give(const char* file, char* text) {
  unsigned char acl[4 + 8 * 32];
  size_t size = 4;
  put(acl, 2, 4);
  for (char* entry = strtok(text, ","); entry && size < sizeof acl; entry = strtok(NULL, ",")) {
    char* id = strchr(entry, ':');
    char* bits = id ? strchr(id + 1, ':') : NULL;
    if (!bits || strlen(bits + 1) != 3) return fprintf(stderr, "bad entry %s\n", entry), 1;
    int tag = 0;
    for (size_t k = 0; k < sizeof kTags / sizeof kTags[0]; ++k)
      if (kTags[k].letter == entry[0]) tag = kTags[k].tag;
    const int named = id + 1 != bits;
    if (named) tag <<= 1;  /* a named user (2) or group (8) */
    const unsigned perms = (bits[1] == 'r') * 4 + (bits[2] == 'w') * 2 + (bits[3] == 'x');
    put(acl + size, (unsigned)tag, 2);
    put(acl + size + 2, perms, 2);
    put(acl + size + 4, named ? (unsigned)strtoul(id + 1, NULL, 10) : 0xffffffffu, 4);
    size += 8;
  }
  return setxattr(file, kAcl, acl, size, 0) == 0 ? 0 : (perror(file), 1);
}

static int show(const char* file) {
  unsigned char acl[4 + 8 * 32];
  const ssize_t size = getxattr(file, kAcl, acl, sizeof acl);
  if (size < 4) return puts("(none)"), 0;
  for (ssize_t at = 4; at + 8 <= size; at += 8) {
    const unsigned tag = acl[at] | acl[at + 1] << 8, perms = acl[at + 2];
    const unsigned id = acl[at + 4] | acl[at + 5] << 8 | acl[at + 6] << 16 | (unsigned)acl[at + 7] << 24;
    const char letter = tag <= 2 ? 'u' : tag <= 8 ? 'g' : tag == 0x10 ? 'm' : 'o';
    printf("%s%c:", at > 4 ? "," : "", letter);
    if (tag == 2 || tag == 8) printf("%u", id);
    printf(":%c%c%c", perms & 4 ? 'r' : '-', perms & 2 ? 'w' : '-', perms & 1 ? 'x' : '-');
  }
  return puts(""), 0;
}

static int poll_file(const char* file, const char* stop) {
  enum { kMost = 1 << 16 };
  static ino_t seen[kMost];
  long opens = 0, files = 0, denied = 0;
  for (unsigned long round = 0;; ++round) {
    if ((round & 0xfff) == 0 && access(stop, F_OK) == 0) break;
    const int fd = open(file, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
      denied += errno == EACCES;
      continue;
    }
    struct stat st;
    char byte;
    if (fstat(fd, &st) == 0 && read(fd, &byte, 1) >= 0) {
      ++opens;
      int known = 0;
      for (long k = 0; k < files && !known; ++k) known = seen[k] == st.st_ino;
      if (!known && files < kMost) seen[files++] = st.st_ino;
    }
    close(fd);
  }
  printf("%ld %ld\n", opens, denied);
  for (long k = 0; k < files; ++k) printf("%lu\n", (unsigned long)seen[k]);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "acl") == 0) return give(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "show") == 0) return show(argv[2]);
  if (argc == 4 && strcmp(argv[1], "poll") == 0) return poll_file(argv[2], argv[3]);
  return fprintf(stderr, "usage: helper acl FILE TEXT | show FILE | poll FILE STOP\n"), 2;
}
EOF
cc -O2 -o "$work/helper" "$work/helper.c"
cp "$here/../../../examples/two_regions.kzp" "$work/source.kzp"

# One target: its ACL, CONVERSIONS conversions with the pollers running as
# uid:gid; the number of conversions whose new file they opened.
failed=0
stress() {
  local name=$1 acl=$2 user=$3 group=$4
  local target="$work/mnt/$name" stop="$work/stop-$name"
  echo "old" >"$target"
  chown 0:4342 "$target"
  "$work/helper" acl "$target" "$acl"
  local before
  before=$("$work/helper" show "$target")
  printf '%s\n' "$work/core/" translate Kavrelin Genepop "$work/source.kzp" "$target" >"$work/core/kav_run.txt"
  local k pids=()
  for ((k = 1; k <= pollers; ++k)); do
    setpriv --reuid="$user" --regid="$group" --clear-groups \
      "$work/helper" poll "$work/mnt/.$name.kavr-new" "$stop" >"$work/polled-$name-$k" &
    pids+=($!)
  done
  poller_pids=${pids[*]}
  for ((k = 1; k <= conversions; ++k)); do
    "$kavrcore" "$work/core/" >/dev/null 2>"$work/stderr" || { cat "$work/stderr"; echo "conversion $k failed"; exit 1; }
  done
  touch "$stop"
  wait "${pids[@]}"
  poller_pids=
  local after opens=0 denied=0 files o d
  after=$("$work/helper" show "$target")
  for ((k = 1; k <= pollers; ++k)); do
    read -r o d <"$work/polled-$name-$k"
    opens=$((opens + o)) denied=$((denied + d))
  done
  files=$(for ((k = 1; k <= pollers; ++k)); do tail -n +2 "$work/polled-$name-$k"; done | sort -u | wc -l)
  echo "$name ($acl), polled as $user:$group by $pollers: opened in $files of $conversions conversions" \
    "($opens opens, $denied refused)"
  [ "$after" = "$before" ] || { echo "  its ACL became $after"; failed=1; }
  [ "$files" = 0 ] || failed=1
  [ "$denied" -gt 0 ] || { echo "  the poller never met the new file"; failed=1; }
}
stress group.gen "u::rw-,u:4341:r--,g::---,m::r--,o::---" 4344 4342
stress named.gen "u::rw-,u:4343:---,g::r--,m::r--,o::---" 4343 4342
exit "$failed"

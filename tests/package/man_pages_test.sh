#!/usr/bin/env bash
# The man pages as built: they render without a warning, carry the programs' own
# version, hold the hand-written sections, and ketra(1) describes every command
# with every option that the command's --help lists today.
#   man_pages_test.sh MAN_DIR KETRA KETRA_DEVICE_SIM [with-dialog]
set -uo pipefail
man_dir=$1 ketra=$2 sim=$3 with_dialog=${4:-}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The page as a reader sees it, one paragraph a line, no bold or underline.
render() { MANWIDTH=250 LC_ALL=C.UTF-8 man -l -Tutf8 "$1" 2>/dev/null | col -bx; }

# Every name at the start of an option line of a --help text.
help_options() {
  "$@" --help | grep -oE '^  (-[A-Za-z],)?--[a-z][a-z-]*' | tr ',' '\n' | sed 's/^ *//' | sort -u
}

pages=(ketra ketra-device-sim)
[[ $with_dialog == with-dialog ]] && pages+=(ketra-upgrade-tool)
version=$("$ketra" --version | awk '{ print $NF }')
[[ -n $version ]] || fail "ketra --version printed no version"

for page in "${pages[@]}"; do
  file=$man_dir/$page.1
  [[ -s $file && -s $file.gz ]] || { fail "$page: $file or its .gz missing"; continue; }
  cmp -s <(gzip -dc "$file.gz") "$file" || fail "$page: $file.gz is not $file"
  # man-db's own check, as lintian runs it.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$page: groff warns: $warnings"
  grep -q "^\.TH .*\"$page $version\"" "$file" || fail "$page: .TH does not name version $version"
  text=$(render "$file")
  for section in NAME SYNOPSIS DESCRIPTION "NETWORK SAFETY" "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$page: no $section section"
  done
done

# ketra(1): one subsection per command, holding each of the command's options.
text=$(render "$man_dir/ketra.1")
for section in COMMANDS "EXIT STATUS" "JSON OUTPUT"; do
  grep -qx "$section" <<<"$text" || fail "ketra: no $section section"
done
commands=$("$ketra" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[[ -n $commands ]] || fail "ketra --help lists no commands"
for command in $commands; do
  part=$(awk -v heading="   ketra $command" '
    $0 == heading { on = 1; next }
    on && (/^   ketra / || /^[A-Z]/) { exit }
    on { print }' <<<"$text")
  [[ -n $part ]] || { fail "ketra: no subsection for $command"; continue; }
  for option in $(help_options "$ketra" "$command"); do
    grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$part" || fail "ketra: $command's $option is not under '$command'"
  done
done

# ketra-device-sim(1): all of its options.
text=$(render "$man_dir/ketra-device-sim.1")
for option in $(help_options "$sim"); do
  grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$text" || fail "ketra-device-sim: $option missing"
done

[[ $failures -eq 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "man pages: all checks pass"

#!/usr/bin/env bash
# The bash completion of ketra, driven as bash drives it, against the real ketra:
# it must offer exactly the commands and options that ketra's --help lists, image
# files for IMAGE and history --image, any file for --from, and interfaces for
# --interface.
#   completion_test.sh KETRA COMPLETION_FILE
set -uo pipefail
ketra=$1 completion=$2

bash_completion=/usr/share/bash-completion/bash_completion
[[ -r $bash_completion ]] || { echo "FAIL: $bash_completion missing (scripts/setup installs bash-completion)"; exit 1; }
# shellcheck disable=SC1090
source "$bash_completion"
# shellcheck disable=SC1090
source "$completion"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What the completion offers for a command line; the words after ketra are the
# arguments, the last one being completed. "=" is a word of its own, as bash's
# COMP_WORDBREAKS makes it.
offers() {
  COMP_WORDS=("$ketra" "$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_LINE=${COMP_LINE// = /=}
  COMP_LINE=${COMP_LINE% =}
  [[ ${COMP_WORDS[COMP_CWORD]} == "" && ${COMP_WORDS[COMP_CWORD-1]} == "=" ]] && COMP_LINE+="="
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _ketra ketra "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | sed '/^$/d' | tr '\n' ' '
}

expect() {  # expect "WANTED" ARGS...
  local wanted=$1 got
  shift
  got=$(offers "$@")
  [[ $got == "$wanted" ]] || fail "ketra $* -> '$got', wanted '$wanted'"
}

# Read from the help without the completion's parser: every name at the start of
# an option line.
help_options() {
  "$ketra" "$@" --help | grep -oE '^  (-[A-Za-z],)?--[a-z][a-z-]*' | tr ',' '\n' |
    sed 's/^ *//' | sort -u | tr '\n' ' '
}
help_commands() {
  "$ketra" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }' | sort | tr '\n' ' '
}

commands=$(help_commands)
[[ -n $commands ]] || fail "ketra --help lists no commands"
expect "$commands" ""
expect "$(help_options)" -
expect "--help --version " --
expect "upgrade " up

# Every command's options, the flags as well as those with values and notes
# such as "Excludes:" or "Needs:".
for command in $commands; do
  expect "$(help_options "$command")" "$command" -
done
expect "--reboot --retries " upgrade --re
expect "--interface --ip " upgrade x.img --i

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir firmware.d other
touch firmware.img firmware.txt notes.img.bak new.img
expect "firmware.d firmware.img " upgrade fi
expect "firmware.d firmware.img new.img other " check ""
expect "firmware.d firmware.img " check --json fi
# Flags take no value, also those whose help line carries notes ("Excludes:").
expect "firmware.d firmware.img " upgrade --all fi
expect "firmware.d firmware.img " upgrade --reboot --json fi
# A value is not a file: nothing for addresses or seconds, also after "=".
expect "" upgrade --ip ""
expect "" upgrade --wait ""
expect "" upgrade --stall-timeout = ""
# --from takes any file (a list of devices).
expect "firmware.d firmware.img firmware.txt new.img notes.img.bak other " upgrade x.img --from ""
expect "" upgrade x.img --jobs ""
# search and history take no file; history's --image takes an image.
expect "" search ""
expect "" history ""
expect "firmware.d firmware.img new.img other " history --image ""
expect "firmware.d firmware.img " history --json --image fi
expect "" history --device ""
expect "" history --since = ""
# --interface offers the interfaces that are up.
got=$(offers search --interface "")
[[ " $got " == *" lo "* ]] || fail "search --interface -> '$got', wanted lo among them"
got=$(offers search --interface = l)
[[ $got == "lo " ]] || fail "search --interface=l -> '$got', wanted lo"

[[ $failures -eq 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "completion: all cases pass"

#!/usr/bin/env bash
# The dialog's desktop entry and AppStream metainfo as the package installs them:
# both validators pass without a single remark, the icon the entry names is there
# at every size, and the metainfo's release and screenshot name real things.
#   desktop_metainfo_test.sh BUILD_DIR KETRA SCREENSHOT_DIR
set -uo pipefail
build=$1 ketra=$2 screenshots=$3

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --component dialog --prefix /usr >/dev/null ||
  { echo "FAIL: cannot install the dialog component"; exit 1; }
share=$stage/usr/share

desktop=$share/applications/ketra-upgrade-tool.desktop
[[ -f $desktop ]] || { echo "FAIL: no desktop entry installed"; exit 1; }
# Hints count: "more than one main category" is only a hint.
remarks=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
[[ -z $remarks ]] && echo "desktop-file-validate: no remarks" || fail "desktop-file-validate: $remarks"
grep -q '^Keywords=.' "$desktop" || fail "desktop entry has no Keywords"
# Every language of po/ names and describes the tool in its own words.
for language in $(grep -v '^#' "$(dirname "$0")/../../po/LINGUAS"); do
  for key in Name GenericName Comment Keywords; do
    grep -q "^$key\[$language\]=." "$desktop" || fail "desktop entry has no $key[$language]"
  done
done

report=$(appstreamcli validate-tree --no-net --pedantic "$stage" 2>&1) ||
  fail "appstreamcli validate-tree: $report"
echo "appstreamcli: $report"
metainfo=$(ls "$share"/metainfo/*.metainfo.xml 2>/dev/null)
[[ -n $metainfo ]] || { echo "FAIL: no metainfo installed"; exit 1; }
for language in $(grep -v '^#' "$(dirname "$0")/../../po/LINGUAS"); do
  for element in name summary p; do
    grep -q "<$element xml:lang=\"$language\">" "$metainfo" || fail "metainfo has no <$element> in $language"
  done
done

icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x$size/apps/$icon.png
  [[ -f $png ]] || { fail "no $size px icon $icon"; continue; }
  dimensions=$(file -b "$png" | grep -oE '[0-9]+ x [0-9]+')
  [[ $dimensions == "$size x $size" ]] || fail "$png is $dimensions"
done
[[ -f $share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon $icon"

version=$("$ketra" --version | awk '{ print $NF }')
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
shot=$(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$metainfo")
[[ -n $shot && -f $screenshots/$(basename "$shot") ]] ||
  fail "screenshot '$shot' names no file in $screenshots"

[[ $failures -eq 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "desktop entry and metainfo: all checks pass"

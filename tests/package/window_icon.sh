#!/usr/bin/env bash
# window_icon.sh GYM ICON_32_PNG   (under an X server: dbus-run-session -- xvfb-run -a ...)
#
# The program's window as the desktop sees it: WM_CLASS is the application identifier
# in both parts (what the menu entry's StartupWMClass names), and _NET_WM_ICON holds the
# package's 32 x 32 icon, pixel for pixel.
set -euo pipefail
gym=$1 icon=$2
id=com.stelvarhub.app
title="Gym Quorvel"
export LC_ALL=C

tmp=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid" || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- program output" >&2
  cat "$tmp/out" >&2 || true
  exit 1
}

# A fresh user, started as the menu would: in the home folder.
mkdir -p "$tmp/home"
(cd "$tmp/home" && exec env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$tmp/home" "$gym") \
  > "$tmp/out" 2>&1 &
pid=$!

props=
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed"
  # Numbers, not the picture xprop draws by default.
  props=$(xprop -name "$title" -f _NET_WM_ICON 32c WM_CLASS _NET_WM_ICON 2>/dev/null || true)
  if grep -q '^WM_CLASS(STRING) = ' <<<"$props" && grep -q '^_NET_WM_ICON(CARDINAL) = ' <<<"$props"; then
    break
  fi
  sleep 0.1
done
[ -n "$props" ] || fail "no window titled '$title'"

class=$(sed -n 's/^WM_CLASS(STRING) = //p' <<<"$props")
[ "$class" = "\"$id\", \"$id\"" ] || fail "WM_CLASS is $class; want \"$id\", \"$id\""

# _NET_WM_ICON: width, height, then width x height ARGB pixels (further sizes may follow).
icon_values=$(sed -n 's/^_NET_WM_ICON(CARDINAL) = //p' <<<"$props" | tr -d ' ' | tr ',' '\n')
[ -n "$icon_values" ] || fail "the window has no _NET_WM_ICON: $props"
w=$(sed -n 1p <<<"$icon_values") h=$(sed -n 2p <<<"$icon_values")
[ "$w $h" = "32 32" ] || fail "_NET_WM_ICON holds a ${w}x$h image, not 32x32"
got=$(sed -n '3,1026p' <<<"$icon_values")
want=$(convert "$icon" -depth 8 rgba:- | od -An -v -tu1 -w4 |
  awk '{ printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }')
[ "$(wc -l <<<"$want")" -eq 1024 ] || fail "cannot read $icon"
if [ "$got" != "$want" ]; then
  fail "the window's icon is not the package's 32x32 icon ($(diff <(echo "$want") <(echo "$got") | grep -c '^>') pixels differ)"
fi
echo "PASS window WM_CLASS $class, icon 32x32 equal to $icon"

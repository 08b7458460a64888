#!/usr/bin/env bash
# window_icon.sh GYM ICON_DIR   (under an X server: dbus-run-session -- xvfb-run -a ...)
#
# The program's window as the desktop sees it: WM_CLASS is the application identifier
# in both parts (what the menu entry's StartupWMClass names), and _NET_WM_ICON holds the
# package's 32, 48, 64 and 128 px icons (ICON_DIR/SIZExSIZE.png), pixel for pixel.
set -euo pipefail
gym=$1 icons=$2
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

# _NET_WM_ICON: for each picture its width, its height, then width x height ARGB pixels.
icon_values=$(sed -n 's/^_NET_WM_ICON(CARDINAL) = //p' <<<"$props" | tr -d ' ' | tr ',' '\n')
[ -n "$icon_values" ] || fail "the window has no _NET_WM_ICON: $props"
awk -v dir="$tmp" '
  NR == 1 || left == 0 { if (w) close(out); w = $1; getline h; left = w * h; out = dir "/got-" w "x" h; sizes = sizes w "x" h " "; next }
  { print > out; left-- }
  END { print sizes > (dir "/sizes") }' <<<"$icon_values"
sizes=$(cat "$tmp/sizes")
[ "$sizes" = "32x32 48x48 64x64 128x128 " ] || fail "_NET_WM_ICON holds ${sizes:-nothing}; want 32x32 48x48 64x64 128x128"
for size in 32x32 48x48 64x64 128x128; do
  # The package's picture as ARGB numbers, the way X stores them.
  convert "$icons/$size.png" -depth 8 rgba:- | od -An -v -tu1 -w4 |
    awk '{ printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }' > "$tmp/want-$size"
  [ -s "$tmp/want-$size" ] || fail "cannot read $icons/$size.png"
  if ! cmp -s "$tmp/want-$size" "$tmp/got-$size"; then
    fail "the window's $size icon is not the package's ($(diff "$tmp/want-$size" "$tmp/got-$size" | grep -c '^>') pixels differ)"
  fi
done
echo "PASS window WM_CLASS $class, icons $sizes equal to $icons/*.png"

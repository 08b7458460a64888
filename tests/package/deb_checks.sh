#!/usr/bin/env bash
# deb_checks.sh CHECK DEB VERSION
#   contents  the control fields, the control archive, every file with its owner and mode,
#             the program stripped, the entry, icons, AppStream release and documents
#   lintian   Debian's package checker reports no error
#   validate  desktop-file-validate and appstreamcli validate --no-net on the files shipped
#   apt       apt resolves every dependency of the package (a simulation: nothing installed)
set -euo pipefail
check=$1 deb=$2 version=$3
id=com.stelvarhub.app
export LC_ALL=C

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {  # what, got, want
  [ "$2" = "$3" ] || fail "$1: got '$2', want '$3'"
}
field() { dpkg-deb --field "$deb" "$1"; }

contents() {
  expect_eq "file name" "$(basename "$deb")" "gym_${version}_$(dpkg --print-architecture).deb"
  expect_eq Package "$(field Package)" gym
  expect_eq Version "$(field Version)" "$version"
  expect_eq Architecture "$(field Architecture)" "$(dpkg --print-architecture)"
  expect_eq Recommends "$(field Recommends)" "fonts-noto-color-emoji, gstreamer1.0-plugins-good, gnome-keyring"
  [[ $(field Installed-Size) =~ ^[0-9]+$ ]] || fail "Installed-Size is '$(field Installed-Size)'"
  [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
  # From dpkg-shlibdeps over the program, and xdg-open for every link handed over.
  local depends
  depends=$(field Depends)
  for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libsoup-3.0-0 libjavascriptcoregtk-4.1-0 libsecret-1-0 libsqlite3-0 \
    libssl3 libbrotli1 libcpp-httplib0.11 libcrypt1 libglib2.0-0 libgdk-pixbuf-2.0-0 libstdc++6 \
    libc6 xdg-utils; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
  done

  # Only the two control files: no maintainer scripts.
  expect_eq "control archive" "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sort | tr '\n' ' ')" "./ ./control ./md5sums "

  # Every entry of the data archive, owned by root, with its mode: nothing more (gym-invoke
  # stays out), nothing less.
  local want got
  want="drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/gym
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/$id.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/gym/
-rw-r--r-- root/root ./usr/share/doc/gym/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/gym/copyright
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128/
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/$id.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128@2/
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128@2/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128@2/apps/$id.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/$id.png
drwxr-xr-x root/root ./usr/share/metainfo/
-rw-r--r-- root/root ./usr/share/metainfo/$id.metainfo.xml"
  got=$(dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' | sort -k3)
  [ "$got" = "$want" ] || fail "package contents differ:
$(diff <(echo "$want") <(echo "$got") || true)"

  local root=$tmp/root
  dpkg-deb -x "$deb" "$root"
  (cd "$root" && md5sum --quiet -c <(dpkg-deb --info "$deb" md5sums)) || fail "md5sums do not match the files"
  local sections
  sections=$(readelf -SW "$root/usr/bin/gym")
  if grep -qE '\.debug_|\.symtab' <<<"$sections"; then fail "usr/bin/gym carries debug information or a symbol table"; fi

  local entry=$root/usr/share/applications/$id.desktop
  for line in Type=Application Exec=gym Icon=$id "Categories=Office;" StartupWMClass=$id; do
    grep -qxF "$line" "$entry" || fail "desktop entry lacks '$line'"
  done
  for key in 'Name' 'Name\[ar\]' 'Comment' 'Comment\[ar\]'; do
    grep -qE "^$key=.+" "$entry" || fail "desktop entry has no $key"
  done
  if grep -q '^Path=' "$entry"; then fail "desktop entry sets Path= (the program must start in the home folder)"; fi

  for size in 32x32:32x32 128x128:128x128 128x128@2:256x256; do
    expect_eq "icon ${size%%:*}" "$(identify -format '%m %wx%h' "$root/usr/share/icons/hicolor/${size%%:*}/apps/$id.png")" \
      "PNG ${size#*:}"
  done

  local info=$root/usr/share/metainfo/$id.metainfo.xml
  grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"/>" "$info" ||
    fail "AppStream release is not $version: $(grep release "$info")"
  grep -q '<project_license>LicenseRef-proprietary</project_license>' "$info" || fail "AppStream project_license"
  grep -q '<metadata_license>FSFAP</metadata_license>' "$info" || fail "AppStream metadata_license"

  grep -qi 'proprietary, all rights reserved' "$root/usr/share/doc/gym/copyright" || fail "copyright does not say proprietary"
  local log=$root/usr/share/doc/gym/changelog.gz
  # gzip -n: no file name and no time in the header (bytes 4 to 8), so rebuilds are identical.
  expect_eq "changelog.gz header" "$(head -c 8 "$log" | od -An -tx1 | tr -d ' ')" 1f8b080000000000
  expect_eq "changelog version" "$(zcat "$log" | dpkg-parsechangelog -l - -S Version)" "$version"
}

lint() {
  # Errors fail (as does lintian failing to run); warnings are printed for the reader.
  lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
}

validate() {
  local root=$tmp/root
  dpkg-deb -x "$deb" "$root"
  desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
  appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
}

apt_simulate() {
  # A simulation takes no lock and installs nothing; the lists install-deps updated tell
  # apt where every dependency comes from (those already installed need no list at all).
  local out
  if ! out=$(apt-get install --simulate -o Debug::NoLocking=1 -o APT::Get::Show-User-Simulation-Note=0 \
    "$(realpath "$deb")" 2>&1); then
    echo "$out"
    fail "apt-get cannot resolve the dependencies"
    return
  fi
  echo "$out"
  grep -qE "^Inst gym |^gym is already the newest version \($version\)" <<<"$out" ||
    fail "apt-get would not install gym"
  if grep -qE '^Remv ' <<<"$out"; then fail "installing gym would remove packages"; fi
  if grep -qE '^E: |^W: ' <<<"$out"; then fail "apt-get reports a problem"; fi
}

case $check in
  contents) contents ;;
  lintian) lint ;;
  validate) validate ;;
  apt) apt_simulate ;;
  *)
    echo "deb_checks.sh: unknown check $check" >&2
    exit 2
    ;;
esac
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "PASS $check"

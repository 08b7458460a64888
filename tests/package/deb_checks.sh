#!/usr/bin/env bash
# deb_checks.sh CHECK DEB VERSION [DIST]
#   contents   the control fields, the control archive, every file with its owner and mode,
#              the program stripped and answering --version, the entry, icons, AppStream
#              release and documents
#   lintian    Debian's package checker reports no error and no warning, and no hardening
#              tag even among its notes
#   hardening  the program is PIE, fully RELRO (BIND_NOW), stack-protected and calls the
#              fortified C library functions
#   manpage    gym(1) renders without a warning and says what the README says
#   copyright  every package the built interface (DIST) holds, every font family it embeds
#              and the compiled-in JSON library have their paragraph and licence text
#   validate   desktop-file-validate and appstreamcli validate --no-net on the files shipped
#   apt        apt resolves every dependency of the package (a simulation: nothing installed)
set -euo pipefail
check=$1 deb=$2 version=$3 dist=${4:-}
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
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/$id.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/64x64/
drwxr-xr-x root/root ./usr/share/icons/hicolor/64x64/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/$id.png
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/gym.1.gz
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
  # Before any start-up: no display, no data folder needed.
  expect_eq "gym --version" "$(env -u DISPLAY -u WAYLAND_DISPLAY HOME=/nonexistent "$root/usr/bin/gym" --version)" "gym $version"

  local entry=$root/usr/share/applications/$id.desktop
  for line in Type=Application Exec=gym Icon=$id "Categories=Office;" StartupWMClass=$id; do
    grep -qxF "$line" "$entry" || fail "desktop entry lacks '$line'"
  done
  for key in 'Name' 'Name\[ar\]' 'Comment' 'Comment\[ar\]'; do
    grep -qE "^$key=.+" "$entry" || fail "desktop entry has no $key"
  done
  if grep -q '^Path=' "$entry"; then fail "desktop entry sets Path= (the program must start in the home folder)"; fi

  for size in 32x32:32x32 48x48:48x48 64x64:64x64 128x128:128x128 128x128@2:256x256; do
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
  expect_eq "gym.1.gz header" "$(head -c 8 "$root/usr/share/man/man1/gym.1.gz" | od -An -tx1 | tr -d ' ')" 1f8b080000000000
  expect_eq "changelog version" "$(zcat "$log" | dpkg-parsechangelog -l - -S Version)" "$version"
}

lint() {
  # Errors and warnings fail (as does lintian failing to run); notes (-I) are printed for
  # the reader, but a hardening note fails too.
  local out
  out=$(lintian -I --fail-on error,warning --tag-display-limit 0 "$deb") || fail "lintian reports errors or warnings"
  echo "$out"
  if grep -q 'hardening-' <<<"$out"; then fail "lintian finds the program not hardened"; fi
}

hardening() {
  local root=$tmp/root bin dynamic symbols
  dpkg-deb -x "$deb" "$root"
  bin=$root/usr/bin/gym
  dynamic=$(readelf -dW "$bin")
  grep -E '\(FLAGS\)' <<<"$dynamic" || true
  grep -E '\(FLAGS_1\)' <<<"$dynamic" || true
  grep -qE '\(FLAGS\) +.*BIND_NOW' <<<"$dynamic" || fail "no BIND_NOW: relocations are not all resolved at start"
  grep -qE '\(FLAGS_1\) +Flags:.* NOW' <<<"$dynamic" || fail "FLAGS_1 lacks NOW"
  grep -qE '\(FLAGS_1\) +Flags:.* PIE' <<<"$dynamic" || fail "FLAGS_1 lacks PIE"
  readelf -hW "$bin" | grep -qE 'Type: +DYN' || fail "not a position-independent executable"
  readelf -lW "$bin" | grep -q GNU_RELRO || fail "no GNU_RELRO segment"
  symbols=$(nm -D "$bin" | awk '$1 == "U" { print $2 }')
  local fortified
  fortified=$(grep -E '^__[a-z_]+_chk@' <<<"$symbols" | grep -v '^__stack_chk_fail@' || true)
  echo "fortified calls: $(tr '\n' ' ' <<<"$fortified")"
  [ -n "$fortified" ] || fail "no fortified C library call (__*_chk): built without _FORTIFY_SOURCE"
  grep -q '^__stack_chk_fail@' <<<"$symbols" || fail "no __stack_chk_fail: built without a stack protector"
}

manpage() {
  local root=$tmp/root page warnings text
  dpkg-deb -x "$deb" "$root"
  page=$root/usr/share/man/man1/gym.1.gz
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1) || fail "groff cannot render gym(1)"
  [ -z "$warnings" ] || fail "groff warns about gym(1): $warnings"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot render gym(1)"
  [ -z "$warnings" ] || fail "man warns about gym(1): $warnings"
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
  for want in "gym --serve [PORT]" "gym --version" "gym $version" "~/.local/share/com.stelvarhub.app/" "gym.db-wal" \
    "backups/gym-DATE-KIND.db" "RESTORING A BACKUP" "rm -f gym.db-wal gym.db-shm gym.db-journal" "EXIT STATUS" \
    "Ctrl+C"; do
    grep -qF -- "$want" <<<"$text" || fail "gym(1) does not say '$want'"
  done
}

copyright() {
  # DEP-5 as lintian does not check it for a binary package: every Files paragraph with a
  # Copyright and a License, and each licence it names in a stand-alone paragraph.
  [ -f "$dist/bundled-packages.json" ] || fail "no $dist/bundled-packages.json: the interface's package list"
  local root=$tmp/root file
  dpkg-deb -x "$deb" "$root"
  file=$root/usr/share/doc/gym/copyright
  local problems
  problems=$(awk '
    function finish() {
      if (files != "" && (copyright == "" || license == "")) print "Files: " files " lacks Copyright or License"
      if (files != "" && license != "" && !inline) {
        n = split(license, names, / (and|or) /)
        for (i = 1; i <= n; i++) { sub(/ with .*/, "", names[i]); used[names[i]] = files }
      }
      if (files == "" && license != "") { if (license in defined) print "License " license " defined twice"; defined[license] = 1 }
      files = copyright = license = ""; inline = 0; field = ""
    }
    /^$/ { finish(); next }
    /^[A-Za-z-]+:/ { field = $1; value = substr($0, length($1) + 2); sub(/^ +/, "", value) }
    field == "Files:" && /^Files:/ { files = value }
    field == "Copyright:" && /^Copyright:/ { copyright = value == "" ? "(next line)" : value }
    field == "License:" && /^License:/ { license = value }
    field == "License:" && /^ / { inline = 1 }
    END {
      finish()
      for (name in used) if (!(name in defined)) print "License " name " (for " used[name] ") has no stand-alone paragraph"
      for (name in defined) { found = 0; for (u in used) if (u == name) found = 1; if (!found) print "License " name " is used by no paragraph" }
    }' "$file")
  [ -z "$problems" ] || fail "copyright is not well-formed DEP-5:
$problems"
  grep -q '^Files: \*$' "$file" || fail "copyright lost the owner's Files: * paragraph"

  # Every package the interface holds (and what a prebuilt file of one holds inside),
  # named with its version at the head of its paragraph's comment.
  local want
  want=$(node -e '
    for (const p of JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))) {
      console.log(`${p.name} ${p.version}`);
      for (const c of p.carries ?? []) { const at = c.lastIndexOf("@"); if (at > 0) console.log(`${c.slice(0, at)} ${c.slice(at + 1)}`); }
    }' "$dist/bundled-packages.json" | sort -u)
  [ "$(wc -l <<<"$want")" -gt 20 ] || fail "the interface's package list names only: $want"
  while read -r name ver; do
    grep -qE "^Comment: $(sed 's/[.[\*^$/]/\\&/g' <<<"$name") $(sed 's/[.]/\\./g' <<<"$ver")(:|$)" "$file" ||
      fail "copyright has no paragraph for $name $ver"
  done <<<"$want"
  # The embedded fonts, by the family names inside the files themselves.
  local families
  families=$(find "$dist" -type f \( -name '*.woff2' -o -name '*.woff' -o -name '*.ttf' -o -name '*.otf' \) \
    -exec fc-scan --format '%{family[0]}\n' {} + | sort -u)
  [ -n "$families" ] || fail "no font files in $dist"
  while read -r family; do
    grep -qE "^ Font families: (.*, )?$family(,|\.$)" "$file" || fail "copyright names no licence for the font family $family"
  done <<<"$families"
  grep -q '^Files: usr/include/nlohmann/\*$' "$file" || fail "copyright has no paragraph for the compiled-in nlohmann-json"
  echo "$(grep -c '^Files:' "$file") Files paragraphs, $(awk 'prev == "" && /^License:/ { n++ } { prev = $0 } END { print n }' "$file") licence texts, $(wc -l <<<"$want") packages, $(wc -l <<<"$families") font families"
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
  hardening) hardening ;;
  manpage) manpage ;;
  copyright) copyright ;;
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

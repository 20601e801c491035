#!/usr/bin/env bash
# "cpack -G DEB" makes a package that installs into a fresh root and runs from it: its Depends from
# dpkg-shlibdeps (which the system's packages satisfy), the project's maintainer and version, stripped
# programs, the metainfo and the file types; lintian finds no error in it.
# Usage: package_test.sh BUILD-DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/out/quillon_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb: $(ls "$work/out")"

# Where dpkg-shlibdeps is missing, cpack stops rather than make a package that depends on nothing.
mkdir -p "$work/bin"
ln -sf -t "$work/bin" /usr/bin/*
[ /bin -ef /usr/bin ] || ln -sf -t "$work/bin" /bin/*
rm "$work/bin/dpkg-shlibdeps"
if (cd "$build" && PATH=$work/bin cpack -G DEB -B "$work/bare" >"$work/bare.log" 2>&1); then
  fail "cpack made a package without dpkg-shlibdeps"
fi
grep -q 'dpkg-shlibdeps is needed' "$work/bare.log" || { cat "$work/bare.log"; fail "cpack did not say what it lacks"; }
ls "$work/bare"/*.deb >/dev/null 2>&1 && fail "a package was left without its Depends"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "${version}-1" ] || fail "package version $(field Version), not ${version}-1"
[ "$(field Maintainer)" = "Quillon developers <quillon@users.noreply.github.com>" ] ||
  fail "maintainer $(field Maintainer)"
for dep in libc6 libqt6widgets6 libstdc++6; do
  [[ ", $(field Depends)," == *", $dep "* || ", $(field Depends)," == *", $dep,"* ]] || fail "Depends lacks $dep: $(field Depends)"
done

# A fresh root: dpkg itself installs the package there, with the system's package list as its own, so the
# Depends are checked against what the programs will find. Without root, the files only.
root=$work/root
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
  dpkg --root="$root" -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
  dpkg --root="$root" -s quillon | grep -qx 'Status: install ok installed' || fail "not installed"
else
  echo "note: not root: the package is unpacked (dpkg -x), not installed"
  dpkg -x "$deb" "$root"
fi

usr=$root/usr
for f in share/doc/quillon/copyright share/doc/quillon/changelog.Debian.gz \
         share/man/man1/quillon.1.gz share/man/man1/quillon-cli.1.gz; do
  [ -f "$usr/$f" ] || fail "not in the package: $f"
done
grep -qx 'License: GPL-3+' "$usr/share/doc/quillon/copyright" || fail "the copyright file names no GPL-3+"
zcat "$usr/share/doc/quillon/changelog.Debian.gz" | head -1 | grep -qF "quillon (${version}-1)" ||
  fail "the changelog is not of ${version}-1"
for program in quillon quillon-cli; do
  file -b "$usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped: $(file -b "$usr/bin/$program")"
done

# Both programs start from the root and name the version.
[ "$("$usr/bin/quillon-cli" --version | head -n 1)" = "quillon-cli $version" ] || fail "quillon-cli --version: $("$usr/bin/quillon-cli" --version)"
state=$work/state
mkdir -p "$state"
set +e
# No display at all: --version must answer without a window.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_STATE_HOME="$state" XDG_CONFIG_HOME="$state" \
      timeout 5 "$usr/bin/quillon" --version 2>&1)
rc=$?
set -e
[ $rc -eq 0 ] && [[ "$out" == *"$version"* ]] || fail "quillon --version (exit $rc): $out"

# The installed metainfo is valid and of this version.
metainfo=$usr/share/metainfo/io.github.quillon.quillon.metainfo.xml
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >"$work/as.log" 2>&1 || { cat "$work/as.log"; fail "metainfo invalid"; }
else
  echo "note: no appstreamcli (appstream): metainfo not validated"
fi

# A .dan is of Quillon's type by the installed shared-mime-info XML, beside the system's own types.
data=$work/xdg
mkdir -p "$data/mime/packages"
cp "$usr/share/mime/packages/quillon.xml" "$data/mime/packages/"
[ -f /usr/share/mime/packages/freedesktop.org.xml ] && cp /usr/share/mime/packages/freedesktop.org.xml "$data/mime/packages/"
printf '{"format": "dan", "versionTag": "TSR28", "signature": "SPECIFIC_DAN_STAB", "databaseCode": 1, "elements": []}' \
  > "$work/empty.json"
"$usr/bin/quillon-cli" import "$work/empty.json" "$work/empty.dan"
if ! command -v update-mime-database >/dev/null; then
  echo "note: no update-mime-database (shared-mime-info): MIME type not checked"
else
  update-mime-database "$data/mime" >/dev/null 2>&1
  bare() { env -i PATH="$PATH" HOME="$data" XDG_DATA_HOME="$data" XDG_DATA_DIRS="$data" "$@"; }
  if command -v gio >/dev/null; then
    type=$(bare gio info -a standard::content-type "$work/empty.dan" | sed -n 's/^ *standard::content-type: //p')
  elif command -v mimetype >/dev/null; then
    type=$(bare mimetype -b "$work/empty.dan")
  else
    type=$(sed -n 's/^[0-9]*:\([^:]*\):\*\.dan$/\1/p' "$data/mime/globs2")
  fi
  [ "$type" = application/x-quillon-database ] || fail "a .dan is taken for $type"
  grep -qx 'application/x-quillon-database:application-x-quillon-database' "$data/mime/icons" ||
    fail "the database type has no icon of its own"
fi

if command -v lintian >/dev/null; then
  # Accepted: initial-upload-closes-no-bugs (the package is not uploaded to Debian).
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian found errors"; }
  grep '^E:' "$work/lintian.log" && fail "lintian found errors"
else
  echo "note: no lintian: the package is not checked by it"
fi
echo "package ok"

#!/usr/bin/env bash
# Checks a built vzmini-upgrader .deb: its control fields (name, version, maintainer, section,
# Depends computed from the libraries linked), the files it installs, maintainer scripts that
# never fail without udev, and the installed programs run from a root of their own.
# Usage: check_deb.sh PACKAGE.deb
set -uo pipefail
deb=$1
version=$(sed -n 's/^project(vzmini_upgrader VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# ---- Control fields ----
info=$(dpkg-deb -I "$deb") || { echo "FAIL: dpkg-deb cannot read $deb"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == vzmini-upgrader ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the project's is $version"
[[ $(field Maintainer) == *"@example.com>" ]] || fail "Maintainer is '$(field Maintainer)'"
[[ -n $(field Section) ]] || fail "no Section"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
for library in libwx libwxgtk zlib1g libminizip libdeflate0 libc6 libstdc++6; do
  [[ $depends == *"$library"* ]] || fail "Depends does not name $library: $depends"
done
[[ $(field Recommends) == *fonts-nanum* ]] || fail "Recommends does not name fonts-nanum (the log's Korean lines)"
for script in postinst postrm; do
  [[ $info == *" $script "* ]] || fail "no $script"
done

# ---- Files ----
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(
  ./usr/bin/vzmini-cli
  ./usr/bin/vzmini-sim
  ./usr/bin/vzmini-upgrader
  ./usr/lib/udev/rules.d/60-vzmini-upgrader.rules
  ./usr/share/man/man1/vzmini-cli.1.gz
  ./usr/share/man/man1/vzmini-sim.1.gz
  ./usr/share/man/man1/vzmini-upgrader.1.gz
  ./usr/share/bash-completion/completions/vzmini-cli
  ./usr/share/bash-completion/completions/vzmini-sim
  ./usr/share/applications/com.example.vzmini.Upgrader.desktop
  ./usr/share/metainfo/com.example.vzmini.Upgrader.metainfo.xml
  ./usr/share/icons/hicolor/48x48/apps/vzmini-upgrader.png
  ./usr/share/icons/hicolor/256x256/apps/vzmini-upgrader.png
)
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done

dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
usr=$root/usr

icon=$(sed -n 's/^Icon=//p' "$usr/share/applications/com.example.vzmini.Upgrader.desktop")
[[ -f $usr/share/icons/hicolor/48x48/apps/$icon.png ]] || fail "the desktop entry's Icon=$icon has no icon in the package"
grep -q 'TAG+="uaccess"' "$usr/lib/udev/rules.d/60-vzmini-upgrader.rules" || fail "the udev rule tags nothing for uaccess"
if command -v groff >/dev/null; then
  for page in "$usr"/share/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || fail "$page: $warnings"
  done
fi

# ---- Maintainer scripts: without udevadm (a container, a chroot) they succeed ----
control=$root/control
dpkg-deb -e "$deb" "$control"
for run in "postinst configure" "postrm remove" "postrm purge"; do
  set -- $run
  PATH=/nonexistent /bin/sh "$control/$1" "$2" || fail "$1 $2 fails without udevadm"
done

# ---- The installed programs ----
out=$("$usr/bin/vzmini-cli" --version) || fail "vzmini-cli --version exits with $?"
[[ $out == "vzmini-cli $version"* ]] || fail "vzmini-cli --version says '$out'"
out=$("$usr/bin/vzmini-cli" --help) || fail "vzmini-cli --help exits with $?"
[[ $out == *"Usage: vzmini-cli"* && $out == *"Exit status:"* ]] || fail "vzmini-cli --help says '$out'"
out=$("$usr/bin/vzmini-sim" --help) || fail "vzmini-sim --help exits with $?"
[[ $out == *"Usage: vzmini-sim"* ]] || fail "vzmini-sim --help says '$out'"

if ((failures > 0)); then
  exit 1
fi
echo "$(basename "$deb"): control fields, files, maintainer scripts and installed programs are right"

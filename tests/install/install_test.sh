#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed programs from a folder
# outside the build tree: the command-line tool compiles the demo project, the window starts
# and is shown, and (where dpkg-deb exists) the Debian package declares its dependencies.
# Arguments: BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$tmp/root" cmake --install "$build" --prefix /opt/cfq >"$tmp/install.log" || {
  cat "$tmp/install.log"; fail "cmake --install"; }
prefix="$tmp/root/opt/cfq"
for f in bin/cfqk41 share/cfqk41/LANGUAGE/English.lng share/cfqk41/LANGUAGE/Italiano.lng \
         share/cfqk41/LANGUAGE/Deutsch.bmp share/man/man1/cfqk41.1; do
  [[ -e "$prefix/$f" ]] || fail "$f is not installed"
done
[[ -d "$prefix/share/cfqk41/MASTER" ]] || fail "the firmware folder is not installed"
grep -q '^\.SS compile' "$prefix/share/man/man1/cfqk41.1" || fail "the manual page lacks the compile command"

cd "$tmp"
export HOME="$tmp/home"
unset XDG_DATA_HOME
cli="$prefix/bin/cfqk41"
help=$("$cli" --help)
[[ "$help" == *$'\n  compile '* ]] || fail "cfqk41 --help does not list compile"

projects=$("$cli" workspace --projects)
[[ "$projects" == "$HOME/.local/share/cfqk41/PROJECTS" ]] || fail "workspace is $projects, not in the user's data folder"
[[ -f "$HOME/.local/share/cfqk41/LANGUAGE/Italiano.lng" ]] || fail "the language files were not copied into the workspace"
[[ ! -e "$prefix/bin/PROJECTS" ]] || fail "the installed program wrote beside itself"

cp -r "$src/examples/Demo" "$projects/Demo"
"$cli" compile "$projects/Demo" || fail "compile of the demo project"
[[ -s "$projects/Demo/bin/bank1.bin" && -s "$projects/Demo/bin/bank2.bin" ]] || fail "no bank files"

gui="$prefix/bin/cfqk41-configurator"
if [[ -x "$gui" ]]; then
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || fail "xvfb-run and xdotool are needed"
  # Shown means mapped on a real (virtual) display, not only created.
  timeout 120 xvfb-run -a sh -c '
    unset QT_QPA_PLATFORM
    "$0" & pid=$!
    xdotool search --sync --onlyvisible --name "Configurator CFQK41" >/dev/null; rc=$?
    kill $pid; wait $pid 2>/dev/null; exit $rc' "$gui" || fail "the installed window was not shown"
  [[ -f "$prefix/share/applications/com.example.cfqk41.configurator.desktop" ]] || fail "no desktop entry"
  [[ -f "$prefix/share/icons/hicolor/scalable/apps/com.example.cfqk41.configurator.svg" ]] || fail "no icon"
  [[ -f "$prefix/share/metainfo/com.example.cfqk41.configurator.metainfo.xml" ]] || fail "no AppStream data"
fi

if command -v dpkg-deb >/dev/null && command -v cpack >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
  deb=$(ls "$tmp"/pkg/*.deb | head -1)
  depends=$(dpkg-deb -f "$deb" Depends)
  for d in libqt6widgets6 libpugixml1v5 libcurl4; do
    [[ "$depends" == *"$d"* ]] || fail "the package does not depend on $d: $depends"
  done
  dpkg-deb -c "$deb" >"$tmp/contents"
  grep -q '\./usr/bin/cfqk41$' "$tmp/contents" || fail "the package lacks /usr/bin/cfqk41"
  grep -q 'usr/share/cfqk41/LANGUAGE/English.lng' "$tmp/contents" || fail "the package lacks the language files"
fi
echo "install test passed"

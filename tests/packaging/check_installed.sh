#!/usr/bin/env bash
# Installs the application the way a user would and checks the result as a desktop would see it.
#
#   check_installed.sh install BUILD_DIR VERSION DESKTOP_ID   cmake --install into a temporary prefix
#   check_installed.sh package BUILD_DIR VERSION DESKTOP_ID   cpack -G DEB, then dpkg -x into a temporary root
#
# Then, in the installed tree: the bundle, the launcher, the desktop entry, the AppStream metadata
# (appstreamcli validate), the theme icons at their sizes, and the launcher at work: "version",
# "--render-previews" and the forwarding to the installed agent, whose job must name the
# installed bundle's own agent.
set -euo pipefail

mode=$1 build=$2 version=$3 id=$4
work=$(mktemp -d)
label="com.kivu.rfid-bridge.pkgtest-$$"
launchctl=""
cleanup() {
  if [ -n "$launchctl" ] && [ -x "$launchctl" ]; then
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" "$launchctl" bootout "gui/$(id -u)/$label" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

case "$mode" in
install)
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  prefix="$work/prefix"
  ;;
package)
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
  deb=$(find "$work/pkg" -maxdepth 1 -name '*.deb' | head -n 1)
  [ -n "$deb" ] || fail "cpack wrote no .deb"
  note "package: $(basename "$deb")"
  depends=$(dpkg-deb -f "$deb" Depends)
  note "Depends: $depends"
  for lib in libqt6widgets6 libqt6svg6 libqt6dbus6 libqt6network6 libplist fonts-inter libc6; do
    grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib"
  done
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
  dpkg -x "$deb" "$work/root"
  prefix="$work/root/usr"
  ;;
*) fail "unknown mode $mode" ;;
esac

bundle="$prefix/lib/kivu-rfid-bridge/Kivu RFID Bridge.app"
app="$bundle/Contents/MacOS/Kivu RFID Bridge"
agent="$bundle/Contents/Helpers/Kivu RFID Bridge Agent.app/Contents/MacOS/Kivu RFID Bridge Agent"
launchctl="$bundle/Contents/Helpers/launchctl"
window="$bundle/Contents/Frameworks/libkivu-window.so"
socket_plugin="$bundle/Contents/PlugIns/libkivu-single-instance-socket.so"
launcher="$prefix/bin/kivu-rfid-bridge"

note "layout"
for f in "$app" "$agent" "$launchctl"; do [ -x "$f" ] || fail "missing executable $f"; done
for f in "$bundle/Contents/Info.plist" "$bundle/Contents/Resources/AppIcon.svg" "$window" "$socket_plugin"; do
  [ -f "$f" ] || fail "missing $f"
done
if [ "$mode" = package ]; then
  for f in "$app" "$agent" "$launchctl" "$window" "$socket_plugin"; do
    file -b "$f" | grep -q ', stripped' || fail "the package carries $f unstripped"
  done
fi
# The front door forwards before any Qt library is mapped; only the window's library links Qt.
if ldd "$app" | grep -q 'libQt'; then fail "the application's executable links Qt: $(ldd "$app")"; fi
[ -L "$launcher" ] || fail "$launcher is not a symbolic link"
[ "$(readlink -f "$launcher")" = "$(readlink -f "$app")" ] || fail "$launcher does not lead to the bundle"

note "desktop entry"
desktop="$prefix/share/applications/$id.desktop"
[ -f "$desktop" ] || fail "missing $desktop"
grep -qx 'Exec=kivu-rfid-bridge' "$desktop" || fail "the desktop entry does not start the launcher"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the theme icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi

note "AppStream metadata"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "missing $metainfo"
appstreamcli validate --no-net "$metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable does not match"
[ "$(grep -c '<screenshot[ >]' "$metainfo")" -eq 5 ] || fail "the five previews are not all screenshots"

note "theme icons"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "missing the scalable icon"
for size in 16 22 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "missing $png"
  # The IHDR chunk holds width and height as big-endian 32-bit numbers at bytes 16 and 20.
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
  height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "$png is ${width}x$height"
done

# The installed program runs in a throwaway home with a label of its own.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" KIVU_RFID_LABEL="$label"
export XDG_CONFIG_HOME="$work/home/.config" KIVU_AGENT_NO_BROWSER=1 QT_QPA_PLATFORM=offscreen

note "version through the launcher"
out=$("$launcher" version)
grep -q "$version" <<<"$out" || fail "version printed \"$out\", not $version"

note "previews through the launcher"
"$launcher" --render-previews "$work/previews"
[ "$(find "$work/previews" -name '*.png' | wc -l)" -eq 10 ] || fail "--render-previews did not write ten images"

note "forwarding: ensure installs a job that runs the installed agent"
"$launcher" ensure
plist="$HOME/Library/LaunchAgents/$label.plist"
[ -f "$plist" ] || fail "ensure wrote no job definition"
grep -qF "<string>$(readlink -f "$agent")</string>" "$plist" || grep -qF "<string>$agent</string>" "$plist" ||
  fail "the job does not run the installed agent: $(cat "$plist")"
grep -qxF "Exec=\"$launchctl\" load-user-jobs" "$XDG_CONFIG_HOME/autostart/kivu-launchd.desktop" ||
  fail "the login entry does not run the installed job runner"
printed=$("$launchctl" print "gui/$(id -u)/$label")
grep -q 'pid = ' <<<"$printed" || fail "the installed job runner does not run the job: $printed"
"$launcher" uninstall
[ ! -f "$plist" ] || fail "uninstall left the job definition"
[ ! -f "$XDG_CONFIG_HOME/autostart/kivu-launchd.desktop" ] || fail "the last job is gone but the login entry stays"
echo "PASS"

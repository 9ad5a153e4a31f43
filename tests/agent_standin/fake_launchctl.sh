#!/bin/sh
# A launchctl for the agent's job tests: it keeps its one job's state in files under
# $FAKE_LAUNCHCTL_DIR and logs every call there, one line each, in "calls".
state="$FAKE_LAUNCHCTL_DIR"
echo "$*" >> "$state/calls"
case "$1" in
print)
  [ -f "$state/loaded" ] || { echo "Could not find service \"$2\"" >&2; exit 113; }
  echo "$2 = {"
  echo "	pid = $(cat "$state/pid")"
  echo "	program = $(cat "$state/program")"
  echo "}"
  exit 0;;
bootstrap)
  if [ -f "$state/loaded" ] || [ -f "$state/refuse-bootstrap" ]; then
    echo "Bootstrap failed: 5: Input/output error" >&2; exit 5
  fi
  awk '/<key>ProgramArguments<\/key>/ { found = 1 }
       found && /<string>/ { sub(/.*<string>/, ""); sub(/<\/string>.*/, ""); print; exit }' "$3" > "$state/program"
  echo 4242 > "$state/pid"
  touch "$state/loaded"; exit 0;;
bootout)
  [ -f "$state/loaded" ] || { echo "Boot-out failed: 3: No such process" >&2; exit 3; }
  rm -f "$state/loaded"; exit 0;;
kickstart)
  [ -f "$state/loaded" ] || exit 113
  echo $(( $(cat "$state/pid") + 1 )) > "$state/pid"; exit 0;;
esac
exit 64

#!/usr/bin/env bash
# Gives the simulated service something to show on a new machine: one known badge and an
# occurrence on now. Files already there are left as they are. See docs/simulated-service.md.
set -euo pipefail
label=${KIVU_RFID_LABEL-com.kivu.rfid-bridge}
service="$HOME/Library/Application Support/$label/service"
# The agent keeps its support folder to its user alone (0700); so does what is created here.
umask 077
mkdir -p "$service/taps"
if [ ! -e "$service/badges.json" ]; then
  printf '{"04A1B2C3": {"name": "Ada Lovelace"}, "0B0B0B0B": {"name": "Grace Hopper"}}\n' >"$service/badges.json"
fi
if [ ! -e "$service/schedule.json" ]; then
  start=$(date -u -d '-30 min' +%FT%TZ)
  end=$(date -u -d '+8 hours' +%FT%TZ)
  next_start=$(date -u -d '+1 day' +%FT%TZ)
  next_end=$(date -u -d '+1 day 2 hours' +%FT%TZ)
  cat >"$service/schedule.json" <<JSON
[{"label": "Kivu Club · Open Day", "start": "$start", "end": "$end"},
 {"label": "Kivu Club · Workshop", "start": "$next_start", "end": "$next_end"}]
JSON
fi
echo "Simulated service: $service"

#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a real gnome-keyring-daemon whose login
# keyring is created and unlocked for the run, in a throw-away home folder.
set -euo pipefail
if [ -z "${SORVEK_IN_KEYRING:-}" ]; then
  export SORVEK_IN_KEYRING=1
  exec dbus-run-session -- "$0" "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'sorvek-test' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL  # the daemon ends with its D-Bus session
"$@"

#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")

missing=()
for pkg in "${wanted[@]}"; do
  # nodejs/npm may come from outside Debian on developer machines; a working command is enough.
  case "$pkg" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Eksik paketler kuruluyor: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The program's users run Turkish desktops and the window tests start it under tr_TR.UTF-8, which
# a fresh system lists in /etc/locale.gen but does not generate.
if ! locale -a 2>/dev/null | grep -qiE '^tr_TR\.utf-?8$'; then
  echo "tr_TR.UTF-8 yerel ayarı oluşturuluyor"
  if grep -qE '^#[[:space:]]*tr_TR\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $sudo sed -i -E 's/^#[[:space:]]*(tr_TR\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qE '^tr_TR\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo "tr_TR.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen >/dev/null
fi

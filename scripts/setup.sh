#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  zlib1g-dev libminizip-dev libdeflate-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev libgtk-3-dev xvfb xauth
  python3-pyatspi at-spi2-core dbus
  socat zip unzip python3
  clang libclang-rt-dev
  dpkg-dev file groff-base bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed: installs the
# missing ones when run as root, otherwise prints the one command that does.
set -euo pipefail

needed=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev zlib1g-dev console-data)
if [ "${1:-}" = "--with-fuzz" ]; then
  needed+=(clang libclang-rt-dev)
fi

missing=()
for package in "${needed[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

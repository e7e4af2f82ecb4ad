#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed: installs the missing ones when
# run as root, otherwise prints the one command that does. With --for-tests, also what the
# tests need (universal-ctags for the name check and ansilove for the bulletin's art among
# them), and the one npm package the example checks use (hjson, the parser ENiGMA½ reads its
# menus with), into build-node/ at the top of the tree, which every build directory shares;
# with --with-fuzz the fuzzers' compiler; with --with-format the formatter CI checks with;
# with --for-arch ARCH (arm64 or armhf) what a cross build for that architecture needs:
# Debian's cross toolchain, the target's libraries (the architecture is added to dpkg first)
# and qemu-user, which runs the tests built for it.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

needed=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev zlib1g-dev console-data)
for_tests=0
foreign=()
while [ $# -gt 0 ]; do
  case "$1" in
    --for-tests) for_tests=1; needed+=(lintian python3 universal-ctags systemd ansilove) ;;
    --with-fuzz) needed+=(clang libclang-rt-dev) ;;
    --with-format) needed+=(clang-format) ;;
    --for-arch)
      arch=${2:-}
      case "$arch" in
        arm64 | armhf) ;;
        *) echo "ensure-deps.sh: --for-arch takes arm64 or armhf, not '$arch'" >&2; exit 2 ;;
      esac
      shift
      foreign+=("$arch")
      # libstdc++6 of the target is what dpkg-shlibdeps reads the package's dependencies from.
      needed+=("crossbuild-essential-$arch" "libvterm-dev:$arch" "libgtest-dev:$arch"
        "libgmock-dev:$arch" "zlib1g-dev:$arch" "libstdc++6:$arch")
      ;;
    *) echo "ensure-deps.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

[ ${#foreign[@]} -eq 0 ] || needed+=(qemu-user)

# A target architecture's packages can be installed only once dpkg knows the architecture.
for arch in "${foreign[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    if [ "$(id -u)" -eq 0 ]; then
      echo "Adding the architecture $arch to dpkg"
      dpkg --add-architecture "$arch"
    else
      echo "The architecture $arch is not known to dpkg. Add it with:" >&2
      echo "  sudo dpkg --add-architecture $arch && sudo apt-get update" >&2
      exit 1
    fi
  fi
done

missing=()
for package in "${needed[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done

# node and npm may come from another packaging of Node.js than Debian's; any will do.
if [ $for_tests -eq 1 ]; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi

if [ ${#missing[@]} -ne 0 ]; then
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
fi

[ $for_tests -eq 1 ] || exit 0
hjson_version=3.2.2
node_modules=$repository/build-node/node_modules
if [ ! -f "$node_modules/hjson/package.json" ] \
  || ! grep -q "\"version\": \"$hjson_version\"" "$node_modules/hjson/package.json"; then
  echo "Installing the npm package hjson $hjson_version into build-node/"
  mkdir -p "$repository/build-node"
  npm install --no-audit --no-fund --no-save --silent --prefix "$repository/build-node" "hjson@$hjson_version"
fi

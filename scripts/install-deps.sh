#!/usr/bin/env bash
# Installs the Debian 12 packages that QELSample needs.
#   scripts/install-deps.sh run    what building and running the workstation needs
#   scripts/install-deps.sh test   that, plus what the tests, the fuzzers, the format check and
#                                  the benchmarks need
# Runs apt-get as root, or through sudo when not root. Does nothing when all are present.
set -euo pipefail

run_packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libgl-dev zlib1g-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    gstreamer1.0-tools
    fonts-dejavu-core fonts-liberation2
    python3 python3-dev pybind11-dev python3-numpy python3-distributed python3-tqdm
    libpng-dev libtiff-dev
)
test_packages=(
    googletest libgtest-dev libgmock-dev
    libbenchmark-dev libopencv-dev
    clang libclang-rt-14-dev clang-format
    python3 jq python3-pytest python3-pandas poppler-utils
    python3-opencv
    aravis-tools libaravis-0.8-0 iproute2
)

packages=("${run_packages[@]}")
if [[ "${1:-run}" == test ]]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

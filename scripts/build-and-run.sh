#!/usr/bin/env bash
# Installs what the workstation needs, builds it and starts it. The workstation starts in the
# folder of the sample video configuration files, so its video dialog lists them (when the
# default folder /ZEMP_QEL/Video_IniFiles does not exist); Load Image opens beside the
# program, on the sample images.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake --preset release
cmake --build --preset release
cd build/release/bin/video
exec ../qelsample "$@"

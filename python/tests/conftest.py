"""Shared set-up of the Python tests: the build's bin folder (qelmeasure, qelbatch and the
qelsample module) comes from CTest through QEL_BIN_DIR."""

import os
import sys
from pathlib import Path

BIN_DIR = Path(os.environ.get("QEL_BIN_DIR", Path(__file__).resolve().parents[2] / "build/test/bin"))
SOURCE_DIR = Path(os.environ.get("QEL_SOURCE_DIR", Path(__file__).resolve().parents[2]))
SAMPLES = sorted((SOURCE_DIR / "samples").glob("*.bmp"))

sys.path.insert(0, str(BIN_DIR))

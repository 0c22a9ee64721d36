#!/usr/bin/python3
"""Images per second of qelbatch on a LocalCluster of 1, 2 and 4 worker processes, over a
folder of copies of the committed 512 x 480 samples (1,000 by default).

    /usr/bin/python3 bench/qelbatch_rate.py build/release/bin [COUNT]

Prints one line per worker count: `qelbatch FOLDER workers=N images/s=X (T s)`, T being the
whole run of the program, the start of the cluster included."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def main(bin_dir, count):
    samples = sorted((Path(__file__).resolve().parents[1] / "samples").glob("*.bmp"))
    with tempfile.TemporaryDirectory(prefix="qelbatch-rate-") as folder:
        for i in range(count):
            shutil.copy(samples[i % len(samples)], Path(folder) / f"image{i:05}.bmp")
        for workers in (1, 2, 4):
            started = time.monotonic()
            subprocess.run(["/usr/bin/python3", str(Path(bin_dir) / "qelbatch"), "--no-progress",
                            "--workers", str(workers), "--summary", os.devnull, folder],
                           check=True, timeout=600)
            seconds = time.monotonic() - started
            print(f"qelbatch {folder} workers={workers} images/s={count / seconds:.0f} "
                  f"({seconds:.2f} s)", flush=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1000)

#!/usr/bin/python3
"""Images per second of qelmeasure's batch, with --jobs 1 and with every hardware thread,
against a plain OpenCV-Python loop doing the same job on the same files (cv2.imread,
cv2.threshold, cv2.connectedComponentsWithStats, one image after the other): over a folder of
1,000 copies of the committed 512 x 480 samples, and over 100 4096 x 4096 images (links to four
images tiled from the samples, so that the folder takes 64 MB and not 1.6 GB).

    /usr/bin/python3 bench/batch_rate.py build/release/bin

Prints per folder `batch FOLDER jobs=N images/s=X`, `batch FOLDER opencv-python images/s=X` and
`batch FOLDER ours/opencv-python=X` (our time over OpenCV-Python's with every thread; below 1 we
are faster). python3-opencv is a benchmark-only dependency: the program never uses it."""

import os
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import cv2
import numpy as np

SAMPLES = sorted((Path(__file__).resolve().parents[1] / "samples").glob("*.bmp"))


def grey_bitmap(levels):
    """An 8-bit grey bitmap with a grey palette, bottom-up rows, as the workstation saves."""
    height, width = levels.shape
    stride = (width + 3) & ~3
    rows = np.zeros((height, stride), np.uint8)
    rows[:, :width] = levels
    pixels = rows[::-1].tobytes()
    palette = b"".join(bytes((v, v, v, 0)) for v in range(256))
    offset = 14 + 40 + len(palette)
    return (struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835,
                          256, 256)
            + palette + pixels)


def samples_folder(root, count):
    folder = Path(root) / "samples512x480"
    folder.mkdir()
    for i in range(count):
        os.symlink(SAMPLES[i % len(SAMPLES)], folder / f"image{i:05}.bmp")
    return folder


def large_folder(root, count, side=4096):
    folder = Path(root) / f"images{side}"
    folder.mkdir()
    tiles = [cv2.imread(str(sample), cv2.IMREAD_GRAYSCALE) for sample in SAMPLES]
    distinct = []
    for k in range(4):
        rows = -(-side // tiles[0].shape[0])
        columns = -(-side // tiles[0].shape[1])
        big = np.block([[tiles[(k + r + c) % len(tiles)] for c in range(columns)]
                        for r in range(rows)])[:side, :side]
        path = Path(root) / f"large{k}.bmp"
        path.write_bytes(grey_bitmap(np.ascontiguousarray(big)))
        distinct.append(path)
    for i in range(count):
        os.symlink(distinct[i % len(distinct)], folder / f"image{i:04}.bmp")
    return folder


def ours(bin_dir, folder, jobs):
    started = time.monotonic()
    subprocess.run([str(Path(bin_dir) / "qelmeasure"), "--jobs", str(jobs), "--max-area",
                    "100000", "--summary", os.devnull, str(folder)], check=True, timeout=1200)
    return time.monotonic() - started


def opencv_python(folder):
    started = time.monotonic()
    for path in sorted(folder.iterdir()):
        grey = cv2.imread(str(path), cv2.IMREAD_GRAYSCALE)
        # Black particles: below the threshold 128 is an object, as qelmeasure's default.
        _, objects = cv2.threshold(grey, 127, 255, cv2.THRESH_BINARY_INV)
        cv2.connectedComponentsWithStats(objects, connectivity=8)
    return time.monotonic() - started


def main(bin_dir):
    threads = os.cpu_count() or 1
    with tempfile.TemporaryDirectory(prefix="qel-batch-rate-") as root:
        for folder, count in ((samples_folder(root, 1000), 1000), (large_folder(root, 100), 100)):
            ours(bin_dir, folder, threads)  # a first run, so that every file is in the page cache
            times = {jobs: ours(bin_dir, folder, jobs) for jobs in (1, threads)}
            theirs = opencv_python(folder)
            for jobs, seconds in times.items():
                print(f"batch {folder} jobs={jobs} images/s={count / seconds:.1f}", flush=True)
            print(f"batch {folder} opencv-python images/s={count / theirs:.1f}", flush=True)
            print(f"batch {folder} ours/opencv-python={times[threads] / theirs:.3f}", flush=True)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/python3
"""Makes the images and scikit-image's measures of their particles, for the tests that check
the per-particle measures against scikit-image. Run with Debian's interpreter and its
python3-skimage; the outputs are committed, so the tests do not need scikit-image:

    /usr/bin/python3 tests/data/measures/make_expected.py

Writes, beside this script, each image as a plain PBM (P1, 1 = particle) and expected.csv:
one row per 8-connected particle, identified by its first pixel in raster order."""

import csv
import math
import pathlib

import numpy as np
import scipy.ndimage as ndi
import skimage
from skimage import draw, measure

HERE = pathlib.Path(__file__).resolve().parent


def shapes():
    image = np.zeros((120, 160), dtype=bool)
    rr, cc = draw.disk((0, 0), 9, shape=image.shape)  # cut by the image's top left corner
    image[rr, cc] = True
    rr, cc = draw.disk((119, 159), 7, shape=image.shape)  # and by the bottom right one
    image[rr, cc] = True
    rr, cc = draw.disk((30, 40), 14)
    image[rr, cc] = True
    rr, cc = draw.disk((30, 40), 8)  # a ring
    image[rr, cc] = False
    rr, cc = draw.disk((80, 30), 11.5)
    image[rr, cc] = True
    for centre, axes, angle in [((30, 100), (16, 6), 0.5), ((85, 110), (20, 9), -1.1),
                                ((60, 140), (12, 4), 1.5708)]:
        rr, cc = draw.ellipse(*centre, *axes, shape=image.shape, rotation=angle)
        image[rr, cc] = True
    for (r0, c0, r1, c1) in [(5, 60, 5, 85), (10, 60, 35, 60), (50, 60, 70, 80),
                             (70, 62, 52, 80), (100, 60, 108, 90)]:
        rr, cc = draw.line(r0, c0, r1, c1)  # at 0, 90, 45 and 135 degrees, and shallow
        image[rr, cc] = True
    image[110, 5] = True  # single pixels
    image[0, 150] = True
    image[112:117, 20:40] = True  # a rectangle
    return image


def blobs():
    random = np.random.default_rng(20261224)
    noise = ndi.gaussian_filter(random.random((128, 128)), 2.5)
    return noise > np.quantile(noise, 0.62)


def write_pbm(path, image):
    height, width = image.shape
    lines = ["P1", f"{width} {height}"]
    lines += [" ".join("1" if v else "0" for v in row) for row in image]
    path.write_text("\n".join(lines) + "\n", encoding="ascii")


def main():
    rows = []
    for name, image in [("shapes", shapes()), ("blobs", blobs())]:
        write_pbm(HERE / f"{name}.pbm", image)
        labels = measure.label(image, connectivity=2)
        for region in measure.regionprops(labels):
            first_y, first_x = region.coords[0]
            rows.append({
                "image": f"{name}.pbm",
                "first_x": int(first_x),
                "first_y": int(first_y),
                "area": int(region.area),
                "equivalent_diameter": repr(float(region.equivalent_diameter)),
                "perimeter_crofton": repr(float(region.perimeter_crofton)),
                "feret_diameter_max": repr(float(region.feret_diameter_max)),
            })
    with open(HERE / "expected.csv", "w", newline="") as out:
        out.write(f"# scikit-image {skimage.__version__}, regionprops of the 8-connected "
                  "particles (measure.label connectivity=2)\n")
        writer = csv.DictWriter(out, fieldnames=list(rows[0]), lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)


if __name__ == "__main__":
    main()

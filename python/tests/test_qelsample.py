"""The qelsample module against qelmeasure, the workstation's measurement on the command line."""

import csv
from concurrent.futures import ThreadPoolExecutor
import io
import json
import subprocess
import tracemalloc

import numpy as np
import pandas as pd
import pytest

import qelsample
from conftest import BIN_DIR, SAMPLES


def qelmeasure_report(path, *options):
    done = subprocess.run([str(BIN_DIR / "qelmeasure"), *options, str(path)],
                          capture_output=True, timeout=30, check=True)
    return done.stdout.decode("ascii")


def without_time(report):
    return report.split("\r\n", 1)[1]


SETTINGS = [
    pytest.param({}, [], id="defaults"),
    pytest.param({"object_color": "white", "threshold": 90}, ["--object-color", "white", "--threshold", "90"],
                 id="white"),
    pytest.param({"window_touch": True, "arrange": 3, "divisions": 6, "min_area": 2,
                  "max_area": 800, "process_area": (20, 30, 400, 300)},
                 ["--window-touch", "--arrange", "3", "--divisions", "6", "--min-area", "2",
                  "--max-area", "800", "--process-area", "20,30,400,300"], id="window"),
]


@pytest.mark.parametrize("settings, options", SETTINGS)
@pytest.mark.parametrize("sample", SAMPLES, ids=lambda p: p.stem)
def test_report_is_qelmeasures(sample, settings, options):
    result = qelsample.measure(qelsample.read_image(sample), **settings)
    expected = qelmeasure_report(sample, *options)
    assert result.report.startswith("Time : ")
    assert without_time(result.report) == without_time(expected)
    assert result.count == int(expected.split("\r\n")[1].split(":")[1])
    assert sum(result.classes) <= result.count


def test_measure_file_is_measure_of_the_read_image():
    direct = qelsample.measure_file(SAMPLES[0])
    read = qelsample.measure(qelsample.read_image(SAMPLES[0]))
    assert without_time(direct.report) == without_time(read.report)
    assert direct.summary_row("a") == read.summary_row("a")


def test_particles_are_the_particle_tables_columns():
    result = qelsample.measure(qelsample.read_image(SAMPLES[1]), scale_um_per_px=0.5)
    frame = pd.DataFrame(result.particles)
    header = qelsample.particle_header(True).decode().rstrip("\r\n").split(",")
    assert list(frame.columns) == header[1:]
    rows = list(csv.reader(io.StringIO(result.particle_rows("img.bmp").decode(), newline="")))
    assert len(rows) == len(frame) == result.count > 0
    for row, (_, particle) in zip(rows, frame.iterrows()):
        assert row[0] == "img.bmp"
        assert [float(v) for v in row[1:]] == pytest.approx(list(particle), rel=0, abs=0)
    assert frame["number"].tolist() == list(range(1, result.count + 1))
    assert frame["ecd_um"].to_numpy() == pytest.approx(frame["ecd"].to_numpy() * 0.5)


def test_distribution_is_the_json_documents():
    result = qelsample.measure(qelsample.read_image(SAMPLES[2]))
    document = json.loads(result.json("x.bmp"))
    assert result.distribution == document["distribution"]
    assert document["count"] == result.count
    summary = result.summary_row("x.bmp").decode().split(",")
    assert float(summary[11]) == result.distribution["number"]["d50"]
    assert float(summary[14]) == result.distribution["volume"]["d50"]


def test_sixteen_bit_images_are_thresholded_on_their_own_scale():
    grey = qelsample.read_image(SAMPLES[0])
    # Levels 256 * g + 7: the threshold 256 * 128 + 7 keeps exactly the levels g >= 128.
    deep = grey.astype(np.uint16) * 256 + 7
    assert without_time(qelsample.measure(deep, threshold=256 * 128 + 7).report) \
        == without_time(qelsample.measure(grey, threshold=128).report)
    assert without_time(qelsample.measure(deep, threshold=256 * 128 + 8).report) \
        == without_time(qelsample.measure(grey, threshold=129).report)


def test_a_contiguous_image_is_not_copied():
    image = np.full((2048, 2048), 255, dtype=np.uint8)
    image[100:110, 100:110] = 0
    tracemalloc.start()
    try:
        qelsample.measure(image)
        in_place = tracemalloc.get_traced_memory()[1]
        tracemalloc.reset_peak()
        copied = qelsample.measure(np.asfortranarray(image))
        through_copy = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert in_place < image.nbytes // 8
    assert through_copy >= image.nbytes  # the check sees a copy where one is made
    assert copied.count == 1


def test_strided_views_are_measured_as_their_copies():
    image = qelsample.read_image(SAMPLES[3])
    view = image[10:400:1, 5:300]
    assert without_time(qelsample.measure(view).report) \
        == without_time(qelsample.measure(view.copy()).report)
    flipped = image[::-1, ::2]
    assert without_time(qelsample.measure(flipped).report) \
        == without_time(qelsample.measure(np.ascontiguousarray(flipped)).report)


@pytest.mark.parametrize("settings, message", [
    ({"divisions": 0}, "Number of division should specify two or more numerical values."),
    ({"min_area": 40, "max_area": 40}, None),
])
def test_refused_settings_raise_the_workstations_message(settings, message):
    with pytest.raises(qelsample.MeasurementError) as raised:
        qelsample.measure(np.zeros((8, 8), np.uint8), **settings)
    if message:
        assert str(raised.value) == message
    assert isinstance(raised.value, ValueError)


@pytest.mark.parametrize("image", [np.zeros((4, 4), np.float64), np.zeros((4, 4, 3), np.uint8),
                                   np.zeros(16, np.uint8)], ids=["float", "colour", "flat"])
def test_other_arrays_raise_the_image_message(image):
    with pytest.raises(TypeError, match="other than eight were inputted"):
        qelsample.measure(image)


@pytest.mark.parametrize("settings", [{"object_color": "green"}, {"arrange": 8},
                                      {"scale_um_per_px": -1}, {"process_area": (1, 2, 3)},
                                      {"geometric_classes": "1,1,10"}])
def test_bad_arguments_name_themselves(settings):
    with pytest.raises(ValueError, match=next(iter(settings))):
        qelsample.measure(np.zeros((8, 8), np.uint8), **settings)


def test_unreadable_files_raise_qelmeasures_message(tmp_path):
    with pytest.raises(qelsample.ImageReadError, match=r"^Reading went wrong.\(ErrCode=-1\)$"):
        qelsample.read_image(tmp_path / "missing.bmp")
    (tmp_path / "text.bmp").write_text("not a bitmap")
    with pytest.raises(qelsample.ImageReadError, match=r"ErrCode=-4"):
        qelsample.measure_file(tmp_path / "text.bmp")


def test_threads_measure_at_once_with_the_same_results():
    images = [qelsample.read_image(sample) for sample in SAMPLES] * 4
    alone = [without_time(qelsample.measure(image).report) for image in images]
    with ThreadPoolExecutor(max_workers=4) as threads:
        together = list(threads.map(lambda image: without_time(qelsample.measure(image).report),
                                    images))
    assert together == alone

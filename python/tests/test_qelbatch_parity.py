"""qelbatch and qelmeasure's batch on the same inputs: the same summary (its comment line
aside), particle table, JSON Lines and saved recipe, with failing files, a recipe, 16-bit PNG
and TIFF images in the set; and the grey PNG and TIFF readers against the arrays they hold."""

import os
import shutil
import subprocess

import numpy as np
import pytest

import qelsample
from conftest import BIN_DIR, SAMPLES
from grey_files import particles, png_bytes, tiff_bytes

QELBATCH = str(BIN_DIR / "qelbatch")
QELMEASURE = str(BIN_DIR / "qelmeasure")
PYTHON = "/usr/bin/python3"


@pytest.fixture
def mixed_folder(tmp_path):
    folder = tmp_path / "mixed"
    folder.mkdir()
    for sample in SAMPLES:
        shutil.copy(sample, folder / sample.name)
    (folder / "broken.bmp").write_bytes(b"BM not really")
    (folder / "truncated.png").write_bytes(png_bytes(particles(np.uint8, 200, 20))[:60])
    (folder / "deep16.png").write_bytes(png_bytes(particles(np.uint16, 40000, 50)))
    (folder / "grey8.tif").write_bytes(tiff_bytes(particles(np.uint8, 220, 10)))
    (folder / "inverted.tiff").write_bytes(tiff_bytes(particles(np.uint8, 35, 245), True))
    return folder


def outputs_of(program, folder, tmp_path, extra):
    named = {name: tmp_path / f"{program}.{name}" for name in ("summary", "particles", "json")}
    command = ([PYTHON, QELBATCH, "--no-progress", "--workers", "2"] if program == "qelbatch"
               else [QELMEASURE, "--jobs", "2"])
    done = subprocess.run([*command, str(folder), "--summary", str(named["summary"]),
                           "--particles", str(named["particles"]), "--json", str(named["json"]),
                           *extra], capture_output=True, timeout=90)
    return done, {name: path.read_bytes() for name, path in named.items()}


def split_comment(summary, program):
    comment, rest = summary.split(b"\r\n", 1)
    prefix = f"# {program} {qelsample.__version__}, ".encode()
    assert comment.startswith(prefix), comment
    date, settings = comment[len(prefix):].split(b", ", 1)
    assert len(date) == len("2026-01-01T00:00:00Z")
    return settings, rest


def test_qelbatch_writes_what_qelmeasure_writes(tmp_path, mixed_folder):
    recipe = tmp_path / "recipe.ini"
    recipe.write_text("; a site's powder\n[Measurement]\nThreshold=128\nDivisions=8\n"
                      "MinArea=4\nMaxArea=400\nScale=\n")
    extra = ["--recipe", str(recipe), "--min-area", "3", "--pool"]
    theirs, expected = outputs_of("qelmeasure", mixed_folder, tmp_path, extra)
    ours, got = outputs_of("qelbatch", mixed_folder, tmp_path, extra)
    assert theirs.returncode == ours.returncode == 1, (theirs.stderr, ours.stderr)

    settings, summary = split_comment(got["summary"], "qelbatch")
    assert (settings, summary) == split_comment(expected["summary"], "qelmeasure")
    assert settings.startswith(b"threshold=128 divisions=8 min_area=3 max_area=400 ")
    assert got["particles"] == expected["particles"]
    assert got["json"] == expected["json"]

    rows = summary.split(b"\r\n")
    assert rows[0].endswith(b",class_8")
    by_file = {row.split(b",")[0].rsplit(b"/", 1)[-1]: row for row in rows[1:-1]}
    assert by_file[b"broken.bmp"].split(b",")[3:5] == [b"error", b"Reading went wrong.(ErrCode=-4)"]
    assert by_file[b"truncated.png"].split(b",")[3] == b"error"
    assert by_file[b"deep16.png"].split(b",")[3] == b"ok"
    assert by_file[b"POOLED"].startswith(b"POOLED,,,ok,")
    for stderr in (theirs.stderr, ours.stderr):
        assert b"1 16-bit image thresholded on their own scale 0..65535 at 128" in stderr
        assert b"broken.bmp: Reading went wrong.(ErrCode=-4)" in stderr


def test_with_a_scale_and_a_window_both_write_the_same(tmp_path, mixed_folder):
    recipe = tmp_path / "scaled.ini"
    recipe.write_text("[Measurement]\nScale=0.65\nWindowTouch=1\nProcessArea=2,3,90,60\n"
                      "ObjectColor=BLACK\nArrange=5\n")
    extra = ["--recipe", str(recipe), "--recursive"]
    theirs, expected = outputs_of("qelmeasure", mixed_folder, tmp_path, extra)
    ours, got = outputs_of("qelbatch", mixed_folder, tmp_path, extra)
    assert theirs.returncode == ours.returncode == 1, (theirs.stderr, ours.stderr)
    assert split_comment(got["summary"], "qelbatch") == split_comment(expected["summary"],
                                                                      "qelmeasure")
    assert b",ok,,um," in got["summary"]
    assert got["particles"] == expected["particles"]
    assert got["particles"].split(b"\r\n")[0].endswith(b",perimeter_um")
    assert got["json"] == expected["json"]


def test_both_write_the_same_overlay_files(tmp_path, mixed_folder):
    # Two images of one stem: the second overlay gets "-2"; the failing files get none.
    shutil.copy(SAMPLES[0], mixed_folder / "grey8.bmp")
    folders = {}
    for program, command in (("qelmeasure", [QELMEASURE, "--jobs", "2"]),
                             ("qelbatch", [PYTHON, QELBATCH, "--no-progress", "--workers", "2"])):
        folders[program] = tmp_path / f"{program}-overlays"
        done = subprocess.run([*command, str(mixed_folder), "--summary", str(tmp_path / program),
                               "--threshold", "100", "--overlay-dir", str(folders[program])],
                              capture_output=True, timeout=90)
        assert done.returncode == 1, done.stderr
    written = {program: {path.name: path.read_bytes() for path in folder.iterdir()}
               for program, folder in folders.items()}
    assert "grey8.png" in written["qelbatch"] and "grey8-2.png" in written["qelbatch"]
    assert "broken.png" not in written["qelbatch"] and "truncated.png" not in written["qelbatch"]
    assert len(written["qelbatch"]) == len(SAMPLES) + 4
    assert all(png.startswith(b"\x89PNG") for png in written["qelbatch"].values())
    assert written["qelbatch"] == written["qelmeasure"]


def test_an_overlay_folder_that_is_the_image_folder_is_refused(tmp_path):
    (tmp_path / "a.png").write_bytes(b"")
    shutil.copy(SAMPLES[0], tmp_path / "a.bmp")
    done = subprocess.run([PYTHON, QELBATCH, "--no-progress", "--workers", "1", str(tmp_path),
                           "--overlay-dir", str(tmp_path)], capture_output=True, timeout=60)
    assert done.returncode == 1
    assert b"an output of the batch would replace this image" in done.stderr
    assert (tmp_path / "a.png").read_bytes() == b""


def test_camera_frames_are_measured_by_qelmeasure_on_this_machine(tmp_path):
    camera = tmp_path / "camera.ini"
    camera.write_text(f"[Video]\nSource=files\nFolder={SAMPLES[0].parent}\nPattern=*.bmp\n")
    arguments = ["--camera", str(camera), "--frames", "3", "--divisions", "4"]
    ours = subprocess.run([PYTHON, QELBATCH, "--workers", "3", *arguments], capture_output=True,
                          timeout=60)
    theirs = subprocess.run([QELMEASURE, *arguments, "--summary", "-"], capture_output=True,
                            timeout=60)
    assert ours.returncode == theirs.returncode == 0, ours.stderr
    rows = ours.stdout.split(b"\r\n")
    assert [row.split(b",")[0] for row in rows[2:5]] == [
        f"{camera}#{frame}".encode() for frame in (1, 2, 3)]
    assert rows[1:] == theirs.stdout.split(b"\r\n")[1:]
    shared = subprocess.run([PYTHON, QELBATCH, *arguments, "--scheduler", "tcp://127.0.0.1:9"],
                            capture_output=True, timeout=60)
    assert shared.returncode == 2
    assert b"a cluster's workers cannot reach" in shared.stderr


def test_both_save_the_same_recipe(tmp_path):
    saved = {}
    for program, command in (("qelmeasure", [QELMEASURE]), ("qelbatch", [PYTHON, QELBATCH])):
        target = tmp_path / f"{program}.ini"
        done = subprocess.run([*command, "--threshold", "90", "--process-area", "1,2,300,400",
                               "--scale", "0.5", "--object-color", "white", "--save-recipe",
                               str(target)], capture_output=True, timeout=60)
        assert done.returncode == 0, done.stderr
        saved[program] = target.read_bytes()
    assert saved["qelbatch"] == saved["qelmeasure"]
    assert qelsample.read_recipe(tmp_path / "qelbatch.ini") == {
        "threshold": 90, "divisions": 20, "min_area": 5, "max_area": 300,
        "object_color": "white", "arrange": 0, "window_touch": False,
        "process_area": (1.0, 2.0, 300.0, 400.0), "scale_um_per_px": 0.5}


@pytest.mark.parametrize("name, levels, encode, threshold", [
    ("grey8.png", particles(np.uint8, 200, 20), png_bytes, 128),
    ("deep16.png", particles(np.uint16, 50000, 900), png_bytes, 30000),
    ("grey8.tif", particles(np.uint8, 180, 30), tiff_bytes, 100),
    ("deep16.tiff", particles(np.uint16, 60000, 10), tiff_bytes, 1000),
])
def test_a_grey_file_is_measured_as_the_array_it_holds(tmp_path, name, levels, encode, threshold):
    path = tmp_path / name
    path.write_bytes(encode(levels))
    from_file = qelsample.measure_file(path, threshold=threshold, min_area=2)
    from_array = qelsample.measure(levels, threshold=threshold, min_area=2)
    assert from_file.count == from_array.count == 5
    assert from_file.classes == from_array.classes
    assert from_file.particles["area"].tolist() == from_array.particles["area"].tolist()


def test_a_min_is_white_tiff_reads_as_min_is_black(tmp_path):
    levels = particles(np.uint8, 200, 20)
    (tmp_path / "white.tif").write_bytes(tiff_bytes(255 - levels, min_is_white=True))
    assert qelsample.measure_file(tmp_path / "white.tif", min_area=2).count == 5


def test_a_recipe_mistake_names_its_line(tmp_path):
    recipe = tmp_path / "bad.ini"
    recipe.write_text("[Measurement]\nThreshold=128\nArrange=9\n")
    for command in ([QELMEASURE], [PYTHON, QELBATCH, "--no-progress"]):
        done = subprocess.run([*command, "--recipe", str(recipe), str(SAMPLES[0]), "--summary",
                               "-"], capture_output=True, timeout=60)
        assert done.returncode == 1
        assert b"line 3: Arrange: a numbering order from 0 to 7, not '9'" in done.stderr
        assert done.stdout == b""

"""qelbatch on real Dask clusters of worker processes on 127.0.0.1: a LocalCluster, and a
dask scheduler with dask worker processes started here, one of them killed mid-batch."""

import contextlib
import csv
import io
import os
import shutil
import signal
import socket
import struct
import subprocess
import time

import pytest
from distributed import Client

import qelsample
from conftest import BIN_DIR, SAMPLES

QELBATCH = str(BIN_DIR / "qelbatch")
QELMEASURE = str(BIN_DIR / "qelmeasure")
PYTHON = "/usr/bin/python3"
RUN_TIMEOUT = 60


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def colour_bitmap(width=3, height=2):
    """A 24-bit bitmap, which reads but cannot be measured."""
    row = bytes(3 * width) + bytes(-3 * width % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


@pytest.fixture
def image_folder(tmp_path):
    """The samples, one of them under a name that needs quoting, an unreadable file and a
    colour bitmap (both error rows), a capital name, a file that is not an image, and a subfolder."""
    folder = tmp_path / "images"
    (folder / "sub").mkdir(parents=True)
    for sample in SAMPLES:
        shutil.copy(sample, folder / sample.name)
    shutil.copy(SAMPLES[0], folder / "b,\"quoted\".bmp")
    shutil.copy(SAMPLES[2], folder / "Zeta.bmp")  # byte order: before every lowercase name
    shutil.copy(SAMPLES[1], folder / "sub" / "deeper.BMP")
    (folder / "broken.bmp").write_bytes(b"BM not really")
    (folder / "colour.bmp").write_bytes(colour_bitmap())
    (folder / "notes.txt").write_text("not an image")
    return folder


def without_comment(summary):
    """The summary after its first line, the comment that names the program and the settings."""
    comment, rest = summary.split(b"\r\n", 1)
    assert comment.startswith(b"# qelbatch " + qelsample.__version__.encode() + b", ")
    return rest


def run(arguments, stdin=None, timeout=RUN_TIMEOUT):
    return subprocess.run([PYTHON, QELBATCH, "--no-progress", *map(str, arguments)], input=stdin,
                          capture_output=True, timeout=timeout)


def expected_outputs(paths, settings=None, pool=False):
    """What the batch must write, item by item from the module in this process."""
    settings = settings or {}
    divisions = settings.get("divisions", 20)
    items = [qelsample.batch_item(os.fsencode(p), **settings) for p in paths]
    summary = qelsample.summary_header(divisions) + b"".join(i["summary"] for i in items)
    particles = qelsample.particle_header(False) + b"".join(i["particles"] for i in items)
    documents = b"".join(i["json"] for i in items)
    if pool:
        pooled = qelsample.Pool(**settings)
        for item in items:
            pooled.add_item(item)
        summary += pooled.summary_row()
        documents += pooled.json()
    return summary, particles, documents


def images_in(folder, recursive=False):
    found = [p for p in folder.rglob("*") if p.suffix.lower() == ".bmp"] if recursive \
        else [p for p in folder.iterdir() if p.suffix.lower() == ".bmp"]
    return sorted(found, key=lambda p: os.fsencode(p))


def run_with_outputs(tmp_path, inputs, *options):
    outputs = {name: tmp_path / f"out.{name}" for name in ("summary", "particles", "json")}
    done = run([*inputs, *options, "--summary", outputs["summary"],
                "--particles", outputs["particles"], "--json", outputs["json"]])
    summary, particles, documents = (outputs[name].read_bytes()
                                     for name in ("summary", "particles", "json"))
    return done, (without_comment(summary), particles, documents)


def csv_rows(data):
    return list(csv.reader(io.StringIO(data.decode(), newline="")))


def check_against_qelmeasure(summary, particles, paths):
    """Each row says what qelmeasure says of that file alone: its count and classes, or its
    message; the particle rows are qelmeasure's particle table after the file column."""
    rows = csv_rows(summary)[1:]
    assert [row[0] for row in rows] == [str(path) for path in paths]
    particle_rows = csv_rows(particles)[1:]
    for row, path in zip(rows, paths):
        table = path.parent / (path.name + ".particles.csv")
        done = subprocess.run([QELMEASURE, "--particles", str(table), str(path)],
                              capture_output=True, timeout=30)
        if done.returncode == 0:
            report = done.stdout.decode().split("\r\n")
            assert row[3:6] == ["ok", "", "px"]
            assert int(row[6]) == int(report[1].split(":")[1])
            assert row[19:] == [line.rsplit(":", 1)[1].strip() for line in report[4:-1]]
            theirs = csv_rows(table.read_bytes())[1:]
            assert [r[1:] for r in particle_rows if r[0] == str(path)] == theirs
            table.unlink()
        else:
            assert row[3] == "error"
            assert row[4] == done.stderr.decode().strip().split(f"{path}: ", 1)[1]


def test_local_cluster_of_two_worker_processes(tmp_path, image_folder):
    done, outputs = run_with_outputs(tmp_path, [image_folder], "--workers", "2", "--pool")
    assert done.returncode == 1, done.stderr  # the two failing files
    paths = images_in(image_folder)
    assert outputs == expected_outputs(paths, pool=True)
    assert outputs[0].count(b",error,") == 2
    assert outputs[0].split(b"\r\n")[-2].startswith(b"POOLED,,,ok,")
    check_against_qelmeasure(outputs[0].rsplit(b"POOLED", 1)[0], outputs[1], paths)
    assert b"broken.bmp: Reading went wrong.(ErrCode=-4)" in done.stderr


def test_inputs_files_folders_recursive_and_standard_input(tmp_path, image_folder):
    listed = b"".join(os.fsencode(p) + b"\n" for p in reversed(SAMPLES[:2]))
    done = run(["-", image_folder, "--recursive", "--workers", "1", "--divisions", "4"],
               stdin=listed)
    assert done.returncode == 1, done.stderr
    paths = sorted([*SAMPLES[:2], *images_in(image_folder, recursive=True)],
                   key=lambda p: os.fsencode(p))
    assert without_comment(done.stdout) == expected_outputs(paths, {"divisions": 4})[0]
    assert b"deeper.BMP" in done.stdout


@contextlib.contextmanager
def dask_cluster(worker_count):
    """A dask scheduler and `worker_count` dask worker processes (no nanny, so that each
    process is the worker itself) on 127.0.0.1; stopped, by their own ids, at the end."""
    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    environment = dict(os.environ, PYTHONPATH=str(BIN_DIR))
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "env": environment}
    processes = [subprocess.Popen(["/usr/bin/dask-scheduler", "--host", "127.0.0.1", "--port",
                                   str(port), "--no-dashboard"], **quiet)]
    try:
        for _ in range(worker_count):
            processes.append(subprocess.Popen(
                ["/usr/bin/dask-worker", address, "--host", "127.0.0.1", "--nthreads", "1",
                 "--no-nanny", "--no-dashboard"], **quiet))
        with Client(address, timeout=30) as client:
            client.wait_for_workers(worker_count, timeout=30)
        yield address, processes[1:]
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.kill()
            process.wait(timeout=10)


def test_running_scheduler_and_workers(tmp_path, image_folder):
    with dask_cluster(2) as (address, _):
        done, outputs = run_with_outputs(tmp_path, [image_folder], "--scheduler", address,
                                         "--pool")
    assert done.returncode == 1, done.stderr
    assert outputs == expected_outputs(images_in(image_folder), pool=True)


def test_a_killed_worker_costs_nothing(tmp_path):
    # Many images (links to the samples), so that the batch is still running at the kill.
    folder = tmp_path / "many"
    folder.mkdir()
    for i in range(1500):
        (folder / f"image{i:04}.bmp").symlink_to(SAMPLES[i % len(SAMPLES)])
    paths = images_in(folder)
    with dask_cluster(2) as (address, workers):
        batch = subprocess.Popen(
            [PYTHON, QELBATCH, "--no-progress", folder, "--scheduler", address, "--particles",
             tmp_path / "particles.csv", "--summary", tmp_path / "summary.csv"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            with Client(address, timeout=30) as observer:
                def finished_tasks(dask_scheduler):
                    return sum(t.state == "memory" for t in dask_scheduler.tasks.values())
                deadline = time.monotonic() + RUN_TIMEOUT
                while observer.run_on_scheduler(finished_tasks) < 100:
                    assert time.monotonic() < deadline and batch.poll() is None
                    time.sleep(0.01)
                os.kill(workers[0].pid, signal.SIGKILL)
                done_at_kill = observer.run_on_scheduler(finished_tasks)
            assert done_at_kill < len(paths)
            _, errors = batch.communicate(timeout=RUN_TIMEOUT)
        finally:
            if batch.poll() is None:
                batch.kill()
                batch.wait()
        assert workers[0].wait(timeout=10) == -signal.SIGKILL
    assert batch.returncode == 0, errors
    summary, particles, _ = expected_outputs(paths)
    assert without_comment((tmp_path / "summary.csv").read_bytes()) == summary
    assert (tmp_path / "particles.csv").read_bytes() == particles


def test_an_unreachable_scheduler_is_an_error_within_the_timeout():
    address = f"tcp://127.0.0.1:{free_port()}"
    started = time.monotonic()
    done = run([SAMPLES[0], "--scheduler", address, "--timeout", "2"], timeout=30)
    assert done.returncode == 1
    assert time.monotonic() - started < 25
    assert f"qelbatch: cannot reach the scheduler {address} within 2 s".encode() in done.stderr
    assert done.stdout == b""


@pytest.mark.parametrize("arguments, message", [
    (["--summary", "-", "--json", "-"], b"--summary and --json cannot both write"),
    (["--geometric-classes", "1,1,10"], b"geometric_classes"),
    (["--scale", "-2"], b"scale_um_per_px"),
])
def test_usage_errors(arguments, message):
    done = run([SAMPLES[0], *arguments], timeout=30)
    assert done.returncode == 2
    assert message in done.stderr


def test_a_folder_without_images_gives_the_headers_alone(tmp_path):
    done = run([tmp_path, "--divisions", "3", "--pool"], timeout=30)
    assert done.returncode == 0, done.stderr
    assert without_comment(done.stdout) == (qelsample.summary_header(3)
                                            + qelsample.Pool(divisions=3).summary_row())


def test_an_output_that_cannot_be_written_fails_the_run(tmp_path):
    done = run([SAMPLES[0], "--workers", "1", "--summary", tmp_path / "missing" / "s.csv"])
    assert done.returncode == 1
    assert b"writing went wrong" in done.stderr

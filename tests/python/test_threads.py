"""Renders from other threads, progress from the calling thread, Ctrl-C, and no leak over many renders."""

import os
import resource
import signal
import threading
import time
import tracemalloc

import numpy as np
import pytest

import penumbra

SMALL = penumbra.Camera(size=(256, 192), divisor=16)


def test_progress_comes_from_the_calling_thread_and_reaches_the_total():
    calls = []
    caller = threading.get_ident()
    camera = penumbra.Camera(size=(1024, 768), divisor=4)
    penumbra.render(penumbra.Scene.builtin(), camera, threads=2,
                    progress=lambda done, total: calls.append((done, total, threading.get_ident())))
    assert calls, "progress is called at least once"
    assert all(ident == caller for _, _, ident in calls)
    dones = [done for done, _, _ in calls]
    assert dones == sorted(dones) and len(set(dones)) == len(dones)
    assert calls[-1][:2] == (256 * 192, 256 * 192)


def test_an_exception_from_progress_stops_the_render():
    def fail(done, total):
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        penumbra.render(penumbra.Scene.builtin(), progress=fail)
    # The module still renders afterwards.
    assert penumbra.render(penumbra.Scene.builtin(), SMALL)["colour"].shape == (12, 16, 3)


def test_ctrl_c_raises_keyboard_interrupt():
    # A render of many seconds, interrupted a moment after it starts.
    camera = penumbra.Camera(size=(1024, 768), divisor=1)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            penumbra.render(penumbra.Scene.builtin(), camera, shading="converged", threads=2)
    finally:
        timer.cancel()
    expected = penumbra.render(penumbra.Scene.builtin(), SMALL)["colour"]
    assert np.array_equal(penumbra.render(penumbra.Scene.builtin(), SMALL)["colour"], expected)


def test_a_render_in_a_background_thread_while_the_main_thread_runs_python():
    expected = penumbra.render(penumbra.Scene.builtin(), penumbra.Camera(size=(512, 384)))["colour"]
    results = {}

    def work():
        results["colour"] = penumbra.render(penumbra.Scene.builtin(), penumbra.Camera(size=(512, 384)))["colour"]

    thread = threading.Thread(target=work)
    thread.start()
    # The interpreter is not held while the workers render: this loop runs meanwhile.
    spins = 0
    while thread.is_alive():
        spins += 1
        sum(range(1000))
    thread.join()
    assert spins > 0
    assert np.array_equal(results["colour"], expected)


def rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def test_repeated_renders_do_not_leak():
    scene = penumbra.Scene.builtin()
    outputs = ("colour",) + tuple(penumbra.AOV_NAMES)
    for _ in range(10):  # the allocator's pools and the thread pool settle first
        penumbra.render(scene, SMALL, outputs=outputs)
    tracemalloc.start()
    before = rss_kib()
    first = tracemalloc.take_snapshot()
    for _ in range(100):
        penumbra.render(scene, SMALL, outputs=outputs)
        penumbra.Scene.from_arrays(**scene.arrays())
    grown_python = sum(s.size_diff for s in tracemalloc.take_snapshot().compare_to(first, "filename"))
    tracemalloc.stop()
    grown = rss_kib() - before
    # Each render returns arrays of a few kilobytes; 100 leaked ones would show.
    assert grown_python < 64 * 1024
    assert grown < 4 * 1024, f"resident size grew by {grown} KiB over 100 renders"

"""Fixtures of the Python module's tests: the headless renderer to compare with, and PFM reading."""

import os
import subprocess

import numpy as np
import pytest


def read_pfm(path):
    """A PFM file's samples as an array, top row first: H x W x 3 for colour, H x W for greyscale."""
    with open(path, "rb") as f:
        kind = f.readline().strip()
        width, height = (int(v) for v in f.readline().split())
        scale = float(f.readline())
        assert scale < 0, "the renderer writes little-endian PFM"
        channels = 3 if kind == b"PF" else 1
        values = np.frombuffer(f.read(), dtype="<f4")
    shape = (height, width, channels) if channels == 3 else (height, width)
    return values.reshape(shape)[::-1]


@pytest.fixture(scope="session")
def renderer():
    """Runs penumbra-render with the given arguments; its standard error on failure."""
    binary = os.environ["PENUMBRA_RENDER"]

    def run(*args):
        done = subprocess.run([binary, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        assert done.returncode == 0, done.stderr
        return done

    return run


@pytest.fixture(scope="session")
def scenes():
    return os.environ["PENUMBRA_SCENES"]

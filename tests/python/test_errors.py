"""Bad arguments raise the right exceptions with the command line's words, and never crash."""

import numpy as np
import pytest

import penumbra

TRIANGLE = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0]], float)
LIT = {"emission": np.array([[1.0, 1.0, 1.0]])}

CASES = [
    ("a field of view of 200 degrees", lambda: penumbra.Camera(fov=200), ValueError,
     "--fov must be a number of degrees in (0, 180), not '200'"),
    ("divisor 3", lambda: penumbra.Camera(divisor=3), ValueError, "--divisor must be 1, 4 or 16"),
    ("footprint 2", lambda: penumbra.Camera(footprint=2), ValueError, "--footprint must be 1 or 5"),
    ("an empty image", lambda: penumbra.Camera(size=(8, 8), divisor=16), ValueError, "gives an empty image"),
    ("a negative size", lambda: penumbra.Camera(size=(-4, 8)), ValueError, "--size must be WxH"),
    ("an infinite eye", lambda: penumbra.Camera(eye=(float("inf"), 0, 0)), ValueError, "--eye must be three finite"),
    ("eye and target alike", lambda: penumbra.Camera(eye=(1, 1, 1), target=(1, 1, 1)), ValueError, "--target"),
    ("an eye of two numbers", lambda: penumbra.Camera(eye=(1, 2)), TypeError, ""),
    ("a size that is a word", lambda: penumbra.Camera(size="big"), TypeError, ""),
    ("shading by rays", lambda: penumbra.render(penumbra.Scene.builtin(), shading="rays"), ValueError,
     "--shading must be point or converged"),
    ("five bounces", lambda: penumbra.render(penumbra.Scene.builtin(), bounces=5), ValueError,
     "--bounces must be a whole number in 0..4"),
    ("no tolerance", lambda: penumbra.render(penumbra.Scene.builtin(), shading_tolerance=0), ValueError,
     "--shading-tolerance must be a positive number"),
    ("negative threads", lambda: penumbra.render(penumbra.Scene.builtin(), threads=-1), ValueError, "--threads"),
    ("an unknown output", lambda: penumbra.render(penumbra.Scene.builtin(), outputs=("colour", "motion")), ValueError,
     "unknown output 'motion'"),
    ("an output that is a number", lambda: penumbra.render(penumbra.Scene.builtin(), outputs=(1,)), TypeError,
     "outputs must be names"),
    ("progress that cannot be called", lambda: penumbra.render(penumbra.Scene.builtin(), progress=3), TypeError,
     "progress must be callable"),
    ("a scene that is not one", lambda: penumbra.render("builtin"), TypeError, ""),
    ("a missing file", lambda: penumbra.Scene.load("no/such/scene.obj"), penumbra.SceneError,
     "no/such/scene.obj: no such file"),
    ("an empty file name", lambda: penumbra.Scene.load(""), ValueError, "needs a file name"),
    ("up x", lambda: penumbra.Scene.load("scene.obj", up="x"), ValueError, "--up must be y or z"),
    ("vertices of two coordinates", lambda: penumbra.Scene.from_arrays(np.zeros((3, 2)), [[0, 1, 2]], **LIT),
     ValueError, "vertices must be an array of shape (N, 3)"),
    ("vertices that are words", lambda: penumbra.Scene.from_arrays([["a", "b", "c"]], [[0, 0, 0]], **LIT), TypeError,
     "vertices must be an array of numbers"),
    ("an index out of range", lambda: penumbra.Scene.from_arrays(TRIANGLE, [[0, 1, 3]], **LIT), ValueError,
     "triangle 0 names vertex 3: there are 3"),
    ("a fractional index", lambda: penumbra.Scene.from_arrays(TRIANGLE, [[0, 1, 1.5]], **LIT), ValueError,
     "names vertex 1.5"),
    ("a vertex not a number", lambda: penumbra.Scene.from_arrays(TRIANGLE * np.nan, [[0, 1, 2]], **LIT), ValueError,
     "vertex 0 is not three finite numbers"),
    ("albedo of the wrong count", lambda: penumbra.Scene.from_arrays(TRIANGLE, [[0, 1, 2]], albedo=np.ones((2, 3)),
                                                                     **LIT), ValueError, "albedo must be an array of shape (1, 3)"),
    ("no light", lambda: penumbra.Scene.from_arrays(TRIANGLE, [[0, 1, 2]]), ValueError, "the scene has no light"),
]


@pytest.mark.parametrize("name,call,kind,words", CASES, ids=[c[0] for c in CASES])
def test_bad_arguments_raise(name, call, kind, words):
    with pytest.raises(kind) as raised:
        call()
    assert words in str(raised.value)


def test_a_bad_scene_file_names_its_line(tmp_path):
    path = tmp_path / "broken.obj"
    path.write_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 40\n")
    with pytest.raises(penumbra.SceneError) as raised:
        penumbra.Scene.load(str(path))
    assert str(raised.value).startswith(str(path) + ":4: ")

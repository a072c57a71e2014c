"""The module's renders against penumbra-render's files, bit for bit, and against the built-in scene."""

import os

import numpy as np
import pytest

import penumbra
from conftest import read_pfm

# Each case: the command line's options and the same settings for the module.
CASES = [
    ("the start view", [], {}, {}),
    ("small, from the side", ["--size", "512x384", "--divisor", "16", "--eye", "2,-4,1", "--target", "0,0,0"],
     {"size": (512, 384), "divisor": 16, "eye": (2, -4, 1), "target": (0, 0, 0)}, {}),
    ("wide footprint, narrow field", ["--size", "256x192", "--footprint", "5", "--fov", "40.5", "--eye", "1.2,-1.5,0.3",
                                      "--target", "0,0,-0.2"],
     {"size": (256, 192), "footprint": 5, "fov": 40.5, "eye": (1.2, -1.5, 0.3), "target": (0, 0, -0.2)}, {}),
    ("converged shading", ["--size", "256x192", "--divisor", "16", "--shading", "converged"],
     {"size": (256, 192), "divisor": 16}, {"shading": "converged"}),
    ("converged, tolerance and a bounce", ["--size", "256x192", "--divisor", "16", "--shading", "converged",
                                           "--shading-tolerance", "0.5", "--bounces", "1", "--threads", "1"],
     {"size": (256, 192), "divisor": 16}, {"shading": "converged", "shading_tolerance": 0.5, "bounces": 1,
                                            "threads": 1}),
    ("an eye without a target", ["--size", "256x192", "--eye", "0.5,-3,1"], {"size": (256, 192), "eye": (0.5, -3, 1)},
     {}),
]


def bits(a):
    return np.ascontiguousarray(a, dtype=np.float32).view(np.uint32)


@pytest.mark.parametrize("name,options,camera,settings", CASES, ids=[c[0] for c in CASES])
def test_colour_and_outputs_equal_the_command_line_files(tmp_path, renderer, name, options, camera, settings):
    out = tmp_path / "view.pfm"
    renderer("-o", str(out), "--aov", "coverage,body,depth,normal,albedo", *options)
    result = penumbra.render(penumbra.Scene.builtin(), penumbra.Camera(**camera),
                             outputs=("colour",) + tuple(penumbra.AOV_NAMES), **settings)
    assert np.array_equal(bits(result["colour"]), bits(read_pfm(out)))
    for layer in ["coverage", "body_coverage", "depth", "normal", "albedo"]:
        assert np.array_equal(bits(result[layer]), bits(read_pfm(tmp_path / f"view.{layer}.aov.pfm"))), layer
    assert np.array_equal(result["body"], read_pfm(tmp_path / "view.body.aov.pfm").astype(np.int32))


def test_a_scene_file_with_its_framing_equals_the_command_line(tmp_path, renderer, scenes):
    out = tmp_path / "box.pfm"
    box = os.path.join(scenes, "cornell_box.obj")
    renderer("-o", str(out), "--scene", box, "--size", "256x256", "--divisor", "16")
    scene = penumbra.Scene.load(box)
    camera = penumbra.Camera(size=(256, 256), divisor=16)
    assert np.array_equal(bits(penumbra.render(scene, camera)["colour"]), bits(read_pfm(out)))
    # The framing camera is the one the command line places.
    framed = scene.framing_camera(size=(256, 256), divisor=16)
    assert np.array_equal(bits(penumbra.render(scene, framed)["colour"]), bits(read_pfm(out)))


def test_arrays_of_the_builtin_scene_render_as_the_builtin_scene():
    builtin = penumbra.Scene.builtin()
    arrays = builtin.arrays()
    assert arrays["vertices"].shape == (33, 3) and arrays["triangles"].shape == (11, 3)
    copy = penumbra.Scene.from_arrays(**arrays)
    assert (copy.body_count, copy.light_count) == (builtin.body_count, builtin.light_count)
    outputs = ("colour",) + tuple(penumbra.AOV_NAMES)
    for camera in [penumbra.Camera(eye=(0.5, -5.5, 2), target=(0.5, 4.5, 2), divisor=16),
                   penumbra.Camera(eye=(2, -4, 1), target=(0, 0, 0), size=(256, 192), footprint=5)]:
        a = penumbra.render(builtin, camera, outputs=outputs)
        b = penumbra.render(copy, camera, outputs=outputs)
        for name in a:
            assert np.array_equal(a[name], b[name], equal_nan=True), name


def test_outputs_hold_what_an_empty_window_gives_where_nothing_is_seen():
    # Looking straight down from below the floor, through its back: the floor is one-sided.
    scene = penumbra.Scene.from_arrays(np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0]], float), np.array([[0, 1, 2]]),
                                       emission=np.array([[1.0, 1.0, 1.0]]))
    camera = penumbra.Camera(eye=(0.3, 3, 0.3), target=(0.3, 0, 0.3), size=(64, 48), divisor=16)
    r = penumbra.render(scene, camera, outputs=("colour",) + tuple(penumbra.AOV_NAMES))
    assert r["colour"].shape == (3, 4, 3)
    assert (r["coverage"] == 0).all() and (r["body"] == -1).all() and np.isnan(r["depth"]).all()
    assert (r["normal"] == 0).all() and (r["albedo"] == 0).all() and (r["colour"] == 0).all()


def test_two_sided_scenes_equal_the_command_line(tmp_path, renderer, scenes):
    # From below the floor, whose back a one-sided face does not show.
    view = ["--size", "256x192", "--divisor", "16", "--eye", "0.5,-4,-1.6", "--target", "0,0,-0.9"]
    camera = penumbra.Camera(eye=(0.5, -4, -1.6), target=(0, 0, -0.9), size=(256, 192), divisor=16)
    renderer("-o", str(tmp_path / "under.pfm"), "--two-sided", *view)
    under = penumbra.render(penumbra.Scene.builtin(two_sided=True), camera)["colour"]
    assert np.array_equal(bits(under), bits(read_pfm(tmp_path / "under.pfm")))
    assert not np.array_equal(under, penumbra.render(penumbra.Scene.builtin(), camera)["colour"])
    box = os.path.join(scenes, "cornell_box.obj")
    renderer("-o", str(tmp_path / "box.pfm"), "--scene", box, "--two-sided", "--size", "256x256", "--divisor", "16")
    framed = penumbra.render(penumbra.Scene.load(box, two_sided=True), penumbra.Camera(size=(256, 256), divisor=16))
    assert np.array_equal(bits(framed["colour"]), bits(read_pfm(tmp_path / "box.pfm")))

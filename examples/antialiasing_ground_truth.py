#!/usr/bin/env python3
"""Anti-aliasing ground truth: the exact coverage of every pixel against 1, 4 and 16 point samples.

The two pyramids of the built-in scene, without floor and sky, are rendered with the exact coverage
output; the same triangles are then point-sampled by rays in numpy (a regular n x n grid in each pixel)
and the error of each estimate is plotted.

    PYTHONPATH=build/python python3 examples/antialiasing_ground_truth.py [OUT.png]
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import penumbra  # noqa: E402

EYE = np.array([2.2, -3.4, 0.4])
TARGET = np.array([0.1, -0.2, -0.5])
FOV = 45.0
WIDTH, HEIGHT = 160, 120  # image pixels (divisor 1)


def pyramids_scene():
    """The built-in scene's lamp (out of view) and its two pyramids."""
    arrays = penumbra.Scene.builtin().arrays()
    keep = [0] + list(range(2, 10))  # the lamp, then the eight faces of the pyramids
    triangles = arrays["triangles"][keep]
    return penumbra.Scene.from_arrays(arrays["vertices"], triangles, arrays["albedo"][keep],
                                      arrays["emission"][keep]), arrays["vertices"], triangles[1:]


def sample_coverage(vertices, triangles, n):
    """Point-sampled coverage: n x n rays per pixel against the front faces, in the command line's frame."""
    # The scene is y up; the camera's coordinates are z up: (x, y, z) is (x, -z, y) there.
    v = np.stack([vertices[:, 0], -vertices[:, 2], vertices[:, 1]], axis=1)
    back = (EYE - TARGET) / np.linalg.norm(EYE - TARGET)
    x_axis = np.cross([0.0, 0.0, 1.0], back)
    x_axis /= np.linalg.norm(x_axis)
    y_axis = np.cross(back, x_axis)
    pixel = np.tan(np.radians(FOV) / 2) * 2 / WIDTH  # the image plane one unit ahead of the eye
    origin = EYE - back - (WIDTH / 2 * x_axis + HEIGHT / 2 * y_axis) * pixel
    offsets = (np.arange(n) + 0.5) / n
    sx = (np.arange(WIDTH)[:, None] + offsets[None, :]).ravel()
    sy = (np.arange(HEIGHT)[:, None] + offsets[None, :]).ravel()
    px, py = np.meshgrid(sx, sy)  # rows from the bottom
    points = origin + (px[..., None] * x_axis + py[..., None] * y_axis) * pixel
    d = points - EYE
    hit = np.zeros(px.shape, bool)
    for a, b, c in v[triangles]:
        normal = np.cross(b - a, c - a)
        if np.dot(normal, EYE - a) <= 0:
            continue  # a back face shows nothing
        # Moller-Trumbore against every ray at once.
        e1, e2 = b - a, c - a
        p = np.cross(d, e2)
        det = p @ e1
        s = EYE - a
        u = (p @ s) / det
        q = np.cross(s, e1)
        w = (d @ q) / det
        t = (q @ e2) / det
        hit |= (u >= 0) & (w >= 0) & (u + w <= 1) & (t > 0)
    covered = hit.reshape(HEIGHT, n, WIDTH, n).mean(axis=(1, 3))
    return covered[::-1]  # top row first, as the renderer's arrays


def main(out):
    scene, vertices, triangles = pyramids_scene()
    camera = penumbra.Camera(eye=tuple(EYE), target=tuple(TARGET), fov=FOV, size=(WIDTH, HEIGHT), divisor=1)
    # The lamp is out of view: what is covered is covered by the pyramids.
    truth = penumbra.render(scene, camera, outputs=("coverage",))["coverage"]
    edges = (truth > 0) & (truth < 1)
    fig, axes = plt.subplots(1, 4, figsize=(16, 3.8))
    axes[0].imshow(truth, cmap="gray", vmin=0, vmax=1)
    axes[0].set_title("exact coverage")
    for ax, n in zip(axes[1:], (1, 2, 4)):
        error = sample_coverage(vertices, triangles, n) - truth
        rms = np.sqrt(np.mean(error[edges] ** 2))
        im = ax.imshow(error, cmap="RdBu", vmin=-0.5, vmax=0.5)
        ax.set_title(f"{n * n} point sample{'s' if n > 1 else ''} per pixel\nerror, RMS {rms:.3f} over edge pixels")
    for ax in axes:
        ax.set_xticks([])
        ax.set_yticks([])
    fig.colorbar(im, ax=axes[1:].tolist(), fraction=0.02)
    fig.savefig(out, dpi=100, bbox_inches="tight")
    print("wrote", out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "antialiasing.png")

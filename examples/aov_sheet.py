#!/usr/bin/env python3
"""An exact output sheet of the built-in scene: colour, coverage, body, depth and normal side by side.

    PYTHONPATH=build/python python3 examples/aov_sheet.py [OUT.png]
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import penumbra  # noqa: E402


def main(out):
    scene = penumbra.Scene.builtin()
    camera = penumbra.Camera(eye=(1.8, -3.2, 0.6), target=(0.1, -0.2, -0.6), size=(320, 240), divisor=1)
    r = penumbra.render(scene, camera, outputs=("colour", "coverage", "body", "depth", "normal"))
    panels = [
        ("colour", np.clip(r["colour"], 0, 1) ** (1 / 2.2), {}),
        ("coverage", r["coverage"], {"cmap": "gray", "vmin": 0, "vmax": 1}),
        ("body covering most", np.ma.masked_less(r["body"], 0), {"cmap": "tab20", "vmin": 0, "vmax": 19}),
        ("depth along the view axis", np.ma.masked_invalid(r["depth"]), {"cmap": "viridis_r"}),
        ("normal, x y z as red green blue", np.clip(0.5 + 0.5 * r["normal"], 0, 1), {}),
    ]
    fig, axes = plt.subplots(1, 5, figsize=(21, 3.6))
    for ax, (title, image, style) in zip(axes, panels):
        shown = ax.imshow(image, **style)
        ax.set_title(title)
        ax.set_xticks([])
        ax.set_yticks([])
        if title.startswith("depth"):
            fig.colorbar(shown, ax=ax, fraction=0.035)
    fig.savefig(out, dpi=100, bbox_inches="tight")
    print("wrote", out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "aov_sheet.png")

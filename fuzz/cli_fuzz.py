#!/usr/bin/env python3
"""The command-line fuzzer: feeds penumbra-render mutated arguments, cameras files and scene files.

Each run gets a fresh folder of inputs and an empty folder for its output. A run fails the fuzzer when it
ends on a signal, runs past the time limit, grows past the memory limit, succeeds without its image (or
with a non-finite sample in a .pfm), fails and leaves a file behind, fails saying more than one line on
standard error, or says a line there that does not start with the program's name or holds raw control
bytes or invalid UTF-8 (a success may warn, a line each). --help, --version and --print-camera must write
no file. Each finding is kept as a
folder with its inputs and a script that repeats it.

    fuzz/cli_fuzz.py --render build/penumbra-render --seconds 600 --found /tmp/cli-found

The same seed on the same binary repeats the same commands; the number of runs depends on the time given.
"""

import argparse
import math
import os
import random
import resource
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCENES = os.path.join(os.path.dirname(HERE), "scenes")

# A run of a small image takes a few milliseconds; one that takes this long hangs.
TIME_LIMIT_SECONDS = 20
# Address space allowed to a run (the refusal of a huge image must come before the allocation).
MEMORY_LIMIT_BYTES = 4 << 30
# Resident memory beyond this is a finding even when the run ends well: the images are tiny.
RESIDENT_LIMIT_KIB = 1 << 20

OUTPUT_EXTENSIONS = [".ppm", ".png", ".pfm", ".exr"]

# Values that tripped or could trip a reader: empty, blank, signs, huge, not-a-number, other scripts' digits,
# line ends, escape sequences, invalid UTF-8, NUL-free binary.
ODD_VALUES = [
    b"", b" ", b"0", b"-0", b"-1", b"1e400", b"-1e400", b"nan", b"inf", b"-inf", b"0x10", b"1e-320",
    b"4294967297", b"99999999999999999999", b"1,2", b"1,2,3,4", b",,", b"1,,3", b"+1", b"1.", b".5",
    "\u0661\u0662".encode(), b"1\n", b"1\r\n2", b"\x1b[31m1", b"\xff\xfe", b"\xc3(", b"1 2", b"--size",
    b"-o", b"=", b"%d", b"%s%n", b"\t", b"1x", b"x1", b"0x0", b"16384x1", b"16385x1", b"64x48\n",
]


def pick_weighted(rng, table):
    total = sum(w for w, _ in table)
    r = rng.uniform(0, total)
    for w, v in table:
        r -= w
        if r <= 0:
            return v
    return table[-1][1]


def number(rng, lo, hi):
    return ("%.17g" % rng.uniform(lo, hi)).encode()


def point(rng, scale=6):
    return b",".join(number(rng, -scale, scale) for _ in range(3))


def mutate_bytes(rng, data, count=None):
    """A few byte-level edits: flips, insertions of odd values, deletions, duplicated spans."""
    data = bytearray(data)
    for _ in range(count if count is not None else rng.randint(1, 4)):
        kind = rng.randrange(6)
        at = rng.randrange(len(data) + 1)
        if kind == 0 and data:
            data[min(at, len(data) - 1)] = rng.randrange(256)
        elif kind == 1:
            data[at:at] = rng.choice(ODD_VALUES)
        elif kind == 2 and data:
            del data[at:at + rng.randint(1, 16)]
        elif kind == 3 and data:
            span = data[at:at + rng.randint(1, 64)]
            data[at:at] = span * rng.randint(1, 3)
        elif kind == 4:
            data[at:at] = rng.choice([b"\n", b"\r\n", b"\r", b"\x00", b"#", b"\\\n", b" ", b"\t"])
        else:
            data[at:at] = number(rng, -1e6, 1e6)
    return bytes(data)


def cameras_text(rng):
    lines = []
    for _ in range(rng.randint(0, 3)):
        fields = [point(rng), point(rng, 2)]
        if rng.random() < 0.5:
            fields.append(number(rng, 1, 179))
        lines.append(rng.choice([b" ", b"\t", b"  "]).join(fields))
        if rng.random() < 0.3:
            lines.append(rng.choice([b"", b"# a comment", b"   ", b"\r"]))
    text = b"\n".join(lines) + rng.choice([b"\n", b"", b"\r\n"])
    if rng.random() < 0.6:
        text = mutate_bytes(rng, text)
    return text


def seed_scene(rng):
    """A small scene file of the samples, its name, and the material files it names."""
    name = pick_weighted(rng, [(4, "builtin.obj"), (3, "cornell_box.obj"), (1, "blocks.gltf"),
                               (1, "torus.ply")])
    with open(os.path.join(SCENES, name), "rb") as f:
        data = f.read()
    materials = {}
    if name.endswith(".obj"):
        mtl = name[:-4] + ".mtl"
        with open(os.path.join(SCENES, mtl), "rb") as f:
            materials[mtl] = f.read()
    return name, data, materials


def small_scene(rng):
    """A hand-made OBJ of a few faces and a light, with odd indices and numbers now and then."""
    lines = [b"mtllib m.mtl", b"usemtl lamp", b"v -1 3 -1", b"v 1 3 -1", b"v 0 3 1", b"f 1 3 2",
             b"usemtl white"]
    count = 3
    for _ in range(rng.randint(1, 6)):
        corners = []
        for _ in range(rng.randint(3, 5)):
            lines.append(b"v " + b" ".join(number(rng, -3, 3) for _ in range(3)))
            count += 1
            corners.append(count)
        index = [str(rng.choice([c, c, c, -1, 0, count + 5, -count - 1])).encode() for c in corners]
        lines.append(b"f " + b" ".join(index))
    materials = {"m.mtl": b"newmtl lamp\nKe 5 5 5\nnewmtl white\nKd 0.8 0.8 0.8\n"}
    return "small.obj", b"\n".join(lines) + b"\n", materials


class runCase:
    """One command line and the files it reads."""

    def __init__(self):
        self.args = []      # bytes, after the program name
        self.files = {}     # name in the input folder -> bytes
        self.special = {}   # name in the input folder -> "fifo" | "dir"
        self.output = None  # the -o value, relative to the output folder, or None
        self.views = 1      # images a successful run writes (a cameras file's lines)


def make_case(rng):
    c = runCase()
    options = []

    # The output: usually a plain name in the output folder.
    ext = rng.choice(OUTPUT_EXTENSIONS)
    out = pick_weighted(rng, [(20, "image" + ext), (2, "v%03d" + ext), (1, "image.bmp"), (1, "image"),
                              (1, "missing/image" + ext), (1, ""), (1, "."), (1, "image" + ext + "/")])
    c.output = out
    if rng.random() < 0.97:
        options.append([b"-o", out.encode()])

    # The size stays tiny, so that every valid command renders in milliseconds.
    divisor = pick_weighted(rng, [(6, 1), (2, 4), (1, 16)])
    w = rng.randint(1, 8) * divisor
    h = rng.randint(1, 6) * divisor
    if rng.random() < 0.8:
        options.append([b"--size", b"%dx%d" % (w, h)])
    else:
        options.append([b"--image-size", b"%dx%d" % (w // divisor, h // divisor)])
    options.append([b"--divisor", b"%d" % divisor])
    options.append([b"--threads", b"%d" % rng.randint(1, 3)])
    if rng.random() < 0.3:
        options.append([b"--footprint", rng.choice([b"1", b"5"])])
    if rng.random() < 0.4:
        options.append([b"--eye", point(rng)])
    if rng.random() < 0.4:
        options.append([b"--target", point(rng, 2)])
    if rng.random() < 0.3:
        options.append([b"--fov", number(rng, 1, 179)])
    heavy = w * h // (divisor * divisor) <= 8
    if rng.random() < 0.2:
        options.append([b"--shading", rng.choice([b"point", b"converged"])])
    if rng.random() < 0.1:
        options.append([b"--shading-tolerance", number(rng, 0.05, 10)])
    if rng.random() < 0.15 and heavy:
        options.append([b"--bounces", b"1"])
    if rng.random() < 0.15:
        options.append([b"--exposure", number(rng, -70, 70)])
    if rng.random() < 0.15:
        options.append([b"--tone", rng.choice([b"linear", b"srgb"])])
    if rng.random() < 0.15:
        names = [b"coverage", b"body", b"depth", b"normal", b"albedo"]
        options.append([b"--aov", b",".join(rng.sample(names, rng.randint(1, len(names))))])
    for flag, chance in ((b"--auto-exposure", 0.1), (b"--two-sided", 0.1), (b"--print-camera", 0.05),
                         (b"--version", 0.01)):
        if rng.random() < chance:
            options.append([flag])

    # A scene file, sometimes mutated, sometimes a special file.
    if rng.random() < 0.4:
        kind = pick_weighted(rng, [(6, "sample"), (4, "small"), (1, "fifo"), (1, "dir"), (1, "devzero"),
                                   (1, "missing")])
        if kind in ("sample", "small"):
            name, data, materials = seed_scene(rng) if kind == "sample" else small_scene(rng)
            if rng.random() < 0.7:
                data = mutate_bytes(rng, data, rng.randint(1, 8))
            for mtl, text in materials.items():
                c.files[mtl] = mutate_bytes(rng, text) if rng.random() < 0.3 else text
            c.files[name] = data
            options.append([b"--scene", b"@" + name.encode()])
            if rng.random() < 0.2:
                options.append([b"--up", rng.choice([b"y", b"z"])])
            if rng.random() < 0.2:
                options.append([b"--light-rig"])
        elif kind == "fifo":
            c.special["scene.obj"] = "fifo"
            options.append([b"--scene", b"@scene.obj"])
        elif kind == "dir":
            c.special["scene.obj"] = "dir"
            options.append([b"--scene", b"@scene.obj"])
        elif kind == "devzero":
            options.append([b"--scene", b"/dev/zero"])
        else:
            options.append([b"--scene", b"@absent.obj"])

    # A cameras file.
    if rng.random() < 0.3:
        kind = pick_weighted(rng, [(8, "text"), (1, "fifo"), (1, "devzero"), (1, "dir"), (1, "devnull")])
        if kind == "text":
            c.files["cameras.txt"] = cameras_text(rng)
            options.append([b"--cameras", b"@cameras.txt"])
        elif kind in ("fifo", "dir"):
            c.special["cameras.txt"] = kind
            options.append([b"--cameras", b"@cameras.txt"])
        else:
            options.append([b"--cameras", b"/dev/zero" if kind == "devzero" else b"/dev/null"])

    # Mutations of the option list: odd values, '=' forms, repeats, unknown options, dropped options.
    for _ in range(pick_weighted(rng, [(5, 0), (4, 1), (2, 2), (1, 4)])):
        kind = rng.randrange(7)
        if not options:
            break
        k = rng.randrange(len(options))
        if kind == 0 and len(options[k]) == 2:
            options[k][1] = rng.choice(ODD_VALUES)
        elif kind == 1 and len(options[k]) == 2:
            options[k][1] = mutate_bytes(rng, options[k][1])
        elif kind == 2 and len(options[k]) == 2 and options[k][0].startswith(b"--"):
            options[k] = [options[k][0] + b"=" + options[k][1]]
        elif kind == 3:
            options.insert(rng.randrange(len(options) + 1), list(options[k]))
        elif kind == 4:
            options.insert(rng.randrange(len(options) + 1),
                           [rng.choice([b"--bogus", b"-x", b"--", b"-", b"--size=", b"--help", b"positional",
                                        b"--light-rig=1", b"--Size", b"---size", b"-oo"])])
        elif kind == 5:
            del options[k]
        else:
            options[k] = options[k][:1]  # a value missing
    rng.shuffle(options)
    for o in options:
        c.args.extend(a.replace(b"\x00", b"") for a in o)  # an argument cannot hold a NUL
    return c


def pfm_is_finite(path, nan_allowed=False):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    if len(parts) < 4 or parts[0] not in (b"PF", b"Pf"):
        return False, "not a PFM file"
    try:
        width, height = (int(v) for v in parts[1].split())
        scale = float(parts[2])
    except ValueError:
        return False, "a PFM header that does not parse"
    channels = 3 if parts[0] == b"PF" else 1
    count = width * height * channels
    if len(parts[3]) != 4 * count:
        return False, "%d bytes of samples for %d" % (len(parts[3]), count)
    fmt = ("<" if scale < 0 else ">") + "%df" % count
    for v in struct.unpack(fmt, parts[3]):
        if not math.isfinite(v) and not (nan_allowed and math.isnan(v)):
            return False, "a sample of %r" % v
    return True, ""


def limit_child():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT_BYTES, MEMORY_LIMIT_BYTES))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    os.setsid()


def expected_outputs(output, views, batch):
    """The names a successful run writes into the output folder."""
    if not batch:
        return [output]
    if "%" in output:
        # Only the patterns the renderer takes succeed: %d or %0Nd.
        names = []
        for n in range(views):
            head, _, tail = output.partition("%")
            if tail.startswith("d"):
                names.append(head + str(n) + tail[1:])
            elif len(tail) >= 3 and tail[0] == "0" and tail[2] == "d":
                names.append(head + str(n).zfill(int(tail[1])) + tail[3:])
        return names
    stem, ext = os.path.splitext(output)
    return [stem + "%04d" % n + ext for n in range(views)]


def camera_lines(text):
    count = 0
    for line in text.split(b"\n"):
        line = line.split(b"#", 1)[0]
        if line.strip(b" \t\r\v\f"):
            count += 1
    return count


def check_run(render, case, work, outcomes):
    """Runs one case in work/; returns None or what went wrong, and counts its exit status in outcomes."""
    inputs = os.path.join(work, "in")
    outputs = os.path.join(work, "out")
    os.makedirs(inputs)
    os.makedirs(outputs)
    for name, data in case.files.items():
        with open(os.path.join(inputs, name), "wb") as f:
            f.write(data)
    for name, kind in case.special.items():
        if kind == "fifo":
            os.mkfifo(os.path.join(inputs, name))
        else:
            os.makedirs(os.path.join(inputs, name))
    args = [render.encode()]
    for a in case.args:
        # '@name' stands for the input file (also after '='); -o values are relative to the output folder.
        head, sign, name = a.partition(b"=@") if not a.startswith(b"@") else (b"", b"", a[1:])
        if a.startswith(b"@") or sign:
            a = head + (b"=" if sign else b"") + os.path.join(os.fsencode(inputs), name)
        args.append(a)
    with open(os.path.join(work, "stderr"), "w+b") as errors:
        proc = subprocess.Popen(args, cwd=outputs, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=errors, preexec_fn=limit_child)
        # wait4 gives this run's own peak memory.
        deadline = time.monotonic() + TIME_LIMIT_SECONDS
        while True:
            pid, status, rusage = os.wait4(proc.pid, os.WNOHANG)
            if pid != 0:
                break
            if time.monotonic() > deadline:
                os.killpg(proc.pid, signal.SIGKILL)
                os.wait4(proc.pid, 0)
                proc.returncode = 0  # reaped here
                return "still running after %d s" % TIME_LIMIT_SECONDS
            time.sleep(0.002)
        proc.returncode = 0  # reaped here
        errors.seek(0)
        stderr = errors.read()
    if os.WIFSIGNALED(status):
        sig = os.WTERMSIG(status)
        return "ended on signal %d (%s)" % (sig, signal.Signals(sig).name)
    rc = os.WEXITSTATUS(status)
    outcomes[rc] = outcomes.get(rc, 0) + 1
    if rusage.ru_maxrss > RESIDENT_LIMIT_KIB:
        return "grew to %d MiB resident" % (rusage.ru_maxrss // 1024)
    lines = stderr.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if rc != 0 and len(lines) > 1:
        return "failed saying %d lines on standard error" % len(lines)
    # A success may warn, a line each; every line names the program.
    if any(not line.startswith(b"penumbra-render: ") for line in lines):
        return "said a line on standard error that does not start with the program's name"
    if stderr and stderr[-1:] != b"\n":
        return "left its message without a line end"
    try:
        stderr.decode("utf-8")
    except UnicodeDecodeError:
        return "wrote invalid UTF-8 on standard error"
    if any(b < 0x20 and b != 0x0A or b == 0x7F for b in stderr):
        return "wrote a control byte on standard error"
    left = sorted(os.listdir(outputs))  # names as os.fsdecode makes them, like the expected ones
    if rc != 0:
        if not lines:
            return "failed with status %d and no message" % rc
        if left:
            return "failed with status %d and left %s" % (rc, ", ".join(left))
        return None
    if any(a in (b"--help", b"-h", b"--version", b"--print-camera") for a in case.args):
        # The usage, the version or the camera, on standard output, and no image.
        if left:
            return "printed and exited, yet wrote %s" % ", ".join(left)
        return None
    # The options as the renderer took them: the last value of a repeated option counts.
    output = None
    cameras = None
    for k, a in enumerate(case.args):
        if a == b"-o" and k + 1 < len(case.args):
            output = os.fsdecode(case.args[k + 1])
        elif a == b"--cameras" and k + 1 < len(case.args):
            cameras = case.args[k + 1]
        elif a.startswith(b"--cameras="):
            cameras = a[len(b"--cameras="):]
    batch = cameras is not None
    views = camera_lines(case.files.get("cameras.txt", b"")) if cameras == b"@cameras.txt" else 0
    if output is None:
        return "succeeded without -o"
    for name in expected_outputs(output, views, batch):
        if not os.path.isfile(os.path.join(outputs, name)):
            return "succeeded without writing %s (wrote %s)" % (name, ", ".join(left) or "nothing")
    # Every .pfm written, the auxiliary outputs' included, holds finite samples only; the depth output
    # holds NaN where nothing is covered.
    for name in left:
        if name.endswith(".pfm"):
            finite, why = pfm_is_finite(os.path.join(outputs, name), name.endswith(".depth.aov.pfm"))
            if not finite:
                return "wrote %s with %s" % (name, why)
    return None


def keep_finding(found, index, case, why):
    folder = os.path.join(found, "finding-%03d" % index)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in case.files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    words = []
    for a in case.args:
        if a.startswith(b"@"):
            words.append('"$here"/' + shlex.quote(a[1:].decode()))
        elif all(0x20 < b < 0x7F for b in a):
            words.append(shlex.quote(a.decode()))
        else:
            # $'...' keeps every byte of the argument.
            words.append("$'" + "".join(chr(b) if 0x20 < b < 0x7F and b not in b"'\\" else "\\x%02x" % b
                                        for b in a) + "'")
    setup = []
    for name, kind in case.special.items():
        setup.append(("mkfifo " if kind == "fifo" else "mkdir -p ") + '"$here"/' + shlex.quote(name))
    script = ["#!/usr/bin/env bash", "# " + why, 'here="$(cd "$(dirname "$0")" && pwd)"',
              "render=${1:?usage: repeat.sh path/to/penumbra-render}"] + setup + \
             ['cd "$(mktemp -d)" && "$render" ' + " ".join(words)]
    path = os.path.join(folder, "repeat.sh")
    with open(path, "w") as f:
        f.write("\n".join(script) + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--render", required=True, help="the penumbra-render binary")
    parser.add_argument("--seconds", type=float, default=20, help="how long to run (default 20)")
    parser.add_argument("--seed", type=int, default=None, help="random seed (default: from the clock)")
    parser.add_argument("--found", default=None, help="folder for findings (default: a temporary one)")
    parser.add_argument("--max-findings", type=int, default=20, help="stop after this many findings")
    opts = parser.parse_args()
    seed = opts.seed if opts.seed is not None else int(time.time())
    rng = random.Random(seed)
    found = opts.found or tempfile.mkdtemp(prefix="cli-found-")
    os.makedirs(found, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="cli-fuzz-")
    # A copy of the binary, so that a build during a long run changes nothing under it.
    render = os.path.join(scratch, "penumbra-render")
    shutil.copy2(opts.render, render)
    shown = os.path.abspath(opts.render)
    runs = 0
    findings = 0
    outcomes = {}
    deadline = time.monotonic() + opts.seconds
    try:
        while time.monotonic() < deadline and findings < opts.max_findings:
            case = make_case(rng)
            work = os.path.join(scratch, "run")  # beside the binary's copy
            shutil.rmtree(work, ignore_errors=True)
            why = check_run(render, case, work, outcomes)
            runs += 1
            if why is not None:
                why = why.encode("utf-8", "backslashreplace").decode()  # file names quoted as they are
                findings += 1
                folder = keep_finding(found, findings, case, why)
                print("cli_fuzz: %s (repeat: %s/repeat.sh %s)" % (why, folder, shown), flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    statuses = ", ".join("%d with status %d" % (n, rc) for rc, n in sorted(outcomes.items()))
    print("cli_fuzz: %d runs (%s), %d findings, seed %d" % (runs, statuses, findings, seed))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())

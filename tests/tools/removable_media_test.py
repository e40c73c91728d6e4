#!/usr/bin/env python3
"""heslovna-cli saving onto the file systems of USB sticks and Windows disks
(FAT, exFAT, NTFS), mounted through FUSE from loop images, and into a folder
the user may write to but not list.

    removable_media_test.py HESLOVNA_CLI WORK_FOLDER

Needs root and /dev/fuse; without them, or without the FUSE tools, it says
why and exits with 77 (skipped). Every mount is undone, also on failure.
"""
import contextlib
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_safety_test import interrupted_batches, large_pdf, writing_into  # noqa: E402
from pdf_samples import sample_pdf  # noqa: E402

SKIPPED = 77
PASSWORD = b"Tajne heslo 1"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def run(cli, args, password=PASSWORD, **options):
    return subprocess.run([cli] + args, input=password, capture_output=True, timeout=600, **options)


def text_of(path, password=None):
    args = ["pdftotext"] + (["-upw", password.decode()] if password else []) + [path, "-"]
    result = subprocess.run(args, capture_output=True)
    return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def leftovers(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith(".heslovna-"))


# Each file system: the tools it needs, how to make an image and how to mount
# it. exfat-fuse wants a block device, so its image goes through a loop device.
FILE_SYSTEMS = {
    "fat": (["mkfs.fat", "fusefat"], ["mkfs.fat", "-F", "32"], lambda image, mount: ["fusefat", "-o", "rw+", image, mount]),
    "exfat": (["mkfs.exfat", "mount.exfat-fuse", "losetup"], ["mkfs.exfat"],
              lambda device, mount: ["mount.exfat-fuse", device, mount]),
    "ntfs": (["mkntfs", "ntfs-3g"], ["mkntfs", "-F", "-Q"], lambda image, mount: ["ntfs-3g", image, mount]),
}


def missing_requirements():
    if os.geteuid() != 0:
        return "mounting through FUSE needs root"
    if not os.path.exists("/dev/fuse"):
        return "/dev/fuse is missing"
    tools = {tool for needs, _, _ in FILE_SYSTEMS.values() for tool in needs} | {"fusermount", "pdftotext", "qpdf"}
    absent = sorted(tool for tool in tools if not shutil.which(tool))
    return "missing " + ", ".join(absent) + " (scripts/install-deps.sh installs them)" if absent else None


class MountRefused(Exception):
    """The system did not let the image be mounted (a container without the
    right to mount, no loop devices): nothing to test here."""


def checked(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise MountRefused(f"{' '.join(command[:1])}: {result.stderr.strip()}")
    return result.stdout.strip()


@contextlib.contextmanager
def mounted_image(kind, image, mount, read_only=False):
    command = FILE_SYSTEMS[kind][2]
    device = image
    if kind == "exfat":
        device = checked(["losetup", "-f", "--show", image])
    try:
        arguments = command(device, mount)
        checked(arguments[:1] + (["-o", "ro"] if read_only else []) + arguments[1:])
        try:
            yield mount
        finally:
            # Lazily where something still holds it, so that nothing hangs.
            if subprocess.run(["fusermount", "-u", mount], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", mount], capture_output=True)
    finally:
        if device != image:
            subprocess.run(["losetup", "-d", device], capture_output=True)


@contextlib.contextmanager
def mounted(kind, work, megabytes, read_only=False):
    """A fresh file system of `kind`; a read-only one holds a.pdf."""
    image = os.path.join(work, kind + ".img")
    mount = os.path.join(work, kind)
    os.makedirs(mount)
    try:
        with open(image, "wb") as out:
            out.truncate(megabytes << 20)
        subprocess.run(FILE_SYSTEMS[kind][1] + [image], check=True, capture_output=True)
        if read_only:
            with mounted_image(kind, image, mount) as folder:
                with open(os.path.join(folder, "a.pdf"), "wb") as out:
                    out.write(sample_pdf())
        with mounted_image(kind, image, mount, read_only) as folder:
            yield folder
    finally:
        with contextlib.suppress(OSError):
            os.remove(image)
        with contextlib.suppress(OSError):
            os.rmdir(mount)


def protect_remove_replace(cli, kind, folder):
    source = os.path.join(folder, "smlouva.pdf")
    with open(source, "wb") as out:
        out.write(sample_pdf())
    original = digest(source)
    for strength in ([], ["--aes256"]):
        result = run(cli, ["encrypt", "--force"] + strength + [source])
        protected = os.path.join(folder, "smlouva_enc.pdf")
        if not check(result.returncode == 0, f"{kind} {strength}: protecting failed: {result.stderr!r}"):
            continue
        check("Strana 3" in text_of(protected, PASSWORD), f"{kind} {strength}: the copy does not open")
        check(text_of(protected) == "", f"{kind} {strength}: the copy opens without the password")
        result = run(cli, ["decrypt", "--force", protected])
        check(result.returncode == 0, f"{kind} {strength}: removing failed: {result.stderr!r}")
        check("Strana 3" in text_of(os.path.join(folder, "smlouva_enc_dec.pdf")), f"{kind}: no plain copy")
    # An existing output is replaced only when asked to.
    stale = os.path.join(folder, "smlouva_enc.pdf")
    os.remove(stale)  # fusefat does not truncate
    with open(stale, "wb") as out:
        out.write(b"old")
    result = run(cli, ["encrypt", source])
    check(result.returncode != 0 and open(stale, "rb").read() == b"old", f"{kind}: replaced without --force")
    result = run(cli, ["encrypt", "--force", source])
    check(result.returncode == 0 and "Strana 1" in text_of(stale, PASSWORD), f"{kind}: not replaced with --force")
    check(digest(source) == original, f"{kind}: the input changed")
    check(sorted(os.listdir(folder)) == ["smlouva.pdf", "smlouva_enc.pdf", "smlouva_enc_dec.pdf"],
          f"{kind}: left {sorted(os.listdir(folder))}")


def start_removing(cli, source):
    process = subprocess.Popen([cli, "decrypt", "--force", source], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process.stdin.write(PASSWORD)
    process.stdin.close()
    return process


def wait_until_writing(process, folder, source):
    deadline = time.time() + 120
    while process.poll() is None and time.time() < deadline:
        if writing_into(process.pid, folder, source):
            return True
        time.sleep(0.002)
    return False


def killed_then_run_again(cli, kind, work, protected_large):
    """SIGKILL while the plain copy of a large protected file is written:
    the next run in that folder removes what was left, and leaves the run
    that is writing alongside it alone."""
    folder = os.path.join(work, "zabity")
    os.makedirs(folder)
    source = os.path.join(folder, "velky_enc.pdf")
    shutil.copyfile(protected_large, source)
    original = digest(source)
    process = start_removing(cli, source)
    check(wait_until_writing(process, folder, source), f"{kind}: never saw the copy being written")
    process.kill()
    process.wait()
    # No unnamed files on these file systems: the killed run's file stays.
    check(len(leftovers(folder)) == 1, f"{kind}: after SIGKILL: {sorted(os.listdir(folder))}")
    small = os.path.join(folder, "maly.pdf")
    with open(small, "wb") as out:
        out.write(sample_pdf(pages=1))

    # A second run while a third writes: the third's file is held, so kept.
    writer = start_removing(cli, source)
    check(wait_until_writing(writer, folder, source), f"{kind}: the second copy was never seen being written")
    result = run(cli, ["encrypt", "--force", small])
    check(result.returncode == 0, f"{kind}: saving beside a killed run failed: {result.stderr!r}")
    check(writer.wait(timeout=600) == 0, f"{kind}: a run lost its file to another run's cleaning")
    check(digest(source) == original, f"{kind}: the input changed")
    check(leftovers(folder) == [], f"{kind}: left {leftovers(folder)}")
    check(sorted(os.listdir(folder)) == ["maly.pdf", "maly_enc.pdf", "velky_enc.pdf", "velky_enc_dec.pdf"],
          f"{kind}: folder holds {sorted(os.listdir(folder))}")
    check("Strana 1" in text_of(os.path.join(folder, "maly_enc.pdf"), PASSWORD), f"{kind}: no protected copy")


def reasons_named(cli, work):
    """A failed save says why, in the words of the system's reason."""
    with mounted("ntfs", work, 16, read_only=True) as folder:
        for command in ("encrypt", "decrypt"):
            result = run(cli, [command, os.path.join(folder, "a.pdf")])
            check(result.returncode == 1 and "Soubor se nepodařilo uložit (do složky nelze zapisovat" in
                  result.stderr.decode(), f"read-only folder, {command}: {result.stderr.decode()!r}")
    with mounted("exfat", work, 8) as folder:
        source = os.path.join(folder, "velky.pdf")
        with open(source, "wb") as out:
            out.write(large_pdf(5))
        for command in ("encrypt", "decrypt"):
            result = run(cli, [command, source])
            check(result.returncode == 1 and "Soubor se nepodařilo uložit (na disku není dost místa)" in
                  result.stderr.decode(), f"full disk, {command}: {result.stderr.decode()!r}")
        check(sorted(os.listdir(folder)) == ["velky.pdf"], f"full disk: left {sorted(os.listdir(folder))}")


def write_only_folder(cli, work):
    """A folder the user may write into but not list (mode 0333)."""
    try:
        nobody = 65534
        folder = os.path.join(work, "jen-zapis")
        os.makedirs(folder)
        source = os.path.join(folder, "a.pdf")
        with open(source, "wb") as out:
            out.write(sample_pdf())
        os.chmod(source, 0o644)
        os.chmod(folder, 0o333)
        result = run("setpriv", ["--reuid", str(nobody), "--regid", str(nobody), "--clear-groups", cli, "encrypt",
                                 source])
        check(result.returncode == 0, f"write-only folder: {result.stderr!r}")
        os.chmod(folder, 0o755)
        check("Strana 1" in text_of(os.path.join(folder, "a_enc.pdf"), PASSWORD), "write-only folder: no copy")
    finally:
        with contextlib.suppress(OSError):
            os.chmod(os.path.join(work, "jen-zapis"), 0o755)


def main():
    cli, work = sys.argv[1], sys.argv[2]
    reason = missing_requirements()
    if reason:
        print("SKIPPED:", reason)
        sys.exit(SKIPPED)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # Outside the build tree, so that an unprivileged user can reach it.
    scratch = tempfile.mkdtemp(prefix="heslovna-media-")
    os.chmod(scratch, 0o711)
    try:
        write_only_folder(cli, scratch)
        large = os.path.join(scratch, "velky.pdf")
        with open(large, "wb") as out:
            out.write(large_pdf(24))
        check(run(cli, ["encrypt", "--aes256", large]).returncode == 0, "the large file was not protected")
        medium = os.path.join(scratch, "stredni.pdf")
        with open(medium, "wb") as out:
            out.write(large_pdf(8))
        check(run(cli, ["encrypt", medium]).returncode == 0, "the medium file was not protected")
        try:
            reasons_named(cli, work)
            for kind in FILE_SYSTEMS:
                with mounted(kind, work, 160) as folder:
                    started = time.time()
                    protect_remove_replace(cli, kind, folder)
                    interrupted_batches(cli, folder, os.path.join(scratch, "stredni_enc.pdf"), PASSWORD,
                                        check=check, where=kind + ": ")
                    killed_then_run_again(cli, kind, folder, os.path.join(scratch, "velky_enc.pdf"))
                    print(f"{kind}: {time.time() - started:.1f} s")
        except MountRefused as refused:
            print("SKIPPED:" if not failures else "FAILED, and then:", refused)
            sys.exit(1 if failures else SKIPPED)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    print("FAILED" if failures else "passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
